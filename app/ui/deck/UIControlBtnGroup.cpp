#include "UIControlBtnGroup.h"

#include <cmath>

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIFrameAnimator.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIControlBtnGroupRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIControlBtnGroup> registrar("uicontrolbtngroup");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "ControlBtnGroup.xml";
constexpr const char* kMiniLayoutFile = "ControlBtnGroupMini.xml";
constexpr float kHoldTime = 0.5f; // seconds before the pane buttons report holds
constexpr int kEaseInOut = 3;

bool isPad()
{
    return zo::vekit::Device::instance().isPad();
}

// Glow alphas: NaN or out-of-range levels from the engine end up in 0..1.
float glowAlpha(float level)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up as 0.
    if (!(level > 0.0f)) {
        return 0.0f;
    }
    return level > 1.0f ? 1.0f : level;
}

} // namespace

UIControlBtnGroup::UIControlBtnGroup()
{
    m_normalLayout.load(kLayoutFile);
    m_normalLayout.instantiate(this);
    using zo::vekit::UIButton;
    using zo::vekit::UIImage;
    m_play = findLayoutChild<UIButton>(this, "play", kLayoutFile, true);
    m_loop = findLayoutChild<UIButton>(this, "loop", kLayoutFile, true);
    m_loopHw = findLayoutChild<UIButton>(this, "loophw", kLayoutFile, false);
    m_playMini = findLayoutChild<UIButton>(this, "playmini", kLayoutFile, false);
    m_loopMini = findLayoutChild<UIButton>(this, "loopmini", kLayoutFile, false);
    m_loopMiniHw = findLayoutChild<UIButton>(this, "loopminihw", kLayoutFile, false);
    m_fx = findLayoutChild<UIButton>(this, "fx", kLayoutFile, true);
    m_eq = findLayoutChild<UIButton>(this, "eq", kLayoutFile, true);
    m_fxGlow = findLayoutChild<UIImage>(this, "fxglow", kLayoutFile, true);
    m_eqGlow = findLayoutChild<UIImage>(this, "eqglow", kLayoutFile, true);
    m_divider = findLayoutChild<UIImage>(this, "divider", kLayoutFile, false);
    m_overlay = findLayoutChild<UIImage>(this, "controlbuttongroup_overlay", kLayoutFile, true);
    m_analysisFrame = findLayoutChild<zo::vekit::UIFrameAnimator>(this, "trackanalysisstatus_frame", kLayoutFile, true);
    m_playLoadBg = findLayoutChild<UIButton>(this, "playloadbg", kLayoutFile, true);

    for (UIButton* pane : { m_eq, m_fx }) {
        if (pane != nullptr) {
            pane->setHoldTime(kHoldTime);
        }
    }
    // The glows start dark, whatever alpha the layout gave them.
    setFxLevel(0.0f);
    setEqLevel(0.0f);
    for (UIButton* hw : { m_loopHw, m_loopMiniHw }) {
        if (hw != nullptr) {
            hw->setTextAreaSize(128, 64, 0, 17);
        }
    }
    if (m_analysisFrame != nullptr) {
        m_analysisFrame->setHidden(true);
        // The frame lies centred over the play button, so it must let touches through to the
        // button there.
        m_analysisFrame->setTouchable(false);
    }
    // A phone row never turns mini, so only the plain buttons show there
    // until a loop size arrives; a tablet row shows its set in setMini.
    for (UIButton* variant : { m_playMini, m_loopMini, m_loopHw, m_loopMiniHw }) {
        show(variant, false);
    }
    show(m_overlay, false);
    show(m_playLoadBg, false);
    m_analysisBlockShown = false;
    setMini(false);
}

void UIControlBtnGroup::show(zo::vekit::UIItem* item, bool shown)
{
    if (item != nullptr) {
        item->setHidden(!shown);
    }
}

void UIControlBtnGroup::touchable(zo::vekit::UIItem* item, bool on)
{
    if (item != nullptr) {
        item->setTouchable(on);
    }
}

