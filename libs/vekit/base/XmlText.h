#pragma once

#include <string>
#include <string_view>

namespace zo::vekit {

// Text as an XML 1.0 file can hold it, for every writer of the system's XML
// files: control characters other than tab, line feed and carriage return
// are dropped, and every byte that starts no well-formed UTF-8 character
// (and the non-characters U+FFFE, U+FFFF) becomes U+FFFD. A file name from
// another system ("Caf\xE9" in Latin-1) thus reads back instead of making
// the whole file refused. changed, when given, is set when anything was.
std::string xmlText(std::string_view text, bool* changed = nullptr);

// True when xmlText would hand the text back unchanged.
bool isXmlText(std::string_view text);

} // namespace zo::vekit
