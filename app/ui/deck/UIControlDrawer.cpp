/*
 * Builds the drawer's children from a layout file, then drives them from two inputs: button
 * releases, which switch the visible page, and engine messages, which become label texts, images
 * and badge states or are passed on to a child view. The constructor looks the children up once
 * and keeps plain pointers to them. Later code checks each pointer for null, so a missing child
 * costs only its own display. Battery level and the badge switch are remembered between messages,
 * because a message may carry only some of the parameters.
 */
#include "UIControlDrawer.h"

#include <cmath>
#include <cstdio>

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "UIBpmControl.h"
#include "UIVolumeControl.h"
#include "app/ui/panels/UINotificationCenter.h"
#include "app/ui/panels/UIUploadProgressPanel.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UILabel.h"
#include "vekit/ui/UITextLabel.h"
#include "vekit/ui/UITriStateButton.h"

namespace zo::kesk {

// The registrar is a function-local static, so it is created once, while this constant is
// initialised, and then lives until the program ends. The string is the name the class is
// registered under.
const bool kUIControlDrawerRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIControlDrawer> registrar("uicontroldrawer");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "ControlDrawerPhone.xml";
constexpr int kHardwareEmulationOverlay = 3; // feature toggle
constexpr float kResetHoldTime = 2.0f; // seconds
constexpr float kDefaultTempo = 120.0f; // BPM
constexpr float kBadgeTextSize = 32.0f; // points
constexpr int kLowestBatteryImage = 4;

// Accepts null so that lookup results can be passed straight in, whether or not the layout had the
// child.
void show(zo::vekit::UIItem* item, bool shown)
{
    if (item != nullptr) {
        item->setHidden(!shown);
    }
}

void setLabel(zo::vekit::UILabel* label, const std::string& text)
{
    if (label != nullptr) {
        label->setText(text);
    }
}

} // namespace

