/*
 * Shows the part of a plot stream around the playhead by sliding a pool of tiles, each with a
 * texture rendered for one stretch of samples. Setters record position, zoom, grid, loop and
 * segments, and drop the tiles' indices where the pictures depend on the new value; refresh or
 * buildTiles then renders what is lacking and places tiles and cue markers. draw renders no tile:
 * it lays the loop band beneath them and the highlight, segments and time lines over them. A
 * stream must be set before setZoom or buildTiles does anything. Ticks per point, m_pixelDuration,
 * tie times to places throughout.
 */
#include "UIScrollingPlot.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "GLPlotTexture.h"
#include "IUIScrollingPlotDelegate.h"
#include "PlotTextureRequest.h"
#include "PlotTicks.h"
#include "SlicerSelection.h"
#include "UIChopGridGridOverlay.h"
#include "UICuePoint.h"
#include "UIPlotSegment.h"
#include "UIScrollingPlotTile.h"
#include "WaveformRenderer.h"
#include "WaveformViewTypes.h"
#include "core/analysis/ArchiveError.h"
#include "core/audio/plot/PlotStream.h"
#include "core/session/TransientFileReader.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/Device.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/GLTexture.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemCache.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::kesk {

// The registrar is a static inside the lambda, so it stays alive after the lambda returns; the
// constant exists to make the lambda run during static initialisation.
const bool kUIScrollingPlotRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIScrollingPlot> registrar("uiscrollingplot");
    return true;
}();

namespace {

// Sets a value the plot draws from; a change asks for the plot's area.
template <typename T> void setAsking(const UIScrollingPlot& plot, T& value, T to)
{
    if (to != value) {
        value = to;
        zo::vekit::UIDisplayDemand::requestFor(plot);
    }
}

constexpr double kTicksPerSecond = 1e7;
constexpr double kBlocksPerSecond = 172.265625; // blocks of 256 samples at 44100 Hz
constexpr int kInitialTiles = 5;
// While a zoom gesture stays between these two factors, setZoom stretches the tiles at hand;
// outside them it renders tiles at the new zoom. The lower one also sets the pool size in
// rebuildTilePool.
constexpr float kMinimumStretch = 0.8f;
constexpr float kMaximumStretch = 1.25f;

// Stamps grow with each use, so the smallest one in the pool belongs to the tile that has been out
// of use the longest. The counter is shared by the plots, which does no harm because buildTiles
// compares stamps within one pool.
uint32_t nextStamp()
{
    static uint32_t counter = 0;
    return ++counter;
}

// Ticks covered by one point. Zoom counts points per block of 256 samples at 44100 Hz, so zoom 1
// gives 10^7 / 172.265625 = 58049.9, cut to 58049, and zoom 0.5 gives 116099. The zoom must not be
// zero.
int64_t pixelDurationFor(float zoom)
{
    return static_cast<int64_t>(1.0 / zoom / kBlocksPerSecond * kTicksPerSecond);
}

// t rounded to the nearest multiple of k, a tie to the larger; k = 0 leaves t.
int64_t roundToMultiple(int64_t t, int64_t k)
{
    if (k == 0) {
        return t;
    }
    // Integer division cuts towards zero, so a negative t needs one step down to reach the
    // multiple below. For t = -5 and k = 4, q goes from -1 to -2 and below is -8; the distance 3
    // is at least half of 4, so the result is -4.
    int64_t q = t / k;
    if (t % k != 0 && (t < 0) != (k < 0)) {
        --q; // floor
    }
    const int64_t below = q * k;
    return 2 * (t - below) >= k ? below + k : below;
}

// The largest multiple of k not above t, also for negative t: -1 gives -k, where plain division
// would give 0. Unlike roundToMultiple it has no case for k = 0, so k must be positive.
int64_t floorToMultiple(int64_t t, int64_t k)
{
    int64_t q = t / k;
    if (t % k != 0 && t < 0) {
        --q;
    }
    return q * k;
}

void fill(const zo::vekit::UIRect& rect, float r, float g, float b, float a)
{
    zo::vekit::g_glRenderer.fillRectColor(rect, r, g, b, a, 0, 0, 0, 0, 0);
}

} // namespace

// Builds the parts that exist for the plot's whole life: the floating marker, the first tiles, the
// segments and the slicer overlay. Nothing can be rendered yet, because tile length and ticks per
// point come from setZoom, which needs a stream.
UIScrollingPlot::UIScrollingPlot()
{
    if (zo::vekit::Device::instance().isPad()) {
        m_zoom = 0.86f;
    } else {
        m_zoom = zo::vekit::Device::instance().screenSizeClass() == 0 ? 0.414f : 0.517f;
    }
    m_renderer = std::make_unique<WaveformRenderer>();
    m_floatingMarker = new UICuePoint(UICuePoint::kFloatingType, "");
    m_floatingMarker->setHidden(true);
    addChild(m_floatingMarker);
    for (int i = 0; i < kInitialTiles; ++i) {
        auto* tile = new UIScrollingPlotTile();
        addChild(tile);
        m_tiles.push_back(tile);
    }
    for (int i = 0; i < kSegmentCount; ++i) {
        // Segments are owned by m_segments and are not added as children. draw therefore walks
        // them itself after the tiles, and layoutSegments decides their place and whether they are
        // hidden.
        auto* segment = zo::vekit::addOwned(m_segments, std::make_unique<UIPlotSegment>());
        const zo::vekit::String name = zo::vekit::String::format("%d", i + 1);
        segment->setName(name);
        segment->setLabel(name);
        segment->setSegmentColor(42 / 255.0f, 128 / 255.0f, 152 / 255.0f, 1);
        segment->setHidden(true);
        segment->setTouchable(false);
        segment->setBarHeight(20);
        segment->setBars(false, true);
        segment->setLabelsShown(true);
        // Drawn by this plot: a change of a segment shows in the plot's area.
        segment->setDrawnBy(this);
    }
    // Added after the first tiles so that it lies over them; rebuildTilePool restores that order
    // when it adds more tiles.
    m_slicerOverlay = new UIChopGridGridOverlay();
    addChild(m_slicerOverlay);
    m_slicerOverlay->setHidden(true);
}

UIScrollingPlot::~UIScrollingPlot()
{
    m_renderer->releaseGL();
}

// --- Stream and view ---

void UIScrollingPlot::setPlotStream(PlotStream* stream)
{
    // A null stream is ignored and the plot goes on with the one it has.
    if (stream == nullptr) {
        return;
    }
    m_stream.reset(stream);
    m_streamSampleCount = stream->m_sampleCount;
    if (IWaveformDataSource* source = stream->getDataSource()) {
        m_renderer->setDataSource(source);
    }
    // A full reset at the unchanged zoom: the new stream may have another sample rate or length,
    // so tile length, tile count and tile pictures have to be worked out afresh. It must come
    // after m_stream is set, since setZoom returns at once without a stream.
    setZoom(true, m_zoom);
}

// Reads the length in ticks and derives the samples it spans at the stream's rate, rounded to the
// nearest. Needs a stream; both callers check for one first.
void UIScrollingPlot::readStreamLength()
{
    m_duration = m_stream->getDuration();
    m_totalSamples
        = static_cast<int64_t>(m_stream->getSampleRate() * static_cast<double>(m_duration) / kTicksPerSecond + 0.5);
}

