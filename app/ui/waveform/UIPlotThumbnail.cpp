/*
 * Shows a whole track as one strip with cue markers, a loop, playheads and a frame for the visible
 * range, and reports touches as track positions. Times become columns through m_ticksPerPoint, the
 * stream's duration over the laid-out width, so a stream and a layout are both needed; whichever
 * comes last starts the first drawing. The waveform goes into a texture, whole or lane by lane
 * over several frames, and a request for what is already drawn is skipped. The setters store the
 * columns they compute, and layoutContents places playheads, frames and loop again from those.
 */
#include "UIPlotThumbnail.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "GLPlotTexture.h"
#include "IUIPlotThumbnailDelegate.h"
#include "PlotTextureRequest.h"
#include "UICuePoint.h"
#include "WaveformRenderer.h"
#include "WaveformViewTypes.h"
#include "core/audio/plot/PlotStream.h"
#include "core/playback/DeckPlayPosition.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/Logger.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIStretchImage.h"

namespace zo::kesk {

// The lambda runs during static initialisation and registers the class under its layout name. The
// registrar is a function static, so it outlives the lambda.
const bool kUIPlotThumbnailRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPlotThumbnail> registrar("uiplotthumbnail");
    return true;
}();

// The index of a name is also its index in m_children, which the Child values address, so the
// order here must match theirs.
const char* const UIPlotThumbnail::kChildNames[kChildCount]
    = { "loop", "viewportblue", "viewportred", "playheadjumpback", "playheadlocaljumpback", "playhead" };

namespace {

constexpr const char* kLayoutFile = "Stripe.xml";
constexpr int kEaseInOut = 3;
constexpr float kSwipeSpeed = -700.0f; // points per second, leftwards
constexpr float kTextureWidth = 1024.0f; // points
constexpr float kTextureHeight = 128.0f;

// One layout serves all thumbnails; the function static is created on first use.
LoadOnce<zo::kesk::Resource>& stripeLayout()
{
    static LoadOnce<zo::kesk::Resource> layout;
    return layout;
}

} // namespace

UIPlotThumbnail::UIPlotThumbnail()
{
    zo::kesk::Resource& layout = stripeLayout().get(kLayoutFile);
    m_textureImage = new zo::vekit::UIImage();
    m_textureImage->setImage("waveform-divider.png", true);
    // Added before the layout's children so that they stack above the waveform.
    addChild(m_textureImage);
    m_renderer = std::make_unique<WaveformRenderer>();
    layout.instantiate(this);
    // A child that is missing or not a stretch image stays null and is logged. The rest of the
    // class therefore tests its children before using them.
    for (int i = 0; i < kChildCount; ++i) {
        zo::vekit::UIItem* found = nullptr;
        if (findChildByName(kChildNames[i], found)) {
            m_children[i] = dynamic_cast<zo::vekit::UIStretchImage*>(found);
        }
        if (m_children[i] == nullptr) {
            zo::logger::Logger::instance().logf(
                "UIPlotThumbnail: %s lacks the stretch image \"%s\"\n", kLayoutFile, kChildNames[i]);
        }
    }
    for (Child hidden : { kLoop, kPlayheadJumpBack, kPlayheadLocalJumpBack, kViewportBlue }) {
        if (m_children[hidden] != nullptr) {
            m_children[hidden]->setHidden(true);
        }
    }
    if (m_children[kViewportRed] != nullptr) {
        m_children[kViewportRed]->setHidden(false);
    }
    // The alphas set by the layout are what a flash returns to, so they are read before anything
    // animates them.
    for (int i = 0; i < 2; ++i) {
        const Child frame = i == 0 ? kViewportBlue : kViewportRed;
        m_frameStartAlpha[i] = m_children[frame] != nullptr ? m_children[frame]->getAlpha() : 1.0f;
    }
    // Kept apart from m_markers, because removeHiddenMarkers would remove it whenever it is
    // hidden.
    m_floatingMarker = new UICuePoint(UICuePoint::kFloatingType, "");
    m_floatingMarker->setHidden(true);
    addChild(m_floatingMarker);
}

UIPlotThumbnail::~UIPlotThumbnail()
{
    m_renderer->releaseGL();
}

// Whole points, rounded towards zero. At 3000 ticks per point, 450000 ticks give column 150.
// Without a scale the answer is column 0 rather than a division by zero.
int UIPlotThumbnail::columnOf(int64_t ticks) const
{
    return m_ticksPerPoint != 0 ? static_cast<int>(ticks / m_ticksPerPoint) : 0;
}

