/*
 * Builds the mixer's master section from a layout plus a monitor panel made in code, and keeps
 * both in step with engine messages. handleEngineMessage either passes values straight to the
 * sliders or updates the routing state and ends in layoutContents. There monitorPanelOut decides
 * from the stored routing fields and the switch whether the tablet panel is out, so that state has
 * to be changed before the layout pass. On phones the panel has a fixed place and setMonitorUsable
 * turns its touch handling and its overlay together.
 */
#include "UIVolumeControl.h"

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "UIVolumeControlMonitor.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UISwitch.h"

namespace zo::kesk {

// The constant exists so that its initializer runs at static initialization and registers the
// class under the name layouts use for it.
const bool kUIVolumeControlRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIVolumeControl> registrar("uivolcontrol");
    return true;
}();

namespace {

using zo::vekit::boolParam;

constexpr const char* kLayoutFile = "VolumeControl.xml";
constexpr int kEaseInOut = 3;
constexpr float kSlideTime = 0.25f; // seconds
// Tablet monitor panel: its height and how far it slides out below the
// control (points). It rests inside the control, clipped away but for a sliver.
constexpr float kPanelHeight = 111.0f;
// Equals kPanelHeight less kPanelPeek (111 - 5), so the three must change together: the clip
// rectangle in layoutContents is built from the other two and has to match the slid-out panel.
constexpr float kPanelSlide = 106.0f;
// The part of the panel left inside its clip rectangle while it is in (points).
constexpr float kPanelPeek = 5.0f;
// Phone monitor panel, placed relative to the control's origin (points).
constexpr float kPhonePanelWidth = 206.0f;
constexpr float kPhonePanelHeight = 83.0f;
constexpr float kPhonePanelCenterX = 115.0f;
constexpr float kPhonePanelCenterY = 97.5f;
constexpr float kUnavailableAlpha = 0.3f;

} // namespace

UIVolumeControl::UIVolumeControl()
{
    // Created here rather than looked up, so the rest of the class uses m_monitorPanel without the
    // null checks that the layout's children get.
    m_monitorPanel = new UIVolumeControlMonitor();
    addChild(m_monitorPanel);
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    // A lookup can leave its pointer null, so each later use of these children is guarded.
    m_monitorButton = findLayoutChild<zo::vekit::UIButton>(this, "monitorbtn", kLayoutFile, true);
    m_master = findLayoutChild<zo::vekit::UISlider>(this, "master", kLayoutFile, true);
    m_recordButton = findLayoutChild<zo::vekit::UIButton>(this, "recordbtn", kLayoutFile, true);
    m_monitorSwitch = findLayoutChild<zo::vekit::UISwitch>(this, "monitorswitch", kLayoutFile, true);
    m_switchOverlay = findLayoutChild<zo::vekit::UIImage>(this, "monitorswitch_disable_overlay", kLayoutFile, true);
    m_recordOverlay = findLayoutChild<zo::vekit::UIImage>(this, "recordbtn_disable_overlay", kLayoutFile, true);
    // Phones start with the panel untouchable until a routing message makes it usable. On tablets
    // m_monitorOverlay stays null.
    if (!zo::vekit::Device::instance().isPad()) {
        m_monitorPanel->setTouchable(false);
        m_monitorOverlay = findLayoutChild<zo::vekit::UIImage>(this, "monitor_overlay", kLayoutFile, true);
        if (m_monitorOverlay != nullptr) {
            bringChildToFront(m_monitorOverlay);
        }
    }
    if (m_master != nullptr) {
        m_master->m_keepValueOnTouch = true;
        m_master->setVertical(false);
        m_master->m_dragAnywhere = true;
        m_master->setDoubleTapReset(false);
    }
    // The button starts without its overlay; setRecordEnabled(false) brings it up.
    if (m_recordOverlay != nullptr) {
        m_recordOverlay->setHidden(true);
    }
}

bool UIVolumeControl::monitorPanelOut() const
{
    // A monitor output needs more than the main stereo pair or connected headphones. With
    // m_audioMonitor set, 4 channels put the panel out; 2 channels without headphones leave it to
    // the switch.
    const bool monitorOutput = m_audioMonitor && (m_outputChannels > 2 || m_headphones);
    return monitorOutput || (m_monitorSwitch != nullptr && m_monitorSwitch->isOn());
}

void UIVolumeControl::layoutContents()
{
    UIItem::layoutContents();
    const zo::vekit::UIPoint origin = getOrigin();
    if (zo::vekit::Device::instance().isPad()) {
        const zo::vekit::Size<float> size(getWidth(), kPanelHeight);
        // At rest the panel's lower edge lies on the control's lower edge, so it covers origin.y
        // to origin.y + 111. Slid out it covers origin.y - 106 to origin.y + 5.
        zo::vekit::UIPoint center(origin.x + getWidth() / 2, origin.y + kPanelHeight / 2);
        if (monitorPanelOut()) {
            center.y -= kPanelSlide; // y grows upwards
        }
        // A running slide is only given a new target; setting the frame directly would work
        // against the animation that handleAudioRouting has just started.
        if (m_monitorPanel->isPositionAnimating()) {
            m_monitorPanel->updateAnimationTarget(center, size);
        } else {
            m_monitorPanel->setCenterAndSize(center, size);
        }
        // The rectangle spans origin.y - 106 to origin.y + 5, exactly the slid-out panel. At rest
        // only the panel's lowest 5 points fall inside it.
        m_monitorPanel->setClipRect(
            zo::vekit::UIRect(origin.x, origin.y - (size.height - kPanelPeek), size.width, size.height));
        return;
    }
    // The order matters: the overlay has to be raised after the panel, or the panel would cover
    // it.
    bringChildToFront(m_monitorPanel);
    if (m_monitorOverlay != nullptr) {
        bringChildToFront(m_monitorOverlay);
    }
    // With these constants the panel covers x 12 to 218 and y 56 to 139, counted from the
    // control's origin.
    m_monitorPanel->setCenterAndSize(zo::vekit::UIPoint(origin.x + kPhonePanelCenterX, origin.y + kPhonePanelCenterY),
        zo::vekit::Size<float>(kPhonePanelWidth, kPhonePanelHeight));
}

