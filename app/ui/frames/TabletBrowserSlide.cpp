/*
 * Moves a browser's top edge through chained transitions, each with a tag and a progress that
 * nominally runs from 0 to 1. open and close choose the first transition from the edge's height;
 * step then advances it, from the finger's position or from speed and elapsed time, and switches
 * to a neighbouring transition when progress leaves the range. release turns the averaged finger
 * velocity into the speed of the free run. Once a slide is done, step does nothing until open or
 * close starts another.
 */
#include "app/ui/frames/TabletBrowserSlide.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zo::kesk {

namespace {

// Below this edge height (points) an open browser counts as already up.
constexpr float kAlreadyUpMargin = 10.0f;
// Above the open position by more than this the browser is full screen.
constexpr float kFullScreenMargin = 40.0f;
// A release lower than this (points above the bottom) closes the browser
// unless it was thrown past the open position.
constexpr float kLowestOpenRelease = 146.0f;
// Progress at which a slide out of full screen starts.
constexpr float kFullScreenStart = 0.01f;
// Progress kept by a bounce pulled beyond its end.
constexpr float kBounceLimit = 0.99f;

constexpr float kLowerToUpper = TabletBrowserSlide::kIntermediateEdge / TabletBrowserSlide::kUpperSegment;
constexpr float kUpperToLower = TabletBrowserSlide::kUpperSegment / TabletBrowserSlide::kIntermediateEdge;

} // namespace

void TabletBrowserSlide::start(int32_t tag, float speed, float progress, double now)
{
    m_tag = tag;
    m_speed = speed;
    m_progress = progress;
    m_clock = now;
    m_done = false;
}

TabletBrowserSlide::OpenStart TabletBrowserSlide::open(Stage& stage, float edge, bool swipe, double now)
{
    // An edge at 574 or higher counts as up. A swipe still gets a real transition, because
    // fingerProgress has no formula for kNone and the drag would end at its first step.
    if (edge >= kBrowserEdge - kAlreadyUpMargin && !swipe) {
        // Progress and speed stay: the free run ends at once.
        start(kNone, m_speed, m_progress, now);
        stage.applyLayout(Layout::Browser, kNone);
        stage.setDeckMode(kModeMini, kNone);
        return OpenStart::AlreadyUp;
    }
    if (edge > kIntermediateEdge) {
        start(kIntermediateToBrowser, kUpperSpeed, (edge - kIntermediateEdge) / kUpperSegment, now);
        stage.applyLayout(Layout::Browser, kIntermediateToBrowser);
        stage.setDeckMode(kModeMini, kIntermediateToBrowser);
        return OpenStart::UpperSegment;
    }
    start(kDeckToIntermediate, kLowerSpeed, edge / kBrowserEdge, now);
    stage.applyLayout(Layout::Intermediate, kDeckToIntermediate);
    stage.setDeckMode(kModeIntermediate, kDeckToIntermediate);
    return OpenStart::LowerSegment;
}

TabletBrowserSlide::CloseStart TabletBrowserSlide::close(Stage& stage, float edge, double now)
{
    if (edge > kBrowserEdge + kFullScreenMargin) {
        start(kFullScreenToBrowser, kFullScreenSpeed, kFullScreenStart, now);
        stage.applyLayout(Layout::Browser, kFullScreenToBrowser);
        stage.setDeckMode(kModeMini, kFullScreenToBrowser);
        return CloseStart::FromFullScreen;
    }
    if (edge > kIntermediateEdge) {
        start(kBrowserToIntermediate, kUpperSpeed, 1.0f - (edge - kIntermediateEdge) / kUpperSegment, now);
        stage.applyLayout(Layout::Intermediate, kBrowserToIntermediate);
        stage.setBrowserOpen(false);
        stage.setDeckMode(kModeIntermediate, kBrowserToIntermediate);
        return CloseStart::UpperSegment;
    }
    start(kIntermediateToDeck, kLowerSpeed, 1.0f - edge / kBrowserEdge, now);
    stage.applyLayout(Layout::Deck, kIntermediateToDeck);
    stage.setControlBarMini(false);
    stage.setBrowserOpen(false);
    stage.setDeckMode(kModeFull, kIntermediateToDeck);
    return CloseStart::LowerSegment;
}

// Progress is not clamped: step reads a value below 0 or above 1 as the finger having crossed the
// transition's start or end.
bool TabletBrowserSlide::fingerProgress(int32_t tag, const Frame& frame, float y, float& progress)
{
    const float above = y - frame.originY;
    // The bounce segment runs up to the frame's top; a frame no taller than
    // the open position has none, and its end counts as reached.
    const float bounceLength = frame.height - kBrowserEdge;
    switch (tag) {
    case kDeckToIntermediate:
        progress = above / kIntermediateEdge;
        return true;
    case kIntermediateToBrowser:
        progress = (above - kIntermediateEdge) / kUpperSegment;
        return true;
    case kBrowserToIntermediate:
        progress = 1.0f - (above - kIntermediateEdge) / kUpperSegment;
        return true;
    case kIntermediateToDeck:
        progress = 1.0f - above / kIntermediateEdge;
        return true;
    case kBrowserToBounce:
        progress = bounceLength > 0.0f ? (above - kBrowserEdge) / bounceLength : 1.0f;
        return true;
    case kFullScreenToBrowser:
        progress = bounceLength > 0.0f ? 1.0f - (above - kBrowserEdge) / bounceLength : 1.0f;
        return true;
    default:
        return false;
    }
}