// Picks up what has changed in the stream since the last call. A new total length alters the tile
// count and drops the whole pool, while a new sample count drops just the tiles whose stretch it
// touches.
void UIScrollingPlot::updateFromStream()
{
    if (!m_stream) {
        return;
    }
    const int rendered = m_tilesRendered;
    const int64_t total = m_totalSamples;
    readStreamLength();
    if (m_totalSamples != total) {
        // The quotient is the index of the last tile, which may be partly filled: 2500 samples at
        // 1000 a tile give 2, so the track has tiles 0 to 2. buildTiles cuts its range to this
        // index.
        m_tileCount = static_cast<int>(static_cast<double>(m_totalSamples) / m_samplesPerTile);
        invalidateAllTiles();
        buildTiles();
    }
    const int64_t count = m_stream->m_sampleCount;
    if (count != m_streamSampleCount) {
        // From the tile holding the old end to the one holding the new end. With 1000 samples a
        // tile and a count going from 2500 to 4200, tiles 2 to 4 are dropped; tile 2 is among them
        // because it was rendered half full. Taking min and max lets a shrinking count work too.
        const int from = static_cast<int>(static_cast<double>(std::min(count, m_streamSampleCount)) / m_samplesPerTile);
        const int to = static_cast<int>(static_cast<double>(std::max(count, m_streamSampleCount)) / m_samplesPerTile);
        bool any = false;
        for (UIScrollingPlotTile* tile : m_tiles) {
            if (tile->index >= from && tile->index <= to) {
                // Without an index the tile no longer counts as held, so buildTiles renders that
                // stretch again.
                tile->index = UIScrollingPlotTile::kNoIndex;
                any = true;
            }
        }
        m_streamSampleCount = count;
        if (any) {
            buildTiles();
        }
    }
    if (m_tilesRendered != rendered) {
        // New data in tiles already in place moves no item.
        zo::vekit::UIDisplayDemand::requestFor(*this);
    }
}

void UIScrollingPlot::setPosition(const int64_t& position)
{
    // Asks whenever the position changes, not only when its pixel does: the
    // loop band and the time lines are placed from it between pixels.
    if (position != m_position) {
        m_position = position;
        m_layoutDirty = true;
        zo::vekit::UIDisplayDemand::requestFor(*this);
    }
}

void UIScrollingPlot::setPlayheadFraction(const float& fraction)
{
    if (fraction != m_playheadFraction) {
        m_playheadFraction = fraction;
        m_layoutDirty = true;
        zo::vekit::UIDisplayDemand::requestFor(*this);
    }
}

// Carries out the work that the setters left behind in m_layoutDirty; with nothing changed it
// costs next to nothing, apart from the open loop below.
void UIScrollingPlot::refresh()
{
    // The tint of an open loop is part of the tile pictures and reaches to the moving position, so
    // tiles rendered for an earlier position are out of date at each refresh.
    if (openLoopTinted()) {
        invalidateAllTiles();
    }
    if (m_layoutDirty) {
        // Segments go first: gridLinesForTile shortens lines according to whether the first
        // segment is hidden, and layoutSegments is what settles that.
        layoutSegments();
        buildTiles();
    }
}

// Tries again the tiles whose rendering failed. buildTiles set m_layoutDirty along with
// m_tilePending, so refresh does go through. The request below is made just when a tile came out,
// so a stream with nothing new to show does not keep frames running from here.
void UIScrollingPlot::retryPendingTiles()
{
    if (!m_tilePending) {
        return;
    }
    const int before = m_tilesRendered;
    refresh();
    if (m_tilesRendered != before) {
        zo::vekit::UIDisplayDemand::requestFor(*this);
    }
}

// The pool grows and never shrinks. A view 4.5 tiles wide needs ceil(4.5 / 0.8) = 6 tiles plus
// one, so 7. Must run before buildTiles, which gives up when the range in view needs more tiles
// than the pool has.
void UIScrollingPlot::rebuildTilePool()
{
    // Enough tiles for the widest view during a 0.8 stretch, plus one for the
    // partly shown tiles at both edges.
    const int needed
        = std::max(kInitialTiles, static_cast<int>(std::ceil(getWidth() / (kTileWidth * kMinimumStretch))) + 1);
    bool added = false;
    while (static_cast<int>(m_tiles.size()) < needed) {
        auto* tile = new UIScrollingPlotTile();
        tile->setHidden(true);
        addChild(tile);
        m_tiles.push_back(tile);
        added = true;
    }
    if (added) {
        // Tiles stay below the slicer grid and the cue markers.
        bringChildToFront(m_slicerOverlay);
        // The markers follow the overlay to the front, so they end up above both it and the new
        // tiles.
        for (UICuePoint* marker : m_markers) {
            bringChildToFront(marker);
        }
    }
}

void UIScrollingPlot::layoutContents()
{
    setClipRect(zo::vekit::UIRect(getOrigin(), getSize()));
    rebuildTilePool();
    layoutSegments();
    buildTiles();
}

// Drops the pictures without rendering anything. A caller that does not call buildTiles itself
// relies on the next refresh, which m_layoutDirty lets through. Call this after changing whatever
// goes into a tile's texture: grid lines, loop tint, segments or zoom.
void UIScrollingPlot::invalidateAllTiles()
{
    for (UIScrollingPlotTile* tile : m_tiles) {
        tile->index = UIScrollingPlotTile::kNoIndex;
    }
    m_layoutDirty = true;
    zo::vekit::UIDisplayDemand::requestFor(*this);
}

// --- Zoom ---

void UIScrollingPlot::getZoomLimits(float& min, float& max) const
{
    // Each limit stands by itself: zero or less means the default, which is how the -1 of
    // resetZoomLimits works.
    min = m_minZoom > 0 ? m_minZoom : kDefaultMinZoom;
    max = m_maxZoom > 0 ? m_maxZoom : kDefaultMaxZoom;
}

void UIScrollingPlot::setZoomLimits(float min, float max)
{
    m_minZoom = min;
    m_maxZoom = max;
}

void UIScrollingPlot::resetZoomLimits()
{
    m_minZoom = -1;
    m_maxZoom = -1;
}

// Sets the zoom, either in full or as a step of a gesture. A step keeps m_zoom and stretches the
// tiles by m_zoomScale; once the stretch leaves 0.8 to 1.25, or with reset on, tiles are rendered
// at the new zoom and the stretch returns to 1. The zoom on screen is therefore m_zoom times
// m_zoomScale. Values that are not finite are refused.
void UIScrollingPlot::setZoom(bool reset, float zoom)
{
    if (!m_stream || !std::isfinite(zoom)) {
        return;
    }
    float min = 0;
    float max = 0;
    getZoomLimits(min, max);
    // std::clamp requires an upper bound not below the lower one; with limits given the wrong way
    // round the lower one wins.
    zoom = std::clamp(zoom, min, std::max(min, max));
    // The zoom at which the tiles were rendered, remembered when a gesture begins; 0 means that
    // none is under way.
    if (m_rescaleBase == 0) {
        m_rescaleBase = m_zoom;
    }
    if (!reset) {
        const float scale = m_rescaleBase == 0 ? 1.0f : zoom / m_rescaleBase;
        if (scale != m_zoomScale) {
            zo::vekit::UIDisplayDemand::requestFor(*this);
        }
        m_zoomScale = scale;
        // Starting at 0.5 with limits that allow it, a step to 0.6 is a stretch of 1.2 and ends
        // here. A step to 0.65 would be 1.3, so it falls through to a full rendering, and the next
        // step measures from 0.65.
        if (m_zoomScale >= kMinimumStretch && m_zoomScale <= kMaximumStretch) {
            buildTiles();
            layoutSegments();
            return;
        }
    }
    m_zoom = zoom;
    m_pixelDuration = pixelDurationFor(zoom);
    // In floating point: the integer quotient of D * 256 by 10^7 would lose
    // most of the tile's length.
    m_samplesPerTile
        = std::max(1.0, static_cast<double>(m_pixelDuration) * 256.0 / kTicksPerSecond * m_stream->getSampleRate());
    readStreamLength();
    m_tileCount = static_cast<int>(static_cast<double>(m_totalSamples) / m_samplesPerTile);
    // Comes after the new tile length is set: an index means another stretch of samples now, so a
    // tile keeping its old index would show the wrong part of the track.
    invalidateAllTiles();
    m_zoomScale = 1;
    m_rescaleBase = 0;
    buildTiles();
    layoutSegments();
}

// The zoom at which a duration fills a width, held to the limits; it changes nothing in the plot.
// 10 s are 1722.66 blocks, so over 1000 points the zoom is 0.58 before clamping. A duration of 0
// gives 1, without the limits.
float UIScrollingPlot::zoomForDuration(int64_t duration, float width) const
{
    const double blocks = static_cast<double>(duration) / kTicksPerSecond * kBlocksPerSecond;
    if (blocks == 0) {
        return 1.0f;
    }
    float min = 0;
    float max = 0;
    getZoomLimits(min, max);
    return std::clamp(static_cast<float>(width / blocks), min, std::max(min, max));
}

// --- Geometry ---

