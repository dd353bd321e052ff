#pragma once

#include "vekit/base/String.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UISwitch;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// The About page: the application's version text.
class UIPrefsAbout : public zo::vekit::UIItem {
public:
    UIPrefsAbout();
    ~UIPrefsAbout() override = default;

    void setVersionText(const zo::vekit::String& text);

    zo::vekit::UITextLabel* versionString() const { return m_version; }

private:
    zo::vekit::UITextLabel* m_version = nullptr; // optional
};

} // namespace zo::kesk
