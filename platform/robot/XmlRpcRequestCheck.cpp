/*
 * Scans a request body from one '<' to the next and returns the reason for the first construct it
 * does not let through. XmlRpcTransport::processCall runs it before the registry sees the body.
 * Tags are read by readTag, and the text of integer elements is tested by fitsAsDecimal. Nesting
 * is not checked, apart from an integer element having to be closed by the very next tag.
 */
#include "platform/robot/XmlRpcRequestCheck.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace zo::platform::robot {

namespace {

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The colon is left out, so readTag stops at it in "<a:b>" and the prefixed name is refused.
bool isNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

struct Tag {
    std::string name;
    bool closing = false;
    bool empty = false; // <name/>
    size_t end = 0; // just past '>'
};

// The plain tag (<name>, </name> or <name/>, blanks before the end allowed)
// starting at the '<' at `at`; nothing for anything else.
std::optional<Tag> readTag(const std::string& xml, size_t at)
{
    Tag tag;
    size_t i = at + 1;
    if (i < xml.size() && xml[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < xml.size() && isNameCharacter(xml[i]))
        ++i;
    if (i == nameStart)
        return std::nullopt;
    tag.name = xml.substr(nameStart, i - nameStart);
    while (i < xml.size() && isXmlSpace(xml[i]))
        ++i;
    if (!tag.closing && i < xml.size() && xml[i] == '/') {
        tag.empty = true;
        ++i;
    }
    // An attribute ends up here: after the blanks in "<a b='1'>" comes 'b' instead of '>'.
    if (i >= xml.size() || xml[i] != '>')
        return std::nullopt;
    tag.end = i + 1;
    return tag;
}

std::string lowerElementName(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An optional sign and decimal digits whose value fits the type, with blanks
// around them where the library reads those (not after a 64-bit integer:
// it crashed formatting the fault for "1 ").
template <typename Integer> bool fitsAsDecimal(std::string_view text, bool blanksAllowed)
{
    while (blanksAllowed && !text.empty() && isXmlSpace(text.front()))
        text.remove_prefix(1);
    while (blanksAllowed && !text.empty() && isXmlSpace(text.back()))
        text.remove_suffix(1);
    // from_chars accepts a minus but no plus, so "+5" is cut to "5". The plus of "+-5" stays and
    // makes the parse fail.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    Integer value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::optional<std::string> refusalOfRequest(const std::string& xml)
{
    size_t at = xml.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // The XML declaration, only where XML allows it.
    if (xml.compare(at, 5, "<?xml") == 0 && at + 5 < xml.size() && isXmlSpace(xml[at + 5])) {
        const size_t end = xml.find("?>", at);
        if (end == std::string::npos)
            return "an unterminated XML declaration";
        at = end + 2;
    }
    while ((at = xml.find('<', at)) != std::string::npos) {
        if (at + 1 < xml.size() && xml[at + 1] == '!')
            return "a document type, comment or CDATA section";
        if (at + 1 < xml.size() && xml[at + 1] == '?')
            return "a processing instruction";
        std::optional<Tag> tag = readTag(xml, at);
        if (!tag)
            return "an element with a prefix, attributes or no name";
        const std::string name = lowerElementName(tag->name);
        const bool wide = name == "i8";
        // Element names are compared in lower case, so "<I4>" is tested like "<i4>".
        if (tag->closing || !(wide || name == "i4" || name == "int")) {
            at = tag->end;
            continue;
        }
        // An empty element such as "<i4/>" has no text to test and is refused through npos.
        const size_t textEnd = tag->empty ? std::string::npos : xml.find('<', tag->end);
        std::optional<Tag> closing = textEnd == std::string::npos ? std::nullopt : readTag(xml, textEnd);
        // "<int>4<b/>2</int>" fails because the next tag is b. The names must also agree in case,
        // so "<i4>1</I4>" fails too.
        if (!closing || !closing->closing || closing->name != tag->name)
            return "an integer that is not plain text";
        const std::string_view text(xml.data() + tag->end, textEnd - tag->end);
        // 2147483648 is refused in an i4 and accepted in an i8, while " 7 " is accepted in an i4
        // and refused in an i8.
        if (wide ? !fitsAsDecimal<int64_t>(text, false) : !fitsAsDecimal<int32_t>(text, true))
            return "an integer that is not a number inside the range of " + tag->name;
        // Scanning resumes behind the closing tag, which was already matched.
        at = closing->end;
    }
    return std::nullopt;
}

} // namespace zo::platform::robot