void UIControlBtnGroup::setMini(bool mini)
{
    if (isPad()) {
        Resource& miniLayout = m_miniLayout.get(kMiniLayoutFile);
        const bool playShown = m_playLoadBg == nullptr || m_playLoadBg->isHidden();
        if (mini) {
            miniLayout.applyLayout(this);
            show(m_loopMini, true);
            // The button with the loop size shows only if a size has arrived, so a change of form
            // keeps what setLoopText set up.
            show(m_loopMiniHw, m_hasLoopText);
            show(m_loop, false);
            show(m_loopHw, false);
            show(m_play, false);
            show(m_divider, false);
            show(m_playMini, playShown);
        } else {
            m_normalLayout.applyLayout(this);
            show(m_loop, true);
            show(m_loopHw, m_hasLoopText);
            show(m_loopMini, false);
            show(m_loopMiniHw, false);
            show(m_playMini, false);
            show(m_play, playShown);
            show(m_divider, true);
        }
    } else {
        m_normalLayout.applyLayout(this);
    }
    // layoutContents picks the current play button by this flag, so it is set before the relayout.
    m_mini = mini;
    relayoutAnimated(0.0f, kEaseInOut);
    // The relayout put the analysis frame and the stand-in play button back
    // at their layout places; they belong on the current play button.
    layoutContents();
}

void UIControlBtnGroup::setPlayActive(bool active)
{
    // Both forms get the state, so the hidden one is already right when setMini brings it up.
    for (zo::vekit::UIButton* button : { m_play, m_playMini }) {
        if (button != nullptr) {
            button->setActive(active);
        }
    }
}

void UIControlBtnGroup::setLoopActive(bool active)
{
    for (zo::vekit::UIButton* button : { m_loop, m_loopMini, m_loopHw, m_loopMiniHw }) {
        if (button != nullptr) {
            button->setActive(active);
        }
    }
}

void UIControlBtnGroup::setLoopText(const zo::vekit::String& text)
{
    // Remembered so that setMini can choose the loop variant later without the text.
    m_hasLoopText = text != "";
    // The text needs at least one button that can show it; if the layout has neither, the plain
    // loop buttons stay in use.
    if ((m_loopHw != nullptr || m_loopMiniHw != nullptr) && m_hasLoopText) {
        show(m_loop, false);
        show(m_loopMini, false);
        show(m_loopHw, !m_mini);
        show(m_loopMiniHw, m_mini);
        // The hidden form gets the text too, so a later change of form shows the current size.
        for (zo::vekit::UIButton* hw : { m_loopHw, m_loopMiniHw }) {
            if (hw != nullptr) {
                hw->setText(text);
            }
        }
    } else {
        show(m_loop, !m_mini);
        show(m_loopMini, m_mini);
        show(m_loopHw, false);
        show(m_loopMiniHw, false);
    }
}

void UIControlBtnGroup::setFxLevel(const float& level)
{
    // The level is kept as well as applied, because layoutContents has to restore the glow's alpha
    // after a layout pass.
    m_fxLevel = glowAlpha(level);
    if (m_fxGlow != nullptr) {
        m_fxGlow->setAlpha(m_fxLevel);
    }
}

void UIControlBtnGroup::setEqLevel(const float& level)
{
    m_eqLevel = glowAlpha(level);
    if (m_eqGlow != nullptr) {
        m_eqGlow->setAlpha(m_eqLevel);
    }
}

void UIControlBtnGroup::setFxActive(bool active)
{
    if (m_fx != nullptr) {
        m_fx->setActive(active);
    }
}

void UIControlBtnGroup::setEqActive(bool active)
{
    if (m_eq != nullptr) {
        m_eq->setActive(active);
    }
}

void UIControlBtnGroup::setLoading(bool blocked)
{
    if (!blocked) {
        return; // the way back is setAnalysisProgress(false, 0)
    }
    show(m_overlay, true);
    for (zo::vekit::UIButton* button :
        { m_fx, m_eq, m_loop, m_loopHw, m_loopMini, m_loopMiniHw, m_play, m_playMini, m_playLoadBg }) {
        touchable(button, false);
    }
}

void UIControlBtnGroup::setAnalysisProgress(bool active, float progress)
{
    // handleMessage reads this flag to tell a dismissal from a play press.
    m_analysisBlockShown = active;
    if (m_analysisFrame != nullptr) {
        // As the clamp below would let NaN through, values that are not finite become 0 first.
        if (!std::isfinite(progress)) {
            progress = 0.0f;
        }
        progress = progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
        m_analysisFrame->setHidden(!active || progress == 0.0f);
        if (active) {
            m_analysisFrame->setProgress(progress);
        }
    }
    show(m_overlay, active);
    for (zo::vekit::UIButton* button : { m_fx, m_eq, m_loop, m_loopMini, m_loopHw, m_loopMiniHw }) {
        // Ending the analysis makes these touchable again, which also lifts the block that
        // setLoading put on them.
        touchable(button, !active);
    }
    for (zo::vekit::UIButton* button : { m_play, m_playMini, m_playLoadBg }) {
        touchable(button, true);
    }
    show(m_play, !(active || m_mini));
    show(m_playMini, !(active || !m_mini));
    show(m_playLoadBg, active);
}