void UIPlotThumbnail::recomputeScale()
{
    m_ticksPerPoint = m_stream && m_width != 0 ? m_stream->getDuration() / m_width : 0;
}

void UIPlotThumbnail::setPlotStream(PlotStream* stream)
{
    if (stream == nullptr) {
        return;
    }
    if (stream != m_stream.get()) {
        m_rendered.reset(); // another stream may take a freed one's address
        m_drawing.reset();
    }
    m_stream.reset(stream);
    // Hides the previous track's picture at once; finishDrawing shows the image again when the
    // texture is ready.
    m_textureImage->setHidden(true);
    IWaveformDataSource* source = stream->getDataSource();
    m_hasDataSource = source != nullptr;
    if (source != nullptr) {
        m_renderer->setDataSource(source);
    } else {
        // The last stream's source may be gone: the overview stays empty.
        m_renderer->setPlotReader(nullptr);
        m_renderer->setStripeReader(nullptr);
        zo::logger::Logger::instance().logf("UIPlotThumbnail: the plot stream has no data source; nothing to draw\n");
    }
    if (m_width != 0) {
        m_scalePending = false;
        recomputeScale();
        renderTexture();
    } else {
        // Without a width there is no scale yet; layoutContents does the postponed work.
        m_scalePending = true;
    }
}

void UIPlotThumbnail::refreshScale()
{
    if (m_width == 0) {
        m_scalePending = true;
        return;
    }
    m_scalePending = false;
    if (m_stream) {
        recomputeScale();
        renderTexture();
    }
}

// The texture's size does not depend on the item's width, so a resize stretches the picture
// without drawing it again. drawNextPart narrows the request to one lane.
PlotTextureRequest UIPlotThumbnail::stripeRequest() const
{
    PlotTextureRequest request;
    request.scale = zo::vekit::toolkitScale();
    request.width = kTextureWidth;
    request.height = kTextureHeight;
    request.fill = true;
    request.stripe = true;
    request.renderer = m_renderer.get();
    return request;
}

void UIPlotThumbnail::renderTexture()
{
    if (m_width < 1 || !m_stream || !m_hasDataSource) {
        return;
    }
    if (!m_texture) {
        m_texture = GLPlotTexture::create();
        m_textureImage->setTexture(m_texture, true);
        m_textureImage->setHidden(true);
    }
    // A load asks several times in one frame (the stream, its first update
    // check, the cues, the layout); the texture shows the whole track at a
    // fixed size, so only new stripe data or another scale draws it again
    // (each drawing costs a software renderer tens of milliseconds).
    const RenderedStripe wanted { m_stream.get(), m_stream->updateCount(), m_stream->getLength(),
        zo::vekit::toolkitScale() };
    // Nothing to draw, but the image may have been hidden or moved since, so it is still placed
    // and shown.
    if (m_rendered && *m_rendered == wanted) {
        finishDrawing(wanted, true);
        return;
    }
    // The same content is already being drawn; starting over would throw away its finished lanes.
    if (m_drawing && m_drawing->stripe == wanted) {
        return;
    }
    ++m_renderCount;
    // An unfinished drawing of older content is dropped.
    m_drawing.reset();
    if (m_drawsInParts) {
        // While the image is hidden, its own texture can be filled in parts unseen. A visible one
        // keeps its picture, and the parts go to the back texture until they are complete.
        if (m_textureImage->isHidden()) {
            m_drawing = PartDrawing { wanted, m_texture };
        } else {
            // The back texture is reused between drawings and replaced when the display scale has
            // changed.
            if (!m_backTexture || m_backTextureScale != wanted.scale) {
                m_backTexture = GLPlotTexture::create();
                m_backTextureScale = wanted.scale;
            }
            m_drawing = PartDrawing { wanted, m_backTexture };
        }
        drawNextPart();
        return;
    }
    finishDrawing(wanted, m_texture->render(stripeRequest(), true));
}

// Draws one more lane of a running drawing. In the frame that started it, the first lane is
// already done, so this call just clears the flag and asks for another frame.
void UIPlotThumbnail::continueDrawing()
{
    if (!m_drawing) {
        return;
    }
    if (m_drawing->startedThisFrame) {
        m_drawing->startedThisFrame = false;
        zo::vekit::UIDisplayDemand::requestFrameOnly();
        return;
    }
    drawNextPart();
}