void UIVolumeControl::applyAlpha(const float& alpha)
{
    UIItem::applyAlpha(alpha);
    if (m_recordButton != nullptr) {
        // Follows the base call so that the dimmed value is the last one the button gets. A
        // disabled button in a control faded to 0.5 is given 0.15.
        m_recordButton->applyAlpha(m_recordButton->isTouchable() ? alpha : kUnavailableAlpha * alpha);
    }
}

void UIVolumeControl::setMonitorUsable(bool usable)
{
    m_monitorPanel->setTouchable(usable);
    if (m_monitorOverlay != nullptr) {
        m_monitorOverlay->setHidden(usable);
    }
}

void UIVolumeControl::handleAudioRouting(const zo::vekit::UIMessage& message)
{
    // The first two flags count as false when absent, while a missing split-mode-valid flag keeps
    // the last known one. The local audioMonitor is not stored: m_audioMonitor, which
    // monitorPanelOut reads, comes from kUIMsgExtMixerMode.
    const bool splitMode = boolParam(message, UIKey::kSplitMode, false);
    const bool audioMonitor = boolParam(message, UIKey::kAudioMonitor, false);
    m_splitModeValid = boolParam(message, UIKey::kSplitModeValid, m_splitModeValid);
    const bool pad = zo::vekit::Device::instance().isPad();
    if (m_splitModeValid) {
        if (m_monitorSwitch != nullptr) {
            m_monitorSwitch->setTouchable(true);
        }
        if (m_switchOverlay != nullptr) {
            m_switchOverlay->setHidden(true);
        }
        // Acts only on a real change, so repeated routing messages do not restart the slide.
        if (m_monitorSwitch != nullptr && m_monitorSwitch->isOn() != splitMode) {
            m_monitorSwitch->setOn(splitMode, true);
            // Animating towards the panel's present frame moves nothing by itself; it puts the
            // panel into the animating state, so that layoutContents retargets the slide instead
            // of jumping.
            if (pad) {
                // The layout pass below sets where the panel goes.
                m_monitorPanel->animateFrame(
                    m_monitorPanel->getCenter(), m_monitorPanel->getSize(), kSlideTime, kEaseInOut, false);
            } else {
                setMonitorUsable(splitMode);
            }
        }
    } else {
        // Without a valid split mode the switch is turned off and locked, except on a phone with
        // an audio monitor, where it is left alone and the panel simply becomes usable. No slide
        // is started here, so a tablet panel goes straight to its place unless one is already
        // running.
        if (!audioMonitor || pad) {
            if (m_monitorSwitch != nullptr) {
                m_monitorSwitch->setOn(false, true);
                m_monitorSwitch->setTouchable(false);
            }
            if (m_switchOverlay != nullptr) {
                m_switchOverlay->setHidden(false);
            }
            if (!pad) {
                setMonitorUsable(splitMode);
            }
        }
        if (audioMonitor && !pad) {
            setMonitorUsable(true);
        }
    }
    // Has to come last, because monitorPanelOut reads the switch state set above.
    layoutContents();
}

void UIVolumeControl::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    float value = 0.0f;
    switch (message.getType()) {
    case kUIMsgAudioRouting:
        handleAudioRouting(message);
        break;
    case kUIMsgExtMixerMode:
        readParam(message, UIKey::kAudioMonitor, m_audioMonitor);
        readParam(message, UIKey::kAudioChannels, m_outputChannels);
        readParam(message, UIKey::kHeadphonesConnected, m_headphones);
        // All three fields feed monitorPanelOut, so the tablet panel may have to move.
        layoutContents();
        break;
    case kUIMsgMasterVolume:
        // A message without the value leaves the slider where it is; the same holds for the two
        // cases below.
        if (readParam(message, UIKey::kFloatValue, value) && m_master != nullptr) {
            m_master->setValue(value);
        }
        break;
    case kUIMsgMonitorVolume:
        if (readParam(message, UIKey::kFloatValue, value)) {
            m_monitorPanel->setMonitorLevel(value);
        }
        break;
    case kUIMsgCueMix:
        if (readParam(message, UIKey::kFloatValue, value)) {
            m_monitorPanel->setCueMix(value);
        }
        break;
    default:
        break;
    }
}

void UIVolumeControl::setRecordEnabled(const bool& enabled)
{
    if (m_recordOverlay != nullptr) {
        m_recordOverlay->setHidden(enabled);
    }
    if (m_recordButton != nullptr) {
        // applyAlpha later reads this touchable flag to keep a disabled button dimmed while the
        // whole control fades.
        m_recordButton->setTouchable(enabled);
        m_recordButton->setAlpha(enabled ? 1.0f : kUnavailableAlpha);
    }
}

void UIVolumeControl::setRecordActive(const bool& active)
{
    if (m_recordButton != nullptr) {
        m_recordButton->setActive(active);
    }
}

} // namespace zo::kesk
