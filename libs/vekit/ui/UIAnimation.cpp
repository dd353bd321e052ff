/*
 * Computes the centre, size and alpha of an animation step by step. step takes a progress p from
 * the clock or the delegate, turns it into a blend factor through an easing curve or a solver, and
 * blends the flagged properties from start to target. Properties without their flag are left
 * untouched in the output.
 */
#include "vekit/ui/UIAnimation.h"

#include "vekit/ui/IUIAnimationDelegate.h"
#include "vekit/ui/POPDecayAnimationState.h"
#include "vekit/ui/POPSpringAnimationState.h"
#include "vekit/ui/UIAnimationClock.h"

namespace zo::vekit {

namespace {

// Spring and decay advance by one displayed frame per step, whatever the
// real frame time.
constexpr double kSolverStep = 1.0 / 60.0;

} // namespace

UIAnimation::UIAnimation()
    : startTime(UIAnimationClock::now())
{
}

UIAnimation::~UIAnimation() = default;

float UIAnimation::ease(int easing, float p)
{
    switch (easing) {
    case kEaseIn:
        return p < 0.3f ? 2.0f * p * p : 0.85f * p;
    case kEaseOut:
        return p < 0.7f ? 1.18f * p : 1.0f - 2.0f * (1.0f - p) * (1.0f - p);
    case kEaseInOut:
        // The halves meet at p = 0.5, where both give 0.5; p = 0.25 gives 0.125 and p = 0.75 gives
        // 0.875.
        return p < 0.5f ? 2.0f * p * p : 1.0f - 2.0f * (1.0f - p) * (1.0f - p);
    default:
        return p;
    }
}

void UIAnimation::setEasing(int easing)
{
    m_easing = easing;
    if (easing == kDecay && !m_decay) {
        m_decay = std::make_unique<POP::POPDecayAnimationState>();
        m_decay->configureForAnimation(m_duration);
    } else if (easing == kSpring && !m_spring) {
        resetSpring();
    }
}

void UIAnimation::resetSpring()
{
    // A new state drops the old one's motion, along with any bounciness, speed or velocity set on
    // it.
    m_spring = std::make_unique<POP::POPSpringAnimationState>();
    m_spring->configureForAnimation();
}

void UIAnimation::retargetCenter(const UIPoint& center)
{
    if (!retargetable) {
        return;
    }
    if (m_easing == kSpring) {
        startTime = UIAnimationClock::now();
        // The new spring starts from the centre step last blended, so the item does not jump back.
        // Other easings keep their start time and origin and only get a new end.
        fromCenter = currentCenter;
        resetSpring();
    }
    toCenter = center;
    flags |= kCenter;
}

void UIAnimation::retargetSize(const Size<float>& size)
{
    if (!retargetable) {
        return;
    }
    toSize = size;
    flags |= kSize;
}

void UIAnimation::restart()
{
    startTime = UIAnimationClock::now();
}

void UIAnimation::writeTargets(Values& out) const
{
    if (flags & kCenter) {
        out.center = toCenter;
    }
    if (flags & kSize) {
        out.size = toSize;
    }
    if (flags & kAlpha) {
        out.alpha = toAlpha;
    }
}

void UIAnimation::getFinalValues(Values& out) const
{
    writeTargets(out);
}

bool UIAnimation::step(Values& out)
{
    // Ends a zero duration at once, which also keeps it out of the division by m_duration below.
    if (m_duration == 0.0f && !delegate) {
        finished = true;
        writeTargets(out);
        return true;
    }

    float p;
    if (delegate) {
        p = 1.0f;
        if (delegate->animationStep(tag, p)) {
            finished = true;
            writeTargets(out);
            return true;
        }
    } else {
        const double now = UIAnimationClock::now();
        // A start time still ahead holds p at 0. With a duration of 0.5, p is 0.4 once 0.2 has
        // passed.
        p = now < startTime ? 0.0f : static_cast<float>((now - startTime) / m_duration);
    }

    if (p >= 1.0f) {
        // Springs and decays run past the duration because their solvers decide when they are
        // finished; a delegate can also ask to go on.
        const bool keepRunning
            = (delegate && delegate->animationReachedEnd(tag, p)) || m_easing == kSpring || m_easing == kDecay;
        if (!keepRunning) {
            finished = true;
            writeTargets(out);
            return true;
        }
    }

    float e;
    if (m_easing == kSpring) {
        if (!m_spring) {
            resetSpring();
        }
        if (m_spring->advance(kSolverStep)) {
            finished = true;
            // The solver's value is on a scale where 100 is the target. The last step uses exactly
            // 1 instead, so the item lands on the target.
            e = 1.0f;
        } else {
            e = (*m_spring->current)[0] / 100.0f;
        }
    } else if (m_easing == kDecay) {
        if (p < 1.0f) {
            e = p;
        } else {
            if (!m_decay) {
                m_decay = std::make_unique<POP::POPDecayAnimationState>();
                m_decay->configureForAnimation(m_duration);
            }
            finished = m_decay->advance(kSolverStep);
            e = (*m_decay->current)[0] / 100.0f;
        }
    } else {
        e = ease(m_easing, p);
    }

    if (flags & kCenter) {
        // With e = 0.25, a move from 100 to 200 gives 50 + 75 = 125. e is not clamped, so a value
        // above 1 goes past the target.
        out.center = UIPoint(e * toCenter.x + (1.0f - e) * fromCenter.x, e * toCenter.y + (1.0f - e) * fromCenter.y);
        currentCenter = out.center;
    }
    if (flags & kSize) {
        out.size = Size<float>(
            e * toSize.width + (1.0f - e) * fromSize.width, e * toSize.height + (1.0f - e) * fromSize.height);
    }
    if (flags & kAlpha) {
        out.alpha = e * toAlpha + (1.0f - e) * fromAlpha;
    }
    return finished;
}

void UIAnimation::setSpringBounciness(float bounciness)
{
    // Without a spring state the value is dropped, so setEasing(kSpring) has to come first.
    if (m_spring) {
        m_spring->setBounciness(bounciness);
    }
}

void UIAnimation::setSpringSpeed(float speed)
{
    if (m_spring) {
        m_spring->setSpeed(speed);
    }
}

void UIAnimation::setSpringVelocity(float velocity)
{
    if (m_spring) {
        m_spring->setVelocity(velocity);
    }
}

void UIAnimation::setDecayDeceleration(float deceleration)
{
    if (m_decay) {
        m_decay->setDeceleration(deceleration);
    }
}

} // namespace zo::vekit