float UIScrollingPlot::timeToX(const int64_t& t) const
{
    const double offset = m_pixelDuration != 0
        ? m_zoomScale * (static_cast<double>(t - m_position) / static_cast<double>(m_pixelDuration))
        : 0.0;
    return static_cast<float>(getOrigin().x + getWidth() * m_playheadFraction + offset);
}

// Not the exact inverse of timeToX: the distance from the playhead is cut to whole points towards
// it. A touch 10.7 points to the right counts as 10, which is 580490 ticks at 58049 per point.
int64_t UIScrollingPlot::xToTime(float x) const
{
    const float points = (x - (getOrigin().x + getWidth() * m_playheadFraction)) / m_zoomScale;
    return m_position + m_pixelDuration * static_cast<int64_t>(std::trunc(points));
}

// The integer division cuts to whole points before the stretch is applied, so a duration shorter
// than one point gives 0.
float UIScrollingPlot::ticksToPixels(int64_t ticks) const
{
    return m_pixelDuration != 0 ? m_zoomScale * static_cast<float>(ticks / m_pixelDuration) : 0.0f;
}

int64_t UIScrollingPlot::pixelsToTicksAtZoom(float pixels, float zoom)
{
    return static_cast<int64_t>(pixels * static_cast<float>(pixelDurationFor(zoom)));
}

int64_t UIScrollingPlot::beatsToTicks(const float& beats) const
{
    return static_cast<int64_t>(static_cast<double>(m_beatLength) / kTicksPerSecond * beats * kTicksPerSecond);
}

// The time at an offset from the playhead, moved to the beat grid. The distance from the anchor is
// cut to whole beats, turned into 4096ths of a beat and rounded to steps of stepBeats. Without a
// beat length the result is the anchor itself.
int64_t UIScrollingPlot::snapOffsetToGrid(const float& pixels, const float& stepBeats, const bool& floor) const
{
    const int64_t time = m_position + m_pixelDuration * static_cast<int>(pixels);
    const int64_t beats = m_beatLength > 0 ? (time - m_gridAnchor) / m_beatLength : 0;
    const int64_t b = beats * 4096;
    const auto k = static_cast<int64_t>(stepBeats * 4096);
    int64_t rounded = roundToMultiple(b, k);
    // With 5,000,000 ticks a beat, anchor 0 and time 32,000,000, b is 6 * 4096 = 24576. Steps of 4
    // beats make k 16384, and the tie rounds up to 32768, which is 40,000,000 ticks. With floor
    // on, one step is taken back to 16384, which is 20,000,000.
    if (floor && rounded > b) {
        rounded -= k;
    }
    return m_gridAnchor
        + static_cast<int64_t>(static_cast<double>(rounded) / 4096.0 * static_cast<double>(m_beatLength));
}

// The stretch of time on screen, with the zoom gesture counted in. A view 400 points wide with the
// playhead at 0.25 reaches 100 points back and 300 ahead. It is not cut to the track, so start can
// be negative near the beginning.
void UIScrollingPlot::getVisibleRange(int64_t& start, int64_t& end) const
{
    const double scaledZoom = static_cast<double>(m_zoom) * m_zoomScale;
    const double secondsPerPoint
        = static_cast<double>(static_cast<int64_t>(1.0 / scaledZoom / kBlocksPerSecond * kTicksPerSecond))
        / kTicksPerSecond;
    const double width = getWidth();
    start = m_position - static_cast<int64_t>(width * m_playheadFraction * secondsPerPoint * kTicksPerSecond);
    end = m_position + static_cast<int64_t>(secondsPerPoint * width * (1 - m_playheadFraction) * kTicksPerSecond);
}

zo::vekit::UIPoint UIScrollingPlot::playheadPoint() const
{
    return zo::vekit::UIPoint(getOrigin().x + getWidth() * m_playheadFraction, getCenter().y);
}

// --- Beat grid and tiles ---

void UIScrollingPlot::setBeatGrid(int64_t anchor, float bpm)
{
    const bool valid = std::isfinite(bpm) && bpm > 0;
    // 120 beats a minute give 5,000,000 ticks. A tempo that is zero, negative or not finite gives
    // length 0, which the rest of the code takes to mean that there is no grid.
    const int64_t beatLength = valid ? static_cast<int64_t>(60.0 / bpm * kTicksPerSecond) : 0;
    if (beatLength == m_beatLength && anchor == m_gridAnchor) {
        return;
    }
    m_beatLength = beatLength;
    m_gridAnchor = anchor;
    if (valid && !m_beatTempoSeen) {
        // Beats keep their width; takes effect with the next full rebuild.
        float min = 0;
        float max = 0;
        getZoomLimits(min, max);
        // A first tempo of 90 turns a zoom of 0.5 into 0.375: beats are longer in time by a third,
        // and the view is scaled down to match.
        m_zoom = std::clamp(m_zoom * bpm / 120.0f, min, std::max(min, max));
    }
    // Losing the tempo clears this, so the next valid one scales the zoom again; a change from one
    // valid tempo to another leaves the zoom alone.
    m_beatTempoSeen = valid;
    invalidateAllTiles();
    buildTiles();
}

// Lines per beat; 0 stands for lines at half-second steps, whatever the tempo. Negative and
// non-finite values are refused, because the step in gridLinesForTile is a division by this
// number.
void UIScrollingPlot::setRateScale(float linesPerBeat)
{
    if (linesPerBeat != m_rateScale && std::isfinite(linesPerBeat) && linesPerBeat >= 0) {
        m_rateScale = linesPerBeat;
        invalidateAllTiles();
    }
}

void UIScrollingPlot::setShowBeatGrid(bool show)
{
    m_showBeatGrid = show;
    invalidateAllTiles();
}

