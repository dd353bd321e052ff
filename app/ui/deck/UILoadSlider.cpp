/*
 * Turns a vertical drag of the knob into one load request, sent when the finger lifts near either
 * end of the background. Touch-down decides whether the knob is grabbed, moves keep it within its
 * travel, and the release either parks it or springs it back. The parking state links touch and
 * layout: while it is set, each layout pass puts the knob at that end, until resetKnob() frees it.
 * Glows and stop signs are driven by alpha alone, and animationFinished() runs the later stages of
 * their effects.
 */
#include "UILoadSlider.h"

#include <algorithm>
#include <cmath>

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

// The initialiser runs during static initialisation and ties the layout name to the class. The
// registrar is a function-local static, so it stays alive until the program exits.
const bool kUILoadSliderRegistered = [] {
    static zo::vekit::UIItemRegistrar<UILoadSlider> registrar("uiloadslider");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "LoadSlider.xml";
constexpr int kEaseInOut = 3;
constexpr float kGlowFade = 0.25f; // seconds, to half
constexpr float kGlowHalf = 0.5f;
constexpr float kGlowFadeOut = 1.25f; // seconds, from half to off
constexpr float kStopSignTime = 1.0f;
// A release this near an end (points) still counts as reaching it.
constexpr float kEndAllowance = 10.0f;

// Highlights animate only on devices fast enough for it (every class
// but 1, 2 and 5).
bool animatesHighlights()
{
    return isFastDevice();
}

} // namespace

UILoadSlider::UILoadSlider()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_background = findLayoutChild<zo::vekit::UIImage>(this, "background", kLayoutFile, true);
    m_flashA = findLayoutChild<zo::vekit::UIImage>(this, "flasha", kLayoutFile, true);
    m_flashB = findLayoutChild<zo::vekit::UIImage>(this, "flashb", kLayoutFile, true);
    m_stopA = findLayoutChild<zo::vekit::UIImage>(this, "stopdecka", kLayoutFile, true);
    m_stopB = findLayoutChild<zo::vekit::UIImage>(this, "stopdeckb", kLayoutFile, true);
    m_knob = findLayoutChild<zo::vekit::UIImage>(this, "knob", kLayoutFile, true);
    for (zo::vekit::UIImage* overlay : { m_flashA, m_flashB, m_stopA, m_stopB }) {
        if (overlay != nullptr) {
            overlay->setAlpha(0.0f);
        }
    }
    setSingleTouch(true);
}

bool UILoadSlider::setEnabled(bool enabled)
{
    const bool changed = enabled != m_enabled;
    m_enabled = enabled;
    return changed;
}

void UILoadSlider::lightGlow(zo::vekit::UIImage* glow)
{
    if (glow == nullptr) {
        return;
    }
    glow->setAlpha(1.0f);
    // Without animation the glow stays at full strength until its target is switched off. With it,
    // this is the first of two stages: down to half here, then to nothing in animationFinished().
    if (animatesHighlights()) {
        glow->animateAlpha(kGlowHalf, kGlowFade, kEaseInOut, false, 0.0f);
    }
}

bool UILoadSlider::setDeckTarget(const int& deck, const bool& lit)
{
    // Other numbers must stop here, because glowOf() and stopSignOf() take anything but 0 as deck
    // B.
    if (deck != 0 && deck != 1) {
        return false;
    }
    bool& stored = deck == 0 ? m_deckALit : m_deckBLit;
    const bool changed = stored != lit;
    if (changed) {
        stored = lit;
        if (lit) {
            lightGlow(glowOf(deck));
        } else if (glowOf(deck) != nullptr) {
            glowOf(deck)->setAlpha(0.0f);
        }
    }
    // Outside the change test on purpose: a sign still showing is removed even if the deck was
    // already unlit.
    if (!lit && stopSignOf(deck) != nullptr) {
        stopSignOf(deck)->setAlpha(0.0f);
    }
    return changed;
}

void UILoadSlider::flashTargets()
{
    for (int deck : { 0, 1 }) {
        if (isDeckLit(deck)) {
            lightGlow(glowOf(deck));
        }
    }
}

void UILoadSlider::centreKnob()
{
    if (m_knob != nullptr) {
        m_knob->setCenter(getCenter());
    }
}

void UILoadSlider::resetKnob()
{
    m_parking = 0;
    centreKnob();
}

void UILoadSlider::showDeckLoadLocked(int deckPosition)
{
    if (!m_enabled) {
        return;
    }
    zo::vekit::UIImage* sign = nullptr;
    if (deckPosition == 1 && m_deckBLit) {
        sign = m_stopB;
    } else if (deckPosition == 0 && m_deckALit) {
        sign = m_stopA;
    }
    if (sign == nullptr) {
        return;
    }
    sign->setAlpha(1.0f);
    // The alpha runs from 1 to 1, so nothing visible changes; the animation serves as a one-second
    // timer whose end makes animationFinished() hide the sign.
    sign->animateAlpha(1.0f, kStopSignTime, kEaseInOut, false, 0.0f);
    resetKnob();
}