void TabletBrowserSlide::step(Stage& stage, const Frame& frame, const float* fingerY, double now)
{
    if (m_done) {
        return;
    }
    const int32_t startTag = m_tag;
    const bool finger = fingerY != nullptr;
    float p = 0.0f;
    bool done = false;
    if (finger) {
        if (!fingerProgress(m_tag, frame, *fingerY, p)) {
            p = 1.0f;
            done = true;
        }
    } else {
        // Eases towards the lower segment's speed after a slow release.
        if (m_speed < kLowerSpeed) {
            // Closes a fifth of the gap per step, however much time has passed: 0 becomes 1, then
            // 1.8, then 2.44.
            m_speed += (kLowerSpeed - m_speed) / kLowerSpeed;
        }
        p = m_progress + m_speed * static_cast<float>(now - m_clock);
        m_clock = now;
    }

    if (p < 0.0f) {
        // The finger went back past the transition's start.
        switch (m_tag) {
        case kIntermediateToBrowser:
            stage.applyLayout(Layout::Deck, kIntermediateToDeck);
            stage.setBrowserOpen(false);
            // Rescales the overshoot to the other segment: 30 points below 490 is p = -0.319 here
            // and becomes 0.061, which is 30 / 490.
            p = -p * kUpperToLower;
            stage.setControlBarMini(false);
            // The decks first take the mode of the stage being crossed and lay out at once, so the
            // animated change to full mode starts from the intermediate layout and not from
            // wherever the abandoned transition had left them.
            stage.setDeckMode(kModeIntermediate, kNone);
            stage.relayoutDecksNow();
            stage.setDeckMode(kModeFull, kIntermediateToDeck);
            m_tag = kIntermediateToDeck;
            break;
        case kBrowserToIntermediate:
            // The next step takes the progress from the finger.
            stage.applyLayout(Layout::Bounce, kBrowserToBounce);
            stage.setDeckMode(kModeMini, kNone);
            stage.relayoutDecksNow();
            m_tag = kBrowserToBounce;
            break;
        case kIntermediateToDeck:
            stage.applyLayout(Layout::Browser, kIntermediateToBrowser);
            stage.setBrowserOpen(true);
            p = -p * kLowerToUpper;
            stage.setControlBarMini(true);
            stage.setDeckMode(kModeIntermediate, kNone);
            stage.relayoutDecksNow();
            stage.setDeckMode(kModeMini, kIntermediateToBrowser);
            m_tag = kIntermediateToBrowser;
            break;
        case kBrowserToBounce:
            stage.applyLayout(Layout::Intermediate, kBrowserToIntermediate);
            // The overshoot in points is -p times the bounce length: with a height of 1024, p =
            // -0.05 is 22 points, or 0.234 of the upper segment.
            p = -p * (frame.height - kBrowserEdge) / kUpperSegment;
            stage.relayoutDecksNow();
            stage.setDeckMode(kModeIntermediate, kBrowserToIntermediate);
            m_tag = kBrowserToIntermediate;
            break;
        case kFullScreenToBrowser:
            p = kFullScreenStart;
            break;
        default:
            break;
        }
    }
    // Finger steps set the clock too, so the first free step after a release does not count the
    // drag as elapsed time.
    m_clock = now;

    if (p > 1.0f) {
        switch (startTag) {
        case kDeckToIntermediate: {
            stage.setControlBarMini(true);
            // With the finger at 537 points p is 537 / 490 = 1.096, and the 0.096 over becomes 0.5
            // of the upper segment.
            p = (p - 1.0f) * kLowerToUpper;
            // Still above 1 after rescaling, the finger has passed 584 as well, so two stages are
            // crossed in one step. A free run goes no further than the upper transition here and
            // handles any excess in the next step.
            const bool bounce = p > 1.0f && finger;
            if (bounce) {
                p = p - 1.0f;
                if (p > 1.0f) {
                    p = kBounceLimit;
                }
                stage.applyLayout(Layout::Bounce, kBrowserToBounce);
                m_tag = kBrowserToBounce;
            } else {
                stage.applyLayout(Layout::Browser, kIntermediateToBrowser);
                m_tag = kIntermediateToBrowser;
            }
            stage.relayoutDecksNow();
            stage.setDeckMode(kModeMini, kIntermediateToBrowser);
            if (bounce) {
                stage.relayoutDecksNow();
            }
            // Keeps the points per second the same: 5 * 490 and 26.06 * 94 both come to about
            // 2450.
            m_speed *= kLowerToUpper;
            break;
        }
        case kIntermediateToBrowser:
            if (finger) {
                stage.applyLayout(Layout::Bounce, kBrowserToBounce);
                p = p - 1.0f;
                m_tag = kBrowserToBounce;
            } else {
                // A free run ends on the open browser; a finger can pull on into the bounce.
                m_speed = 0.0f;
                p = 1.0f;
                done = true;
            }
            stage.relayoutDecksNow();
            break;
        case kBrowserToIntermediate:
            stage.setControlBarMini(false);
            stage.applyLayout(Layout::Deck, kIntermediateToDeck);
            stage.relayoutDecksNow();
            stage.setDeckMode(kModeFull, kIntermediateToDeck);
            m_speed *= kUpperToLower;
            p = (p - 1.0f) * kUpperToLower;
            m_tag = kIntermediateToDeck;
            break;
        case kFullScreenToBrowser:
            // Without a finger the slide out of full screen stops at the browser layout. A finger
            // carries on towards the intermediate stage, and its next step replaces the small
            // starting progress set here.
            if (finger) {
                stage.applyLayout(Layout::Intermediate, kBrowserToIntermediate);
                stage.relayoutDecksNow();
                stage.setDeckMode(kModeIntermediate, kBrowserToIntermediate);
                p = kFullScreenStart;
                m_tag = kBrowserToIntermediate;
            } else {
                done = true;
            }
            break;
        default:
            done = true;
            break;
        }
    }
    m_progress = p;
    m_done = done;
}