// Brings the pool in line with the view: finds the tile indices in view, keeps tiles that hold one
// of them, renders the missing ones into the tiles longest out of use, then places tiles and cue
// markers. It does nothing without a stream or a zoom, and then leaves m_layoutDirty as it was.
void UIScrollingPlot::buildTiles()
{
    if (!m_stream || m_pixelDuration <= 0) {
        return;
    }
    // Cleared before the work, because a tile that fails to render below sets both flags again.
    m_layoutDirty = false;
    m_tilePending = false;
    const double rate = m_stream->getSampleRate();
    const zo::vekit::UIPoint origin = getOrigin();
    const float width = getWidth();
    const float f = m_playheadFraction;
    const int64_t left = m_position - static_cast<int>(width * f) * m_pixelDuration;
    const int64_t right = m_position + static_cast<int>(width * (1 - f)) * m_pixelDuration;
    const auto leftSample = static_cast<int64_t>(rate * static_cast<double>(left) / kTicksPerSecond + 0.5);
    const auto rightSample = static_cast<int64_t>(static_cast<double>(right) / kTicksPerSecond * rate + 0.5);
    int first = static_cast<int>(static_cast<double>(leftSample) / m_samplesPerTile);
    // The cast cuts towards zero, so sample -100 would land in tile 0. The step down gives tile
    // -1, the empty stretch before the track start.
    if (leftSample < 0) {
        --first;
    }
    int last = static_cast<int>(static_cast<double>(rightSample) / m_samplesPerTile);
    first = std::min(first, m_tileCount);
    last = std::min(last, m_tileCount);
    // Checked before anything is touched, so the tiles stay where the last pass put them.
    if (last - first + 1 > static_cast<int>(m_tiles.size())) {
        zo::logger::Logger::instance().logf(
            "CUIScrollingPlot::buildTiles() logic error, need %d tiles\n", last - first);
        return;
    }

    // Tiles already holding an index in view are kept; the others are
    // recycled, least recently used first, never one kept in this pass.
    std::vector<bool> kept(m_tiles.size(), false);
    // Marking the tiles to keep in a pass of its own matters: otherwise rendering the first
    // missing index could take a tile that a later index in view still needs.
    for (size_t t = 0; t < m_tiles.size(); ++t) {
        if (m_tiles[t]->index >= first && m_tiles[t]->index <= last) {
            m_tiles[t]->stamp = nextStamp();
            kept[t] = true;
        }
    }
    for (int i = first; i <= last; ++i) {
        bool held = false;
        for (UIScrollingPlotTile* tile : m_tiles) {
            held = held || tile->index == i;
        }
        if (held) {
            continue;
        }
        int oldest = -1;
        for (size_t t = 0; t < m_tiles.size(); ++t) {
            if (!kept[t] && (oldest < 0 || m_tiles[t]->stamp < m_tiles[static_cast<size_t>(oldest)]->stamp)) {
                oldest = static_cast<int>(t);
            }
        }
        if (oldest < 0) {
            break;
        }
        UIScrollingPlotTile* tile = m_tiles[static_cast<size_t>(oldest)];
        if (renderTile(i, tile)) {
            tile->index = i;
            tile->stamp = nextStamp();
            kept[static_cast<size_t>(oldest)] = true;
            ++m_tilesRendered;
        } else {
            // The texture can no longer be taken for its former stretch, so the tile gives up its
            // index. It is not marked as kept either, so the next missing index may use it.
            tile->index = UIScrollingPlotTile::kNoIndex;
            // A failure before the track start is final, as no samples will ever belong there; for
            // other indices the data may still come.
            if (i >= 0) {
                m_layoutDirty = true; // the next refresh tries again
                m_tilePending = true;
            }
        }
    }

    const auto positionSample = static_cast<int64_t>(static_cast<double>(m_position) / kTicksPerSecond * rate + 0.5);
    int reference = static_cast<int>(static_cast<double>(positionSample) / m_samplesPerTile);
    // The position can lie outside the range, for instance beyond the last tile of the track; the
    // first tile in view then serves as the reference.
    if (reference < first || reference > last) {
        reference = first;
    }
    const int64_t referenceTime = rate != 0
        ? static_cast<int64_t>(static_cast<float>(m_samplesPerTile * reference) / rate * kTicksPerSecond)
        : 0;
    // One tile is snapped to the pixel grid and the others stand at whole tile widths from it.
    // Snapping each by itself could round neighbours differently and leave a gap or an overlap.
    // With reference 3, tile 5 stands two widths to the right.
    const zo::vekit::UIPoint anchor = snapToPixels(zo::vekit::UIPoint(
        static_cast<float>(origin.x
            + m_zoomScale * static_cast<double>(referenceTime - m_position) / static_cast<double>(m_pixelDuration)
            + width * f),
        origin.y));
    const float tileWidth = kTileWidth * m_zoomScale;
    for (UIScrollingPlotTile* tile : m_tiles) {
        if (tile->index >= first && tile->index <= last) {
            tile->setOriginAndSize(
                zo::vekit::UIPoint(anchor.x + static_cast<float>(tile->index - reference) * tileWidth, anchor.y),
                zo::vekit::Size<float>(tileWidth, getHeight()));
            tile->setHidden(false);
        } else {
            tile->setHidden(true);
        }
    }

    // The markers are hidden first and those in view shown again below, so one that has scrolled
    // out needs no handling of its own.
    for (UICuePoint* marker : m_markers) {
        marker->setHidden(true);
    }
    const auto markerSpan = static_cast<int64_t>(
        UICuePoint::markerWidth() * static_cast<double>(m_pixelDuration) / kTicksPerSecond * kTicksPerSecond);
    auto markerX = [&](int64_t p) {
        return origin.x + width * f
            - m_zoomScale
            * static_cast<float>(static_cast<double>(m_position - p) / static_cast<double>(m_pixelDuration));
    };
    for (size_t i = 0; i < m_hotCues.count(); ++i) {
        const CuePoint& cue = *m_hotCues[i];
        const int64_t p = cue.m_position;
        // A marker reaches to the right of its cue, so a cue that has passed the left edge still
        // counts as in view until the marker's width in ticks has passed too.
        if (!(p < right && left < p + markerSpan)) {
            continue;
        }
        UICuePoint* found = nullptr;
        for (UICuePoint* marker : m_markers) {
            if (marker->getId() == cue.m_hotCueIndex) {
                found = marker;
                break;
            }
        }
        if (found == nullptr) {
            zo::logger::Logger::instance().logf(
                " ** ERROR: have a cue point without the associated flag, index %d.\n", cue.m_hotCueIndex);
            continue;
        }
        found->setOriginAndSize(zo::vekit::UIPoint(markerX(p) - UICuePoint::markerOffset(), origin.y),
            zo::vekit::Size<float>(UICuePoint::markerWidth(), getHeight()));
        found->setHidden(false);
    }
    const int64_t floating = m_floatingCue.m_position;
    if (m_floatingShown && floating < right && left < floating + markerSpan) {
        m_floatingMarker->setOriginAndSize(
            zo::vekit::UIPoint(markerX(floating) - 0.5f * UICuePoint::markerWidth(), origin.y),
            zo::vekit::Size<float>(UICuePoint::markerWidth(), UICuePoint::markerHeight()));
        m_floatingMarker->setHidden(false);
    } else {
        m_floatingMarker->setHidden(true);
    }
}

// True when the open loop is drawn into the tiles themselves. It costs a rendering of the tiles at
// each refresh, so it depends on the device class.
bool UIScrollingPlot::openLoopTinted() const
{
    return m_openLoopMarkerShown && isDeviceClassIPhone5OrNew();
}

int64_t UIScrollingPlot::gridTick(int64_t time) const
{
    // The place of a time on the grid in 4096ths of a beat: with the anchor at 0 and 5,000,000
    // ticks a beat, 7,500,000 gives 6144. The beat length must not be 0; the callers check it. The
    // result is cut, not rounded, so it can fall one short of a line's true tick.
    const double beats = (static_cast<double>(time - m_gridAnchor) / kTicksPerSecond)
        / (static_cast<double>(m_beatLength) / kTicksPerSecond);
    return static_cast<int64_t>(static_cast<float>(beats) * 4096.0f);
}

