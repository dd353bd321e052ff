/*
 * Runs a small tempo panel: it shows the tempo and works out which of its buttons can be used. A
 * change of tempo, lock or tap permission goes through setBpm, setLocked or setTapEnabled, and
 * these recompute the affected buttons from the stored state. The tap pad is shown and hidden by
 * its alpha: the tap button toggles it in handleMessage, handleTapCount closes it after a group of
 * taps, and animationFinished reports when it has faded out.
 */
#include "UIBpmPropWindow.h"

#include <cmath>
#include <initializer_list>

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "UIBpmTapper.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

const bool kUIBpmPropWindowRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIBpmPropWindow> registrar("uibpmprop");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "BPMPropWindow.xml";
constexpr int kEaseInOut = 3;
constexpr float kPadFade = 0.25f; // seconds
constexpr float kDimmedAlpha = 0.4f;
// Tempos the halve and double buttons may reach, both limits excluded.
constexpr float kLowestTempo = 40.0f;
constexpr float kHighestTempo = 250.0f;

// With the limits excluded, 100 can be both halved to 50 and doubled to 200, but 80 can't be
// halved (40) and 125 can't be doubled (250).
bool reachable(float tempo)
{
    return tempo > kLowestTempo && tempo < kHighestTempo;
}

void setAvailable(zo::vekit::UIButton* button, bool available)
{
    if (button != nullptr) {
        button->setTouchable(available);
        button->setActive(available);
        // Dimmed like reset and tap when out of reach; never the blue of
        // what is switched on.
        button->setAlpha(available ? 1.0f : kDimmedAlpha);
    }
}

} // namespace

UIBpmPropWindow::UIBpmPropWindow()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_lock = findLayoutChild<zo::vekit::UIButton>(this, "lock", kLayoutFile, true);
    m_half = findLayoutChild<zo::vekit::UIButton>(this, "half", kLayoutFile, true);
    m_double = findLayoutChild<zo::vekit::UIButton>(this, "double", kLayoutFile, true);
    m_reset = findLayoutChild<zo::vekit::UIButton>(this, "reset", kLayoutFile, true);
    m_root = findLayoutChild<zo::vekit::UIButton>(this, "root", kLayoutFile, true);
    m_tap = findLayoutChild<zo::vekit::UIButton>(this, "tap", kLayoutFile, true);
    m_tapper = findLayoutChild<UIBpmTapper>(this, "bpmtapper", kLayoutFile, true);
    m_keylock = findLayoutChild<zo::vekit::UIButton>(this, "keylock", kLayoutFile, false);
    if (m_root != nullptr) {
        // This button only displays the tempo, so it must not react to touches.
        m_root->setTouchable(false);
    }
    // The tempo and the buttons' words read in the middle of their frames,
    // not on their bottom edges: the row is taller than a plain button.
    for (zo::vekit::UIButton* item : { m_root, m_lock, m_half, m_reset, m_double, m_tap, m_keylock }) {
        if (item != nullptr && item->label() != nullptr) {
            item->label()->setCenteredInItem(true);
        }
    }
}

void UIBpmPropWindow::setBpm(const float& bpm)
{
    // A tempo that isn't finite is stored as 0. Half and double of 0 are both out of range, so
    // both buttons go dim.
    m_bpm = std::isfinite(bpm) ? bpm : 0.0f;
    if (m_root != nullptr) {
        m_root->setText(zo::vekit::String::format("%.1f", static_cast<double>(m_bpm)));
    }
    updateHalfAndDouble();
}

void UIBpmPropWindow::updateHalfAndDouble()
{
    const bool locked = isLocked();
    setAvailable(m_half, !locked && reachable(m_bpm / 2));
    setAvailable(m_double, !locked && reachable(m_bpm * 2));
}

// The lock button's active state is the only record of the lock. Without that button the panel
// counts as unlocked.
bool UIBpmPropWindow::isLocked() const
{
    return m_lock != nullptr && m_lock->isActive();
}