// The order matters: the layout creates the children, the lookups find them, the loop collects the
// tab buttons, and only then can a tab be selected.
UIControlDrawer::UIControlDrawer()
{
    {
        // The layout object is needed only while it creates the children, so the block ends its
        // life before the lookups start.
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    m_bpmControl = findLayoutChild<UIBpmControl>(this, "bpmcontrol", kLayoutFile, true);
    m_volumeControl = findLayoutChild<UIVolumeControl>(this, "volcontrol", kLayoutFile, true);
    m_notificationCenter = findLayoutChild<UINotificationCenter>(this, "notifycenter", kLayoutFile, true);
    m_uploadPanel = findLayoutChild<UIUploadProgressPanel>(this, "uploadprogpanel", kLayoutFile, true);
    m_bpmText = findLayoutChild<zo::vekit::UILabel>(this, "bpmtext", kLayoutFile, true);
    m_bpmGlowText = findLayoutChild<zo::vekit::UILabel>(this, "bpmglowtext", kLayoutFile, true);
    m_heartOff = findLayoutChild<zo::vekit::UIImage>(this, "heartoff", kLayoutFile, true);
    m_heartOn = findLayoutChild<zo::vekit::UIImage>(this, "hearton", kLayoutFile, true);
    m_clock = findLayoutChild<zo::vekit::UILabel>(this, "clock", kLayoutFile, true);
    m_battery = findLayoutChild<zo::vekit::UILabel>(this, "battery", kLayoutFile, true);
    m_batteryImage = findLayoutChild<zo::vekit::UIImage>(this, "batteryimage", kLayoutFile, true);
    m_badge = findLayoutChild<zo::vekit::UIImage>(this, "notifybadge", kLayoutFile, true);
    m_badgeTwoDigits = findLayoutChild<zo::vekit::UIImage>(this, "notifybadge2digit", kLayoutFile, true);
    m_badgeText = findLayoutChild<zo::vekit::UITextLabel>(this, "notifytext", kLayoutFile, true);
    m_resetButton = findLayoutChild<zo::vekit::UIButton>(this, "resetbtn", kLayoutFile, false);
    m_notifyButton = findLayoutChild<zo::vekit::UITriStateButton>(this, "notifybtn", kLayoutFile, true);
    m_uploadButton = findLayoutChild<zo::vekit::UITriStateButton>(this, "upload", kLayoutFile, true);
    // Each direct child button except the reset button counts as a tab button, so a button added
    // to the layout joins the tabs through its id alone. Without a reset button the comparison is
    // against null and excludes nothing.
    for (zo::vekit::UIItem* child : getChildren()) {
        auto* button = dynamic_cast<zo::vekit::UIButton*>(child);
        if (button != nullptr && button != m_resetButton) {
            m_tabButtons.push_back(button);
        }
    }
    // Needs the filled tab list: with an empty one selectTab returns false and leaves all the
    // pages as the layout made them.
    selectTab(kTempoTab);
    show(m_badge, false);
    show(m_badgeTwoDigits, false);
    show(m_badgeText, false);
    if (m_badgeText != nullptr) {
        // The number lies on the badge and must not take touches itself.
        m_badgeText->setTouchable(false);
        m_badgeText->setTextAreaSize(kBadgeTextSize, kBadgeTextSize);
    }
    // Keeps the badge hidden whatever the count, until a kUIMsgShowNotifications message turns it
    // on.
    m_badgeEnabled = false;
    // The upload tab stays out of sight until showUpload receives a status message.
    show(m_uploadPanel, false);
    show(m_uploadButton, false);
    if (m_resetButton != nullptr) {
        m_resetButton->setHoldTime(kResetHoldTime);
        show(m_resetButton, zo::vekit::FeatureToggle(kHardwareEmulationOverlay));
    }
}

// Derives the visibility of every page from the id alone, not from the previous tab, so selecting
// the current tab again gives the same picture. For example, 504 shows the volume page, hides the
// other three, and swaps the glowing tempo text and lit heart for their plain versions.
bool UIControlDrawer::selectTab(const int& id)
{
    // The id is checked against all buttons before anything is touched; otherwise an unknown id
    // would deactivate every tab and hide every page.
    bool known = false;
    for (const zo::vekit::UIButton* button : m_tabButtons) {
        known = known || button->getId() == id;
    }
    if (!known) {
        return false;
    }
    for (zo::vekit::UIButton* button : m_tabButtons) {
        button->setActive(button->getId() == id);
    }
    const bool tempo = id == kTempoTab;
    show(m_bpmControl, tempo);
    show(m_bpmText, !tempo);
    show(m_bpmGlowText, tempo);
    show(m_heartOff, !tempo);
    show(m_heartOn, tempo);
    show(m_volumeControl, id == kVolumeTab);
    show(m_notificationCenter, id == kNotificationsTab);
    // Runs on each selection of another tab, even if the tempo page was not the one showing.
    if (m_bpmControl != nullptr && !tempo) {
        m_bpmControl->dismiss();
    }
    show(m_uploadPanel, id == kUploadTab);
    return true;
}

// Returns true only for a release that carries the id of a tab button. Anything else is reported
// as not handled, so the caller can act on it.
bool UIControlDrawer::handleMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() != kUIMsgButtonReleased) {
        return false;
    }
    int id = 0;
    return readParam(message, UIKey::kId, id) && selectTab(id);
}

// The level goes into the file name unchecked, so callers must hold it to 1..4. Level 3 gives
// "frame/iph_batterymeter_3_.png".
void UIControlDrawer::setBatteryImage(int level)
{
    if (m_batteryImage == nullptr) {
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "frame/iph_batterymeter_%d_.png", level);
    m_batteryImage->setImage(zo::vekit::String(name), false);
}