// The grid lines for one tile, in pixels of its texture. Empty when the grid is off, when there is
// no tempo, or while the slicer overlay, which has a grid of its own, is showing.
std::vector<UIScrollingPlot::GridLine> UIScrollingPlot::gridLinesForTile(int index) const
{
    std::vector<GridLine> lines;
    if (!m_showBeatGrid || !m_slicerOverlay->isHidden() || m_beatLength <= 0 || !m_stream) {
        return lines;
    }
    const double rate = m_stream->getSampleRate();
    const auto t0 = rate != 0 ? static_cast<int64_t>(index * m_samplesPerTile / rate * kTicksPerSecond) : 0;
    const auto t1 = rate != 0 ? static_cast<int64_t>((index + 1) * m_samplesPerTile / rate * kTicksPerSecond) : 0;
    const double beatSeconds = static_cast<double>(m_beatLength) / kTicksPerSecond;
    const int64_t step = m_rateScale == 0 ? 5000000 : static_cast<int64_t>(beatSeconds / m_rateScale * kTicksPerSecond);
    // A step of 0 would keep the loop below from ever ending.
    if (step <= 0) {
        return lines;
    }
    // Beat lines fade sooner than bar lines as the view zooms out: at zoom 0.3 a bar keeps weight
    // 1 while a beat drops to 0.6.
    const float barWeight = std::clamp(m_zoom * 4, 0.8f, 1.0f);
    const float beatWeight = std::min(m_zoom * 2, 1.0f);
    const auto lineTicks = m_rateScale > 0 ? static_cast<int64_t>(4096.0f / m_rateScale) : 0;
    const auto margin = m_rateScale > 0 ? static_cast<int64_t>(beatSeconds / m_rateScale * 0.05 * kTicksPerSecond) : 0;
    // The first bar at or after the track start, unless it lies more than a
    // beat after it: no lines between the start and that bar.
    const auto startTick = static_cast<int64_t>(
        static_cast<float>((static_cast<double>(m_gridAnchor) / kTicksPerSecond) / beatSeconds) * -4096.0f);
    // startTick is the tick of time 0. Were a bar 16384 ticks, an anchor half a beat into the
    // track gives -2048: the bar at 0 is within a beat, so lines begin there. An anchor 2.5 beats
    // in gives -10240, the bar at 0 is too far off, and lines may begin from -16384.
    const int64_t barBelow = floorToMultiple(startTick, kTicksPerBar);
    const int64_t barAbove = barBelow == startTick ? startTick : barBelow + kTicksPerBar;
    const int64_t firstBar = barAbove - startTick <= 4096 ? barAbove : barBelow;
    const UIPlotSegment* firstSegment = m_segments[0];
    const float scale = zo::vekit::toolkitScale();

    // The cut division starts at or before t0 when the tile lies after the anchor; such an early
    // line is skipped below. Before the anchor it cuts upwards, so the first line is already
    // inside the tile.
    for (int64_t t = m_gridAnchor + ((t0 - m_gridAnchor) / step) * step; t < t1; t += step) {
        bool green = false;
        if (m_loopActive) {
            // A line exactly on a loop edge is left out; those strictly inside the loop are green.
            if (t == m_loopStart || t == m_loopEnd) {
                continue;
            }
            green = t > m_loopStart && t < m_loopEnd;
        } else if (openLoopTinted()) {
            if (t == m_openLoopMarkerTime || t == m_position) {
                continue;
            }
            green = t > std::min(m_openLoopMarkerTime, m_position) && t < std::max(m_openLoopMarkerTime, m_position);
        }
        if (t < t0) {
            continue;
        }
        GridLine line {};
        line.time = t;
        line.x = static_cast<float>(static_cast<double>(t - t0) / static_cast<double>(m_pixelDuration) * scale);
        line.length = kTileWidth;
        if (!firstSegment->isHidden()) {
            for (size_t s = 0; s < m_segments.count(); ++s) {
                const UIPlotSegment* segment = m_segments[s];
                // Lines under a segment are shortened to clear its bar. The margin, 5 percent of
                // the line distance, keeps lines at a segment's edges at full length in spite of
                // rounding.
                if (t > segment->start + margin && t < segment->end - margin) {
                    line.length = kTileWidth - (firstSegment->barHeight + 6);
                    break;
                }
            }
        }
        // Rounding mends the cut in gridTick: at two lines a beat lineTicks is 2048, so 4095
        // becomes 4096 again. The test for a bar below needs exact multiples.
        const int64_t tick = roundToMultiple(gridTick(t), lineTicks);
        if (tick < firstBar) {
            continue;
        }
        const float rgb[3] = { green ? 0.0f : 1.0f, green ? 195 / 255.0f : 1.0f, green ? 13 / 255.0f : 1.0f };
        const bool bar = tick % kTicksPerBar == 0;
        const float weight = bar ? barWeight : beatWeight;
        const float alpha = bar ? (green ? 0.2f : 0.19f) : (green ? 0.1f : 0.09f);
        line.width = bar ? 2.0f : 1.0f;
        line.r = rgb[0] * weight;
        line.g = rgb[1] * weight;
        line.b = rgb[2] * weight;
        line.a = alpha * weight;
        lines.push_back(line);
    }
    return lines;
}

// Renders one stretch of samples, with its grid lines and loop highlight, into the tile's texture,
// and reports whether that worked. Setting the tile's index and stamp is left to buildTiles.
bool UIScrollingPlot::renderTile(int index, UIScrollingPlotTile* tile)
{
    // Counts attempts, failed ones too, unlike m_tilesRendered. composeTiles compares it to learn
    // that a texture may have changed.
    ++m_tileRenders;
    const double rate = m_stream ? m_stream->getSampleRate() : 0;
    const auto t0 = rate != 0 ? static_cast<int64_t>(index * m_samplesPerTile / rate * kTicksPerSecond) : 0;
    const auto t1 = rate != 0 ? static_cast<int64_t>((index + 1) * m_samplesPerTile / rate * kTicksPerSecond) : 0;
    PlotTextureRequest request;
    request.scale = zo::vekit::toolkitScale();
    request.width = kTileWidth;
    request.height = kTileWidth;
    request.renderer = m_renderer.get();
    request.start = static_cast<int64_t>(index * m_samplesPerTile);
    request.end = static_cast<int64_t>((index + 1) * m_samplesPerTile);
    for (const GridLine& grid : gridLinesForTile(index)) {
        request.lines.push_back(PlotTextureLine { grid.x, grid.r, grid.g, grid.b, grid.a, grid.width, grid.length });
    }
    auto toSample
        = [rate](int64_t t) { return static_cast<int64_t>(rate * static_cast<double>(t) / kTicksPerSecond + 0.5); };
    // The highlight is passed when the loop touches this tile, and with the loop's full range, not
    // cut to the tile.
    if (m_loopActive && t1 > m_loopStart && m_loopEnd >= t0) {
        request.highlightStart = toSample(m_loopStart);
        request.highlightEnd = toSample(m_loopEnd);
    } else if (openLoopTinted() && t1 > m_openLoopMarkerTime && m_position >= t0) {
        request.highlightStart = toSample(m_openLoopMarkerTime);
        request.highlightEnd = toSample(m_position);
    }
    return tile->texture()->render(request, m_slicerOverlay->isHidden());
}

// --- Cues, loop and markers ---

void UIScrollingPlot::setCuePoints(const zo::vekit::SimplePtrArray<CuePoint*>& hotCues, const CuePoint* floating,
    bool loopActive, int64_t loopStart, int64_t loopEnd)
{
    if (floating != nullptr) {
        const CuePoint& old = m_floatingCue;
        if (floating->m_name != old.m_name || floating->m_position != old.m_position || floating->m_id != old.m_id
            || floating->m_hotCueIndex != old.m_hotCueIndex || floating->m_type != old.m_type
            || floating->m_loopLength != old.m_loopLength || floating->m_loopLengthTicks != old.m_loopLengthTicks) {
            m_floatingCue = *floating;
            m_floatingShown = true;
            m_floatingMarker->setHidden(false);
        }
    } else if (loopActive == m_loopActive && loopStart == m_loopStart && loopEnd == m_loopEnd && hotCues.empty()
        && m_hotCues.empty()) {
        return;
    }
    bool same = hotCues.count() == m_hotCues.count();
    for (size_t i = 0; same && i < hotCues.count(); ++i) {
        same = hotCues[i] == m_hotCues[i];
    }
    if (!same) {
        m_hotCues.clear();
        // Markers are hidden, shown again for the cues that are kept, and the ones still hidden
        // afterwards are removed.
        for (UICuePoint* marker : m_markers) {
            marker->setHidden(true);
        }
        for (size_t i = 0; i < hotCues.count(); ++i) {
            const CuePoint& cue = *hotCues[i];
            // The cast turns a negative index into a huge number, so one test refuses both ends of
            // 0 to 7. Such a cue gets neither a copy nor a marker, which keeps the two lists
            // matching for buildTiles.
            if (static_cast<uint32_t>(cue.m_hotCueIndex) >= 8) {
                continue;
            }
            zo::vekit::addOwned(m_hotCues, std::make_unique<CuePoint>(cue));
            UICuePoint::showMarkerFor(cue, m_markers, this);
        }
        UICuePoint::removeHiddenMarkers(m_markers, this);
    }
    m_loopActive = loopActive;
    m_loopStart = loopStart;
    m_loopEnd = loopEnd;
    invalidateAllTiles();
    buildTiles();
}

void UIScrollingPlot::hideFloatingCue()
{
    if (m_floatingShown) {
        m_floatingMarker->setHidden(true);
        // buildTiles shows the marker again as long as this flag is set, so hiding the item alone
        // would not last.
        m_floatingShown = false;
    }
}

void UIScrollingPlot::setStripeTint(bool on)
{
    setAsking(*this, m_stripeTint, on);
}

void UIScrollingPlot::setHeldLoopBand(bool on)
{
    setAsking(*this, m_heldLoopBand, on);
}

void UIScrollingPlot::setHeldLoopBandOffset(float points)
{
    setAsking(*this, m_heldLoopBandOffset, points);
}

void UIScrollingPlot::setGridEditLine(bool on)
{
    setAsking(*this, m_gridEditLine, on);
}

void UIScrollingPlot::setMarker(bool shown, int64_t time)
{
    if (shown != m_openLoopMarkerShown || (shown && time != m_openLoopMarkerTime)) {
        zo::vekit::UIDisplayDemand::requestFor(*this);
    }
    m_openLoopMarkerShown = shown;
    // The time is taken just when the marker is shown; turning it off keeps the last time.
    if (shown) {
        m_openLoopMarkerTime = time;
    }
}

