#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/analysis/Transient.h"
#include "core/audio/plot/PlotStreamRef.h"
#include "core/library/records/CuePoint.h"
#include "core/playback/DeckPlayPosition.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIItemCache;
}

namespace zo::kesk {

class IUIScrollingPlotDelegate;
class UIChopGridGridOverlay;
class UICuePoint;
class UIPlotSegment;
class UIScrollingPlotTile;
class WaveformRenderer;

// The zoomed, scrolling waveform of a deck (type "uiscrollingplot"): a
// window of the track's high-resolution plot stream around the position P,
// drawn under a playhead line at the fraction f of the width. The waveform
// is cut into tiles of 256 points, each rendered once into a texture and
// reused while the view scrolls; zoom steps within 0.8..1.25 of the last
// rebuild only stretch the tiles. Over it: hot-cue markers, the floating
// cue, eight hot-cue segments, the slicer grid and, in its own drawing pass,
// loop regions, a highlight flash, play-position lines and transient marks.
//
// Times are 100-ns ticks; zoom is points per block of 256 samples at
// 44100 Hz (172.265625 blocks a second); D is ticks per point. Main thread
// only.
class UIScrollingPlot : public zo::vekit::UIItem {
public:
    static constexpr int kSegmentCount = 8;
    static constexpr float kTileWidth = 256.0f; // points at zoom scale 1
    static constexpr float kDefaultMinZoom = 0.09215f;
    static constexpr float kDefaultMaxZoom = 16.0f;

    UIScrollingPlot();
    ~UIScrollingPlot() override;
    static UIScrollingPlot* create() { return new UIScrollingPlot(); }

    // Stream and view.
    void setPlotStream(PlotStream* stream);
    void updateFromStream();
    void setPosition(const int64_t& position);
    void setPlayheadFraction(const float& fraction);
    int64_t getPosition() const { return m_position; }
    float playheadFraction() const { return m_playheadFraction; }
    void refresh();
    // Between frames: tiles whose data was not there yet are tried again,
    // with a frame asked for when one got its pixels.
    void retryPendingTiles();
    bool hasPendingTiles() const { return m_tilePending; }
    void layoutContents() override;

    // Zoom.
    void setZoom(bool reset, float zoom);
    float getZoom() const { return m_zoom * m_zoomScale; }
    void setZoomLimits(float min, float max);
    void resetZoomLimits();
    void getZoomLimits(float& min, float& max) const;
    float zoomForDuration(int64_t duration, float width) const;

    // Geometry.
    float timeToX(const int64_t& t) const;
    int64_t xToTime(float x) const;
    float ticksToPixels(int64_t ticks) const;
    static int64_t pixelsToTicksAtZoom(float pixels, float zoom);
    int64_t beatsToTicks(const float& beats) const;
    int64_t snapOffsetToGrid(const float& pixels, const float& stepBeats, const bool& floor) const;
    void getVisibleRange(int64_t& start, int64_t& end) const;
    zo::vekit::UIPoint playheadPoint() const;

    // Beat grid and tiles.
    void setBeatGrid(int64_t anchor, float bpm);
    void setRateScale(float linesPerBeat);
    void setShowBeatGrid(bool show);
    void buildTiles();
    bool renderTile(int index, UIScrollingPlotTile* tile);

    // Cues, loop and markers.
    void setCuePoints(const zo::vekit::SimplePtrArray<CuePoint*>& hotCues, const CuePoint* floating, bool loopActive,
        int64_t loopStart, int64_t loopEnd);
    void hideFloatingCue();
    void setMarker(bool shown, int64_t time);
    void setHighlight(const int64_t& start, const int64_t& end, const int& mode);
    void setPlayState(const DeckPlayPosition& position);

    // Segments.
    void setSegment(const int& index, const int64_t& start, const int64_t& end, const int& colour, const bool& enabled,
        const zo::vekit::String& label);
    void setSegmentsEnabled(const bool& enabled);
    void setSegmentsShown(const bool& shown);
    int segmentCount() const { return kSegmentCount; }
    int countVisibleChildren() const;
    UIPlotSegment* segment(int index) const { return m_segments[static_cast<size_t>(index)]; }

    // Slicer overlay.
    void setSlicerRowCount(int rows);
    void setSlicerRowScale(float scale);
    void setSlicerOverlayVisible(bool visible);
    void setSlicerSelection(int row, int firstColumn, int lastColumn, const int& mode);
    void placeSlicerOverlay(float left, float right);
    UIChopGridGridOverlay* slicerOverlay() const { return m_slicerOverlay; }

    // Transients.
    void loadTransients(const zo::vekit::String& path);
    void setShowTransients(bool show);
    const std::vector<daz::dsp::Transient>& transients() const { return m_transients; }

    // The one opaque colour the waveform stands on (layout "backdrop"). With
    // it, the tiles in view are composed over it into one texture whenever a
    // tile enters, leaves or is drawn again, and each frame copies that
    // texture, unblended, pixel for pixel: a software rasteriser fills the
    // waveform once, not tile by tile over the background.
    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    void setBackdrop(const std::optional<zo::vekit::UIColor>& colour);
    const std::optional<zo::vekit::UIColor>& backdrop() const { return m_backdrop; }
    // Off: the tiles are drawn one by one, as without a backdrop (tests
    // compare the two).
    void setComposing(bool on);
    // How often the tiles were composed, and whether the last draw copied
    // the composed texture.
    int compositions() const { return m_compositions; }
    bool lastDrawComposed() const { return m_lastDrawComposed; }

    // Drawing and touches.
    void draw(const zo::vekit::UIRect& clip) override;
    void drawTimeLine(const int64_t& time, const float colour[4]);
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;
    float takeDrawTime() override;

