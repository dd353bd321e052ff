/*
 * Folds text for comparison along two paths: pure ASCII is lowered byte by byte without ICU, and
 * other text goes through ICU's normaliser. Text that ICU cannot handle comes back unchanged, so a
 * caller gets no error signal.
 */
#include "core/library/records/SearchFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace zo::kesk {

namespace {

bool isAscii(const std::string& text)
{
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0x80) != 0) {
            return false;
        }
    }
    return true;
}

// ICU replaces ill-formed UTF-8 with U+FFFD; such text is left unfolded so
// nothing of it is lost.
bool isWellFormedUtf8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        // Advances i past one whole character and sets c negative when the bytes are ill-formed.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string SearchFolding::fold(const std::string& text)
{
    // For ASCII the NFKC case folding amounts to lowering A to Z, so "Ab1" gives "ab1" on either
    // path.
    if (isAscii(text)) {
        std::string lower = text;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return lower;
    }
    if (!isWellFormedUtf8(text)) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status) || folding == nullptr) {
        return text;
    }
    const icu::UnicodeString folded = folding->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) {
        return text;
    }
    std::string out;
    // toUTF8String appends, so out has to start empty.
    folded.toUTF8String(out);
    return out;
}

zo::vekit::String SearchFolding::fold(const zo::vekit::String& text)
{
    return zo::vekit::String(fold(text.toStdString()));
}

} // namespace zo::kesk
