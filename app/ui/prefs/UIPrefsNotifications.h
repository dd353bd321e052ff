#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UISwitch;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// The Notifications page: whether notifications are shown.
class UIPrefsNotifications : public zo::vekit::UIItem {
public:
    UIPrefsNotifications();
    ~UIPrefsNotifications() override = default;

    void handleEngineMessage(const zo::vekit::UIMessage& message);

    zo::vekit::UISwitch* notifications() const { return m_notifications; }

private:
    zo::vekit::UISwitch* m_notifications = nullptr;
};

} // namespace zo::kesk
