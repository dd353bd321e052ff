#pragma once

#include "vekit/base/UrlOpener.h"

namespace zo::platform::ui {

// Opens addresses in the system browser through SDL. Only http and https
// addresses are handed over.
class SdlUrlOpener : public zo::vekit::UrlOpener {
public:
    bool open(const zo::vekit::String& address) override;
};

} // namespace zo::platform::ui
