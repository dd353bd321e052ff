/*
 * Walks the raw bytes of an XML text with a small state machine and reports a start tag with too
 * many attributes. State, open quote and count live in the object, so a chunk may end at any byte
 * and one object serves one document.
 */
#include "core/sync/StartTagLimit.h"

namespace zo::kesk {

bool StartTagLimit::feed(const char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        switch (m_state) {
        case State::text:
            if (c == '<') {
                m_state = State::tagOpen;
            }
            break;
        case State::tagOpen:
            // "<!" (comments, CDATA, declarations), "<?" and end tags carry
            // no attributes the parser compares.
            m_state = c == '!' || c == '?' || c == '/' ? State::otherMarkup : State::tag;
            m_attributes = 0;
            break;
        case State::tag:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::quoted;
            } else if (c == '=') {
                // An equals sign outside quotes counts as one attribute, so the 257th in a tag
                // returns false.
                if (++m_attributes > kMaxAttributes) {
                    return false;
                }
            } else if (c == '>') {
                m_state = State::text;
            }
            break;
        case State::quoted:
            // Only the quote character that opened the value closes it: the apostrophe in "it's"
            // stays inside.
            if (c == m_quote) {
                m_state = State::tag;
            }
            break;
        case State::otherMarkup:
            if (c == '>') {
                m_state = State::text;
            }
            break;
        }
    }
    return true;
}

} // namespace zo::kesk
