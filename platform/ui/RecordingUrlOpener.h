#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "vekit/base/UrlOpener.h"

namespace zo::platform::ui {

// The headless opener: keeps every address it is asked to open, and
// optionally prints it, so tools and tests can follow the sign-in pages.
class RecordingUrlOpener : public zo::vekit::UrlOpener {
public:
    explicit RecordingUrlOpener(bool print = false)
        : m_print(print)
    {
    }
    bool open(const zo::vekit::String& address) override;
    std::vector<std::string> opened() const;

private:
    bool m_print;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

} // namespace zo::platform::ui
