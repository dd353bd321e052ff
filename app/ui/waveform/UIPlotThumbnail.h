#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio/plot/PlotStreamRef.h"
#include "core/library/records/CuePoint.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/ui/UIItem.h"

struct DeckPlayPosition;

namespace zo::vekit {
class UIImage;
class UIStretchImage;
} // namespace zo::vekit

namespace zo::kesk {

class GLPlotTexture;
class IUIPlotThumbnailDelegate;
class UICuePoint;
class WaveformRenderer;
struct PlotTextureRequest;

// The overview of a deck (type "uiplotthumbnail"): the whole track's stripe,
// drawn once into a texture of 1024 x 128 points and stretched over the
// item, with hot-cue markers, the loop, three playheads and a frame around
// the part the scrolling waveform shows. Positions are 100-ns ticks; a tick
// value becomes a column (points from the left edge) by division by ticks
// per point. Touches go to the delegate with the position under the finger.
// Main thread only.
class UIPlotThumbnail : public zo::vekit::UIItem {
public:
    UIPlotThumbnail();
    ~UIPlotThumbnail() override;

    // Takes and retains the stripe stream (not null), releasing the last.
    void setPlotStream(PlotStream* stream);
    // New stripe data: recomputes the scale and renders again.
    void refreshScale();
    void renderTexture();
    // With parts on, a drawing is cut into one part a lane, drawn one a
    // frame by continueDrawing and shown once whole: a whole drawing costs a
    // software renderer tens of milliseconds. A first drawing (nothing of
    // the stream shown yet) goes into the shown texture, hidden until whole;
    // an overview on screen keeps showing its last drawing while the new
    // one's parts go into a second texture, swapped in once whole. Off,
    // every drawing is whole at once.
    void setDrawsInParts(bool inParts) { m_drawsInParts = inParts; }
    // Once a frame, by the owner: the next part of a drawing cut into
    // parts, none in the frame that started it. Asks for frames until the
    // drawing is whole.
    void continueDrawing();
    bool isDrawing() const { return m_drawing.has_value(); }
    void setPlayheads(const DeckPlayPosition& position);
    void setViewportRange(int64_t start, int64_t end);
    void setViewportBlue(const bool& blue);
    void flashViewport(const bool& on, const bool& stayOut);
    void updateViewportFrames();
    // Copies the hot cues of index 0..7 (and the floating cue, when given).
    void setCuePoints(const zo::vekit::SimplePtrArray<CuePoint*>& cues, const CuePoint* floating);
    void setLoop(bool shown, int64_t start, int64_t end);
    void setMarker(bool visible, int64_t time);
    bool viewportHitTest(const zo::vekit::UIPoint& point);

    void touchBegan(const zo::vekit::UIPoint& p, int touchId, UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;
    void layoutContents() override;
    void animationFinished(int childSerial) override;

    IUIPlotThumbnailDelegate* delegate = nullptr;
    // Set by the deck view while its mini layout shows on tablets.
    bool touchesDisabled = false;

    // For tests and tools.
    int frameWidth() const { return m_frameWidth; }
    int64_t ticksPerPoint() const { return m_ticksPerPoint; }
    int renderCount() const { return m_renderCount; }
    int laneDraws() const;
    zo::vekit::UIImage* textureImage() const { return m_textureImage; }
    const std::vector<UICuePoint*>& markers() const { return m_markers; }
    zo::vekit::UIStretchImage* child(int index) const { return m_children[index]; }
    const std::shared_ptr<GLPlotTexture>& texture() const { return m_texture; }

    // The six children of "Stripe.xml", in this order.
    enum Child {
        kLoop,
        kViewportBlue,
        kViewportRed,
        kPlayheadJumpBack,
        kPlayheadLocalJumpBack,
        kPlayhead,
        kChildCount
    };
    static const char* const kChildNames[kChildCount];

private:
    int columnOf(int64_t ticks) const;
    int64_t positionAt(const zo::vekit::UIPoint& p) const;
    void recomputeScale();
    void layoutCueMarkers();
    void layoutViewportFrames();
    void placePlayhead(Child which, int column);
    void setFrameAlpha(Child which, float alpha);
    void animateFrameAlpha(Child which, float alpha, double seconds);

    zo::vekit::UIImage* m_textureImage = nullptr; // child
    std::shared_ptr<GLPlotTexture> m_texture;
    std::unique_ptr<WaveformRenderer> m_renderer;
    PlotStreamRef m_stream;
    bool m_hasDataSource = false; // the renderer reads the current stream
    zo::vekit::UIStretchImage* m_children[kChildCount] = {}; // children; null when the layout lacks one
    float m_frameStartAlpha[2] = { 1, 1 }; // blue, red

    int m_width = 0;
    int64_t m_ticksPerPoint = 0;
    bool m_scalePending = false;
    int m_playColumns[3] = { -1, -1, -1 }; // play, jump-back, local jump-back
    float m_playheadHeight = 0; // as the layout draws the playheads; 0 until first placed

    int m_startColumn = 0;
    int m_endColumn = 0;
    int m_frameWidth = 10;
    int m_centerColumn = 0;
    int m_playOffset = 0;
    int64_t m_visibleLength = 0;
    bool m_blueFrame = false;
    bool m_stayOut = false;

    int m_loopStartColumn = 0;
    int m_loopEndColumn = 0;
    bool m_loopShown = false;

    zo::vekit::SimplePtrArray<CuePoint*> m_cues;
    std::vector<UICuePoint*> m_markers; // children
    CuePoint m_floatingCue;
    bool m_hasFloatingCue = false;
    UICuePoint* m_floatingMarker = nullptr; // child

    int m_trackedTouch = 0;
    double m_lastTouchTime = 0;
    float m_lastTouchX = 0;
    float m_touchSpeed = 0; // points per second

    bool m_markerVisible = false;
    int64_t m_markerTime = 0;
    int m_renderCount = 0;
    // What the texture last showed, drawn whole.
    struct RenderedStripe {
        const PlotStream* stream = nullptr;
        int32_t updates = 0;
        int64_t length = 0;
        float scale = 0;
        bool operator==(const RenderedStripe&) const = default;
    };
    std::optional<RenderedStripe> m_rendered;
    // A drawing cut into parts, under way.
    struct PartDrawing {
        RenderedStripe stripe;
        // m_texture, or m_backTexture while the overview shows.
        std::shared_ptr<GLPlotTexture> target;
        int nextLane = 0;
        bool startedThisFrame = true;
    };
    std::optional<PartDrawing> m_drawing;
    bool m_drawsInParts = false;
    // Where a shown overview's next drawing goes in parts, and the toolkit
    // scale it was made at (a plot texture keeps its first size).
    std::shared_ptr<GLPlotTexture> m_backTexture;
    float m_backTextureScale = 0;

    PlotTextureRequest stripeRequest() const;
    void drawNextPart();
    // The drawing of the stripe is over: shown when it succeeded.
    void finishDrawing(const RenderedStripe& stripe, bool rendered);
};

} // namespace zo::kesk
