#pragma once

#include <vector>

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
class UILabel;
class UITextLabel;
class UITriStateButton;
} // namespace zo::vekit

namespace zo::kesk {

class UIBpmControl;
class UINotificationCenter;
class UIUploadProgressPanel;
class UIVolumeControl;

// The phone's control drawer: tab buttons over one page at a time (master
// tempo wheel 551, volume 504, notifications 509, mix upload 510) and a
// status line with the master tempo, clock, battery and notification badge.
// The phone deck frame routes engine messages to it and acts on the button
// messages it does not consume.
class UIControlDrawer : public zo::vekit::UIItem {
public:
    enum Tab {
        kTempoTab = 551,
        kVolumeTab = 504,
        kNotificationsTab = 509,
        kUploadTab = 510,
    };

    UIControlDrawer();
    ~UIControlDrawer() override = default;

    // A release of a tab button, in or out of its bounds, selects its tab.
    bool handleMessage(const zo::vekit::UIMessage& message) override;

    // False, changing nothing, when no tab button has the id.
    bool selectTab(const int& id);
    void handleEngineMessage(const zo::vekit::UIMessage& message);
    void updateBadge();
    // Per frame.
    void update();
    void setRecordEnabled(bool enabled);
    // Ends the reset button's press so that its held message stops repeating.
    void cancelResetHold();
    void dismissUploadTab();

    UIBpmControl* bpmControl() const { return m_bpmControl; }
    UIVolumeControl* volumeControl() const { return m_volumeControl; }
    UINotificationCenter* notificationCenter() const { return m_notificationCenter; }
    UIUploadProgressPanel* uploadPanel() const { return m_uploadPanel; }
    zo::vekit::UILabel* bpmText() const { return m_bpmText; }
    zo::vekit::UILabel* bpmGlowText() const { return m_bpmGlowText; }
    zo::vekit::UIImage* heartOff() const { return m_heartOff; }
    zo::vekit::UIImage* heartOn() const { return m_heartOn; }
    zo::vekit::UILabel* clockText() const { return m_clock; }
    zo::vekit::UILabel* batteryText() const { return m_battery; }
    zo::vekit::UIImage* batteryImage() const { return m_batteryImage; }
    zo::vekit::UIImage* badge() const { return m_badge; }
    zo::vekit::UIImage* badgeTwoDigits() const { return m_badgeTwoDigits; }
    zo::vekit::UITextLabel* badgeText() const { return m_badgeText; }
    zo::vekit::UIButton* resetButton() const { return m_resetButton; }
    zo::vekit::UITriStateButton* notifyButton() const { return m_notifyButton; }
    zo::vekit::UITriStateButton* uploadButton() const { return m_uploadButton; }
    const std::vector<zo::vekit::UIButton*>& tabButtons() const { return m_tabButtons; }

private:
    void showBattery(const zo::vekit::UIMessage& message);
    void showWarning(const zo::vekit::UIMessage& message, bool inverse);
    void showUpload(const zo::vekit::UIMessage& message);
    void setBatteryImage(int level);

    UIBpmControl* m_bpmControl = nullptr;
    UIVolumeControl* m_volumeControl = nullptr;
    UINotificationCenter* m_notificationCenter = nullptr;
    UIUploadProgressPanel* m_uploadPanel = nullptr;
    zo::vekit::UILabel* m_bpmText = nullptr;
    zo::vekit::UILabel* m_bpmGlowText = nullptr;
    zo::vekit::UIImage* m_heartOff = nullptr;
    zo::vekit::UIImage* m_heartOn = nullptr;
    zo::vekit::UILabel* m_clock = nullptr;
    zo::vekit::UILabel* m_battery = nullptr;
    zo::vekit::UIImage* m_batteryImage = nullptr;
    zo::vekit::UIImage* m_badge = nullptr;
    zo::vekit::UIImage* m_badgeTwoDigits = nullptr;
    zo::vekit::UITextLabel* m_badgeText = nullptr;
    zo::vekit::UIButton* m_resetButton = nullptr; // optional
    zo::vekit::UITriStateButton* m_notifyButton = nullptr;
    zo::vekit::UITriStateButton* m_uploadButton = nullptr;
    std::vector<zo::vekit::UIButton*> m_tabButtons; // not owned
    int m_batteryLevel = 0; // meter image 1 (full) to 4 (low); 0 before any
    bool m_charging = false;
    bool m_badgeEnabled = false;
};

} // namespace zo::kesk
