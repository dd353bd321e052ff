#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIImage;
class UISwitch;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

class UIPrefsPickerBkg;

// The Features page: the Drift mode switch, dimmed and inert while the
// connected controller has Drift controls of its own, and the slicer
// feature switch.
class UIPrefsFeatures : public zo::vekit::UIItem {
public:
    UIPrefsFeatures();
    ~UIPrefsFeatures() override = default;

    void handleEngineMessage(const zo::vekit::UIMessage& message);
    // The page is always listed.
    static bool isAvailable() { return true; }

    zo::vekit::UISwitch* driftMode() const { return m_driftMode; }
    zo::vekit::UISwitch* chopGridMode() const { return m_chopGridMode; }
    zo::vekit::UIImage* inactiveBlock() const { return m_inactiveBlock; }
    UIPrefsPickerBkg* pickerBkg() const { return m_pickerBkg; }

private:
    UIPrefsPickerBkg* m_pickerBkg = nullptr;
    zo::vekit::UISwitch* m_driftMode = nullptr;
    zo::vekit::UISwitch* m_chopGridMode = nullptr;
    zo::vekit::UITextLabel* m_chopGridLabel = nullptr;
    zo::vekit::UIImage* m_inactiveBlock = nullptr;
};

} // namespace zo::kesk
