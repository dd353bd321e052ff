#include "core/library/files/AssetListReader.h"

#include <cstring>
#include <string>

#include <tinyxml.h>

#include "core/library/files/PlainAssetScanner.h"

namespace zo::kesk {

namespace {

bool startsWith(const char* p, const char* prefix)
{
    return std::strncmp(p, prefix, std::strlen(prefix)) == 0;
}

const char* skipSpace(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
        ++p;
    }
    return p;
}

// Past the end marker, or null when the text ends first.
const char* skipPast(const char* p, const char* marker)
{
    const char* found = std::strstr(p, marker);
    return found != nullptr ? found + std::strlen(marker) : nullptr;
}

// Skips comments, processing instructions, declarations, CDATA and text up
// to the next element tag or end tag; null at the end of the text.
const char* nextTag(const char* p)
{
    while (p != nullptr && *p != '\0') {
        p = skipSpace(p);
        if (startsWith(p, "<!--")) {
            p = skipPast(p, "-->");
        } else if (startsWith(p, "<![CDATA[")) {
            p = skipPast(p, "]]>");
        } else if (startsWith(p, "<?") || startsWith(p, "<!")) {
            p = skipPast(p, ">");
        } else if (*p == '<') {
            return p;
        } else if (*p != '\0') {
            p = std::strchr(p, '<');
        }
    }
    return nullptr;
}

// Whether the element name at p (just after '<') is name.
bool isTagNamed(const char* p, const char* name)
{
    const std::size_t length = std::strlen(name);
    if (std::strncmp(p, name, length) != 0) {
        return false; // the text may end before length
    }
    const char after = p[length];
    return after == '\0' || after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '/'
        || after == '>';
}

// Past the '>' of the open tag at p; empty is set for "/>". Quoted
// attribute values may hold '>'. Null when the tag does not end.
const char* skipOpenTag(const char* p, bool& empty)
{
    char quote = 0;
    for (; *p != '\0'; ++p) {
        if (quote != 0) {
            if (*p == quote) {
                quote = 0;
            }
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == '>') {
            empty = p[-1] == '/';
            return p + 1;
        }
    }
    return nullptr;
}

// Past the end tag "</name>" at p, or null.
const char* skipEndTag(const char* p, const char* name)
{
    if (!startsWith(p, "</") || !isTagNamed(p + 2, name)) {
        return nullptr;
    }
    const char* end = std::strchr(p, '>');
    return end != nullptr ? end + 1 : nullptr;
}

// One whole element (with its children) parsed by TinyXML inside a scratch
// document, which receives any parse error. Null when it is malformed.
const char* parseElement(const char* p, TiXmlDocument& scratch, TiXmlElement*& element)
{
    scratch.Clear();
    element = new TiXmlElement("");
    scratch.LinkEndChild(element);
    return element->Parse(p, nullptr, TIXML_ENCODING_UTF8);
}

// The known attributes of an element TinyXML has read, and of its "cue"
// children.
void listElement(const TiXmlElement& element, ListedAsset& asset)
{
    asset.clear();
    for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
        const AssetAttribute slot = assetAttributeNamed(a->Name());
        if (slot != AssetAttribute::count) {
            asset.attributes[static_cast<std::size_t>(slot)] = a->Value();
        }
    }
    for (const TiXmlElement* cue = element.FirstChildElement("cue"); cue != nullptr;
         cue = cue->NextSiblingElement("cue")) {
        ListedAsset::Cue& values = asset.cues.emplace_back();
        values.fill(nullptr);
        for (const TiXmlAttribute* a = cue->FirstAttribute(); a != nullptr; a = a->Next()) {
            const CueAttribute slot = cueAttributeNamed(a->Name());
            if (slot != CueAttribute::count) {
                values[static_cast<std::size_t>(slot)] = a->Value();
            }
        }
    }
}

} // namespace

bool forEachListedAsset(char* text, const std::function<void(const ListedAsset&)>& visit, const std::atomic<bool>* stop)
{
    const char* p = text;
    if (startsWith(p, "\xEF\xBB\xBF")) {
        p += 3;
    }
    p = nextTag(p);
    if (p == nullptr || startsWith(p, "</") || !isTagNamed(p + 1, "document")) {
        return false;
    }
    bool empty = false;
    p = skipOpenTag(p, empty);
    if (p == nullptr) {
        return false;
    }
    TiXmlDocument scratch;
    TiXmlElement* element = nullptr;
    PlainAssetScanner plain;
    ListedAsset asset;
    bool listSeen = false;
    while (!empty) {
        p = nextTag(p);
        if (p == nullptr) {
            return false;
        }
        if (startsWith(p, "</")) {
            p = skipEndTag(p, "document");
            return p != nullptr && nextTag(p) == nullptr;
        }
        if (listSeen || !isTagNamed(p + 1, "assetlist")) {
            p = parseElement(p, scratch, element);
            if (p == nullptr) {
                return false;
            }
            continue;
        }
        listSeen = true;
        bool listEmpty = false;
        p = skipOpenTag(p, listEmpty);
        while (p != nullptr && !listEmpty) {
            p = nextTag(p);
            if (p == nullptr) {
                return false;
            }
            if (startsWith(p, "</")) {
                p = skipEndTag(p, "assetlist");
                break;
            }
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
                return false;
            }
            if (isTagNamed(p + 1, "asset")) {
                // The scanner changes the text it reads: the mutable pointer.
                if (char* end = plain.scan(text + (p - text), asset)) {
                    visit(asset);
                    p = end;
                    continue;
                }
            }
            p = parseElement(p, scratch, element);
            if (p == nullptr) {
                return false;
            }
            if (std::strcmp(element->Value(), "asset") == 0) {
                listElement(*element, asset);
                visit(asset);
            }
        }
        if (p == nullptr) {
            return false;
        }
    }
    return nextTag(p) == nullptr;
}

} // namespace zo::kesk
