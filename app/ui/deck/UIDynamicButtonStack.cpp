/*
 * Treats a full and a mini button as one unit to place, fade, hide and query. captureLayout stores
 * both resting frames, setMiniFraction blends the pair between them, and setAlpha and moveTo split
 * the pair's alpha by the last fraction set. Frames must therefore be captured before the first
 * blend. Queries read the full button, or the mini one when there is no full.
 */
#include "UIDynamicButtonStack.h"

#include "vekit/ui/UIButton.h"

namespace zo::kesk {

namespace {

constexpr float kMoveTime = 0.15f; // seconds
constexpr int kEaseInOut = 3;

float lerp(float a, float b, float f)
{
    return a + (b - a) * f;
}

UIDynamicButtonStack::Frame frameOf(const zo::vekit::UIButton* button)
{
    UIDynamicButtonStack::Frame frame;
    if (!button->getAnimationTarget(frame.centre, frame.size)) {
        frame.centre = button->getCenter();
        frame.size = button->getSize();
    }
    return frame;
}

// Changes only the horizontal place: the centre keeps its y and the size is passed back as it was.
// A left edge of 100 and a width of 40 give a centre x of 120. Null is skipped, so moveTo needn't
// check which half exists.
void moveButton(zo::vekit::UIButton* button, float left, float alpha, bool animate)
{
    if (button == nullptr) {
        return;
    }
    const zo::vekit::Size<float> size = button->getSize();
    const zo::vekit::UIPoint centre(left + size.width / 2, button->getCenter().y);
    if (animate) {
        button->animateFrame(centre, size, kMoveTime, kEaseInOut, false);
        button->animateAlpha(alpha, kMoveTime, kEaseInOut, false, 0.0f);
    } else {
        button->setCenter(centre);
        button->setAlpha(alpha);
    }
}

} // namespace

zo::vekit::UIButton* UIDynamicButtonStack::getButton() const
{
    return m_full != nullptr ? m_full : m_mini;
}

int UIDynamicButtonStack::getId() const
{
    const zo::vekit::UIButton* button = getButton();
    return button != nullptr ? button->getId() : 0;
}

int UIDynamicButtonStack::getSerial() const
{
    const zo::vekit::UIButton* button = getButton();
    return button != nullptr ? button->getSerial() : 0;
}

float UIDynamicButtonStack::getLeft() const
{
    const zo::vekit::UIButton* button = getButton();
    return button != nullptr ? button->getOrigin().x : 0.0f;
}

bool UIDynamicButtonStack::isHidden() const
{
    const zo::vekit::UIButton* button = getButton();
    return button == nullptr || button->isHidden();
}

float UIDynamicButtonStack::getFullWidth() const
{
    return m_full != nullptr ? m_full->getWidth() : 0.0f;
}

float UIDynamicButtonStack::getMiniWidth() const
{
    return m_mini != nullptr ? m_mini->getWidth() : 0.0f;
}

void UIDynamicButtonStack::captureLayout()
{
    if (m_full != nullptr) {
        m_fullFrame = frameOf(m_full);
    }
    if (m_mini != nullptr) {
        m_miniFrame = frameOf(m_mini);
    }
}

// Both buttons take the same blended frame and cross-fade inside it. At f 0.25, a full width of 80
// and a mini width of 40 give 70, with 0.75 of the pair's alpha on the full button and 0.25 on the
// mini. f isn't clamped. With either button missing, the stored fraction stays as it was.
void UIDynamicButtonStack::setMiniFraction(const float& f)
{
    if (m_full == nullptr || m_mini == nullptr) {
        return;
    }
    const zo::vekit::UIPoint centre(
        lerp(m_fullFrame.centre.x, m_miniFrame.centre.x, f), lerp(m_fullFrame.centre.y, m_miniFrame.centre.y, f));
    const zo::vekit::Size<float> size(lerp(m_fullFrame.size.width, m_miniFrame.size.width, f),
        lerp(m_fullFrame.size.height, m_miniFrame.size.height, f));
    m_full->setCenterAndSize(centre, size);
    m_mini->setCenterAndSize(centre, size);
    m_full->setAlpha(m_alpha * (1 - f));
    m_mini->setAlpha(m_alpha * f);
    m_miniFraction = f;
}

void UIDynamicButtonStack::setAlpha(const float& alpha)
{
    m_alpha = alpha;
    if (m_full != nullptr) {
        m_full->setAlpha(alpha * (1 - m_miniFraction));
    }
    if (m_mini != nullptr) {
        m_mini->setAlpha(alpha * m_miniFraction);
    }
}

// Keeps the unsplit alpha, so a later setMiniFraction can divide it afresh. The captured frames
// don't follow the move: call captureLayout again before the next blend, or the pair jumps back to
// its old place.
void UIDynamicButtonStack::moveTo(const float& fullLeft, const float& miniLeft, const bool& animate, const float& alpha)
{
    m_alpha = alpha;
    moveButton(m_full, fullLeft, alpha * (1 - m_miniFraction), animate);
    moveButton(m_mini, miniLeft, alpha * m_miniFraction, animate);
}

void UIDynamicButtonStack::setActive(bool active)
{
    for (zo::vekit::UIButton* button : { m_full, m_mini }) {
        if (button != nullptr) {
            button->setActive(active);
        }
    }
}

void UIDynamicButtonStack::setHidden(const bool& hidden)
{
    for (zo::vekit::UIButton* button : { m_full, m_mini }) {
        if (button != nullptr) {
            button->setHidden(hidden);
        }
    }
}

} // namespace zo::kesk
