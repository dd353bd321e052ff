#pragma once

#include <map>
#include <optional>
#include <string>

// The names of an icon font's glyphs, read from the font package's map of
// name to code point (lines of the form `"play_arrow": e037,`).
class IconNames {
public:
    // Empty when the file cannot be read or names nothing.
    static IconNames read(const std::string& path);

    bool empty() const { return m_codePoints.empty(); }
    std::optional<char32_t> codePoint(const std::string& name) const;

private:
    std::map<std::string, char32_t> m_codePoints;
};