void UIPlotThumbnail::drawNextPart()
{
    PlotTextureRequest request = stripeRequest();
    request.firstLane = m_drawing->nextLane;
    request.endLane = m_drawing->nextLane + 1;
    // Copied because m_drawing is reset below, before both are used; the shared pointer also keeps
    // the target alive.
    const RenderedStripe stripe = m_drawing->stripe;
    const std::shared_ptr<GLPlotTexture> target = m_drawing->target;
    const bool drawn = target->render(request, true);
    // A failed lane ends the drawing like the last one does, but without the swap, so an
    // incomplete texture does not replace the shown one.
    if (!drawn || request.endLane >= WaveformRenderer::kStripeLanes) {
        m_drawing.reset();
        if (drawn && target != m_texture) {
            // The whole new drawing takes the place of the shown one, whose
            // texture takes the next drawing.
            m_backTextureScale = m_rendered ? m_rendered->scale : 0;
            // The scale assigned above comes from m_rendered while it still describes the texture
            // leaving the screen; finishDrawing overwrites it afterwards.
            std::swap(m_texture, m_backTexture);
            m_textureImage->setTexture(m_texture, true);
        }
        finishDrawing(stripe, drawn);
        return;
    }
    ++m_drawing->nextLane;
    // Nothing shows before the last part: a frame for the next one only.
    zo::vekit::UIDisplayDemand::requestFrameOnly();
}

// After a failure m_rendered is empty, so the next renderTexture tries again instead of taking the
// texture as current.
void UIPlotThumbnail::finishDrawing(const RenderedStripe& stripe, bool rendered)
{
    m_rendered = rendered ? std::optional(stripe) : std::nullopt;
    m_textureImage->setOriginAndSize(
        snapToPixels(getOrigin()), zo::vekit::Size<float>(static_cast<float>(m_width), getHeight()));
    if (rendered && m_textureImage->isHidden()) {
        m_textureImage->setHidden(false);
    }
    // New pixels in a texture already shown move no item.
    zo::vekit::UIDisplayDemand::requestFor(*this);
}

int UIPlotThumbnail::laneDraws() const
{
    return m_renderer->laneDraws();
}

void UIPlotThumbnail::placePlayhead(Child which, int column)
{
    if (zo::vekit::UIStretchImage* playhead = m_children[which]) {
        // A short overview (a deck strip's) keeps its playheads inside it,
        // clear of the title and the waveform around it.
        if (m_playheadHeight <= 0) {
            // Remembers the layout's height before the first resize below. Without it, a playhead
            // of 60 points cut to 40 in a low overview could not grow back in a taller one.
            m_playheadHeight = playhead->getHeight();
        }
        const float height = m_playheadHeight > 0 ? std::min(m_playheadHeight, getHeight()) : playhead->getHeight();
        playhead->setCenterAndSize(zo::vekit::UIPoint(getOrigin().x + static_cast<float>(column), getCenter().y),
            zo::vekit::Size<float>(playhead->getWidth(), height));
    }
}

// A shadow time of 0 means there is no such position, and its playhead is hidden.
void UIPlotThumbnail::setPlayheads(const DeckPlayPosition& position)
{
    m_playColumns[0] = columnOf(position.m_playTime);
    m_playColumns[1] = columnOf(position.m_shadowTime);
    m_playColumns[2] = columnOf(position.m_shadowTimeInLoop);
    if (m_children[kPlayheadJumpBack] != nullptr) {
        m_children[kPlayheadJumpBack]->setHidden(position.m_shadowTime == 0);
    }
    if (m_children[kPlayheadLocalJumpBack] != nullptr) {
        m_children[kPlayheadLocalJumpBack]->setHidden(position.m_shadowTimeInLoop == 0);
    }
    placePlayhead(kPlayhead, m_playColumns[0]);
    placePlayhead(kPlayheadJumpBack, m_playColumns[1]);
    placePlayhead(kPlayheadLocalJumpBack, m_playColumns[2]);
}

