// The XML guard that stands before every TinyXML parse, from memory: what
// it lets through parses without harm, nests no deeper than its limit, and
// ends in its spare NUL bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tinyxml.h>
#include <vector>

#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "vekit/base/XmlGuard.h"

using turnova_fuzz::check;
using zo::vekit::XmlGuard;

namespace {

int deepest(const TiXmlNode* node)
{
    int depth = 0;
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        depth = std::max(depth, 1 + deepest(child));
    }
    return depth;
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    return {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<document>\n<settings>\n"
        "<item name=\"a\" int=\"1\" float=\"1\" string=\"&lt;x&gt;\" type=\"0\" />\n</settings>\n</document>\n",
        "\xEF\xBB\xBF<a>caf\xC3\xA9 <!-- <b> --><![CDATA[<b>]]><c d=\"x>y\"/></a>",
        "<?xml version='1.0' standalone='yes'?><?pi text?><a/>",
        std::string("<?xml?><a>") + '\xE3',
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::vector<char>> text = XmlGuard::check(bytes, "fuzz input");
    if (!text) {
        return 0;
    }
    check(text->size() >= XmlGuard::kSpareBytes, "the text ends in spare bytes");
    for (std::size_t i = text->size() - XmlGuard::kSpareBytes; i < text->size(); ++i) {
        check((*text)[i] == '\0', "the spare bytes are NUL");
    }
    TiXmlDocument document;
    document.Parse(text->data(), nullptr, TIXML_ENCODING_UNKNOWN);
    // Element levels plus the text or comment inside the deepest one.
    check(deepest(&document) <= XmlGuard::kMaxDepth + 1, "TinyXML nests no deeper than the guard allows");
    return 0;
}
