#pragma once

#include <string>

namespace zo::vekit::graphics {

// Decodes UTF-8 into code points up to U+10FFFF; false (and an empty result)
// for bytes that are not well-formed UTF-8 (overlong forms, surrogates and
// truncated sequences included).
bool decodeUtf8(const std::string& text, std::u32string& out);

} // namespace zo::vekit::graphics
