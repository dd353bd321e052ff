#pragma once

#include <string>

#include "vekit/base/String.h"

namespace zo::vekit {

// The byte string at the seam with platform code, whose strings are
// std::string holding UTF-8. Conversions go through c_str(), so bytes after
// an inner NUL are not carried over.
class StringNS : public String {
public:
    StringNS() = default;
    StringNS(const char* text)
        : String(text)
    {
    }
    StringNS(const String& text)
        : String(text.c_str())
    {
    }
    StringNS(const std::string& platformText)
        : String(platformText.c_str())
    {
    }
    ~StringNS() override = default;

    StringNS& operator=(const std::string& platformText)
    {
        String::operator=(platformText.c_str());
        return *this;
    }

    // A new platform string from c_str(), as UTF-8.
    std::string toPlatformString() const { return std::string(c_str()); }
};

} // namespace zo::vekit
