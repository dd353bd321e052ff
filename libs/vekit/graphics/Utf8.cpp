/*
 * Decodes UTF-8 strictly into code points: the lead byte sets how many continuation bytes follow
 * and the smallest value allowed at that length, and the first fault empties the output and
 * returns false.
 */
#include "vekit/graphics/Utf8.h"

namespace zo::vekit::graphics {

bool decodeUtf8(const std::string& text, std::u32string& out)
{
    out.clear();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
            minimum = 0x10000;
        } else {
            out.clear();
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n) {
                out.clear();
                return false;
            }
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                out.clear();
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC builds 0x2, 0x82, then 0x20AC.
            cp = (cp << 6) | (next & 0x3F);
        }
        // The minimum rejects overlong forms, such as C0 80 for 0; surrogates and values above
        // 0x10FFFF are not valid code points in UTF-8.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.clear();
            return false;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

} // namespace zo::vekit::graphics