void UIPlotThumbnail::setViewportRange(int64_t start, int64_t end)
{
    m_startColumn = columnOf(start);
    m_endColumn = columnOf(end);
    m_visibleLength = end - start;
    const int span = m_endColumn - m_startColumn;
    // Changes of one point are ignored, so the frame does not flicker.
    if (std::abs(m_frameWidth - span) > 1) {
        // With a width of 40, a span of 41 is ignored and 42 is taken over.
        m_frameWidth = span;
    }
    // Keeps the frame visible on long tracks and limits it on short ones, whatever the real span.
    m_frameWidth = std::clamp(m_frameWidth, 10, 100);
    m_centerColumn = (m_startColumn + m_endColumn) / 2;
    // Measured from the play column that setPlayheads stored, so that call should come first when
    // both change.
    const int offset = m_playColumns[0] - m_centerColumn;
    if (std::abs(m_playOffset - offset) > 1) {
        m_playOffset = offset;
    }
    if (m_playOffset == 1 || m_playOffset == -1) {
        m_playOffset = 0;
    }
    layoutViewportFrames();
}

void UIPlotThumbnail::layoutViewportFrames()
{
    // A frame centred on the play position, give or take a point, is placed from the play column
    // so that the two move together without jitter. Otherwise it stands at the centre of its own
    // range.
    const int x = (m_playOffset >= -1 && m_playOffset <= 1) ? m_playColumns[0] - m_playOffset : m_centerColumn;
    // Near a track's ends the frame is cut at the overview's edges rather
    // than drawn over what lies beside it.
    const float left = std::max(static_cast<float>(x - m_frameWidth / 2), 0.0f);
    // A 40-point frame centred on column 5 would run from -15 to 25; cut at the left edge, 25
    // points of it remain.
    const float right = std::min(static_cast<float>(x - m_frameWidth / 2 + m_frameWidth), getWidth());
    const zo::vekit::UIPoint origin(getOrigin().x + left, getOrigin().y);
    for (Child frame : { kViewportBlue, kViewportRed }) {
        if (m_children[frame] != nullptr) {
            m_children[frame]->setOriginAndSize(
                origin, zo::vekit::Size<float>(std::max(right - left, 0.0f), getHeight()));
        }
    }
}

void UIPlotThumbnail::setViewportBlue(const bool& blue)
{
    m_blueFrame = blue;
    if (m_children[kViewportBlue] != nullptr) {
        m_children[kViewportBlue]->setHidden(!blue);
    }
    if (m_children[kViewportRed] != nullptr) {
        m_children[kViewportRed]->setHidden(blue);
    }
}

void UIPlotThumbnail::animateFrameAlpha(Child which, float alpha, double seconds)
{
    if (m_children[which] != nullptr) {
        m_children[which]->animateAlpha(alpha, static_cast<float>(seconds), kEaseInOut, false, 0.0f);
    }
}

void UIPlotThumbnail::setFrameAlpha(Child which, float alpha)
{
    if (m_children[which] != nullptr) {
        m_children[which]->setAlpha(alpha);
    }
}

// Fades the red frame out; animationFinished fades it back in unless it is to stay out, in which
// case the blue one fades too. Turning the flash off just clears m_stayOut and leaves the alphas
// alone; updateViewportFrames restores them.
void UIPlotThumbnail::flashViewport(const bool& on, const bool& stayOut)
{
    if (!on) {
        m_stayOut = false;
        return;
    }
    // Stored before the early return, so a fade already running ends as the latest call asks.
    m_stayOut = stayOut;
    zo::vekit::UIStretchImage* red = m_children[kViewportRed];
    if (red == nullptr || red->isAlphaAnimating()) {
        return;
    }
    animateFrameAlpha(kViewportRed, 0, 0.25);
    if (stayOut) {
        animateFrameAlpha(kViewportBlue, 0, 0.25);
    }
}

void UIPlotThumbnail::animationFinished(int childSerial)
{
    zo::vekit::UIStretchImage* red = m_children[kViewportRed];
    // An alpha of 0 tells the end of the fade-out from the end of the fade-in, which would
    // otherwise start another one.
    if (red != nullptr && red->getSerial() == childSerial && red->getAlpha() == 0 && !m_stayOut) {
        animateFrameAlpha(kViewportRed, m_frameStartAlpha[1], 0.25);
    }
}

// Puts back the layout's alphas first, so that a frame meant to stay out fades from full strength.
void UIPlotThumbnail::updateViewportFrames()
{
    setFrameAlpha(kViewportBlue, m_frameStartAlpha[0]);
    setFrameAlpha(kViewportRed, m_frameStartAlpha[1]);
    if (m_stayOut) {
        animateFrameAlpha(kViewportBlue, 0, 0.5);
        animateFrameAlpha(kViewportRed, 0, 0.5);
    }
}