void UIScrollingPlot::setHighlight(const int64_t& start, const int64_t& end, const int& mode)
{
    // Set again before every frame while a range is active: only a new one
    // asks for a frame.
    if (start != m_highlightStart || end != m_highlightEnd || mode != m_highlightMode) {
        zo::vekit::UIDisplayDemand::requestFor(*this);
    }
    m_highlightStart = start;
    m_highlightEnd = end;
    m_highlightMode = mode;
    // Each call starts the fade anew, so a highlight set before each frame stays at full strength.
    m_highlightIntensity = 1;
    m_highlightTime = zo::vekit::currentTime();
}

void UIScrollingPlot::setPlayState(const DeckPlayPosition& position)
{
    if (position == m_playPosition) {
        return;
    }
    m_playTime = position.m_playTime;
    m_shadowTime = position.m_shadowTime;
    m_shadowTimeInLoop = position.m_shadowTimeInLoop;
    m_playPosition = position;
    m_layoutDirty = true;
    zo::vekit::UIDisplayDemand::requestFor(*this);
    if (m_segments[0]->enabled) {
        for (size_t i = 0; i < m_segments.count(); ++i) {
            UIPlotSegment* segment = m_segments[i];
            // The end is exclusive, so of two segments that meet, just the later one is active at
            // the shared time.
            segment->active = segment->start <= m_playTime && m_playTime < segment->end;
        }
    }
}

// --- Segments ---

void UIScrollingPlot::setSegment(const int& index, const int64_t& start, const int64_t& end, const int& colour,
    const bool& enabled, const zo::vekit::String& label)
{
    if (index < 0 || index >= kSegmentCount) {
        return;
    }
    UIPlotSegment* segment = m_segments[static_cast<size_t>(index)];
    // Disabling leaves the range, colour and label as they were.
    segment->enabled = enabled;
    if (!enabled) {
        return;
    }
    const bool changed = segment->start != start || segment->end != end;
    segment->start = start;
    segment->end = end;
    segment->setLabel(label.isEmpty() ? zo::vekit::String::format("%d", index + 1) : label);
    struct Look {
        float r, g, b, dim;
    };
    static const Look kLooks[3] = { { 155 / 255.0f, 231 / 255.0f, 239 / 255.0f, 0.14f },
        { 255 / 255.0f, 131 / 255.0f, 56 / 255.0f, 0.16f }, { 20 / 255.0f, 195 / 255.0f, 13 / 255.0f, 0.1f } };
    if (colour >= 0 && colour < 3) {
        segment->setSegmentColor(kLooks[colour].r, kLooks[colour].g, kLooks[colour].b, 1);
        segment->dimFactor = kLooks[colour].dim;
    } else {
        segment->setSegmentColor(segment->r, segment->g, segment->b, 1);
    }
    // A segment starting on a bar (or at the loop start) leaves a wider gap.
    segment->leftGap = 3;
    // Bar lines are drawn two pixels wide and other lines one, hence the extra point. Rounding to
    // the line distance finds the bar even when the start is a few ticks off.
    if (m_beatLength > 0) {
        const auto lineTicks = m_rateScale > 0 ? static_cast<int64_t>(4096.0f / m_rateScale) : 0;
        const int64_t tick = roundToMultiple(gridTick(start), lineTicks);
        if (tick % kTicksPerBar == 0 || start == m_loopStart) {
            segment->leftGap = 4;
        }
    }
    segment->rightGap = 3;
    // The range decides which grid lines are shortened, so the tiles depend on it; a new colour or
    // label does not touch them.
    if (changed) {
        invalidateAllTiles();
    }
}

void UIScrollingPlot::setSegmentsEnabled(const bool& enabled)
{
    // One of two switches: layoutSegments shows segments when both this and m_segmentsShown are
    // on. Turning it off hides them at once; turning it on takes effect with the next layout.
    m_segmentsEnabled = enabled;
    if (!enabled) {
        for (size_t i = 0; i < m_segments.count(); ++i) {
            m_segments[i]->setHidden(true);
        }
    }
    invalidateAllTiles();
}

void UIScrollingPlot::setSegmentsShown(const bool& shown)
{
    m_segmentsShown = shown;
    for (size_t i = 0; i < m_segments.count(); ++i) {
        if (!(shown && m_segmentsEnabled)) {
            m_segments[i]->setHidden(true);
        }
    }
    layoutSegments();
    invalidateAllTiles();
}

// Counts segments that are not hidden; tiles, markers and the overlay are left out.
int UIScrollingPlot::countVisibleChildren() const
{
    int visible = 0;
    for (size_t i = 0; i < m_segments.count(); ++i) {
        visible += m_segments[i]->isHidden() ? 0 : 1;
    }
    return visible;
}

// Places each segment between its two times, less the gaps, and cuts it to the frame. With the
// frame at 0 to 200, the playhead at 100, a segment from -50 to 100 points and gaps of 3, it
// reaches from 53 to 197.
void UIScrollingPlot::layoutSegments()
{
    const zo::vekit::UIPoint origin = getOrigin();
    const float width = getWidth();
    const float playX = origin.x + width * m_playheadFraction;
    auto offset = [this](int64_t t) {
        return m_pixelDuration != 0 ? static_cast<float>(
                   m_zoomScale * static_cast<double>(t - m_position) / static_cast<double>(m_pixelDuration))
                                    : 0.0f;
    };
    for (size_t i = 0; i < m_segments.count(); ++i) {
        UIPlotSegment* segment = m_segments[i];
        const float x0 = std::max(segment->leftGap + playX + offset(segment->start), origin.x);
        const float x1 = std::min(playX + offset(segment->end) - segment->rightGap, origin.x + width);
        segment->setOriginAndSize(
            zo::vekit::UIPoint(x0, origin.y), zo::vekit::Size<float>(std::max(x1 - x0, 0.0f), getHeight()));
        segment->setHidden(x0 > origin.x + width || x1 < origin.x || !(m_segmentsEnabled && m_segmentsShown));
    }
}

// --- Slicer overlay ---

void UIScrollingPlot::setSlicerRowCount(int rows)
{
    m_slicerOverlay->setRowCount(rows);
    zo::vekit::UIDisplayDemand::requestFor(*this);
}

void UIScrollingPlot::setSlicerRowScale(float scale)
{
    m_slicerOverlay->setScale(scale);
    zo::vekit::UIDisplayDemand::requestFor(*this);
}

void UIScrollingPlot::setSlicerOverlayVisible(bool visible)
{
    // gridLinesForTile and renderTile read this hidden flag too, so it also decides how tiles
    // rendered from now on look.
    m_slicerOverlay->setHidden(!visible);
}

void UIScrollingPlot::setSlicerSelection(int row, int firstColumn, int lastColumn, const int& mode)
{
    const SlicerSelection selection { firstColumn, lastColumn, row, mode, 1.0, zo::vekit::currentTime() };
    m_slicerOverlay->setSelection(&selection);
    zo::vekit::UIDisplayDemand::requestFor(*this);
}

// Takes the edges in points. A hidden overlay is not placed, so it has to be placed again after it
// is shown. The tick range covers the loop and needs a tempo.
void UIScrollingPlot::placeSlicerOverlay(float left, float right)
{
    if (m_slicerOverlay->isHidden()) {
        return;
    }
    m_slicerOverlay->setOriginAndSize(
        zo::vekit::UIPoint(left, getOrigin().y), zo::vekit::Size<float>(right - left, getHeight()));
    m_slicerOverlay->setClipRect(zo::vekit::UIRect(getOrigin(), getSize()));
    if (m_beatLength > 0) {
        m_slicerOverlay->setTickRange(gridTick(m_loopStart), gridTick(m_loopEnd));
    }
}

// --- Transients ---

void UIScrollingPlot::setShowTransients(bool show)
{
    setAsking(*this, m_showTransients, show);
}

void UIScrollingPlot::loadTransients(const zo::vekit::String& path)
{
    zo::vekit::UIDisplayDemand::requestFor(*this);
    // Cleared before the file is looked for, so a missing or unreadable one leaves no transients
    // of the track before.
    m_transients.clear();
    if (!zo::vekit::fileExists(path)) {
        return;
    }
    try {
        m_transients = daz::dsp::loadTransients(path.toStdString());
        daz::dsp::sortTransients(m_transients);
    } catch (const std::exception& error) {
        m_transients.clear();
        zo::logger::Logger::instance().logf("UIScrollingPlot: cannot read the transients of %s\n", path.c_str());
    }
}

