/*
 * Follows a single finger on a wheel built from layout images and reports its movement as
 * messages. touchBegan sorts the touch by its distance from the centre into ring, centre or
 * elsewhere; touchMoved feeds ring moves through stepRing to onRingTurned; and a release or cancel
 * ends in endTouch. The last angle, its time and four recent speeds carry over from one move to
 * the next, and grabRing resets them for each new grab. UIJogWheelHWEmul reuses all of this
 * tracking and replaces only the virtual reporting methods.
 */
#include "UIBpmControl.h"

#include <cmath>
#include <cstdio>

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UILabel.h"
#include "vekit/ui/UIStretchImage.h"

namespace zo::kesk {

// The constant exists to run the lambda during static initialisation, which registers the class
// under its layout name. The static local keeps the registrar alive after the lambda returns.
const bool kUIBpmControlRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIBpmControl> registrar("uibpmcontrol");
    return true;
}();

const bool kUIJogWheelHWEmulRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIJogWheelHWEmul> registrar("uijogwheel");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "MasterTempoControl.xml";
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kDefaultTempo = 120.0f; // beats per minute

// Keeps a NaN or an infinity out of the stored speeds, where it would spoil the mean for the next
// four samples, and out of the messages.
float finiteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

UIBpmControl::UIBpmControl()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_background = findLayoutChild<zo::vekit::UIStretchImage>(this, "background", kLayoutFile, true);
    m_outer = findLayoutChild<zo::vekit::UIImage>(this, "scrollwheelouter", kLayoutFile, true);
    m_inner = findLayoutChild<zo::vekit::UIImage>(this, "scrollwheelinner", kLayoutFile, true);
    m_touchMark = findLayoutChild<zo::vekit::UIImage>(this, "touchmark", kLayoutFile, true);
    m_tempoLabel = findLayoutChild<zo::vekit::UILabel>(this, "tempovalue", kLayoutFile, false);
    setSingleTouch(true);
    hideMark();
}

void UIBpmControl::showTempo(const zo::vekit::UIMessage& message)
{
    float tempo = kDefaultTempo;
    readParam(message, UIKey::kFloatValue, tempo);
    if (m_tempoLabel != nullptr) {
        char text[32];
        // The size limit matters for extreme values: the largest float needs 39 digits before the
        // point, and snprintf cuts the text to fit the buffer.
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(tempo));
        m_tempoLabel->setText(text);
    }
}

zo::vekit::UIPoint UIBpmControl::wheelCentre() const
{
    return m_outer != nullptr ? m_outer->getCenter() : getCenter();
}

// Without the outer image the radius is 0, so no point can count as being on the ring.
float UIBpmControl::outerRadius() const
{
    return m_outer != nullptr ? m_outer->getWidth() / 2 : 0.0f;
}

float UIBpmControl::innerRadius() const
{
    return m_inner != nullptr ? m_inner->getWidth() / 2 : 0.0f;
}

// Both comparisons are strict. With images 200 and 80 wide the radii are 100 and 40: a distance of
// 70 is on the ring and 30 is in the centre, while exactly 40 or 100 counts as elsewhere.
UIBpmControl::Area UIBpmControl::areaOf(const zo::vekit::UIPoint& p) const
{
    const zo::vekit::UIPoint c = wheelCentre();
    const float d = std::hypot(p.x - c.x, p.y - c.y);
    if (d > innerRadius() && d < outerRadius()) {
        return Area::kRing;
    }
    return d < innerRadius() ? Area::kCentre : Area::kElsewhere;
}

float UIBpmControl::angleOf(const zo::vekit::UIPoint& p) const
{
    const zo::vekit::UIPoint c = wheelCentre();
    return std::atan2(p.y - c.y, p.x - c.x);
}

void UIBpmControl::grabRing(const zo::vekit::UIPoint& p)
{
    m_ringGrabbed = true;
    m_angle = angleOf(p);
    m_lastSampleTime = zo::vekit::currentTime();
    m_sampleCount = 0;
    m_speeds.fill(0.0f);
    if (m_touchMark != nullptr) {
        m_touchMark->setHidden(false);
    }
    updateTouchMark();
}