void UIPlotThumbnail::setCuePoints(const zo::vekit::SimplePtrArray<CuePoint*>& cues, const CuePoint* floating)
{
    m_hasFloatingCue = floating != nullptr;
    if (floating != nullptr) {
        m_floatingCue = *floating;
    }
    bool same = cues.count() == m_cues.count();
    for (size_t i = 0; same && i < cues.count(); ++i) {
        same = cues[i] == m_cues[i];
    }
    if (same && floating == nullptr) {
        return;
    }
    m_cues.clear();
    for (size_t i = 0; i < cues.count(); ++i) {
        // The cast turns a negative index into a huge one, so a single comparison keeps 0 to 7.
        if (static_cast<uint32_t>(cues[i]->m_hotCueIndex) < 8) {
            // The list owns copies, so layouts can use them after the caller's cues are gone.
            zo::vekit::addOwned(m_cues, std::make_unique<CuePoint>(*cues[i]));
        }
    }
    layoutCueMarkers();
    renderTexture();
}

// Hides all cue markers, shows those that still have a cue and removes the ones left hidden.
// Positions are computed from the cue times, so a new width needs no other call.
void UIPlotThumbnail::layoutCueMarkers()
{
    for (UICuePoint* marker : m_markers) {
        marker->setHidden(true);
    }
    const float left = getOrigin().x;
    const float bottom = getOrigin().y;
    const zo::vekit::Size<float> markerSize(UICuePoint::markerWidth(), getHeight());
    for (size_t i = 0; i < m_cues.count(); ++i) {
        const CuePoint& cue = *m_cues[i];
        UICuePoint* marker = UICuePoint::showMarkerFor(cue, m_markers, this);
        marker->setOriginAndSize(
            zo::vekit::UIPoint(
                left + static_cast<float>(columnOf(cue.m_position)) - UICuePoint::markerOffset(), bottom),
            markerSize);
    }
    m_floatingMarker->setHidden(true);
    if (m_hasFloatingCue) {
        m_floatingMarker->setHidden(false);
        // Centred on its column, while the other markers start just left of theirs.
        m_floatingMarker->setOriginAndSize(
            zo::vekit::UIPoint(
                left + static_cast<float>(columnOf(m_floatingCue.m_position)) - UICuePoint::markerWidth() / 2, bottom),
            markerSize);
    }
    UICuePoint::removeHiddenMarkers(m_markers, this);
    // New markers were added on top of the older children. Raising these in order puts them back
    // above the markers, with the main playhead last and so topmost.
    for (Child front : { kLoop, kViewportBlue, kViewportRed, kPlayheadJumpBack, kPlayheadLocalJumpBack, kPlayhead }) {
        if (m_children[front] != nullptr) {
            bringChildToFront(m_children[front]);
        }
    }
    // After a relayout the loop stays hidden until the deck sets it again.
    m_loopShown = false;
}

// The columns are stored even for a hidden loop, since layoutContents reads them.
void UIPlotThumbnail::setLoop(bool shown, int64_t start, int64_t end)
{
    m_loopStartColumn = columnOf(start);
    m_loopEndColumn = columnOf(end);
    m_loopShown = shown;
    if (zo::vekit::UIStretchImage* loop = m_children[kLoop]) {
        loop->setOriginAndSize(zo::vekit::UIPoint(getOrigin().x + static_cast<float>(m_loopStartColumn), getOrigin().y),
            zo::vekit::Size<float>(static_cast<float>(m_loopEndColumn - m_loopStartColumn), getHeight()));
        loop->setHidden(!shown);
    }
}

void UIPlotThumbnail::setMarker(bool visible, int64_t time)
{
    m_markerVisible = visible;
    if (visible) {
        // Hiding the marker keeps its last time.
        m_markerTime = time;
    }
}

bool UIPlotThumbnail::viewportHitTest(const zo::vekit::UIPoint& point)
{
    const int center = (m_startColumn + m_endColumn) / 2;
    const int half = m_frameWidth / 2;
    const float left = getOrigin().x + static_cast<float>(center - half);
    const float right = getOrigin().x + static_cast<float>(center + half);
    // A narrow frame stays easy to grab: with centre 200 and width 20 it covers 190 to 210, yet a
    // touch at 225 hits because it is within 30 points of the centre.
    return (left < point.x && point.x < right) || std::fabs((left + right) / 2 - point.x) < 30.0f;
}