// --- Touches ---

void UIScrollingPlot::touchBegan(const zo::vekit::UIPoint& p, int touchId, UIItem** handler)
{
    // The touch is claimed even without a delegate. The delegate receives the time under the
    // finger, so it needs none of the plot's geometry.
    claimTouch(handler);
    if (delegate != nullptr) {
        delegate->onPlotTouchBegan(this, xToTime(p.x), p, touchId);
    }
}

void UIScrollingPlot::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    if (delegate != nullptr) {
        delegate->onPlotTouchMoved(this, xToTime(p.x), p, touchId);
    }
}

void UIScrollingPlot::touchEnded(const zo::vekit::UIPoint& p, int touchId)
{
    if (delegate != nullptr) {
        delegate->onPlotTouchEnded(this, xToTime(p.x), p, touchId);
    }
}

void UIScrollingPlot::touchCancelled(const zo::vekit::UIPoint& p, int touchId)
{
    (void)p;
    if (delegate != nullptr) {
        delegate->onPlotTouchCancelled(this, touchId);
    }
}

// --- Drawing ---

float UIScrollingPlot::offsetOf(int64_t t) const
{
    if (m_pixelDuration == 0) {
        return 0;
    }
    return m_zoomScale * static_cast<float>(static_cast<int>((t - m_position) / m_pixelDuration));
}

// Returns the seconds spent in draw since the last call and starts the sum over.
float UIScrollingPlot::takeDrawTime()
{
    const auto seconds = static_cast<float>(m_drawTime);
    m_drawTime = 0;
    return seconds;
}

// --- The composed tiles ---

void UIScrollingPlot::configure(
    const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders)
{
    UIItem::configure(item, folders);
    setBackdrop(item.backdrop);
}

void UIScrollingPlot::setBackdrop(const std::optional<zo::vekit::UIColor>& colour)
{
    m_backdrop = colour;
    m_composed.reset();
    zo::vekit::UIDisplayDemand::requestFor(*this);
}

void UIScrollingPlot::setComposing(bool on)
{
    m_composing = on;
    zo::vekit::UIDisplayDemand::requestFor(*this);
}

// Decides whether the tiles can be copied as one opaque picture instead of being blended one by
// one. It reads m_lastLoopRegion, so draw has to set that for the current frame first: a loop band
// beneath the tiles would be covered by the copy.
bool UIScrollingPlot::canCompose() const
{
    // The copy replaces what lies beneath the tiles: only the promised
    // backdrop may be there, and the tiles must lie on whole pixels, side by
    // side, unfaded.
    if (!m_composing || !m_backdrop || m_backdrop->alpha != 1.0f || getAlpha() != 1.0f || m_stripeTint
        || m_zoomScale != 1.0f || (m_lastLoopRegion.size.width > 0 && m_lastLoopRegion.size.height > 0)) {
        return false;
    }
    bool tileShown = false;
    bool otherShown = false;
    for (const UIItem* child : getChildren()) {
        if (child->isHidden() || child->getAlpha() == 0.0f) {
            continue;
        }
        const auto* tile = dynamic_cast<const UIScrollingPlotTile*>(child);
        if (tile == nullptr) {
            otherShown = true;
            continue;
        }
        // A tile over another child would be drawn under it.
        if (otherShown || tile->getAlpha() != 1.0f || tile->image()->getAlpha() != 1.0f) {
            return false;
        }
        const zo::vekit::UIPoint origin = tile->getOrigin();
        const zo::vekit::UIPoint snapped = snapToPixels(origin);
        if (std::abs(snapped.x - origin.x) > 1e-3f || std::abs(snapped.y - origin.y) > 1e-3f) {
            return false;
        }
        tileShown = true;
    }
    return tileShown;
}

// Draws the shown tiles side by side into one cached texture and returns where it belongs on
// screen. At least one tile must be shown, which canCompose has checked. Widths are unstretched,
// since composing requires a stretch of 1.
zo::vekit::UIRect UIScrollingPlot::composeTiles()
{
    std::vector<UIScrollingPlotTile*> shown;
    for (UIScrollingPlotTile* tile : m_tiles) {
        if (!tile->isHidden()) {
            shown.push_back(tile);
        }
    }
    std::sort(shown.begin(), shown.end(),
        [](const UIScrollingPlotTile* a, const UIScrollingPlotTile* b) { return a->index < b->index; });
    // What the cached picture depends on. The place on screen is left out on purpose: while the
    // same tiles scroll by, the picture is reused and just the strip moves.
    Composed wanted;
    wanted.first = shown.front()->index;
    wanted.last = shown.back()->index;
    for (const UIScrollingPlotTile* tile : shown) {
        wanted.indices.push_back(tile->index);
    }
    wanted.tileRenders = m_tileRenders;
    wanted.height = shown.front()->getHeight();
    wanted.scale = zo::vekit::toolkitScale();
    wanted.backdrop = *m_backdrop;

    // The tiles stand side by side from the first one's place.
    const zo::vekit::UIPoint left = shown.front()->getOrigin();
    const zo::vekit::UIRect strip(
        left, zo::vekit::Size<float>(static_cast<float>(wanted.last - wanted.first + 1) * kTileWidth, wanted.height));
    if (m_composite && m_composed == wanted && m_composite->texture() && m_composite->texture()->isValid()) {
        return strip;
    }
    if (!m_composite) {
        m_composite = std::make_unique<zo::vekit::UIItemCache>();
    }
    m_composite->setClearColor(*m_backdrop);
    m_composite->beginRender(strip, true);
    // Set for the tiles, whose colours are blended as already multiplied by their alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (UIScrollingPlotTile* tile : shown) {
        tile->draw(strip);
    }
    m_composite->endRender();
    m_composed = wanted;
    ++m_compositions;
    return strip;
}

void UIScrollingPlot::drawTilesAndChildren(const zo::vekit::UIRect& clip)
{
    m_lastDrawComposed = canCompose();
    if (!m_lastDrawComposed) {
        UIItem::draw(clip);
        return;
    }
    // From here on this stands in for UIItem::draw, so it keeps the drawn frame, the clipping and
    // the walk over the children itself.
    setLastDrawnFrame(zo::vekit::UIFrameCounter::value());
    const zo::vekit::UIRect& own = getClipRect();
    // A clip rectangle without area means that none is set, not that nothing may be drawn.
    const zo::vekit::UIRect inner
        = own.size.width > 0 && own.size.height > 0 ? zo::vekit::intersectRects(own, clip) : clip;
    if (inner.size.width <= 0 || inner.size.height <= 0) {
        return;
    }
    const zo::vekit::UIRect strip = composeTiles();
    zo::vekit::GLQuad quad;
    if (m_composite->quadAt(strip.origin, inner, quad)) {
        // The composed texture is opaque: copied, not blended.
        zo::vekit::g_glRenderer.drawOpaqueQuad(quad);
    }
    for (UIItem* child : getChildren()) {
        // The tiles are already in the composed strip; drawing them again would blend them twice.
        if (child->isHidden() || child->getAlpha() == 0.0f || dynamic_cast<UIScrollingPlotTile*>(child) != nullptr) {
            continue;
        }
        child->draw(inner);
    }
}

void UIScrollingPlot::drawTimeLine(const int64_t& time, const float colour[4])
{
    const zo::vekit::UIPoint origin = getOrigin();
    const float width = getWidth();
    const float x = origin.x + width * m_playheadFraction + offsetOf(time);
    // Lines exactly on either edge are left out as well.
    if (!(x > origin.x && x < origin.x + width)) {
        return;
    }
    const float scale = zo::vekit::toolkitScale();
    const float alpha = getAlpha();
    const zo::vekit::UIPoint from(x, origin.y);
    const zo::vekit::UIPoint to(x, origin.y + getHeight());
    // Three strokes from wide to narrow: a dark one that sets the line off from the waveform, a
    // faint one in the colour, and the core.
    zo::vekit::g_glRenderer.drawLine(from, to, 0, 0, 0, 0.8f * alpha, 3.75f * scale);
    zo::vekit::g_glRenderer.drawLine(
        from, to, colour[0] * alpha, colour[1] * alpha, colour[2] * alpha, colour[3] * 0.3f * alpha, 3.0f * scale);
    zo::vekit::g_glRenderer.drawLine(
        from, to, colour[0] * alpha, colour[1] * alpha, colour[2] * alpha, colour[3] * alpha, 2.0f * scale);
    ++m_lastTimeLines;
}

