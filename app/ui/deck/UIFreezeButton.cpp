/*
 * Shows one of two crossfade buttons and runs the strobe images that flash over it. The layout
 * children are looked up once in the constructor and may be null, so later code checks the
 * pointers. Back mode and the enabled state choose the visible button and strobe pair, and the
 * mini fraction splits a flash between the full and the mini image. A flash has two stages:
 * pulseStrobe starts the decay to an afterglow, and animationFinished takes over from there and
 * fades it to nothing.
 */
#include "UIFreezeButton.h"

#include <cmath>

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "UICrossfadeButton.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

// Runs during static initialisation; the function-local static keeps the registrar alive until the
// program ends.
const bool kUIFreezeButtonRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIFreezeButton> registrar("uifreezebutton");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "FreezeButton.xml";
constexpr int kEaseInOut = 3;
constexpr float kDecayTime = 0.4f; // seconds, to the afterglow
constexpr float kAfterglow = 0.3f;
constexpr float kFadeOutTime = 0.8f; // seconds, afterglow to nothing
// At or below this alpha the deck is fading and the strobe stays dark.
constexpr float kVisibleAlpha = 0.8f;

void show(zo::vekit::UIItem* item, bool shown)
{
    if (item != nullptr) {
        item->setHidden(!shown);
    }
}

void setAlphaOf(zo::vekit::UIItem* item, float alpha)
{
    if (item != nullptr) {
        item->setAlpha(alpha);
    }
}

void flash(zo::vekit::UIImage* strobe, float peak, float afterglow)
{
    if (strobe != nullptr) {
        strobe->setAlpha(peak);
        strobe->animateAlpha(afterglow, kDecayTime, kEaseInOut, false, 0.0f);
    }
}

} // namespace

UIFreezeButton::UIFreezeButton()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_freeze = findLayoutChild<UICrossfadeButton>(this, "freeze", kLayoutFile, true);
    m_back = findLayoutChild<UICrossfadeButton>(this, "back", kLayoutFile, true);
    m_freezeStrobe = findLayoutChild<zo::vekit::UIImage>(this, "freezestrobe", kLayoutFile, true);
    m_freezeMiniStrobe = findLayoutChild<zo::vekit::UIImage>(this, "freezestrobemini", kLayoutFile, false);
    m_backStrobe = findLayoutChild<zo::vekit::UIImage>(this, "backstrobe", kLayoutFile, true);
    m_backMiniStrobe = findLayoutChild<zo::vekit::UIImage>(this, "backstrobemini", kLayoutFile, false);
    // m_backMode starts false, so the back parts start hidden to match it.
    show(m_back, false);
    show(m_backStrobe, false);
    show(m_backMiniStrobe, false);
    // The strobes fade every frame for a moment on each beat while frozen:
    // those frames redraw their small areas only.
    for (zo::vekit::UIImage* strobe : { m_freezeStrobe, m_freezeMiniStrobe, m_backStrobe, m_backMiniStrobe }) {
        setAlphaOf(strobe, 0.0f);
        if (strobe != nullptr) {
            strobe->setRedrawnEveryFrame(true);
        }
    }
}

// Reads the hidden flag instead of m_backMode, because a disabled control shows the freeze button
// while m_backMode may still be true.
bool UIFreezeButton::backShown() const
{
    return m_back != nullptr && !m_back->isHidden();
}

// Disabling brings the freeze button to the front even in back mode but leaves m_backMode alone,
// so enabling again restores the back button.
void UIFreezeButton::setEnabled(const bool& enabled)
{
    if (m_freeze != nullptr) {
        m_freeze->setEnabled(enabled);
    }
    if (enabled) {
        show(m_freeze, !m_backMode);
        show(m_back, m_backMode);
    } else {
        show(m_freeze, true);
        show(m_back, false);
    }
    // Must follow the show calls above, since both values are read from the buttons' hidden flags.
    const bool freezeStrobes = enabled && m_freeze != nullptr && !m_freeze->isHidden();
    const bool backStrobes = enabled && backShown();
    show(m_freezeStrobe, freezeStrobes);
    show(m_freezeMiniStrobe, freezeStrobes);
    show(m_backStrobe, backStrobes);
    show(m_backMiniStrobe, backStrobes);
}

// Swaps each button together with its strobes, so a strobe is not left showing over a hidden
// button.
void UIFreezeButton::setBackMode(const bool& back)
{
    m_backMode = back;
    show(m_freeze, !back);
    show(m_freezeStrobe, !back);
    show(m_freezeMiniStrobe, !back);
    show(m_back, back);
    show(m_backStrobe, back);
    show(m_backMiniStrobe, back);
}