// The setting lasts only until the next setLoading(true) or setAnalysisProgress, which set the
// same two buttons.
void UIControlBtnGroup::setFxEqTouchable(bool on)
{
    touchable(m_fx, on);
    touchable(m_eq, on);
}

void UIControlBtnGroup::update()
{
    if (m_eq != nullptr) {
        // Holds are polled, so a hold is noticed only while update keeps being called.
        m_eq->checkHold();
    }
    if (m_fx != nullptr) {
        m_fx->checkHold();
    }
}

bool UIControlBtnGroup::containsControlPoint(const zo::vekit::UIPoint& p) const
{
    return (m_play != nullptr && m_play->containsPoint(p)) || (m_loop != nullptr && m_loop->containsPoint(p));
}

void UIControlBtnGroup::layoutContents()
{
    // A layout pass can put the layout's alpha back on the glows, so the stored levels are applied
    // again.
    if (m_fxGlow != nullptr) {
        m_fxGlow->setAlpha(m_fxLevel);
    }
    if (m_eqGlow != nullptr) {
        m_eqGlow->setAlpha(m_eqLevel);
    }
    zo::vekit::UIButton* playButton = m_mini ? m_playMini : m_play;
    if (playButton == nullptr) {
        return;
    }
    const zo::vekit::UIPoint centre = playButton->getCenter();
    // The frame sits half a point off the button's centre on both axes, in opposite directions on
    // tablet and phone.
    const float shift = isPad() ? 0.5f : -0.5f;
    if (m_analysisFrame != nullptr) {
        m_analysisFrame->setCenter(zo::vekit::UIPoint(centre.x + shift, centre.y + shift));
    }
    if (m_playLoadBg != nullptr) {
        m_playLoadBg->setCenter(centre);
        if (m_mini) {
            const zo::vekit::UIPoint origin = playButton->getOrigin();
            const zo::vekit::Size<float> size = playButton->getSize();
            // The clip leaves out the leftmost point of the mini button: at x 40 with width 60 it
            // covers 41 to 100.
            m_playLoadBg->setClipRect(zo::vekit::UIRect(origin.x + 1.0f, origin.y, size.width - 1.0f, size.height));
        } else {
            m_playLoadBg->setClipRect(zo::vekit::UIRect(0, 0, 0, 0));
        }
    }
}

void UIControlBtnGroup::send(uint32_t type, zo::vekit::UIParamKey<int> parameter)
{
    zo::vekit::UIMessage message(type);
    // The caller chooses the key for the group's id, since the dismiss message carries it as a
    // deck id and the others as a plain id.
    message.set(parameter, getId());
    sendMessage(message);
}

bool UIControlBtnGroup::handleMessage(const zo::vekit::UIMessage& message)
{
    int id = 0;
    readParam(message, UIKey::kId, id);
    switch (message.getType()) {
    // FX and EQ act on the press itself, while play and loop wait for a release inside the button,
    // so sliding off cancels them.
    case kUIMsgButtonPressed:
        if (id == kFxId) {
            send(kUIMsgFxButtonPressed, UIKey::kId);
            return true;
        }
        if (id == kEqId) {
            send(kUIMsgEqButtonPressed, UIKey::kId);
            return true;
        }
        return false;
    case kUIMsgButtonReleased: {
        bool inBounds = false;
        readParam(message, UIKey::kReleasedInBounds, inBounds);
        if (id == kPlayId && inBounds) {
            if (m_analysisBlockShown) {
                send(kUIMsgDismissLoadingBlock, UIKey::kDeckId);
            } else {
                send(kUIMsgPlayPressed, UIKey::kId);
            }
            return true;
        }
        if (id == kLoopId && inBounds) {
            send(kUIMsgLoopPressed, UIKey::kId);
            return true;
        }
        // Pane releases are reported even outside the button, so that the owner learns of the end
        // of a press it was told about.
        if (id == kEqId) {
            send(kUIMsgEqButtonReleased, UIKey::kId);
            return true;
        }
        if (id == kFxId) {
            send(kUIMsgFxButtonReleased, UIKey::kId);
            return true;
        }
        return false;
    }
    case kUIMsgButtonHeld:
        // Holds are matched against the buttons' actual ids. The result is false even after a deck
        // message was sent, unlike for presses and releases.
        if (m_eq != nullptr && id == m_eq->getId()) {
            send(kUIMsgEqButtonHeld, UIKey::kId);
        } else if (m_fx != nullptr && id == m_fx->getId()) {
            send(kUIMsgFxButtonHeld, UIKey::kId);
        }
        return false;
    default:
        return false;
    }
}

} // namespace zo::kesk