// Draws from back to front, and the blend function changes with each layer, so moving a step means
// taking its glBlendFunc along. On return it is set for colours multiplied by alpha, whether or
// not the plot was in view.
void UIScrollingPlot::draw(const zo::vekit::UIRect& clip)
{
    const double start = zo::vekit::currentTime();
    const zo::vekit::UIPoint origin = getOrigin();
    const float width = getWidth();
    const float height = getHeight();
    const float alpha = getAlpha();
    const float playX = origin.x + width * m_playheadFraction;
    m_lastLoopRegion = zo::vekit::UIRect();
    m_lastTimeLines = 0;
    const zo::vekit::UIRect overlap = zo::vekit::intersectRects(zo::vekit::UIRect(origin, getSize()), clip);
    const bool visible = overlap.size.width > 0 && overlap.size.height > 0;
    if (!visible) {
        UIItem::draw(clip);
    } else {
        // Added to what lies beneath, so the tint and the loop band brighten the background
        // instead of covering it.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        if (m_stripeTint) {
            fill(zo::vekit::UIRect(origin, getSize()), 59 / 255.0f * alpha, 169 / 255.0f * alpha, 205 / 255.0f * alpha,
                10 / 255.0f * alpha);
        }
        // The region from a to b, cut to the frame.
        auto span = [&](int64_t a, int64_t b, float& x, float& w) {
            const float rawX = playX + offsetOf(a);
            x = std::clamp(rawX, origin.x, origin.x + width);
            // The width loses what was cut off on the left. With the frame at 0 to 200 and a
            // region from -50 to 150, x becomes 0 and w is 200 - 50 = 150.
            w = std::clamp(offsetOf(b) - offsetOf(a) - (x - rawX), 0.0f, origin.x + width - x);
        };
        const float green[3] = { 42 / 255.0f, 90 / 255.0f, 55 / 255.0f };
        if (m_loopActive) {
            float x = 0;
            float w = 0;
            span(m_loopStart, m_loopEnd, x, w);
            float regionHeight = height;
            if (m_heldLoopBand) {
                // The band ends 60 points above the bottom and grows back with the offset: 20
                // points give height - 40, and 60 or more the full height.
                regionHeight = height - 60 + std::clamp(m_heldLoopBandOffset, 0.0f, 60.0f);
            }
            float y = origin.y;
            const UIPlotSegment* firstSegment = m_segments[0];
            if (!firstSegment->isHidden()) {
                y += firstSegment->barHeight + 3;
                regionHeight -= firstSegment->barHeight + 3;
            }
            m_lastLoopRegion = zo::vekit::UIRect(x, y, w, regionHeight);
            fill(m_lastLoopRegion, green[0] * alpha, green[1] * alpha, green[2] * alpha, 0.12f * alpha);
            if (m_heldLoopBand) {
                fill(zo::vekit::UIRect(x, y + regionHeight - 10, w, 10), green[0] * alpha, green[1] * alpha,
                    green[2] * alpha, 0.12f * alpha);
            }
        } else if (m_openLoopMarkerShown) {
            float x = 0;
            float w = 0;
            span(std::min(m_openLoopMarkerTime, m_playTime), std::max(m_openLoopMarkerTime, m_playTime), x, w);
            const bool tinted = isDeviceClassIPhone5OrNew();
            const float r = tinted ? green[0] : 82 / 255.0f;
            const float g = tinted ? green[1] : 180 / 255.0f;
            const float b = tinted ? green[2] : 110 / 255.0f;
            m_lastLoopRegion = zo::vekit::UIRect(x, origin.y, w, height);
            fill(m_lastLoopRegion, r * alpha, g * alpha, b * alpha, 0.12f * alpha);
        }

        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        drawTilesAndChildren(clip);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        if (m_highlightIntensity > 0) {
            const float rawX = playX + offsetOf(m_highlightStart);
            const float x0 = std::max(rawX, origin.x);
            const float x1 = std::min(playX + offsetOf(m_highlightEnd), origin.x + width);
            if (x1 > x0) {
                if (m_highlightMode == 1) {
                    const float k = m_highlightIntensity * alpha;
                    fill(zo::vekit::UIRect(x0, origin.y, x1 - x0, height), k, k, k, 0.6f * k);
                    // Falls from 1 to 0 within half a second of setHighlight: after 0.25 s it is
                    // 0.5. Other modes draw nothing and end at once.
                    m_highlightIntensity = std::max(0.0f, static_cast<float>((m_highlightTime + 0.5 - start) * 2));
                    // The highlight fades over the next frames.
                    zo::vekit::UIDisplayDemand::requestFor(*this);
                } else {
                    m_highlightIntensity = 0;
                }
            }
        }

        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        for (size_t i = 0; i < m_segments.count(); ++i) {
            UIPlotSegment* segment = m_segments[i];
            if (!segment->isHidden() && segment->getAlpha() > 0) {
                segment->draw(clip);
            }
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        const float shadow[4] = { 65 / 255.0f, 142 / 255.0f, 160 / 255.0f, 1 };
        const float white[4] = { 1, 1, 1, 0.5f };
        const float play[4] = { 245 / 255.0f, 89 / 255.0f, 65 / 255.0f, 1 };
        // A time of 0 means that there is no such line.
        for (const int64_t t : { m_playPosition.m_shadowTime, m_playPosition.m_shadowTimeInLoop }) {
            if (t != 0) {
                drawTimeLine(t, shadow);
            }
        }
        if (m_playPosition.m_pendingPosition != 0) {
            drawTimeLine(m_playPosition.m_pendingPosition, white);
        }
        if (m_gridEditLine && m_playPosition.m_gridPhaseTime != 0) {
            drawTimeLine(m_playPosition.m_gridPhaseTime, white);
        }
        // Drawn last, so it lies over the other time lines where they meet.
        drawTimeLine(m_playTime, play);
    }
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    if (visible && m_showTransients && !m_transients.empty() && m_zoomScale > 0) {
        const float scale = zo::vekit::toolkitScale();
        // a is the time from the left edge to the playhead, b the time across the whole view;
        // dividing by the stretch gives fewer ticks when the view is enlarged.
        const auto a
            = static_cast<int64_t>(static_cast<int>(width * m_playheadFraction) * m_pixelDuration / m_zoomScale);
        const auto b = static_cast<int64_t>(width * static_cast<float>(m_pixelDuration) / m_zoomScale);
        const int64_t from = m_position - a;
        const int64_t to = from + b;
        const float centerY = getCenter().y;
        for (const daz::dsp::Transient& transient : m_transients) {
            const auto t = static_cast<int64_t>(transient.position * kTicksPerSecond);
            if (t <= from || t >= to || m_pixelDuration == 0) {
                continue;
            }
            const float x = playX
                + m_zoomScale
                    * static_cast<float>(static_cast<double>(t - m_position) / static_cast<double>(m_pixelDuration));
            // Half the length of a line centred on the plot: a strength of 1 fills the full
            // height, and so does a low rise of 150 for the second line, drawn over the first.
            const float first = transient.strength * height / 2;
            const float second = transient.lowRise * height / 150 / 2;
            zo::vekit::g_glRenderer.drawLine(zo::vekit::UIPoint(x, centerY - first),
                zo::vekit::UIPoint(x, centerY + first), 1.0f, 131 / 255.0f, 56 / 255.0f, 1, 2 * scale);
            zo::vekit::g_glRenderer.drawLine(zo::vekit::UIPoint(x, centerY - second),
                zo::vekit::UIPoint(x, centerY + second), 128 / 255.0f, 20 / 255.0f, 1.0f, 1, 2 * scale);
        }
    }
    m_drawTime += zo::vekit::currentTime() - start;
}

} // namespace zo::kesk
