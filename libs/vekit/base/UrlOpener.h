#pragma once

#include "vekit/base/String.h"

namespace zo::vekit {

// What opens an address in the system browser (sign-in pages). The platform
// layer installs one at start-up; without one nothing opens.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the address was handed to the browser.
    virtual bool open(const String& address) = 0;

    // Installs the opener (borrowed; null removes it); returns the previous one.
    static UrlOpener* install(UrlOpener* opener);
    static UrlOpener* installed();
};

} // namespace zo::vekit