// The knob's centre stops half a knob short of the background's edge. With the background from y
// 100 to 300 and a knob 40 high, the centre travels from 120 to 280.
float UILoadSlider::travelBottom() const
{
    const float knob = m_knob != nullptr ? m_knob->getHeight() : 0.0f;
    return m_background != nullptr ? m_background->getOrigin().y + knob / 2 : getCenter().y;
}

float UILoadSlider::travelTop() const
{
    const float knob = m_knob != nullptr ? m_knob->getHeight() : 0.0f;
    return m_background != nullptr ? m_background->getOrigin().y + m_background->getHeight() - knob / 2 : getCenter().y;
}

void UILoadSlider::touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler)
{
    // The claim comes before the grab test, so a touch away from the knob is claimed too but moves
    // nothing.
    claimTouch(handler);
    if (m_knob != nullptr && std::fabs(p.y - m_knob->getCenter().y) < kGrabDistance) {
        m_touchId = touchId;
    }
}

void UILoadSlider::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    if (m_touchId == 0 || touchId != m_touchId || m_knob == nullptr) {
        return;
    }
    const float bottom = travelBottom();
    // The inner max covers a knob taller than the background, where the top would lie below the
    // bottom: the knob then stays at the bottom.
    const float y = std::max(bottom, std::min(p.y, std::max(bottom, travelTop())));
    m_knob->setCenter(zo::vekit::UIPoint(m_knob->getCenter().x, y));
}

void UILoadSlider::touchEnded(const zo::vekit::UIPoint& p, int touchId)
{
    if (m_touchId == 0 || touchId != m_touchId) {
        return;
    }
    // Every end forgets the touch, so a later touch with the same id that
    // did not grab the knob cannot move it.
    m_touchId = 0;
    const float d = p.y - getCenter().y;
    const float backgroundHeight = m_background != nullptr ? m_background->getHeight() : 0.0f;
    const float knobHeight = m_knob != nullptr ? m_knob->getHeight() : 0.0f;
    const float limit = (backgroundHeight - knobHeight) / 2 - kEndAllowance;
    // Judged by the finger's own point, not the clamped knob. With a background 200 high and a
    // knob of 40 the limit is 80 - 10 = 70, so a release 75 above the centre loads deck A and one
    // 60 above springs back.
    if (std::fabs(d) > limit) {
        m_parking = d > 0 ? 1 : 2;
        zo::vekit::UIMessage load(kUIMsgLoadSelectedTrack);
        load.set(UIKey::kDeckScreenPosition, d > 0 ? 0 : 1);
        sendMessage(load);
        // If handling the message has already called resetKnob(), the parking state is 0 and this
        // leaves the knob where it is.
        layoutContents();
    } else {
        centreKnob();
    }
}

void UILoadSlider::touchCancelled(const zo::vekit::UIPoint&, int touchId)
{
    if (m_touchId != 0 && touchId == m_touchId) {
        m_touchId = 0;
        centreKnob(); // springs back; a cancelled drag loads nothing
    }
}

void UILoadSlider::layoutContents()
{
    if (m_knob == nullptr || m_parking == 0) {
        return;
    }
    const float x = m_knob->getCenter().x;
    m_knob->setCenter(zo::vekit::UIPoint(x, m_parking == 1 ? travelTop() : travelBottom()));
}

void UILoadSlider::animationFinished(int childSerial)
{
    for (int deck : { 0, 1 }) {
        if (!isDeckLit(deck)) {
            continue;
        }
        zo::vekit::UIImage* sign = stopSignOf(deck);
        if (sign != nullptr && sign->getSerial() == childSerial) {
            sign->setAlpha(0.0f);
        }
        zo::vekit::UIImage* glow = glowOf(deck);
        // The alpha tells the two stages apart: near a half the first fade has ended and the
        // second starts. The second ends at 0, fails this test, and so does not start itself
        // again.
        if (glow != nullptr && glow->getSerial() == childSerial && animatesHighlights()
            && std::fabs(glow->getAlpha() - kGlowHalf) < 0.01f) {
            glow->animateAlpha(0.0f, kGlowFadeOut, kEaseInOut, false, 0.0f);
        }
    }
}

void UILoadSlider::applyAlpha(const float& alpha)
{
    UIItem::applyAlpha(alpha);
    for (zo::vekit::UIImage* overlay : { m_flashA, m_flashB, m_stopA, m_stopB }) {
        if (overlay != nullptr) {
            overlay->setAlpha(0.0f);
        }
    }
}

} // namespace zo::kesk