bool UIBpmControl::stepRing(const zo::vekit::UIPoint& p, float& step, float& mean)
{
    const float a = angleOf(p);
    const bool onRing = areaOf(p) == Area::kRing;
    const double now = zo::vekit::currentTime();
    if (onRing) {
        step = a - m_angle;
        // atan2 jumps between pi and -pi, so a small move across that line looks like almost a
        // full turn. From 3.0 to -3.0 the raw step is -6.0; adding 2 pi gives the true step of
        // about 0.28.
        if (std::fabs(step) > kPi) {
            step += step < 0 ? kTwoPi : -kTwoPi;
        }
        // Taken before the new speed is stored, and always divided by four. The first move after a
        // grab therefore has a mean of 0, and after one sample of 8 radians per second the next
        // move sees 2.
        mean = (m_speeds[0] + m_speeds[1] + m_speeds[2] + m_speeds[3]) * 0.25f;
        const double elapsed = now - m_lastSampleTime;
        // Touches with equal (or backward) time stamps give no speed.
        if (elapsed > 0.0) {
            m_speeds[m_sampleCount % 4] = finiteOrZero(static_cast<float>(step / elapsed));
            ++m_sampleCount;
        }
    } else {
        // Leaving the ring forgets the speeds, but the angle and time below are still updated. A
        // finger that comes back is measured from its last position, not from where it left, so
        // the wheel doesn't jump.
        m_speeds.fill(0.0f);
    }
    m_angle = a;
    m_lastSampleTime = now;
    updateTouchMark();
    return onRing;
}

void UIBpmControl::showMarkOnCentre()
{
    if (m_touchMark != nullptr && m_inner != nullptr) {
        m_touchMark->setHidden(false);
        m_touchMark->setCenter(m_inner->getCenter());
    }
}

void UIBpmControl::hideMark()
{
    if (m_touchMark != nullptr) {
        m_touchMark->setHidden(true);
    }
}

void UIBpmControl::clearTouch()
{
    m_touchId = 0;
    m_ringGrabbed = false;
    m_centreHeld = false;
    hideMark();
}

void UIBpmControl::updateTouchMark()
{
    if (m_touchMark == nullptr || m_outer == nullptr || m_inner == nullptr) {
        return;
    }
    const float outerWidth = m_outer->getWidth();
    const float innerWidth = m_inner->getWidth();
    // The mean of the two radii, written with widths. Images 200 and 80 wide give 280 / 4 = 70,
    // midway between 40 and 100, and a mark 60 across, which fills the ring's breadth.
    const float r = (outerWidth + innerWidth) / 4;
    const zo::vekit::UIPoint c = wheelCentre();
    const float thickness = (outerWidth - innerWidth) / 2;
    m_touchMark->setCenterAndSize(zo::vekit::UIPoint(c.x + r * std::cos(m_angle), c.y + r * std::sin(m_angle)),
        zo::vekit::Size<float>(thickness, thickness));
}

void UIBpmControl::touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler)
{
    claimTouch(handler);
    // A second finger is claimed but otherwise ignored. A touch that lands elsewhere is still
    // followed below, so it too keeps other fingers out until it ends.
    if (m_touchId != 0) {
        return;
    }
    m_touchId = touchId;
    switch (areaOf(p)) {
    case Area::kRing:
        grabRing(p);
        onRingGrabbed();
        break;
    case Area::kCentre:
        onCentreHeld(true);
        m_centreHeld = true;
        showMarkOnCentre();
        break;
    case Area::kElsewhere:
        break;
    }
}

void UIBpmControl::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    if (touchId != m_touchId || m_touchId == 0) {
        return;
    }
    // A ring grab lasts until the finger lifts, even when it strays; turns are simply not reported
    // while it is off the ring. A centre hold ends as soon as the finger leaves, and returning
    // doesn't start it again.
    if (m_ringGrabbed) {
        float step = 0.0f;
        float mean = 0.0f;
        if (stepRing(p, step, mean)) {
            onRingTurned(step, mean);
        }
    } else if (m_centreHeld && areaOf(p) != Area::kCentre) {
        onCentreHeld(false);
        m_centreHeld = false;
        hideMark();
    }
}

