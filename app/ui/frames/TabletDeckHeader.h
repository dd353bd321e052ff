#pragma once

#include "vekit/base/String.h"

namespace zo::vekit {
class UIImage;
class UIMessage;
class UITextLabel;
class UITriStateButton;
} // namespace zo::vekit

namespace zo::kesk {

// The tablet deck screen's header line: master tempo, clock, battery meter
// and the notification badge. It only changes the items the deck frame's
// layout made; any of them may be missing and is then skipped. Main thread.
class TabletDeckHeader {
public:
    // Battery meter images: 1 full to 4 low.
    static constexpr int kFullBattery = 1;
    static constexpr int kLowBattery = 4;
    static constexpr const char* kPluggedImage = "frame/batterymeter_plugged.png";

    struct Items {
        zo::vekit::UITextLabel* tempoText = nullptr;
        zo::vekit::UITextLabel* tempoGlowText = nullptr;
        zo::vekit::UITextLabel* batteryText = nullptr;
        zo::vekit::UITextLabel* clockText = nullptr;
        zo::vekit::UIImage* batteryImage = nullptr;
        zo::vekit::UIImage* notifyBadge = nullptr;
        zo::vekit::UIImage* notifyBadge2 = nullptr;
        zo::vekit::UITextLabel* notifyText = nullptr;
        zo::vekit::UIImage* notifyBlock = nullptr;
        zo::vekit::UITriStateButton* notifyButton = nullptr;
    };

    void setItems(const Items& items) { m_items = items; }
    const Items& items() const { return m_items; }

    // Engine messages of the header: tempo (`kUIMsgMasterTempo`), clock
    // (`kUIMsgClockText`), battery (`kUIMsgBattery`), badge count
    // (`kTabletNotificationBadge`), notifications shown (`kUIMsgShowNotifications`),
    // notification block (`kTabletNotificationCenterShown`) and warnings
    // (`kTabletWarningsActive`).
    void showTempo(const zo::vekit::UIMessage& message);
    void showClock(const zo::vekit::UIMessage& message);
    // Updates pluggedIn from "enable" when present.
    void showBattery(const zo::vekit::UIMessage& message, bool& pluggedIn);
    void setBadgeCount(int count);
    void setShowNotifications(bool show);
    void showNotificationBlock(bool shown);
    void showWarnings(bool active);

    // The percent text of a charge 0..1: empty for an unknown (negative) one.
    static zo::vekit::String batteryPercentText(float charge);
    // The meter image of a charge: 5 - 4 x charge towards zero, within 1..4.
    static int batteryLevelIndex(float charge);
    static zo::vekit::String batteryImageName(int index);

    int batteryLevel() const { return m_batteryLevel; }
    int badgeCount() const { return m_badgeCount; }
    bool showsNotifications() const { return m_showNotifications; }

private:
    void updateBadge();

    Items m_items;
    int m_batteryLevel = 0; // 0 before the first reading
    int m_badgeCount = 0;
    bool m_showNotifications = false;
};

} // namespace zo::kesk
