// UTF-8 decoding of the text rasteriser, and the sequence check the XML
// guard uses: both agree on what is well-formed, every code point is a
// scalar value, and encoding the code points again gives the input back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "vekit/base/Utf8Sequence.h"
#include "vekit/graphics/Utf8.h"

using turnova_fuzz::check;

namespace {

void encode(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool wellFormedBySequences(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = zo::vekit::utf8SequenceLength(text, i);
        if (length == 0 || length > 4 || length > text.size() - i) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    return { "plain ASCII", "caf\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x8E\xA7 DJ", "\xC0\xAF", "\xED\xA0\x80",
        "\xF4\x90\x80\x80", std::string("a\0b", 3), "\xE3" };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::u32string decoded;
    const bool ok = zo::vekit::graphics::decodeUtf8(text, decoded);
    check(ok == wellFormedBySequences(text), "the decoder and the sequence check agree");
    if (!ok) {
        check(decoded.empty(), "a refusal gives nothing");
        return 0;
    }
    std::string again;
    for (const char32_t c : decoded) {
        check(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF), "code points are scalar values");
        encode(c, again);
    }
    check(again == text, "encoding the code points gives the text back");
    return 0;
}