    IUIScrollingPlotDelegate* delegate = nullptr;
    // Drawing flags the track deck sets; a change asks for the plot's area.
    void setStripeTint(bool on); // the stripe-navigation touch mode
    bool stripeTint() const { return m_stripeTint; }
    void setHeldLoopBand(bool on); // the "HeldLoopUndocked" touch mode
    void setHeldLoopBandOffset(float points);
    void setGridEditLine(bool on);

    // For tests and tools.
    const std::vector<UIScrollingPlotTile*>& tiles() const { return m_tiles; }
    const std::vector<UICuePoint*>& markers() const { return m_markers; }
    UICuePoint* floatingMarker() const { return m_floatingMarker; }
    double samplesPerTile() const { return m_samplesPerTile; }
    int tileCount() const { return m_tileCount; }
    int64_t pixelDuration() const { return m_pixelDuration; }
    float zoomScale() const { return m_zoomScale; }
    float highlightIntensity() const { return m_highlightIntensity; }
    int tileRenders() const { return m_tileRenders; }
    int64_t beatLength() const { return m_beatLength; }
    float rateScale() const { return m_rateScale; }
    WaveformRenderer* renderer() const { return m_renderer.get(); }
    // The rectangle of the loop region the last draw filled (zero size: none).
    const zo::vekit::UIRect& lastLoopRegion() const { return m_lastLoopRegion; }
    int lastTimeLines() const { return m_lastTimeLines; }

    // The lines a tile of the given index carries (computed as renderTile
    // does), for tests.
    struct GridLine {
        int64_t time;
        float x; // pixels
        float width; // 2 bar, 1 beat
        float r, g, b, a;
        float length;
    };
    std::vector<GridLine> gridLinesForTile(int index) const;

private:
    void invalidateAllTiles();
    void layoutSegments();
    void rebuildTilePool();
    void readStreamLength();
    float offsetOf(int64_t t) const;
    bool openLoopTinted() const;
    int64_t gridTick(int64_t time) const;
    // The tiles and the other children, as UIItem::draw would draw them;
    // through the composed texture when it can show the same pixels.
    void drawTilesAndChildren(const zo::vekit::UIRect& clip);
    bool canCompose() const;
    // The tiles in view composed over the backdrop, when what it holds is out
    // of date; the rectangle (points) it covers.
    zo::vekit::UIRect composeTiles();

    std::vector<UIScrollingPlotTile*> m_tiles; // children
    int64_t m_playTime = 0;
    int64_t m_position = 0;
    float m_playheadFraction = 0.5f;
    PlotStreamRef m_stream;
    int64_t m_pixelDuration = 0;
    int64_t m_beatLength = 0;
    int64_t m_gridAnchor = 0;
    zo::vekit::SimplePtrArray<CuePoint*> m_hotCues;
    std::vector<UICuePoint*> m_markers; // children
    bool m_stripeTint = false;
    bool m_heldLoopBand = false;
    float m_heldLoopBandOffset = 0; // points
    bool m_gridEditLine = false;
    CuePoint m_floatingCue;
    UICuePoint* m_floatingMarker = nullptr; // child
    bool m_floatingShown = false;
    bool m_loopActive = false;
    int64_t m_loopStart = 0;
    int64_t m_loopEnd = 0;
    int64_t m_streamSampleCount = 0;
    int64_t m_totalSamples = 0;
    int64_t m_duration = 0;
    int m_tileCount = 0;
    double m_samplesPerTile = 256;
    float m_zoom = 1;
    float m_zoomScale = 1;
    float m_rescaleBase = 0;
    bool m_layoutDirty = false;
    int64_t m_shadowTime = 0;
    int64_t m_shadowTimeInLoop = 0;
    int64_t m_highlightStart = 0;
    int64_t m_highlightEnd = 0;
    float m_highlightIntensity = 0;
    int m_highlightMode = 0;
    double m_highlightTime = 0;
    float m_rateScale = 1;
    bool m_showBeatGrid = true;
    bool m_beatTempoSeen = false;
    std::unique_ptr<WaveformRenderer> m_renderer;
    DeckPlayPosition m_playPosition;
    zo::vekit::SimplePtrArray<UIPlotSegment*> m_segments;
    bool m_segmentsEnabled = false;
    bool m_segmentsShown = false;
    bool m_openLoopMarkerShown = false;
    int64_t m_openLoopMarkerTime = 0;
    UIChopGridGridOverlay* m_slicerOverlay = nullptr; // child
    float m_maxZoom = -1;
    float m_minZoom = -1;
    std::vector<daz::dsp::Transient> m_transients;
    bool m_showTransients = false;

    // What the composed texture holds: the tiles' indices in view (first,
    // last), the tile renders up to it, the size and the backdrop.
    struct Composed {
        int first = 0;
        int last = -1;
        std::vector<int> indices;
        int tileRenders = -1;
        float height = 0;
        float scale = 0;
        zo::vekit::UIColor backdrop;
        bool operator==(const Composed&) const = default;
    };
    std::optional<zo::vekit::UIColor> m_backdrop;
    bool m_composing = true;
    std::unique_ptr<zo::vekit::UIItemCache> m_composite;
    std::optional<Composed> m_composed;
    int m_compositions = 0;
    bool m_lastDrawComposed = false;

    int m_tileRenders = 0;
    int m_tilesRendered = 0; // renders that found their data
    bool m_tilePending = false; // a tile in view is waiting for its data
    double m_drawTime = 0;
    zo::vekit::UIRect m_lastLoopRegion;
    int m_lastTimeLines = 0;
};

} // namespace zo::kesk
