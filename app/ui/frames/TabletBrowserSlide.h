#pragma once

#include <cstdint>

namespace zo::kesk {

// The arithmetic of the tablet browser's rise from the bottom edge. The
// screen passes through stages whose layouts put the browser's top edge at
// fixed heights above the frame's bottom (0, 490, 584, beyond 584 up to the
// frame's top); each stage change is a transition with a tag, and every item
// animation of that transition is driven by one progress number, either from
// the finger dragging the edge or free-running at a speed after it let go.
// Crossing into the next segment converts progress and speed by the ratio of
// the segment lengths (490 and 94 points), so the edge neither jumps nor
// changes speed. The layouts themselves are applied by the frame through
// Stage. Heights are points, speeds progress per second, times seconds of
// zo::vekit::currentTime. Main thread; a step allocates nothing.
class TabletBrowserSlide {
public:
    static constexpr float kIntermediateEdge = 490.0f;
    static constexpr float kUpperSegment = 94.0f;
    static constexpr float kBrowserEdge = kIntermediateEdge + kUpperSegment;
    // The edge moves at the same points per second in both segments.
    static constexpr float kLowerSpeed = 5.0f;
    static constexpr float kUpperSpeed = 26.06383f;
    static constexpr float kFullScreenSpeed = 1.5f;
    // A release flicked downwards faster than this (progress per second) is
    // taken as a throw.
    static constexpr float kThrowSpeed = -80.0f;

    enum Tag : int32_t {
        kNone = 0,
        kDeckToIntermediate = 1,
        kIntermediateToBrowser = 2,
        kBrowserToIntermediate = 3,
        kIntermediateToDeck = 4,
        kBrowserToBounce = 5,
        kFullScreenToBrowser = 7,
    };
    enum class Layout { Deck, Intermediate, Browser, Bounce, FullScreen };
    // Deck display modes of the stages.
    static constexpr int kModeFull = 1;
    static constexpr int kModeIntermediate = 2;
    static constexpr int kModeMini = 3;

    // What the frame does when the slide changes stage.
    class Stage {
    public:
        virtual ~Stage() = default;
        // Applies the layout; tag 0 animates plainly over 0.25 s, any other
        // restarts the item animations with the frame as their delegate.
        virtual void applyLayout(Layout layout, int tag) = 0;
        // Tag 0: a plain animation without delegate.
        virtual void setDeckMode(int mode, int tag) = 0;
        // Every track deck lays out at once.
        virtual void relayoutDecksNow() = 0;
        virtual void setControlBarMini(bool mini) = 0;
        virtual void setBrowserOpen(bool open) = 0;
    };

    // The frame's vertical extent; distances are measured from its bottom.
    struct Frame {
        float originY = 0.0f;
        float height = 0.0f;
    };

    enum class OpenStart { AlreadyUp, UpperSegment, LowerSegment };
    enum class CloseStart { FromFullScreen, UpperSegment, LowerSegment };
    enum class Release { Open, OpenWithMiniDecks, Close };

    // Starts raising the browser whose top edge is edge points above the
    // frame's bottom; swipe when a finger started it.
    OpenStart open(Stage& stage, float edge, bool swipe, double now);
    // Starts lowering it; from full screen it stops on the browser layout.
    CloseStart close(Stage& stage, float edge, double now);
    // One display frame. fingerY is the driving finger's current y, or null
    // when no finger drives the slide.
    void step(Stage& stage, const Frame& frame, const float* fingerY, double now);
    // A finger that drove the slide let go: the decision, with the speed
    // estimated from the last vertical velocities.
    Release release(const Frame& frame, float startY, float currentY, float releaseY);

    // The item animations' delegate entries.
    bool animationStep(int tag, float& progress) const;
    bool animationReachedEnd(int tag, bool fingerDriving) const;

    // Finger velocities (points per second, y upwards).
    void clearVelocities();
    void addVelocity(float verticalSpeed, double now);
    float meanVelocity() const;

    int32_t tag() const { return m_tag; }
    float progress() const { return m_progress; }
    bool isDone() const { return m_done; }
    float speed() const { return m_speed; }
    double clock() const { return m_clock; }
    uint32_t velocityCount() const { return m_velocityCount; }

private:
    static constexpr int kVelocitySamples = 4;

    // The progress a finger at y gives the transition; false for a tag
    // without a formula.
    static bool fingerProgress(int32_t tag, const Frame& frame, float y, float& progress);
    void start(int32_t tag, float speed, float progress, double now);

    int32_t m_tag = kNone;
    float m_progress = 0.0f;
    bool m_done = true;
    float m_speed = 0.0f;
    double m_clock = 0.0;
    float m_velocities[kVelocitySamples] = {};
    uint32_t m_velocityCount = 0;
};

} // namespace zo::kesk
