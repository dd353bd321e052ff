#pragma once

#include <cstdint>
#include <vector>

#include "core/playback/DeckPlayPosition.h"
#include "vekit/base/UIPoint.h"

namespace zo::kesk {

class UIScrollingPlot;

// Moves a deck's scrolling waveform: it follows the play time, or is held at
// a place a gesture or message chose, animates position, zoom and playhead
// fraction over 0.15 s, and keeps the zoom to return to after a temporary
// zoom (a loop shown whole, a side pane opened, a two-finger stretch).
// Times are 100-ns ticks; zoom is points per 256-sample block. Main thread.
class PlotViewAnimator {
public:
    static constexpr double kDuration = 0.15; // seconds

    enum Mode { kNone = 0, kRangeZoom = 1, kPaneShift = 2, kTwoFingerFit = 3 };

    void setPlot(UIScrollingPlot* plot) { m_plot = plot; }
    void setPlayPosition(const DeckPlayPosition& position);
    void step();
    bool isAnimating(float* progress = nullptr) const;
    bool isHeld() const { return m_held; }
    void setHeld(bool held, bool animate);
    void restoreZoom(bool animate);
    void scrollTo(const int64_t& time, bool animate, bool marginOffset);
    void zoomToRange(const int64_t& start, const int64_t& end, bool useMargins);
    void zoomToRangeAtFraction(const float& fraction, bool useMargins, const int64_t& start, const int64_t& end);
    void shiftView(const float& fraction, const float& zoomFactor);
    void fitTwoTouches(const int64_t& timeA, const int64_t& timeB, const zo::vekit::UIPoint& pointA,
        const zo::vekit::UIPoint& pointB, const bool& animate);
    void zoomToDuration(const int64_t& duration, const float& width);
    void scaleZoom(bool final, float factor);
    void scaleSavedZooms(float factor);
    float targetZoom() const;
    float zoomWindowOffset() const { return m_savedZooms.empty() ? 0.0f : m_windowOffset; }
    void setMargins(float left, float right);

    int64_t viewPosition() const { return m_viewPosition; }
    int mode() const { return m_mode; }
    float userZoom() const { return m_userZoom; }
    const std::vector<float>& savedZooms() const { return m_savedZooms; }
    float leftMargin() const { return m_leftMargin; }
    float rightMargin() const { return m_rightMargin; }

private:
    void saveZoom();
    void replaceSavedZoom();
    float currentZoom() const;
    int64_t marginTerm(float zoom) const;
    void startZoomToRange(const int64_t& start, const int64_t& end, float window, bool marginTerm);

    UIScrollingPlot* m_plot = nullptr;
    bool m_held = false;
    int64_t m_viewPosition = 0;
    int64_t m_fromPosition = 0;
    int64_t m_toPosition = 0;
    float m_windowOffset = 0.0f;
    double m_startTime = 0.0;
    bool m_follow = false;
    bool m_move = false;
    bool m_zoom = false;
    bool m_fraction = false;
    float m_zoomFrom = 1.0f;
    float m_zoomTo = 1.0f;
    float m_fractionFrom = 0.5f;
    float m_fractionTo = 0.5f;
    DeckPlayPosition m_position;
    std::vector<float> m_savedZooms; // only the first entry is ever read
    int m_mode = kNone;
    float m_userZoom = 1.0f;
    float m_leftMargin = 0.0f;
    float m_rightMargin = 0.0f;
};

} // namespace zo::kesk
