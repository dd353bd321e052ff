#pragma once

#include <cstddef>
#include <cstdint>

namespace zo::kesk {

// Counts the attributes of each start tag of an XML text as it streams by,
// before the parser sees it: the parser compares each attribute of an
// element with every one before it (work that grows with the square of
// their number), so an element with too many is refused first. Quoted
// values may hold ">" and "="; "<!" and "<?" markup is not a start tag.
// A tag split over two chunks is counted whole.
class StartTagLimit {
public:
    // The collection format's elements carry about 20 attributes.
    static constexpr std::size_t kMaxAttributes = 256;

    // False once a start tag has more than kMaxAttributes attributes.
    bool feed(const char* bytes, std::size_t count);

private:
    enum class State : uint8_t { text, tagOpen, tag, quoted, otherMarkup };

    State m_state = State::text;
    char m_quote = '\0';
    std::size_t m_attributes = 0;
};

} // namespace zo::kesk