void UIPlotThumbnail::layoutContents()
{
    m_textureImage->setOriginAndSize(getOrigin(), getSize());
    m_width = static_cast<int>(getWidth() + 0.5f);
    // Must precede layoutCueMarkers, which turns cue times into columns with the new scale.
    if (m_stream && m_width != 0) {
        recomputeScale();
    }
    layoutCueMarkers();
    placePlayhead(kPlayhead, m_playColumns[0]);
    placePlayhead(kPlayheadJumpBack, m_playColumns[1]);
    placePlayhead(kPlayheadLocalJumpBack, m_playColumns[2]);
    layoutViewportFrames();
    if (zo::vekit::UIStretchImage* loop = m_children[kLoop]) {
        loop->setOriginAndSize(zo::vekit::UIPoint(getOrigin().x + static_cast<float>(m_loopStartColumn), getOrigin().y),
            zo::vekit::Size<float>(static_cast<float>(m_loopEndColumn - m_loopStartColumn), getHeight()));
        loop->setHidden(!m_loopShown);
    }
    // Finishes what setPlotStream or refreshScale postponed for lack of a width.
    if (m_scalePending && m_width != 0) {
        m_scalePending = false;
        if (m_stream) {
            recomputeScale();
            renderTexture();
        }
    }
}

// Inverse of columnOf in whole points: at width 600 and 3000 ticks per point, a touch 150.7 points
// in gives 150 * 3000 = 450000. Touches beside the strip give its start or end.
int64_t UIPlotThumbnail::positionAt(const zo::vekit::UIPoint& p) const
{
    const float width = getWidth();
    const float fraction = width > 0 ? std::clamp((p.x - getOrigin().x) / width, 0.0f, 1.0f) : 0.0f;
    return static_cast<int64_t>(fraction * width) * m_ticksPerPoint;
}

void UIPlotThumbnail::touchBegan(const zo::vekit::UIPoint& p, int touchId, UIItem** handler)
{
    // The touch is claimed even while touches are disabled.
    claimTouch(handler);
    if (touchesDisabled) {
        return;
    }
    m_trackedTouch = touchId;
    m_lastTouchTime = zo::vekit::currentTime();
    m_lastTouchX = p.x;
    m_touchSpeed = 0;
    if (delegate != nullptr) {
        delegate->onThumbnailTouchBegan(this, positionAt(p), p, touchId);
    }
}

void UIPlotThumbnail::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    if (touchesDisabled) {
        return;
    }
    const double now = zo::vekit::currentTime();
    if (touchId == m_trackedTouch) {
        // A zero time step keeps the last speed: an infinite one would fake a swipe.
        if (now > m_lastTouchTime) {
            // Moving from 300 to 286 in 0.016 seconds gives -875 points per second, fast enough
            // for a left swipe.
            m_touchSpeed = static_cast<float>((p.x - m_lastTouchX) / (now - m_lastTouchTime));
        }
    } else {
        // Another finger takes over the tracking. Its distance from the previous finger's position
        // is no movement, so the speed starts at zero.
        m_trackedTouch = touchId;
        m_touchSpeed = 0;
    }
    m_lastTouchTime = now;
    m_lastTouchX = p.x;
    if (delegate != nullptr) {
        delegate->onThumbnailTouchMoved(this, positionAt(p), p, touchId);
    }
}

void UIPlotThumbnail::touchEnded(const zo::vekit::UIPoint& p, int touchId)
{
    if (touchesDisabled || delegate == nullptr) {
        return;
    }
    // The speed is that of the last measured move, not of the whole gesture, and must belong to
    // the finger being lifted. The end is reported after a swipe as well.
    if (m_touchSpeed < kSwipeSpeed && touchId == m_trackedTouch) {
        delegate->onThumbnailSwipeLeft(this);
    }
    delegate->onThumbnailTouchEnded(this, positionAt(p), p, touchId);
}

void UIPlotThumbnail::touchCancelled(const zo::vekit::UIPoint& p, int touchId)
{
    (void)p;
    if (touchesDisabled || delegate == nullptr) {
        return;
    }
    // A cancelled touch reports no position and cannot become a swipe.
    delegate->onThumbnailTouchCancelled(this, touchId);
}

} // namespace zo::kesk