void UIFreezeButton::setFreezeActive(const bool& active)
{
    if (m_freeze == nullptr) {
        return;
    }
    if (active) {
        // Lights the strobes only on the change to active; a repeated call with true leaves a
        // running flash untouched.
        if (!m_freeze->isActive()) {
            const float alpha = m_freeze->getAlpha();
            setAlphaOf(m_freezeStrobe, alpha * (1 - m_miniFraction));
            setAlphaOf(m_freezeMiniStrobe, alpha * m_miniFraction);
        }
    } else {
        setAlphaOf(m_freezeStrobe, 0.0f);
        setAlphaOf(m_freezeMiniStrobe, 0.0f);
    }
    // Comes last because the test above needs the button's previous state.
    m_freeze->setActive(active);
}

void UIFreezeButton::blendStrobes(UICrossfadeButton* button, zo::vekit::UIImage* strobe, zo::vekit::UIImage* mini)
{
    // A running fade is left alone and the next pulse picks up the new fraction. An inactive
    // button's strobe is not lit here.
    if (button == nullptr || strobe == nullptr || strobe->isAlphaAnimating() || !button->isActive()) {
        return;
    }
    const float alpha = button->getAlpha();
    strobe->setAlpha(alpha * (1 - m_miniFraction));
    setAlphaOf(mini, alpha * m_miniFraction);
}

void UIFreezeButton::setMiniFraction(const float& m)
{
    // Keeps the fraction within 0..1, so neither share of the alpha turns negative: 1.4 becomes 1,
    // -0.2 becomes 0, and NaN or infinity becomes 0.
    m_miniFraction = std::isfinite(m) ? (m < 0 ? 0.0f : (m > 1 ? 1.0f : m)) : 0.0f;
    for (UICrossfadeButton* button : { m_freeze, m_back }) {
        if (button != nullptr) {
            button->setCrossfade(m_miniFraction);
        }
    }
    blendStrobes(m_freeze, m_freezeStrobe, m_freezeMiniStrobe);
    blendStrobes(m_back, m_backStrobe, m_backMiniStrobe);
}

void UIFreezeButton::pulseStrobe()
{
    // The freeze button's enabled flag and alpha gate the flash in back mode too. The back button
    // only has to be shown, not active.
    if (m_freeze == nullptr || !m_freeze->isEnabled() || (!m_freeze->isActive() && !backShown())
        || m_freeze->getAlpha() <= kVisibleAlpha) {
        return;
    }
    const bool back = backShown();
    zo::vekit::UIImage* strobe = back ? m_backStrobe : m_freezeStrobe;
    zo::vekit::UIImage* mini = back ? m_backMiniStrobe : m_freezeMiniStrobe;
    const float alpha = m_freeze->getAlpha();
    const float m = m_miniFraction;
    // With alpha 1 and m 0.25 the full strobe falls from 0.75 to 0.225 and the mini strobe from
    // 0.25 to 0.075.
    flash(strobe, alpha * (1 - m), (1 - m) * kAfterglow);
    flash(mini, alpha * m, m * kAfterglow);
}

void UIFreezeButton::animationFinished(int childSerial)
{
    // Only the two full-size strobes drive the second stage; the mini strobe is started along with
    // its partner below.
    const bool isStrobe = (m_freezeStrobe != nullptr && childSerial == m_freezeStrobe->getSerial())
        || (m_backStrobe != nullptr && childSerial == m_backStrobe->getSerial());
    if (!isStrobe) {
        return;
    }
    const bool back = backShown();
    zo::vekit::UIImage* strobe = back ? m_backStrobe : m_freezeStrobe;
    zo::vekit::UIImage* mini = back ? m_backMiniStrobe : m_freezeMiniStrobe;
    // Ends the chain: when the fade-out itself finishes, the alpha is 0 and no further animation
    // starts.
    if (strobe != nullptr && strobe->getAlpha() > 0.0f) {
        strobe->animateAlpha(0.0f, kFadeOutTime, kEaseInOut, false, 0.0f);
        if (mini != nullptr) {
            mini->animateAlpha(0.0f, kFadeOutTime, kEaseInOut, false, 0.0f);
        }
    }
}

bool UIFreezeButton::handleMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() != kUIMsgButtonReleased) {
        return false;
    }
    int serial = 0;
    readParam(message, UIKey::kSerial, serial);
    const bool ours = (m_freeze != nullptr && serial == m_freeze->getSerial())
        || (m_back != nullptr && serial == m_back->getSerial());
    if (!ours) {
        return false;
    }
    // Builds a new message rather than forwarding the child's, so the owner sees this control's id
    // and serial and need not know which button was released.
    zo::vekit::UIMessage release(kUIMsgButtonReleased);
    release.set(UIKey::kId, getId());
    release.set(UIKey::kSerial, getSerial());
    sendMessage(release);
    return true;
}

} // namespace zo::kesk