void UIBpmPropWindow::setLocked(bool locked)
{
    // Must come first, because updateHalfAndDouble() and updateTapAllowed() read the lock back
    // through isLocked().
    if (m_lock != nullptr) {
        m_lock->setActive(locked);
    }
    updateHalfAndDouble();
    if (m_reset != nullptr) {
        m_reset->setTouchable(!locked);
        m_reset->setAlpha(locked ? kDimmedAlpha : 1.0f);
    }
    updateTapAllowed();
}

void UIBpmPropWindow::setKeylock(bool on)
{
    if (m_keylock != nullptr) {
        m_keylock->setActive(on);
    }
}

void UIBpmPropWindow::setTapEnabled(const bool& enabled)
{
    m_tapEnabled = enabled;
    updateTapAllowed();
}

void UIBpmPropWindow::updateTapAllowed()
{
    const bool allowed = !isLocked() && m_tapEnabled;
    if (m_tap != nullptr) {
        m_tap->setTouchable(allowed);
        m_tap->setAlpha(allowed ? 1.0f : kDimmedAlpha);
    }
    // Locking or disabling taps while the pad is open also closes it, so it can't stay up without
    // its button.
    if (!allowed) {
        fadeTapper(0.0f);
    }
}

void UIBpmPropWindow::fadeTapper(float alpha)
{
    if (m_tapper != nullptr) {
        m_tapper->animateAlpha(alpha, kPadFade, kEaseInOut, false, 0.0f);
    }
}

// Hides the pad at once, where fadeTapper(0) would take a quarter of a second.
void UIBpmPropWindow::hideTapper()
{
    if (m_tapper != nullptr) {
        m_tapper->setAlpha(0.0f);
    }
}

void UIBpmPropWindow::handleTapCount(const zo::vekit::UIMessage& message)
{
    if (message.getType() != kUIMsgTapCount || m_tapper == nullptr) {
        return;
    }
    int count = 0;
    readParam(message, UIKey::kIntValue, count);
    // True for multiples of four: counts 4 and 8 close the pad, 5 leaves it open. A message
    // without a count reads as 0 and closes it too. Touch is switched off before the fade, so the
    // fading pad takes no more taps, and showTap() below still receives this last one.
    if ((count & 3) == 0) {
        m_tapper->setTouchable(false);
        fadeTapper(0.0f);
    }
    m_tapper->showTap(message);
}

bool UIBpmPropWindow::handleMessage(const zo::vekit::UIMessage& message)
{
    int id = 0;
    // Only the release of the tap button is consumed; everything else is passed on by returning
    // false.
    if (message.getType() != kUIMsgButtonReleased || !readParam(message, UIKey::kId, id) || id != kTapButtonId) {
        return false;
    }
    if (m_tapper == nullptr) {
        return true;
    }
    zo::vekit::UIMessage shown(kUIMsgTapPadShown);
    // The current alpha serves as the open state, so a press during a fade goes by whichever side
    // of 0.5 the pad has reached. The lamps are reset before it appears, so a new round starts
    // without the previous taps.
    if (m_tapper->getAlpha() < 0.5f) {
        m_tapper->resetLamps();
        fadeTapper(1.0f);
        m_tapper->setTouchable(true);
        shown.set(UIKey::kEnable, true);
    } else {
        fadeTapper(0.0f);
        shown.set(UIKey::kEnable, false);
    }
    sendMessage(shown);
    return true;
}

void UIBpmPropWindow::animationFinished(int childSerial)
{
    // The alpha test leaves out the end of a fade-in. The lock and permission tests keep quiet
    // about a pad closed by setLocked or setTapEnabled, so the message follows only a close that
    // happens while tapping is still allowed.
    if (m_tapper != nullptr && childSerial == m_tapper->getSerial() && !isLocked() && m_tapEnabled
        && m_tapper->getAlpha() < 0.5f) {
        sendMessage(zo::vekit::UIMessage(kUIMsgTapPadClosed));
    }
}

} // namespace zo::kesk
