/*
 * Runs the tablet browser's slide through openings, closings, drags and releases and checks its
 * tag, progress, speed and calls to the stage. The browser's edge crosses three stretches: 0 to
 * 490, 490 to 584, and 584 up to the frame's height. Tags 1 and 2 are the opening run through the
 * first two, 3 and 4 the closing run back through them, 5 the stretch above 584 and 7 the return
 * from full screen. A slide is started with open() or close(), then stepped with a finger position
 * or null; take() empties the recorded calls between checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ui/frames/TabletBrowserSlide.h"

namespace {

using zo::kesk::TabletBrowserSlide;
using Layout = TabletBrowserSlide::Layout;

const char* layoutName(Layout layout)
{
    switch (layout) {
    case Layout::Deck:
        return "deck";
    case Layout::Intermediate:
        return "intermediate";
    case Layout::Browser:
        return "browser";
    case Layout::Bounce:
        return "bounce";
    case Layout::FullScreen:
        return "fullscreen";
    }
    // Reached only by a value outside the enumerators above, since each case returns.
    return "?";
}

// Records the stage changes the slide asks of the frame, one line each.
class RecordingStage : public TabletBrowserSlide::Stage {
public:
    // Kept in order of arrival and compared as whole lists, so a changed order fails just as a
    // lost call does.
    std::vector<std::string> calls;
    // This and the two fields below hold the last value set and survive take(), unlike the calls.
    bool mini = false;
    bool browserOpen = false;
    Layout layout = Layout::Deck;

    void applyLayout(Layout applied, int tag) override
    {
        layout = applied;
        // The tag follows the name, so applyLayout(Layout::Browser, 2) is recorded as "layout
        // browser 2".
        calls.push_back(std::string("layout ") + layoutName(applied) + " " + std::to_string(tag));
    }
    void setDeckMode(int mode, int tag) override
    {
        calls.push_back("mode " + std::to_string(mode) + " " + std::to_string(tag));
    }
    void relayoutDecksNow() override { calls.push_back("relayout"); }
    void setControlBarMini(bool on) override
    {
        mini = on;
        calls.push_back(on ? "mini" : "normal");
    }
    void setBrowserOpen(bool open) override
    {
        browserOpen = open;
        calls.push_back(open ? "open" : "closed");
    }
    // Swaps the calls with an empty list, so the next comparison sees only what came after this
    // one.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

using Calls = std::vector<std::string>;

// The second number is the frame's height. It ends the stretch above the open position, which is
// therefore 768 - 584 = 184 points long.
constexpr TabletBrowserSlide::Frame kFrame { 0.0f, 768.0f };
constexpr double kFrameTime = 1.0 / 60.0;

class TabletBrowserSlideTest : public ::testing::Test {
protected:
    // The clock moves on before the step, so the slide sees a frame's worth of time pass even
    // while the finger sets the progress.
    void fingerAt(float y)
    {
        now += kFrameTime;
        slide.step(stage, kFrame, &y, now);
    }
    // Null stands for no finger: the progress then comes from the slide's speed and the time since
    // its last step.
    void freeStep(double seconds = kFrameTime)
    {
        now += seconds;
        slide.step(stage, kFrame, nullptr, now);
    }

    TabletBrowserSlide slide;
    RecordingStage stage;
    // Starts far from zero, so a slide that did not take its clock from open() or close() would
    // see a first step of a thousand seconds and jump to its end.
    double now = 1000.0;
};

TEST_F(TabletBrowserSlideTest, BrowseButtonOpenRunsBothSegmentsAndEndsOnTheBrowserLayout)
{
    EXPECT_EQ(slide.open(stage, 0.0f, false, now), TabletBrowserSlide::OpenStart::LowerSegment);
    EXPECT_EQ(stage.take(), (Calls { "layout intermediate 1", "mode 2 1" }));
    EXPECT_EQ(slide.tag(), 1);
    // Speed is progress per second: 5 crosses the 490 points of the lower segment in 0.2 s. The
    // same rate over 94 points is 5 * 490 / 94 = 26.06383, the number expected after the change to
    // tag 2.
    EXPECT_FLOAT_EQ(slide.speed(), 5.0f);
    EXPECT_FLOAT_EQ(slide.progress(), 0.0f);
    EXPECT_FALSE(slide.isDone());

    std::vector<int> tags;
    int frames = 0;
    while (!slide.isDone() && frames < 100) {
        freeStep();
        ++frames;
        // Notes each tag on the frame it first appears. The calls of the change are taken on that
        // same frame, before a later step can add the closing relayout to them.
        if (tags.empty() || tags.back() != slide.tag()) {
            tags.push_back(slide.tag());
            if (slide.tag() == 2) {
                // Same points per second in the shorter segment.
                EXPECT_NEAR(slide.speed(), 26.06383f, 1e-4f);
                EXPECT_EQ(stage.take(), (Calls { "mini", "layout browser 2", "relayout", "mode 3 2" }));
            }
        }
    }
    EXPECT_EQ(tags, (std::vector<int> { 1, 2 }));
    // 0.2 s for 490 points and 94 more at the same rate.
    EXPECT_NEAR(frames * kFrameTime, 0.2 * 584.0 / 490.0, 2 * kFrameTime);
    EXPECT_TRUE(slide.isDone());
    EXPECT_FLOAT_EQ(slide.progress(), 1.0f);
    EXPECT_FLOAT_EQ(slide.speed(), 0.0f);
    // The end asks for one more relayout and nothing else, because layout, mode and control bar
    // were already set when tag 2 began.
    EXPECT_EQ(stage.take(), (Calls { "relayout" }));
    EXPECT_EQ(stage.layout, Layout::Browser);
    EXPECT_TRUE(stage.mini);

    // A finished slide holds still.
    freeStep();
    EXPECT_TRUE(stage.take().empty());
}

TEST_F(TabletBrowserSlideTest, OpeningAndClosingStartFromTheBrowserEdge)
{
    using Open = TabletBrowserSlide::OpenStart;
    using Close = TabletBrowserSlide::CloseStart;
    struct OpenCase {
        float edge;
        bool swipe;
        Open start;
        int tag;
        float speed;
        float progress;
        Calls calls;
    };
    // A start in the lower segment has the edge over 584 as its progress, so 292 gives 0.5; in the
    // upper segment it is (edge - 490) / 94, so 537 gives 47 / 94 = 0.5. The edge 490 itself still
    // counts as lower. At 574 a swipe enters the upper segment, where a start without one finds
    // the browser already up.
    const OpenCase opens[] = {
        { 0.0f, true, Open::LowerSegment, 1, 5.0f, 0.0f, { "layout intermediate 1", "mode 2 1" } },
        { 292.0f, false, Open::LowerSegment, 1, 5.0f, 0.5f, { "layout intermediate 1", "mode 2 1" } },
        { 490.0f, false, Open::LowerSegment, 1, 5.0f, 490.0f / 584.0f, { "layout intermediate 1", "mode 2 1" } },
        { 537.0f, false, Open::UpperSegment, 2, 26.06383f, 0.5f, { "layout browser 2", "mode 3 2" } },
        // Already up: a plain animation, the slide keeps its old numbers.
        { 574.0f, false, Open::AlreadyUp, 0, 0.0f, 0.0f, { "layout browser 0", "mode 3 0" } },
        { 700.0f, false, Open::AlreadyUp, 0, 0.0f, 0.0f, { "layout browser 0", "mode 3 0" } },
        { 574.0f, true, Open::UpperSegment, 2, 26.06383f, 84.0f / 94.0f, { "layout browser 2", "mode 3 2" } },
    };
    for (const OpenCase& c : opens) {
        TabletBrowserSlide fresh;
        RecordingStage record;
        EXPECT_EQ(fresh.open(record, c.edge, c.swipe, now), c.start) << c.edge;
        EXPECT_EQ(record.calls, c.calls) << c.edge;
        EXPECT_EQ(fresh.tag(), c.tag) << c.edge;
        EXPECT_NEAR(fresh.speed(), c.speed, 1e-4f) << c.edge;
        EXPECT_NEAR(fresh.progress(), c.progress, 1e-6f) << c.edge;
        EXPECT_FALSE(fresh.isDone()) << c.edge;
        // The clock is set on every start, AlreadyUp included, because the next step measures its
        // time from it.
        EXPECT_EQ(fresh.clock(), now) << c.edge;
    }

    struct CloseCase {
        float edge;
        Close start;
        int tag;
        float speed;
        float progress;
        Calls calls;
    };
    // Closing progress runs the other way: 1 - (edge - 490) / 94 in the upper segment and 1 - edge
    // / 584 in the lower. At 624 this is 1 - 134 / 94, about -0.43, and it is kept negative, not
    // raised to 0. The start from full screen takes 0.01 and 1.5 and does not work them out from
    // the edge.
    const CloseCase closes[] = {
        { 700.0f, Close::FromFullScreen, 7, 1.5f, 0.01f, { "layout browser 7", "mode 3 7" } },
        { 624.0f, Close::UpperSegment, 3, 26.06383f, 1.0f - 134.0f / 94.0f,
            { "layout intermediate 3", "closed", "mode 2 3" } },
        { 584.0f, Close::UpperSegment, 3, 26.06383f, 0.0f, { "layout intermediate 3", "closed", "mode 2 3" } },
        { 490.0f, Close::LowerSegment, 4, 5.0f, 1.0f - 490.0f / 584.0f,
            { "layout deck 4", "normal", "closed", "mode 1 4" } },
        { 0.0f, Close::LowerSegment, 4, 5.0f, 1.0f, { "layout deck 4", "normal", "closed", "mode 1 4" } },
    };
    for (const CloseCase& c : closes) {
        TabletBrowserSlide fresh;
        RecordingStage record;
        EXPECT_EQ(fresh.close(record, c.edge, now), c.start) << c.edge;
        EXPECT_EQ(record.calls, c.calls) << c.edge;
        EXPECT_EQ(fresh.tag(), c.tag) << c.edge;
        EXPECT_NEAR(fresh.speed(), c.speed, 1e-4f) << c.edge;
        EXPECT_NEAR(fresh.progress(), c.progress, 1e-6f) << c.edge;
    }
}

TEST_F(TabletBrowserSlideTest, CloseFromFullScreenRampsUpAndStopsOnTheBrowserLayout)
{
    slide.close(stage, 768.0f, now);
    // Drops the calls made by close() itself, so that the empty list at the end speaks for the
    // steps alone.
    stage.take();
    // The speed eases from 1.5 towards 5 by a fifth of the gap each frame.
    freeStep(0.1);
    // The gap from 1.5 to 5 is 3.5, a fifth of it 0.7, hence 2.2. The new speed is used in the
    // same step: 2.2 * 0.1 = 0.22 is added to the progress. The next step adds 0.56 and gives
    // 2.76.
    EXPECT_NEAR(slide.speed(), 2.2f, 1e-5f);
    EXPECT_NEAR(slide.progress(), 0.01f + 0.22f, 1e-5f);
    freeStep(0.1);
    EXPECT_NEAR(slide.speed(), 2.76f, 1e-5f);
    EXPECT_NEAR(slide.progress(), 0.23f + 0.276f, 1e-5f);
    int frames = 0;
    while (!slide.isDone() && frames++ < 100) {
        freeStep(0.1);
    }
    EXPECT_TRUE(slide.isDone());
    EXPECT_EQ(slide.tag(), 7);
    // No layout after the browser layout applied at the start.
    EXPECT_TRUE(stage.take().empty());
}

TEST_F(TabletBrowserSlideTest, ClosingFreeRunPassesIntoTheLowerSegmentAtTheSameEdgeSpeed)
{
    slide.close(stage, 584.0f, now);
    stage.take();
    // Also stops if the slide ends while still in tag 3; the tag check below then reports it.
    while (slide.tag() == 3 && !slide.isDone()) {
        freeStep();
    }
    EXPECT_EQ(slide.tag(), 4);
    // The opening's change in reverse: 26.06383 * 94 / 490 is 5 again, so the edge keeps its
    // points per second across 490.
    EXPECT_NEAR(slide.speed(), 26.06383f * 94.0f / 490.0f, 1e-4f);
    // No "closed" here, because close() already reported it when the slide started.
    EXPECT_EQ(stage.take(), (Calls { "normal", "layout deck 4", "relayout", "mode 1 4" }));
    while (!slide.isDone()) {
        freeStep();
    }
    EXPECT_EQ(slide.tag(), 4);
    // Unlike the opening, this run ends without a further relayout.
    EXPECT_TRUE(stage.take().empty());
}

TEST_F(TabletBrowserSlideTest, FingerDraggingTheEdgeUpPassesIntermediateAndBounces)
{
    slide.open(stage, 0.0f, true, now);
    stage.take();
    struct Drag {
        float y;
        int tag;
        float progress;
        Calls calls;
    };
    // Under a finger the lower segment is measured over 490 points. The frame that enters the
    // bounce keeps what is left over in the old segment's length, (600 - 490) / 94 - 1 = 16 / 94.
    // The next step at the same 600 measures it over the bounce's own 184 points, which is why
    // that position appears twice.
    const Drag drags[] = {
        { 100.0f, 1, 100.0f / 490.0f, {} },
        { 480.0f, 1, 480.0f / 490.0f, {} },
        { 500.0f, 2, 10.0f / 94.0f, { "mini", "layout browser 2", "relayout", "mode 3 2" } },
        { 560.0f, 2, 70.0f / 94.0f, {} },
        { 600.0f, 5, 16.0f / 94.0f, { "layout bounce 5", "relayout" } },
        { 600.0f, 5, 16.0f / 184.0f, {} },
        { 768.0f, 5, 1.0f, {} },
    };
    for (const Drag& d : drags) {
        fingerAt(d.y);
        EXPECT_EQ(slide.tag(), d.tag) << d.y;
        EXPECT_NEAR(slide.progress(), d.progress, 1e-5f) << d.y;
        EXPECT_EQ(stage.take(), d.calls) << d.y;
        EXPECT_FALSE(slide.isDone()) << d.y;
    }
    // The animations keep following while the finger is down.
    EXPECT_TRUE(slide.animationReachedEnd(5, true));
    EXPECT_FALSE(slide.animationReachedEnd(5, false));
}

TEST_F(TabletBrowserSlideTest, OneLongFingerJumpGoesStraightToTheBounce)
{
    slide.open(stage, 0.0f, true, now);
    stage.take();
    fingerAt(650.0f);
    EXPECT_EQ(slide.tag(), 5);
    EXPECT_NEAR(slide.progress(), 160.0f / 94.0f - 1.0f, 1e-5f);
    // One step crosses both 490 and 584, so the browser layout is passed over for the bounce
    // layout, while the mode call still carries tag 2.
    EXPECT_EQ(stage.take(), (Calls { "mini", "layout bounce 5", "relayout", "mode 3 2", "relayout" }));

    TabletBrowserSlide far;
    far.open(stage, 0.0f, true, now);
    float y = 760.0f;
    far.step(stage, kFrame, &y, now + kFrameTime);
    EXPECT_EQ(far.tag(), 5);
    // (760 - 490) / 94 - 1 is about 1.87, which is held at 0.99, so the jump stops short of the
    // bounce's end.
    EXPECT_FLOAT_EQ(far.progress(), 0.99f);
}

TEST_F(TabletBrowserSlideTest, FingerDraggingDownTurnsIntoTheLowerSegmentAndBack)
{
    // The recorder starts with this off; setting it first lets the later check prove that the
    // slide switched it off.
    stage.mini = true;
    slide.close(stage, 584.0f, now);
    stage.take();
    fingerAt(500.0f);
    EXPECT_EQ(slide.tag(), 3);
    EXPECT_NEAR(slide.progress(), 1.0f - 10.0f / 94.0f, 1e-5f);
    fingerAt(480.0f);
    EXPECT_EQ(slide.tag(), 4);
    EXPECT_FALSE(stage.mini);
    // 1 - 480 / 490 = 10 / 490: while closing, the progress grows as the edge goes down.
    EXPECT_NEAR(slide.progress(), 10.0f / 490.0f, 1e-5f);
    EXPECT_EQ(stage.take(), (Calls { "normal", "layout deck 4", "relayout", "mode 1 4" }));

    // Back up past 490: the browser counts as open again.
    fingerAt(500.0f);
    // Turning back gives the opening tag 2, not the closing tag 3, so the progress counts up from
    // 490 again.
    EXPECT_EQ(slide.tag(), 2);
    EXPECT_NEAR(slide.progress(), 10.0f / 94.0f, 1e-5f);
    EXPECT_EQ(stage.take(), (Calls { "layout browser 2", "open", "mini", "mode 2 0", "relayout", "mode 3 2" }));

    // Below 490 again from tag 2: back into tag 4.
    fingerAt(441.0f);
    EXPECT_EQ(slide.tag(), 4);
    EXPECT_NEAR(slide.progress(), 49.0f / 490.0f, 1e-5f);
    // "closed" belongs to this change, since the browser was reported open on the way up. The
    // earlier change, from tag 3, needed none.
    EXPECT_EQ(stage.take(), (Calls { "layout deck 4", "closed", "normal", "mode 2 0", "relayout", "mode 1 4" }));
}

TEST_F(TabletBrowserSlideTest, ClosingFingerPulledAboveTheOpenPositionBounces)
{
    slide.close(stage, 584.0f, now);
    stage.take();
    fingerAt(600.0f);
    EXPECT_EQ(slide.tag(), 5);
    // The negative progress waits for the next step; the animations stop.
    EXPECT_LT(slide.progress(), 0.0f);
    EXPECT_FALSE(slide.animationReachedEnd(5, true));
    EXPECT_EQ(stage.take(), (Calls { "layout bounce 5", "mode 3 0", "relayout" }));
    fingerAt(630.0f);
    EXPECT_EQ(slide.tag(), 5);
    // Measured from the open position: (630 - 584) / 184 = 0.25.
    EXPECT_NEAR(slide.progress(), 46.0f / 184.0f, 1e-5f);
    // Down below the open position again: into the upper segment.
    fingerAt(574.0f);
    EXPECT_EQ(slide.tag(), 3);
    // In tag 3 again, the progress counts down from the open position: (584 - 574) / 94.
    EXPECT_NEAR(slide.progress(), 10.0f / 94.0f, 1e-5f);
    EXPECT_EQ(stage.take(), (Calls { "layout intermediate 3", "relayout", "mode 2 3" }));
}

TEST_F(TabletBrowserSlideTest, ShortFrameHasNoBounceSegmentAndStillEnds)
{
    // Frames no taller than the open position: the bounce and full-screen
    // segments have no length, so they count as reached.
    for (float height : { 584.0f, 560.0f }) {
        // The stretch above 584 is 0 points long in the first frame and -24 in the second, so a
        // plain division by it would give a value that is not finite or has the wrong sign.
        const TabletBrowserSlide::Frame shortFrame { 0.0f, height };
        TabletBrowserSlide s;
        RecordingStage record;
        s.open(record, 537.0f, true, now);
        // 600 takes the slide into tag 5; the 590 that follows is then measured over the segment
        // without length.
        float y = 600.0f;
        s.step(record, shortFrame, &y, now + 0.01);
        ASSERT_EQ(s.tag(), 5) << height;
        y = 590.0f;
        s.step(record, shortFrame, &y, now + 0.02);
        EXPECT_TRUE(std::isfinite(s.progress())) << height;
        EXPECT_GE(s.progress(), 0.0f) << height;
        EXPECT_LE(s.progress(), 1.0f) << height;
        s.step(record, shortFrame, nullptr, now + 0.03);
        EXPECT_TRUE(s.isDone()) << height;

        TabletBrowserSlide full;
        full.close(record, 700.0f, now);
        full.step(record, shortFrame, &y, now + 0.01);
        EXPECT_TRUE(std::isfinite(full.progress())) << height;
    }
}

TEST_F(TabletBrowserSlideTest, ReleaseDecisions)
{
    using Release = TabletBrowserSlide::Release;
    struct Case {
        const char* what;
        bool closing; // the slide started as a close, else as an open
        float fromEdge; // the browser's edge when it started
        float startY;
        float endY;
        float velocity; // each of the four samples
        Release expected;
    };
    // A gentle upward move closes if it ends at 120 and opens at 150. The throw of -50000 turns
    // the result at 150 into a close but not at 600, where the position above 584 decides.
    const Case cases[] = {
        { "up, ends low", false, 0.0f, 40.0f, 120.0f, 300.0f, Release::Close },
        { "up, ends at 150", false, 0.0f, 40.0f, 150.0f, 300.0f, Release::Open },
        { "up, ends at 150, thrown down", false, 0.0f, 40.0f, 150.0f, -50000.0f, Release::Close },
        { "up, above the open position", false, 0.0f, 40.0f, 600.0f, -50000.0f, Release::Open },
        { "down, ends at 500", true, 584.0f, 584.0f, 500.0f, -300.0f, Release::OpenWithMiniDecks },
        { "down, ends at 300", true, 584.0f, 584.0f, 300.0f, -300.0f, Release::Close },
        // No distance left while the finger last moved down: no speed,
        // not an infinite throw.
        { "up, stops at 490", false, 537.0f, 480.0f, 490.0f, -300.0f, Release::Open },
        { "up, stands still", false, 0.0f, 40.0f, 300.0f, 0.0f, Release::Open },
    };
    for (const Case& c : cases) {
        TabletBrowserSlide s;
        RecordingStage record;
        if (c.closing) {
            s.close(record, c.fromEdge, now);
        } else {
            s.open(record, c.fromEdge, true, now);
        }
        float y = c.endY;
        // Brings the slide to the end position first, because the release speed is worked out from
        // the progress still left.
        s.step(record, kFrame, &y, now + 0.01);
        s.clearVelocities();
        for (int i = 0; i < 4; ++i) {
            s.addVelocity(c.velocity, now + 0.01);
        }
        EXPECT_EQ(s.release(kFrame, c.startY, c.endY, c.endY), c.expected) << c.what;
        EXPECT_TRUE(std::isfinite(s.speed())) << c.what;
        // Holds for the throws of -50000 as well: a release does not pass on the finger's full
        // speed.
        EXPECT_LE(s.speed(), 1.0f) << c.what;
    }
}

TEST_F(TabletBrowserSlideTest, ReleaseSpeedIsTheRemainingProgressOverTheTimeLeft)
{
    slide.open(stage, 0.0f, true, now);
    fingerAt(245.0f);
    slide.clearVelocities();
    // Only the last four samples count; unwritten ones count as 0.
    slide.addVelocity(490.0f, now);
    // One sample written out of four: 490 / 4 = 122.5.
    EXPECT_FLOAT_EQ(slide.meanVelocity(), 122.5f);
    for (float v : { 9999.0f, 9999.0f, 98.0f, 98.0f, 98.0f, 98.0f }) {
        slide.addVelocity(v, now);
    }
    // The count runs on past four, 1 + 6 = 7, while the mean has already lost both 9999 samples.
    EXPECT_EQ(slide.velocityCount(), 7u);
    EXPECT_FLOAT_EQ(slide.meanVelocity(), 98.0f);
    // Half of the lower segment left: 245 points at 98 points/s is 2.5 s.
    slide.release(kFrame, 40.0f, 245.0f, 245.0f);
    EXPECT_NEAR(slide.speed(), 0.5f / 2.5f, 1e-6f);
    slide.clearVelocities();
    EXPECT_EQ(slide.velocityCount(), 0u);
    EXPECT_FLOAT_EQ(slide.meanVelocity(), 0.0f);
}

TEST_F(TabletBrowserSlideTest, AnimationDelegateFollowsTheCurrentTransitionOnly)
{
    slide.open(stage, 0.0f, true, now);
    fingerAt(245.0f);
    float progress = -1.0f;
    // Tag 1 is current, so a step for tag 2 answers true and leaves the progress untouched. The
    // current tag answers false and fills it in: 245 / 490 = 0.5.
    EXPECT_TRUE(slide.animationStep(2, progress));
    EXPECT_FLOAT_EQ(progress, -1.0f);
    EXPECT_FALSE(slide.animationStep(1, progress));
    EXPECT_FLOAT_EQ(progress, 0.5f);
    // For the current tag the answer repeats the second argument here: the animation goes on
    // following only while the finger is down.
    EXPECT_FALSE(slide.animationReachedEnd(1, false));
    EXPECT_TRUE(slide.animationReachedEnd(1, true));
}

} // namespace