// Charge and charging state are optional and handled separately. Charge comes first, so that when
// both arrive the plugged image replaces the meter image, or the unplugged branch uses the level
// just stored.
void UIControlDrawer::showBattery(const zo::vekit::UIMessage& message)
{
    float charge = 0.0f;
    // NaN counts as no reading; anything else is held to 0..1 before it
    // becomes a percentage and a meter image.
    if (readParam(message, UIKey::kFloatValue, charge) && !std::isnan(charge)) {
        charge = charge < 0 ? 0.0f : (charge > 1 ? 1.0f : charge);
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", static_cast<int>(charge * 100));
        setLabel(m_battery, text);
        // Maps charge to an image number by truncation: 1.0 gives 1, 0.75 gives 2, 0.5 gives 3 and
        // 0.1 gives 4 (from 4.6). An empty battery gives 5, which the next line holds to 4.
        int level = static_cast<int>(5 - 4 * charge);
        level = level < 1 ? 1 : (level > kLowestBatteryImage ? kLowestBatteryImage : level);
        // Sets the image only when the level changes. The stored level starts at 0, which no
        // reading produces, so the first reading always sets it.
        if (level != m_batteryLevel) {
            setBatteryImage(level);
            m_batteryLevel = level;
        }
    }
    if (readParam(message, UIKey::kEnable, m_charging)) {
        if (m_charging) {
            if (m_batteryImage != nullptr) {
                m_batteryImage->setImage(zo::vekit::String("frame/iph_batterymeter_plugged.png"), false);
            }
        } else {
            // Before any charge reading the stored level is 0, which becomes image 1 here.
            const int level = m_batteryLevel < 1
                ? 1
                : (m_batteryLevel > kLowestBatteryImage ? kLowestBatteryImage : m_batteryLevel);
            setBatteryImage(level);
        }
    }
}

// The text is shared by two backgrounds, of which one at most is visible: a count of 7 uses the
// narrow one, 12 the two-digit one. A count of zero or a disabled badge hides all three items.
void UIControlDrawer::updateBadge()
{
    if (m_notificationCenter == nullptr) {
        return;
    }
    const int count = m_notificationCenter->badgeCount();
    if (count > 0 && m_badgeEnabled) {
        if (m_badgeText != nullptr) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", count);
            m_badgeText->setText(zo::vekit::String(text));
        }
        show(m_badgeText, true);
        show(m_badge, count < 10);
        show(m_badgeTwoDigits, count >= 10);
    } else {
        show(m_badgeText, false);
        show(m_badge, false);
        show(m_badgeTwoDigits, false);
    }
}

// With inverse set, kEnable means the condition is fine, so true clears the warning and false
// raises it. Without kEnable no warning changes, but the badge and button are still refreshed.
void UIControlDrawer::showWarning(const zo::vekit::UIMessage& message, bool inverse)
{
    if (m_notificationCenter == nullptr) {
        return;
    }
    bool enable = false;
    if (readParam(message, UIKey::kEnable, enable)) {
        zo::vekit::String id;
        readParam(message, UIKey::kText, id);
        m_notificationCenter->setWarningActive(id, inverse ? !enable : enable);
        zo::vekit::String detail;
        // A detail text is read only when a warning is being raised through the non-inverse form.
        if (!inverse && enable && readParam(message, UIKey::kDetail, detail)) {
            m_notificationCenter->setWarningText(id, detail);
        }
    }
    // Must follow the change above, since the badge and the button state are computed from the
    // centre's current counts.
    updateBadge();
    if (m_notifyButton != nullptr) {
        m_notifyButton->setThirdState(m_notificationCenter->warningCount() > 0);
    }
}

// A message without kEnable counts as enabled. A disabling message is ignored here; hiding the tab
// again is the job of dismissUploadTab. State and progress are each applied only if present.
void UIControlDrawer::showUpload(const zo::vekit::UIMessage& message)
{
    bool enable = true;
    readParam(message, UIKey::kEnable, enable);
    if (!enable) {
        return;
    }
    show(m_uploadButton, true);
    int state = 0;
    if (readParam(message, UIKey::kIntValue, state)) {
        if (m_uploadButton != nullptr) {
            m_uploadButton->setThirdState(
                state == UIUploadProgressPanel::kFailed || state == UIUploadProgressPanel::kWaiting);
        }
        if (m_uploadPanel != nullptr) {
            m_uploadPanel->setState(state);
        }
    }
    float progress = 0.0f;
    if (readParam(message, UIKey::kFloatValue, progress) && m_uploadPanel != nullptr) {
        m_uploadPanel->setProgress(progress);
    }
}

