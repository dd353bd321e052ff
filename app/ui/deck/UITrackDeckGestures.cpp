// Fingers on the track deck's scrolling waveform and overview, turned into
// the touch commands the deck's touch mode asks for. Deadlines are absolute
// times of zo::vekit::currentTime, checked every frame by the update.

#include <cmath>

#include "DeckTiming.h"
#include "UIBpmPropWindow.h"
#include "UIGridEditor.h"
#include "UITrackDeck.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "app/ui/waveform/UIScrollingPlot.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIStretchImage.h"

namespace zo::kesk {

namespace {

constexpr double kQuickSecondTouch = 0.108; // seconds
constexpr double kTwoFingerStart = 0.06; // seconds
constexpr double kLatchFade = 0.25; // seconds
constexpr double kLatchShowDelay = 0.15; // seconds
constexpr float kLatchShow = 0.4f; // seconds
constexpr float kFlingSlow = 1666.6666f; // points per second
constexpr float kFlingFast = 3333.3333f;
constexpr float kPinchStart = 40.0f; // points
constexpr float kPinchStep = 80.0f;
constexpr float kSwipeStep = 100.0f;
constexpr float kHoldSlack = 16.0f;
constexpr float kLatchEdge = 32.0f;
constexpr float kDoubleTapDistance = 30.0f; // points
constexpr float kOverviewDragWidth = 200.0f; // points
constexpr double kStripeGestureWindow = 1.0; // seconds

unsigned touchKey(int id)
{
    return static_cast<unsigned>(id);
}

// A float for a command: values that are not finite go as the fallback.
float finite(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

DeckPlotTouch& UITrackDeck::leftTouch()
{
    return m_touch[0].start.x < m_touch[1].start.x ? m_touch[0] : m_touch[1];
}

DeckPlotTouch& UITrackDeck::rightTouch()
{
    return m_touch[0].start.x < m_touch[1].start.x ? m_touch[1] : m_touch[0];
}

int64_t UITrackDeck::offsetOf(const DeckPlotTouch& touch) const
{
    if (m_mainPlot == nullptr) {
        return 0;
    }
    const auto scale = static_cast<int64_t>(m_mainPlot->zoomScale() * kTicksPerSecond);
    if (scale == 0) {
        return 0;
    }
    const double dx = static_cast<int>(touch.start.x - touch.current.x);
    return static_cast<int64_t>(static_cast<double>(static_cast<float>(
                                    dx * static_cast<double>(m_mainPlot->pixelDuration()) / static_cast<double>(scale)))
        * kTicksPerSecond);
}

void UITrackDeck::sendTwoTimes(Command& command)
{
    command.setParam(CommandKey::kRangeFrom, leftTouch().lastTime);
    command.setParam(CommandKey::kRangeTo, rightTouch().lastTime);
}

void UITrackDeck::fadeLatchSlider()
{
    if (m_latchSlider != nullptr) {
        m_latchSlider->animateAlpha(0.0f, kLatchFade, zo::vekit::UIAnimation::kEaseInOut, false, 0.0f);
    }
    m_latchShowTime = 0;
}

void UITrackDeck::onPlotTouchBegan(UIScrollingPlot*, int64_t time, const zo::vekit::UIPoint& point, int touchId)
{
    const double now = zo::vekit::currentTime();
    Command down(kCmdPlotTouchDown);
    down.setParam(CommandKey::kTrackTime, time);
    down.setParam(CommandKey::kTouchId, touchKey(touchId));
    sendDeckCommand(down);

    if (m_latchShowTime != 0) {
        m_latchShowTime = now + kLatchShowDelay;
    }
    if (m_latchSlider != nullptr && (!m_latchSlider->isHidden() || m_latchShowTime != 0)) {
        m_latchSlider->setCenter(point);
        m_latchCentre = point;
        m_latchSlider->setId(touchId);
    }
    auto fill = [&](DeckPlotTouch& touch) {
        touch = DeckPlotTouch();
        touch.id = touchId;
        touch.start = touch.current = touch.previous = point;
        touch.startTime = touch.lastTime = time;
        touch.lastSampleTime = now;
    };
    if (!m_touch[0].inUse()) {
        fill(m_touch[0]);
        m_scratchDeadline = now + m_scratchDelay;
        m_holdFired = false;
        m_quickSecondTouch = false;
    } else if (!m_touch[1].inUse()) {
        fill(m_touch[1]);
        if (m_scratchDeadline != 0) {
            m_quickSecondDeadline = now + kQuickSecondTouch;
            m_quickSecondTouch = true;
        }
        Command second(kCmdPlotSecondTouchDown);
        sendTwoTimes(second);
        sendDeckCommand(second);
        m_gestureFired = false;
        m_scratchDeadline = 0;
    }
}

void UITrackDeck::onPlotTouchMoved(UIScrollingPlot*, int64_t time, const zo::vekit::UIPoint& point, int touchId)
{
    if (m_latchSlider != nullptr && (!m_latchSlider->isHidden() || m_latchShowTime != 0)
        && m_latchSlider->getId() == touchId) {
        if (std::abs(point.x - m_latchCentre.x) > m_latchSlider->getWidth() * 0.5f - kLatchEdge) {
            Command swipe(kCmdPlotSwipe);
            swipe.setParam(CommandKey::Plot::kSwipeRight, m_latchCentre.x < point.x);
            swipe.setParam(CommandKey::kTouchId, touchKey(touchId));
            sendDeckCommand(swipe);
            fadeLatchSlider();
        }
    }
    DeckPlotTouch* record = m_touch[0].inUse() && m_touch[0].id == touchId
        ? &m_touch[0]
        : (m_touch[1].inUse() && m_touch[1].id == touchId ? &m_touch[1] : nullptr);
    if (record != nullptr && !m_animator.isAnimating()) {
        record->current = point;
        record->lastTime = time;
        record->moved = true;
    }
    const int64_t offset = offsetOf(m_touch[0]);
    Command move(kCmdPlotTouchMove);
    move.setParam(CommandKey::kTrackTime, time);
    move.setParam(CommandKey::kTouchOffset, offset);
    move.setParam(CommandKey::kTouchId, touchKey(touchId));
    sendDeckCommand(move);
    if (record == &m_touch[0] && !m_touch[1].inUse()) {
        if (m_scratchDeadline != 0) {
            Command start(kCmdPlotScratchStart);
            start.setParam(CommandKey::kTrackTime, m_touch[0].lastTime);
            start.setParam(CommandKey::kTouchId, touchKey(m_touch[0].id));
            sendDeckCommand(start);
            m_scratchDeadline = 0;
        }
        Command scratch(kCmdPlotScratchMove);
        scratch.setParam(CommandKey::kTrackTime, time);
        scratch.setParam(CommandKey::kTouchOffset, offset);
        scratch.setParam(CommandKey::kTouchId, touchKey(touchId));
        sendDeckCommand(scratch);
    }
}

void UITrackDeck::onPlotTouchEnded(UIScrollingPlot*, int64_t time, const zo::vekit::UIPoint& point, int touchId)
{
    const double now = zo::vekit::currentTime();
    const bool gridEdit = isGridEditTouchMode();
    Command up(kCmdPlotTouchUp);
    up.setParam(CommandKey::kTrackTime, time);
    up.setParam(CommandKey::kTouchOffset, offsetOf(m_touch[0]));
    up.setParam(CommandKey::Plot::kScratchStarted, m_scratchDeadline == 0);
    up.setParam(CommandKey::kTouchId, touchKey(touchId));
    sendDeckCommand(up);

    const bool first = m_touch[0].inUse() && m_touch[0].id == touchId;
    const bool second = m_touch[1].inUse() && m_touch[1].id == touchId;
    if (first && !m_touch[1].inUse()) {
        int64_t windowStart = 0;
        int64_t windowEnd = 0;
        if (m_mainPlot != nullptr) {
            windowStart = m_gridEditor != nullptr ? m_mainPlot->xToTime(m_gridEditor->firstBarLeft()) : 0;
            windowEnd = windowStart + m_mainPlot->beatsToTicks(4.0f);
        }
        if (!m_touch[0].moved && (!gridEdit || (windowStart <= time && time <= windowEnd))) {
            Command at(kCmdPlotTouchUpAt);
            at.setParam(CommandKey::kTrackTime, time);
            int64_t beats = 0;
            if (m_mainPlot != nullptr && m_mainPlot->getWidth() > 0) {
                const int zone
                    = static_cast<int>((point.x - m_mainPlot->getOrigin().x) * 6.0f / m_mainPlot->getWidth()) - 1;
                beats = m_mainPlot->beatsToTicks(static_cast<float>(zone));
            }
            at.setParam(CommandKey::kTouchOffset, beats);
            at.setParam(CommandKey::kTouchId, touchKey(touchId));
            sendDeckCommand(at);
        }
        if (m_scratchDeadline == 0 && !m_quickSecondTouch) {
            Command tap(kCmdPlotTapRange);
            tap.setParam(CommandKey::kTrackTime, time);
            tap.setParam(CommandKey::kTouchOffset, offsetOf(m_touch[0]));
            tap.setParam(CommandKey::kTouchId, touchKey(touchId));
            tap.setParam(CommandKey::kWindowStart, windowStart);
            tap.setParam(CommandKey::kWindowEnd, windowEnd);
            const float v = m_touch[0].averageVelocity();
            if (!m_gestureFired && std::isfinite(v) && std::abs(v) > kFlingSlow) {
                const bool fast = std::abs(v) > kFlingFast;
                tap.setParam(CommandKey::Plot::kFling, v <= 0 ? (fast ? 2 : 1) : (fast ? -2 : -1));
            }
            sendDeckCommand(tap);
        }
        m_touch[0] = DeckPlotTouch();
        m_gestureFired = false;
        m_scratchDeadline = 0;
        m_latchShowTime = 0;
    } else if (first || second) {
        DeckPlotTouch& remaining = first ? m_touch[1] : m_touch[0];
        if (!m_gestureFired) {
            const bool locked = m_bpmProp != nullptr && m_bpmProp->isLocked();
            const bool started = m_twoFingerDeadline != 0 && now >= m_twoFingerDeadline;
            if (!gridEdit || (started && !locked)) {
                Command pair(m_quickSecondDeadline != 0 ? kCmdPlotQuickLoop : kCmdPlotTouchEnd);
                sendTwoTimes(pair);
                pair.setParam(CommandKey::kTrackTime, remaining.lastTime);
                pair.setParam(CommandKey::kTouchId, touchKey(remaining.id));
                if (gridEdit && m_mainPlot != nullptr && m_gridEditor != nullptr) {
                    pair.setParam(CommandKey::kWindowStart, m_mainPlot->xToTime(m_gridEditor->firstBarLeft()));
                    pair.setParam(CommandKey::kWindowEnd, m_mainPlot->xToTime(m_gridEditor->secondBarLeft()));
                }
                sendDeckCommand(pair);
            }
        } else {
            Command release(kCmdPlotReleaseAt);
            release.setParam(CommandKey::kTouchId, touchKey(remaining.id));
            if (first) {
                release.setParam(CommandKey::kTouchOffset, offsetOf(remaining));
            }
            sendDeckCommand(release);
        }
        m_quickSecondDeadline = 0;
        if (first) {
            DeckPlotTouch moved = m_touch[0];
            moved.id = m_touch[1].id;
            moved.start = moved.current = m_touch[1].current;
            moved.previous = m_touch[1].previous;
            moved.velocities = m_touch[1].velocities;
            moved.sampleCount = m_touch[1].sampleCount;
            m_touch[0] = moved;
        }
        m_touch[1] = DeckPlotTouch();
        m_holdFired = false;
    }
    if (m_latchSlider != nullptr && !m_latchSlider->isHidden() && m_latchSlider->getId() == touchId) {
        fadeLatchSlider();
    }
}

void UITrackDeck::onPlotTouchCancelled(UIScrollingPlot* plot, int touchId)
{
    for (const DeckPlotTouch& touch : m_touch) {
        if (touch.inUse() && touch.id == touchId) {
            const DeckPlotTouch copy = touch;
            onPlotTouchEnded(plot, copy.lastTime, copy.current, touchId);
            return;
        }
    }
}

void UITrackDeck::gestureStep()
{
    const double now = zo::vekit::currentTime();
    if (m_scratchDeadline != 0 && now >= m_scratchDeadline) {
        if (m_touch[0].inUse()) {
            Command start(kCmdPlotScratchStart);
            start.setParam(CommandKey::kTrackTime, m_touch[0].lastTime);
            start.setParam(CommandKey::kTouchId, touchKey(m_touch[0].id));
            sendDeckCommand(start);
        }
        m_scratchDeadline = 0;
    }
    if (m_latchShowTime != 0 && now >= m_latchShowTime) {
        m_latchShowTime = 0;
        if (m_latchSlider != nullptr) {
            m_latchSlider->setHidden(false);
            m_latchSlider->animateAlpha(1.0f, kLatchShow, zo::vekit::UIAnimation::kEaseInOut, false, 0.0f);
        }
    }
    for (DeckPlotTouch& touch : m_touch) {
        if (!touch.inUse()) {
            continue;
        }
        const double elapsed = now - touch.lastSampleTime;
        const float v = elapsed > 0 ? static_cast<float>((touch.current.x - touch.previous.x) / elapsed) : 0.0f;
        touch.velocities[static_cast<size_t>(touch.sampleCount % 4)] = v;
        ++touch.sampleCount;
        touch.previous = touch.current;
        touch.lastSampleTime = now;
    }
    if (m_touch[0].inUse() && m_touch[1].inUse()) {
        if (m_twoFingerDeadline == 0) {
            m_twoFingerDeadline = now + kTwoFingerStart;
        }
        if ((m_quickSecondDeadline == 0 && m_holdFired) || isGridEditTouchMode()) {
            if (now >= m_twoFingerDeadline) {
                twoFingerHoldStep();
            }
        } else {
            twoFingerGestureStep();
        }
    } else {
        m_twoFingerDeadline = 0;
    }
    if (m_quickSecondDeadline != 0 && now >= m_quickSecondDeadline) {
        if (m_touch[0].inUse() && m_touch[1].inUse()) {
            Command hold(kCmdPlotHold);
            sendTwoTimes(hold);
            sendDeckCommand(hold);
            m_holdFired = true;
        }
        m_quickSecondDeadline = 0;
    }
}

void UITrackDeck::twoFingerGestureStep()
{
    const float d0 = std::abs(m_touch[0].start.x - m_touch[1].start.x);
    const float d1 = std::abs(m_touch[0].current.x - m_touch[1].current.x);
    const float c = d0 - d1;
    int candidate = 0;
    float factor = 1.0f;
    if (std::abs(c) >= kPinchStart) {
        if (c > kPinchStep) {
            candidate = kCmdPlotPinchStep;
            factor = 0.5f;
        } else if (d1 - d0 > kPinchStep) {
            candidate = kCmdPlotPinchStep;
            factor = 2.0f;
        }
    } else {
        const float dx = m_touch[0].current.x - m_touch[0].start.x;
        if (dx > kSwipeStep) {
            candidate = kCmdPlotTwoFingerSwipe;
            factor = 2.0f;
        } else if (-dx > kSwipeStep) {
            candidate = kCmdPlotTwoFingerSwipe;
            factor = 0.5f;
        }
    }
    if (candidate != 0 && !m_gestureFired && m_quickSecondTouch) {
        Command command(candidate);
        command.setParam(CommandKey::Plot::kScale, factor);
        sendDeckCommand(command);
        m_gestureFired = true;
    }
    for (const DeckPlotTouch& touch : m_touch) {
        if (std::abs(touch.current.x - touch.start.x) > kHoldSlack) {
            m_quickSecondDeadline = 0;
        }
    }
    if (!m_quickSecondTouch) {
        Command range(kCmdPlotTouchMoveRange);
        range.setParam(CommandKey::kTouchOffset, offsetOf(m_touch[0]));
        sendTwoTimes(range);
        sendDeckCommand(range);
    }
}

void UITrackDeck::twoFingerHoldStep()
{
    DeckPlotTouch& left = leftTouch();
    DeckPlotTouch& right = rightTouch();
    const float vL = std::abs(left.averageVelocity());
    const float vR = std::abs(right.averageVelocity());
    // Both still: the balance is even.
    const float balance = vL + vR > 0 ? ((vR - vL) * 0.5f) / (vL + vR) + 0.5f : 0.5f;
    const float vertical
        = ((m_touch[0].current.y + m_touch[1].current.y) - (m_touch[0].start.y + m_touch[1].start.y)) * 0.5f;
    Command pinch(kCmdPlotPinch);
    sendTwoTimes(pinch);
    pinch.setParam(CommandKey::Plot::kAnchor, finite(balance, 0.5f));
    pinch.setParam(CommandKey::Plot::kDrag, finite(vertical / 60.0f, 0.0f));
    sendDeckCommand(pinch);
    if (m_mainPlot != nullptr) {
        m_mainPlot->setHeldLoopBandOffset(vertical);
    }
    if (isGridEditTouchMode() && !(m_bpmProp != nullptr && m_bpmProp->isLocked())) {
        m_animator.fitTwoTouches(
            m_touch[0].startTime, m_touch[1].startTime, m_touch[0].current, m_touch[1].current, false);
        if (m_mainPlot != nullptr && m_gridEditor != nullptr && m_bpmProp != nullptr) {
            const float barDistance = m_gridEditor->secondBarLeft() - m_gridEditor->firstBarLeft();
            // A grid editor whose bars meet or cross gives no tempo.
            if (barDistance > 0) {
                const float bpm
                    = m_mainPlot->ticksToPixels(static_cast<int64_t>(kTicksPerSecond)) * 60.0f / (barDistance * 0.25f);
                if (std::isfinite(bpm)) {
                    m_bpmProp->setBpm(bpm);
                }
            }
        }
    }
    Command scroll(kCmdPlotScrollTo);
    scroll.setParam(CommandKey::kTrackTime, m_animator.viewPosition());
    sendDeckCommand(scroll);
}

void UITrackDeck::flushPlotRequests()
{
    if (m_touch[1].inUse()) {
        onPlotTouchCancelled(m_mainPlot, m_touch[1].id);
    }
    if (m_touch[0].inUse()) {
        onPlotTouchCancelled(m_mainPlot, m_touch[0].id);
    }
    if (m_stripeTouch[1].inUse()) {
        onThumbnailTouchCancelled(m_thumbnail, m_stripeTouch[1].id);
    }
    if (m_stripeTouch[0].inUse()) {
        onThumbnailTouchCancelled(m_thumbnail, m_stripeTouch[0].id);
    }
    Command reset(kCmdSlicerReleaseAll);
    sendDeckCommand(reset);
}

// --- Overview ---

int64_t UITrackDeck::stripePlayheadTime() const
{
    if (m_mainPlot == nullptr) {
        return 0;
    }
    int64_t l = 0;
    int64_t r = 0;
    m_mainPlot->getVisibleRange(l, r);
    const double left = static_cast<double>(l) / kTicksPerSecond;
    const double right = static_cast<double>(r) / kTicksPerSecond;
    return static_cast<int64_t>(
        ((left + right) * 0.5 + (right - left) * (m_mainPlot->playheadFraction() - 0.5)) * kTicksPerSecond);
}

float UITrackDeck::stripeZoomRatio() const
{
    const float span = std::abs(m_stripeTouch[1].start.x - m_stripeTouch[0].start.x);
    if (span == 0) {
        return 1.0f; // fingers that came down at the same x give no ratio
    }
    return finite(std::abs(m_stripeTouch[1].current.x - m_stripeTouch[0].current.x) / span, 1.0f);
}

void UITrackDeck::sendStripeZoom(bool final)
{
    Command zoom(kCmdZoomWaveform);
    zoom.setParam(CommandKey::kValue, stripeZoomRatio());
    zoom.setParam(CommandKey::kFinalUpdate, final);
    sendDeckCommand(zoom);
}

void UITrackDeck::onThumbnailTouchBegan(UIPlotThumbnail*, int64_t time, const zo::vekit::UIPoint& point, int touchId)
{
    const double now = zo::vekit::currentTime();
    DeckStripeTouch& first = m_stripeTouch[0];
    if (first.inUse()) {
        if (!m_stripeTouch[1].inUse()) {
            m_stripeTouch[1] = DeckStripeTouch { point, point, touchId, now, 0, false };
        }
        return;
    }
    const bool doubleTap
        = std::abs(point.x - first.current.x) < kDoubleTapDistance && now - first.downTime < kDoubleTapTime;
    int64_t commandTime = 0;
    bool onViewport = false;
    const int64_t playhead = stripePlayheadTime();
    if (doubleTap) {
        onViewport = true;
        commandTime = time;
    } else {
        onViewport = m_thumbnail != nullptr && m_thumbnail->viewportHitTest(point);
        commandTime = playhead;
    }
    first = DeckStripeTouch { point, point, touchId, now, playhead, onViewport };
    if (onViewport) {
        Command down(kCmdStripeTouchDown);
        down.setParam(CommandKey::kTrackTime, commandTime);
        sendDeckCommand(down);
    }
}

void UITrackDeck::onThumbnailTouchMoved(UIPlotThumbnail*, int64_t time, const zo::vekit::UIPoint& point, int touchId)
{
    DeckStripeTouch& first = m_stripeTouch[0];
    DeckStripeTouch& second = m_stripeTouch[1];
    if (first.inUse() && !second.inUse()) {
        if (first.id != touchId) {
            return;
        }
        first.current = point;
        int64_t commandTime = time;
        if (!first.onViewport) {
            const float dx = point.x - first.start.x;
            if (std::abs(dx) < std::abs(point.y - first.start.y)) {
                return; // a mostly vertical drag
            }
            int64_t l = 0;
            int64_t r = 0;
            if (m_mainPlot != nullptr) {
                m_mainPlot->getVisibleRange(l, r);
            }
            commandTime = static_cast<int64_t>(static_cast<double>(dx) * (static_cast<double>(r - l) / kTicksPerSecond)
                              / kOverviewDragWidth * kTicksPerSecond)
                + first.playheadTime;
        }
        Command move(kCmdStripeTouchMove);
        move.setParam(CommandKey::kTrackTime, commandTime);
        sendDeckCommand(move);
        return;
    }
    if (first.inUse() && second.inUse()) {
        if (first.id == touchId) {
            first.current = point;
        } else if (second.id == touchId) {
            second.current = point;
        } else {
            return;
        }
        sendStripeZoom(false);
        zo::vekit::UIMessage zoom(kUIMsgZoomWaveform);
        zoom.set(UIKey::kFloatValue, stripeZoomRatio());
        zoom.set(UIKey::kDeckId, getId());
        sendUpMessage(zoom);
    }
}

void UITrackDeck::onThumbnailTouchEnded(UIPlotThumbnail*, int64_t time, const zo::vekit::UIPoint&, int touchId)
{
    DeckStripeTouch& first = m_stripeTouch[0];
    DeckStripeTouch& second = m_stripeTouch[1];
    if (first.inUse() && !second.inUse()) {
        if (first.id != touchId) {
            return;
        }
        Command up(kCmdStripeTouchUp);
        up.setParam(CommandKey::kTrackTime, time);
        sendDeckCommand(up);
        // Kept for the next touch's double-tap check: where it was last seen
        // and when it came down.
        first.id = 0;
        return;
    }
    if (first.inUse() && second.inUse() && (first.id == touchId || second.id == touchId)) {
        sendStripeZoom(true);
        if (first.id == touchId) {
            first.id = second.id;
            first.start = first.current = second.current;
        } else {
            first.start = first.current;
        }
        first.playheadTime = stripePlayheadTime();
        first.onViewport = false;
        second = DeckStripeTouch();
    }
}

void UITrackDeck::onThumbnailTouchCancelled(UIPlotThumbnail* thumbnail, int touchId)
{
    if (zo::vekit::currentTime() - m_stripeNavStart < kStripeGestureWindow) {
        Command gesture(kCmdStripeGesture);
        sendDeckCommand(gesture);
    }
    onThumbnailTouchEnded(thumbnail, 0, zo::vekit::UIPoint(0, 0), touchId);
}

} // namespace zo::kesk