TabletBrowserSlide::Release TabletBrowserSlide::release(
    const Frame& frame, float startY, float currentY, float releaseY)
{
    const float oy = frame.originY;
    const bool movedDown = startY > currentY;
    // The distance (points) the edge still has to go to the stage it heads for.
    float distance = 0.0f;
    if (movedDown) {
        distance = currentY > oy + kIntermediateEdge ? (oy + kIntermediateEdge) - currentY : oy - currentY;
    } else {
        distance
            = releaseY > oy + kIntermediateEdge ? (oy + kBrowserEdge) - currentY : (oy + kIntermediateEdge) - currentY;
    }
    // Distance over velocity is the time left, so this is remaining progress per second. At
    // progress 0.5 with -47 points to go and a mean velocity of -470, 0.1 s remain and the speed
    // is 5. A finger flicked back against its direction of travel makes it negative.
    float speed = (1.0f - m_progress) / (distance / meanVelocity());
    // A finger released where it stood still, or at the stage itself, gives
    // no speed rather than an infinite one.
    if (!std::isfinite(speed)) {
        speed = 0.0f;
    }
    // Only the upper side is capped, so a speed of 5 leaves as 1 and step eases it up again, while
    // a strongly negative value survives for the tests against kThrowSpeed.
    m_speed = std::min(1.0f, speed);

    if (movedDown) {
        // Going down, the browser stays if the edge is still above 490 or a late upward flick
        // drove the speed under -80.
        return currentY - oy > kIntermediateEdge || m_speed < kThrowSpeed ? Release::OpenWithMiniDecks : Release::Close;
    }
    // Going up, passing 584 is enough by itself; from 146 to 584 a hard downward flick at the end
    // still closes.
    const bool open = currentY > oy + kBrowserEdge || (currentY - oy >= kLowestOpenRelease && m_speed >= kThrowSpeed);
    return open ? Release::Open : Release::Close;
}

bool TabletBrowserSlide::animationStep(int tag, float& progress) const
{
    if (tag != m_tag) {
        // An item animation left over from another transition is reported as finished, and its
        // progress is not written.
        return true;
    }
    progress = m_progress;
    return m_done;
}

bool TabletBrowserSlide::animationReachedEnd(int tag, bool fingerDriving) const
{
    // A bounce pulled back below its start hands over to the next step.
    if (tag == kBrowserToBounce && m_progress < 0.0f) {
        // step leaves such a negative value when it turns a browser-to-intermediate drag into a
        // bounce without converting the progress.
        return false;
    }
    return fingerDriving;
}

void TabletBrowserSlide::clearVelocities()
{
    // Old samples must go, since meanVelocity divides by all four slots however few are filled:
    // after this, a single sample of 400 averages to 100.
    std::fill(std::begin(m_velocities), std::end(m_velocities), 0.0f);
    m_velocityCount = 0;
}

void TabletBrowserSlide::addVelocity(float verticalSpeed, double now)
{
    // The fifth sample overwrites the first; the count itself keeps running.
    m_velocities[m_velocityCount % kVelocitySamples] = verticalSpeed;
    ++m_velocityCount;
    m_clock = now;
}

float TabletBrowserSlide::meanVelocity() const
{
    float sum = 0.0f;
    for (float velocity : m_velocities) {
        sum += velocity;
    }
    return sum / static_cast<float>(kVelocitySamples);
}

} // namespace zo::kesk