void UIBpmControl::onRingTurned(float step, float mean)
{
    zo::vekit::UIMessage nudge(kUIMsgTempoNudge);
    // The step gives the direction, reversed, and the mean speed only scales the size. A step of
    // 0.1 at a mean of 5 gives -0.1 * 0.5 = -0.05.
    nudge.set(UIKey::kFloatValue, finiteOrZero(-step * std::fabs(mean / 10)));
    sendMessage(nudge);
}

void UIBpmControl::onCentreHeld(bool held)
{
    zo::vekit::UIMessage active(kUIMsgTempoWheelActive);
    active.set(UIKey::kEnable, held);
    sendMessage(active);
}

void UIBpmControl::endTouch(bool released)
{
    // Saved first, because clearTouch() resets the flag that decides which closing message is due.
    const bool centreHeld = m_centreHeld;
    clearTouch();
    if (centreHeld) {
        UIBpmControl::onCentreHeld(false);
        return;
    }
    zo::vekit::UIMessage nudge(kUIMsgTempoNudge);
    // A zero nudge marked as final tells the receiver that the turning is over. A cancelled touch
    // sends it too, but only a real release is logged.
    nudge.set(UIKey::kFloatValue, 0.0f);
    nudge.set(UIKey::kFinalUpdate, true);
    sendMessage(nudge);
    if (released) {
        Analytics::logEvent("Change Tempo", false);
    }
}

void UIBpmControl::touchEnded(const zo::vekit::UIPoint&, int touchId)
{
    if (touchId == m_touchId && m_touchId != 0) {
        endTouch(true);
    }
}

void UIBpmControl::touchCancelled(const zo::vekit::UIPoint&, int touchId)
{
    if (touchId == m_touchId && m_touchId != 0) {
        endTouch(false);
    }
}

// A held centre is still reported as released; otherwise the listener would go on treating the
// tempo wheel as active after the page is hidden.
void UIBpmControl::dismiss()
{
    const bool centreHeld = m_centreHeld;
    clearTouch();
    if (centreHeld) {
        UIBpmControl::onCentreHeld(false);
    }
}

UIJogWheelHWEmul::UIJogWheelHWEmul()
{
    // The base constructor has already built the layout and looked up the wheel's parts, so
    // whatever child isn't one of them can be hidden here.
    for (std::size_t i = 0; i < childCount(); ++i) {
        zo::vekit::UIItem* child = childAt(i);
        if (child != m_background && child != m_outer && child != m_inner && child != m_touchMark) {
            child->setHidden(true);
        }
    }
}

// Speed and rotation are added only for a turn; grab and release messages leave both keys out.
void UIJogWheelHWEmul::sendJog(uint32_t type, float speed, float rotation, bool withRotation)
{
    zo::vekit::UIMessage message(type);
    message.set(UIKey::kId, getId());
    message.set(UIKey::kPlayPosition, 0);
    if (withRotation) {
        message.set(UIKey::kFloatValue, finiteOrZero(speed));
        message.set(UIKey::kRotation, finiteOrZero(rotation));
    }
    sendMessage(message);
}

void UIJogWheelHWEmul::onRingGrabbed()
{
    sendJog(kUIMsgJogTouchBegan, 0, 0, false);
}

void UIJogWheelHWEmul::onRingTurned(float step, float mean)
{
    sendJog(kUIMsgJogRotated, mean, step, true);
}

void UIJogWheelHWEmul::endTouch(bool)
{
    const bool centreHeld = m_centreHeld;
    clearTouch();
    // Pressing the centre sent nothing, so letting go of it stays silent as well.
    if (!centreHeld) {
        sendJog(kUIMsgJogTouchEnded, 0, 0, false);
    }
}

} // namespace zo::kesk