// Translates engine messages into calls on the children; types without a case are ignored.
void UIControlDrawer::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    switch (message.getType()) {
    case kUIMsgMasterTempo: {
        float tempo = kDefaultTempo;
        readParam(message, UIKey::kFloatValue, tempo);
        char text[32];
        // Both labels get the same text because selectTab swaps one for the other. One decimal is
        // kept with rounding, so 127.96 shows as "128.0".
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(tempo));
        setLabel(m_bpmText, text);
        setLabel(m_bpmGlowText, text);
        if (m_bpmControl != nullptr) {
            m_bpmControl->showTempo(message);
        }
        break;
    }
    case kUIMsgBattery:
        showBattery(message);
        break;
    case kUIMsgClockText: {
        zo::vekit::String text;
        readParam(message, UIKey::kText, text);
        setLabel(m_clock, text.toStdString());
        break;
    }
    case kUIMsgAudioRouting:
    case kUIMsgMasterVolume:
    case kUIMsgMonitorVolume:
    case kUIMsgCueMix:
        if (m_volumeControl != nullptr) {
            m_volumeControl->handleEngineMessage(message);
        }
        break;
    case kUIMsgRecordingState: {
        bool recording = false;
        readParam(message, UIKey::kEnable, recording);
        if (m_volumeControl != nullptr) {
            m_volumeControl->setRecordActive(recording);
        }
        // The tab buttons stay visible on every page, so marking the volume tab shows a running
        // recording even while another page is open.
        for (zo::vekit::UIButton* button : m_tabButtons) {
            auto* triState = dynamic_cast<zo::vekit::UITriStateButton*>(button);
            if (triState != nullptr && button->getId() == kVolumeTab) {
                triState->setThirdState(recording);
            }
        }
        break;
    }
    case kUIMsgFeatureDiscovered:
        if (m_notificationCenter != nullptr) {
            zo::vekit::String name;
            readParam(message, UIKey::kName, name);
            m_notificationCenter->discoverFeature(name);
            updateBadge();
        }
        break;
    case kUIMsgReloadNotifications:
        if (m_notificationCenter != nullptr) {
            m_notificationCenter->reloadNotifications();
            updateBadge();
        }
        break;
    case kUIMsgShowNotifications:
        // Only switches the badge on or off; the count still comes from the notification centre.
        readParam(message, UIKey::kEnable, m_badgeEnabled);
        updateBadge();
        break;
    case kUIMsgNotifyWarning:
    case kUIMsgWhatsNewFlag:
        showWarning(message, false);
        break;
    // This type reports the good state, hence the inverse reading of kEnable.
    case kUIMsgWarningState:
        showWarning(message, true);
        break;
    case kUIMsgVideoFinished:
        if (m_notificationCenter != nullptr) {
            m_notificationCenter->clearActiveLink();
        }
        break;
    case kUIMsgUploadStatus:
        showUpload(message);
        break;
    default:
        break;
    }
}

void UIControlDrawer::update()
{
    if (m_notificationCenter != nullptr) {
        // Recomputed each frame, even while hidden, so the clip follows the view when it moves or
        // changes size.
        m_notificationCenter->setClipRect(
            zo::vekit::UIRect(m_notificationCenter->getOrigin(), m_notificationCenter->getSize()));
        if (!m_notificationCenter->isHidden()) {
            m_notificationCenter->update();
        }
    }
    if (m_resetButton != nullptr) {
        // The hold is polled, so the reset button's hold time works only while update keeps being
        // called.
        m_resetButton->checkHold();
    }
}

void UIControlDrawer::setRecordEnabled(bool enabled)
{
    if (m_volumeControl != nullptr) {
        m_volumeControl->setRecordEnabled(enabled);
    }
}

void UIControlDrawer::cancelResetHold()
{
    if (m_resetButton != nullptr) {
        m_resetButton->touchCancelled(zo::vekit::UIPoint(0, 0), 0);
    }
}

// The active check comes first so that an open upload page gives way to the tempo page before its
// button disappears. Progress and third state are cleared so that the next upload does not start
// with old values.
void UIControlDrawer::dismissUploadTab()
{
    if (m_uploadButton == nullptr) {
        return;
    }
    if (m_uploadButton->isActive()) {
        selectTab(kTempoTab);
    }
    show(m_uploadButton, false);
    if (m_uploadPanel != nullptr) {
        m_uploadPanel->setProgress(0.0f);
    }
    m_uploadButton->setThirdState(false);
}

} // namespace zo::kesk
