/*
 * Animates a scrolling plot's position, zoom and playhead fraction on one shared clock. Animated
 * requests record start values, targets and flags; each call of step interpolates linearly between
 * them and clears all the flags together once kDuration has passed. Because m_startTime is shared,
 * a new animation also restarts the timing of one still running. Temporary zooms save the earlier
 * zoom once, and restoreZoom, also reached by releasing the hold, goes back to it.
 */
#include "PlotViewAnimator.h"

#include <algorithm>
#include <cmath>

#include "DeckTiming.h"
#include "app/ui/waveform/UIScrollingPlot.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/ui/UIDisplayDemand.h"

namespace zo::kesk {

namespace {

constexpr double kBlocksPerSecond = 172.265625; // 256-sample blocks at 44100 Hz
constexpr float kRangeWindow = 0.9f; // of the width, without margins

} // namespace

void PlotViewAnimator::setPlayPosition(const DeckPlayPosition& position)
{
    // Stored even without a plot, and read by step as the moving target of a follow animation.
    m_position = position;
    if (m_plot == nullptr) {
        return;
    }
    m_plot->setPlayState(position);
    // While held, the plot still gets the play state but keeps its place.
    if (!m_held) {
        m_plot->setPosition(position.m_playTime);
    }
}

void PlotViewAnimator::step()
{
    if (m_plot == nullptr) {
        return;
    }
    if (m_follow || m_move || m_zoom || m_fraction) {
        zo::vekit::UIDisplayDemand::requestFor(*m_plot);
        const double elapsed = zo::vekit::currentTime() - m_startTime;
        // A move has a fixed target, while a follow chases the play time as it advances.
        const int64_t target = m_move ? m_toPosition : m_position.m_playTime;
        const bool ended = elapsed >= kDuration;
        const float t = ended ? 1.0f : static_cast<float>(std::max(0.0, elapsed) / kDuration);
        // A finished move leaves the view held at its target, so that later play updates don't
        // pull it away. A finished follow leaves it free.
        if (ended && m_move) {
            m_held = true;
            m_viewPosition = target;
        }
        if (m_follow || m_move) {
            m_plot->setPosition(m_fromPosition + static_cast<int64_t>(t * static_cast<float>(target - m_fromPosition)));
        }
        if (m_zoom) {
            m_plot->setZoom(ended, m_zoomFrom + t * (m_zoomTo - m_zoomFrom));
            // Read back from the plot, so that the next scaleZoom starts from the zoom the plot
            // reports.
            m_userZoom = m_plot->getZoom();
        }
        if (m_fraction) {
            m_plot->setPlayheadFraction(m_fractionFrom + t * (m_fractionTo - m_fractionFrom));
        }
        if (ended) {
            m_follow = m_move = m_zoom = m_fraction = false;
        }
    }
    m_plot->refresh();
}

// A playhead fraction moving alone doesn't count as animating. The progress is measured from
// m_startTime whether or not anything is running.
bool PlotViewAnimator::isAnimating(float* progress) const
{
    if (progress != nullptr) {
        const double elapsed = zo::vekit::currentTime() - m_startTime;
        *progress = static_cast<float>(std::clamp(elapsed / kDuration, 0.0, 1.0));
    }
    return m_follow || m_move || m_zoom;
}

void PlotViewAnimator::setHeld(bool held, bool animate)
{
    if (held) {
        // Only the first hold captures the position; repeating it keeps the place already held.
        if (!m_held) {
            m_viewPosition = m_plot != nullptr ? m_plot->getPosition() : m_viewPosition;
            m_held = true;
        }
        return;
    }
    // A range zoom or animated two-finger fit isn't held until it ends, so the second test lets a
    // release undo one still in flight.
    if (m_held || isAnimating()) {
        if (animate) {
            m_fromPosition = m_viewPosition;
            m_startTime = zo::vekit::currentTime();
            m_follow = true;
            m_move = false;
        }
        restoreZoom(animate);
    }
    m_held = false;
}

void PlotViewAnimator::restoreZoom(bool animate)
{
    m_mode = kNone;
    if (m_plot == nullptr) {
        return;
    }
    if (!animate) {
        if (!m_savedZooms.empty()) {
            m_plot->setZoom(true, m_savedZooms.front());
        }
    } else {
        if (m_savedZooms.empty()) {
            return; // the zoom limits stay as they are
        }
        m_startTime = zo::vekit::currentTime();
        m_zoomFrom = m_plot->getZoom();
        m_zoomTo = m_savedZooms.front();
        m_zoom = true;
    }
    // Emptied so that the next temporary zoom saves a fresh value to return to.
    m_savedZooms.clear();
    m_plot->resetZoomLimits();
}

void PlotViewAnimator::scrollTo(const int64_t& time, bool animate, bool marginOffset)
{
    int64_t target = time;
    // Puts the time midway between the margins instead of mid-plot, for a centred playhead. With
    // margins 0 and 100 at 50 points a second, the target moves 1 second, or 10,000,000 ticks,
    // later.
    if (marginOffset && m_plot != nullptr) {
        const float perSecond = m_plot->ticksToPixels(static_cast<int64_t>(kTicksPerSecond));
        if (perSecond > 0) {
            target += static_cast<int64_t>(
                static_cast<double>((m_rightMargin - m_leftMargin) * 0.5f / perSecond) * kTicksPerSecond);
        }
    }
    if (!animate) {
        m_follow = m_move = false;
        if (m_plot != nullptr) {
            m_plot->setPosition(target);
        }
    } else {
        m_fromPosition = m_plot != nullptr ? m_plot->getPosition() : target;
        m_toPosition = target;
        m_startTime = zo::vekit::currentTime();
        m_move = true;
        m_follow = false;
    }
    // Held from the start, even while the move is still running, so play updates can't compete
    // with it.
    m_held = true;
    m_viewPosition = target;
}

int64_t PlotViewAnimator::marginTerm(float zoom) const
{
    // The negated test also catches NaN, and returning early avoids a division by zero.
    if (!(zoom > 0) || !std::isfinite(zoom)) {
        return 0;
    }
    // At zoom 1 a point is 58049 ticks, so margins of 0 and 100 give about 2.9 million.
    const auto ticksPerPoint = static_cast<int64_t>(1.0 / zoom / kBlocksPerSecond * kTicksPerSecond);
    return static_cast<int64_t>((m_rightMargin - m_leftMargin) * 0.5
        * (static_cast<double>(ticksPerPoint) / kTicksPerSecond) * kTicksPerSecond);
}

// Callers must have checked m_plot and set m_startTime. The target is the middle of the range, and
// the zoom makes the range fill the window.
void PlotViewAnimator::startZoomToRange(const int64_t& start, const int64_t& end, float window, bool withMargin)
{
    const float z = m_plot->zoomForDuration(end - start, window);
    m_toPosition = static_cast<int64_t>(
                       (static_cast<double>(start) / kTicksPerSecond + static_cast<double>(end) / kTicksPerSecond) * 0.5
                       * kTicksPerSecond)
        + (withMargin ? marginTerm(z) : 0);
    m_fromPosition = m_plot->getPosition();
    m_move = true;
    m_follow = false;
    m_zoomFrom = m_plot->getZoom();
    m_zoomTo = z;
    m_zoom = true;
    m_windowOffset = -0.5f * window;
    m_viewPosition = m_toPosition;
}

void PlotViewAnimator::zoomToRange(const int64_t& start, const int64_t& end, bool useMargins)
{
    if (m_plot == nullptr) {
        return;
    }
    // Saved only on entering the mode, and saveZoom keeps an existing entry, so passing from one
    // temporary zoom to another still returns to the first zoom.
    if (m_mode != kRangeZoom) {
        saveZoom();
    }
    m_mode = kRangeZoom;
    const float width = m_plot->getWidth();
    // For a width of 1000 with margins 100 and 50, the window is 850 points; without margins it is
    // 900.
    const float window = useMargins ? width - m_leftMargin - m_rightMargin : width * kRangeWindow;
    m_startTime = zo::vekit::currentTime();
    // The margin term applies whether or not the window left the margins out.
    startZoomToRange(start, end, window, true);
}

void PlotViewAnimator::zoomToRangeAtFraction(
    const float& fraction, bool useMargins, const int64_t& start, const int64_t& end)
{
    if (m_plot == nullptr) {
        return;
    }
    if (m_mode != kPaneShift) {
        saveZoom();
    }
    m_mode = kPaneShift;
    m_startTime = zo::vekit::currentTime();
    const float width = m_plot->getWidth();
    float window = useMargins ? width - m_leftMargin - m_rightMargin : width * kRangeWindow;
    // A playhead well off the middle has less room on one side, so the window is halved: 900
    // points become 450 at fraction 0.25.
    if (fraction < 0.4f || fraction > 0.6f) {
        window *= 0.5f;
    }
    startZoomToRange(start, end, window, useMargins);
    m_fractionFrom = m_plot->playheadFraction();
    m_fractionTo = fraction;
    m_fraction = true;
}

void PlotViewAnimator::shiftView(const float& fraction, const float& zoomFactor)
{
    if (m_plot == nullptr) {
        return;
    }
    if (m_mode != kPaneShift) {
        saveZoom();
    }
    m_mode = kPaneShift;
    const bool animating = isAnimating();
    m_startTime = zo::vekit::currentTime();
    if (zoomFactor == 1.0f) {
        if (!animating) {
            m_zoom = false;
        }
    } else if (std::isfinite(zoomFactor)) {
        // Builds on the target of a running zoom, not its in-between value: during a zoom from 2
        // to 4, a factor of 0.5 aims at 2.
        const float base = animating && m_zoom ? m_zoomTo : m_plot->getZoom();
        m_zoomFrom = m_plot->getZoom();
        m_zoomTo = base * zoomFactor;
        m_zoom = true;
    }
    m_fractionFrom = m_plot->playheadFraction();
    m_fractionTo = fraction;
    m_fraction = true;
}

void PlotViewAnimator::fitTwoTouches(const int64_t& timeA, const int64_t& timeB, const zo::vekit::UIPoint& pointA,
    const zo::vekit::UIPoint& pointB, const bool& animate)
{
    if (m_plot == nullptr) {
        return;
    }
    if (m_mode != kTwoFingerFit) {
        saveZoom();
    }
    m_mode = kTwoFingerFit;
    // Times and x positions are sorted separately, so the earlier time always goes with the left
    // point, whichever finger it came from.
    const int64_t t0 = std::min(timeA, timeB);
    const int64_t t1 = std::max(timeA, timeB);
    const float x0 = std::min(pointA.x, pointB.x);
    const float x1 = std::max(pointA.x, pointB.x);
    const float z = m_plot->zoomForDuration(t1 - t0, x1 - x0);
    // Puts the middle time under the middle of the fingers. With the playhead at 500 and fingers
    // at 300 and 500, the position is 100 points' worth of ticks after the middle time.
    const int64_t position
        = UIScrollingPlot::pixelsToTicksAtZoom(m_plot->playheadPoint().x - (x0 + x1) / 2, z) + (t0 + t1) / 2;
    if (!animate) {
        m_plot->setPosition(position);
        m_plot->setZoom(true, z);
        // Stops running animations, or the next step would overwrite the values just set.
        m_follow = m_move = m_zoom = false;
    } else {
        m_fromPosition = m_plot->getPosition();
        m_toPosition = position;
        m_startTime = zo::vekit::currentTime();
        m_move = true;
        m_follow = false;
        m_zoomFrom = m_plot->getZoom();
        m_zoomTo = z;
        m_zoom = true;
    }
    m_viewPosition = position;
    m_windowOffset = -0.5f * (x1 - x0);
}

void PlotViewAnimator::zoomToDuration(const int64_t& duration, const float& width)
{
    if (m_plot == nullptr) {
        return;
    }
    const float w = width > 0 ? width : m_plot->getWidth();
    if (w > 0) {
        const float z = m_plot->zoomForDuration(duration, w);
        m_plot->setZoom(true, z);
        // Must follow setZoom: with no zoom animation running, it saves the zoom the plot now
        // reports.
        replaceSavedZoom();
        m_userZoom = z;
    }
}

void PlotViewAnimator::scaleZoom(bool final, float factor)
{
    if (m_plot == nullptr || !std::isfinite(factor)) {
        return;
    }
    float min = 0;
    float max = 0;
    m_plot->getZoomLimits(min, max);
    // The factor applies to m_userZoom, which changes only on the final call: from 2, factors 1.1
    // and then 1.5 end at 3, not 3.3. The inner max keeps the bounds ordered, as std::clamp
    // requires.
    const float z = std::clamp(m_userZoom * factor, min, std::max(min, max));
    m_plot->setZoom(final, z);
    replaceSavedZoom();
    if (final) {
        m_userZoom = m_plot->getZoom();
    }
}

void PlotViewAnimator::scaleSavedZooms(float factor)
{
    if (!std::isfinite(factor) || factor <= 0) {
        return;
    }
    for (float& zoom : m_savedZooms) {
        zoom *= factor;
    }
}

// During a zoom animation this is where the zoom will end, so a zoom saved midway isn't an
// in-between value.
float PlotViewAnimator::targetZoom() const
{
    if (m_zoom) {
        return m_zoomTo;
    }
    return m_plot != nullptr ? m_plot->getZoom() : 1.0f;
}

void PlotViewAnimator::setMargins(float left, float right)
{
    m_leftMargin = left;
    m_rightMargin = right;
}

float PlotViewAnimator::currentZoom() const
{
    return targetZoom();
}

void PlotViewAnimator::saveZoom()
{
    if (m_savedZooms.empty()) {
        m_savedZooms.push_back(currentZoom());
    }
}

void PlotViewAnimator::replaceSavedZoom()
{
    // With nothing saved there is no temporary zoom to return from, so no entry is made.
    if (!m_savedZooms.empty()) {
        m_savedZooms.clear();
        m_savedZooms.push_back(currentZoom());
    }
}

} // namespace zo::kesk
