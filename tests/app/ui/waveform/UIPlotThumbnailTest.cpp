#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "WaveformViewTest.h"
#include "app/ui/waveform/GLPlotTexture.h"
#include "app/ui/waveform/IUIPlotThumbnailDelegate.h"
#include "app/ui/waveform/UICuePoint.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "app/ui/waveform/WaveformRenderer.h"
#include "core/playback/DeckPlayPosition.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ui/TestClock.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

using zo::kesk::CuePoint;

using zo::kesk::UIPlotThumbnail;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

// What the thumbnail told its owner, one line per call.
class RecordingDelegate : public zo::kesk::IUIPlotThumbnailDelegate {
public:
    void onThumbnailTouchBegan(UIPlotThumbnail*, int64_t position, const UIPoint&, int id) override
    {
        calls.push_back("began " + std::to_string(position) + " " + std::to_string(id));
    }
    void onThumbnailTouchMoved(UIPlotThumbnail*, int64_t position, const UIPoint&, int id) override
    {
        calls.push_back("moved " + std::to_string(position) + " " + std::to_string(id));
    }
    void onThumbnailTouchEnded(UIPlotThumbnail*, int64_t position, const UIPoint&, int id) override
    {
        calls.push_back("ended " + std::to_string(position) + " " + std::to_string(id));
    }
    void onThumbnailTouchCancelled(UIPlotThumbnail*, int id) override
    {
        calls.push_back("cancelled " + std::to_string(id));
    }
    void onThumbnailSwipeLeft(UIPlotThumbnail*) override { calls.push_back("swipe"); }

    std::vector<std::string> calls;
};

constexpr int64_t kTicksPerPoint = 10000;

class UIPlotThumbnailTest : public waveform_test::WaveformViewTest {
protected:
    void SetUp() override
    {
        WaveformViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_thumbnail = std::make_unique<UIPlotThumbnail>();
        m_thumbnail->delegate = &m_delegate;
    }
    // A 500-point thumbnail at x = 100 over a stream of 500 * 10000 ticks.
    waveform_test::FakePlotStream* attachStream(bool withData = true)
    {
        auto* stream = new waveform_test::FakePlotStream(500 * kTicksPerPoint * 44100 / 10000000);
        if (withData) {
            stream->source.setConstantStripe(1024, 9000, 3000, 2000);
        }
        m_thumbnail->setOriginAndSize(UIPoint(100, 0), Size<float>(500, 40));
        m_thumbnail->setPlotStream(stream);
        stream->release(); // the thumbnail holds it
        return stream;
    }

    RecordingDelegate m_delegate;
    std::unique_ptr<UIPlotThumbnail> m_thumbnail;
};

// A "Stripe.xml" with a child of the wrong type and one missing: one log
// line each, and no operation touches the missing children. The layout is
// loaded once per process, so this runs in a process of its own.
class BrokenStripeTest : public waveform_test::WaveformViewTest {
protected:
    // 0 when all is as expected; otherwise the first failed check, on
    // standard error.
    int scenario()
    {
        const std::string resources = (m_home / "resources");
        std::filesystem::create_directories(resources + "/common/layout");
        std::ofstream(resources + "/common/layout/Stripe.xml")
            << "<?xml version=\"1.0\"?>\n<document>\n<uiitemlist>\n"
               "<uiitem type=\"uiimage\" name=\"loop\"/>\n"
               "<uiitem type=\"uistretchimage\" name=\"viewportblue\"/>\n"
               "<uiitem type=\"uistretchimage\" name=\"viewportred\"/>\n"
               "<uiitem type=\"uistretchimage\" name=\"playheadjumpback\"/>\n"
               "<uiitem type=\"uistretchimage\" name=\"playheadlocaljumpback\"/>\n"
               "</uiitemlist>\n</document>\n";
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(zo::vekit::String(resources), zo::vekit::String("t")));
        zo::vekit::UIResource::setDirectoryMap(
            std::make_shared<zo::vekit::FileDirectoryMap>(zo::vekit::String(m_home.path())));
        testing_support::LogCapture log;
        UIPlotThumbnail thumbnail;
        std::vector<std::string> lines = log.take();
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                        [](const std::string& line) { return line.find("Stripe.xml") == std::string::npos; }),
            lines.end());
        if (lines.size() != 2 || lines[0].find("\"loop\"") == std::string::npos
            || lines[1].find("\"playhead\"") == std::string::npos) {
            std::fprintf(stderr, "expected one line for \"loop\" and one for \"playhead\"\n");
            return 1;
        }
        if (thumbnail.child(UIPlotThumbnail::kLoop) != nullptr
            || thumbnail.child(UIPlotThumbnail::kPlayhead) != nullptr) {
            std::fprintf(stderr, "a broken child was kept\n");
            return 2;
        }
        auto* stream = new waveform_test::FakePlotStream(44100 * 10);
        stream->source.setConstantStripe(1024, 9000, 3000, 2000);
        thumbnail.setOriginAndSize(UIPoint(0, 0), Size<float>(300, 40));
        thumbnail.setPlotStream(stream);
        stream->release();
        DeckPlayPosition position;
        position.m_playTime = 3 * 10000000LL;
        position.m_shadowTime = 2 * 10000000LL;
        thumbnail.setPlayheads(position);
        thumbnail.setViewportRange(0, 4 * 10000000LL);
        thumbnail.setLoop(true, 10000000LL, 2 * 10000000LL);
        thumbnail.flashViewport(true, true);
        thumbnail.updateViewportFrames();
        thumbnail.setSize(Size<float>(320, 40));
        return thumbnail.textureImage()->isHidden() ? 3 : 0;
    }
};

TEST_F(BrokenStripeTest, MissingOrMistypedChildrenAreLoggedAndLeftAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(scenario()), ::testing::ExitedWithCode(0), "");
}

TEST_F(UIPlotThumbnailTest, DividerShowsUntilTheFirstSuccessfulRender)
{
    zo::vekit::UIImage* image = m_thumbnail->textureImage();
    EXPECT_EQ(image->imageName(), "waveform-divider.png");
    EXPECT_FALSE(image->isHidden());
    for (int i = 0; i < UIPlotThumbnail::kChildCount; ++i) {
        EXPECT_NE(m_thumbnail->child(i), nullptr) << UIPlotThumbnail::kChildNames[i];
    }

    waveform_test::FakePlotStream* stream = attachStream(false);
    EXPECT_TRUE(image->isHidden()) << "the stripe is not ready yet";
    stream->source.setConstantStripe(1024, 9000, 3000, 2000);
    m_thumbnail->refreshScale();
    EXPECT_FALSE(image->isHidden());
    EXPECT_EQ(m_thumbnail->ticksPerPoint(), stream->getDuration() / 500);
}

TEST_F(UIPlotThumbnailTest, FrameWidthStaysBetween10And100AndIgnoresOnePointChanges)
{
    attachStream();
    const int64_t t = m_thumbnail->ticksPerPoint();
    struct Row {
        int columns;
        int frame;
    };
    const Row rows[]
        = { { 5, 10 }, { 9, 10 }, { 50, 50 }, { 51, 50 }, { 49, 50 }, { 52, 52 }, { 101, 100 }, { 300, 100 } };
    for (const Row& row : rows) {
        m_thumbnail->setViewportRange(100 * t, (100 + row.columns) * t);
        EXPECT_EQ(m_thumbnail->frameWidth(), row.frame) << row.columns;
    }
}

TEST_F(UIPlotThumbnailTest, TouchPositionsAtTheEdgesAndTheSwipeThreshold)
{
    testing_support::TestClock clock;
    attachStream();
    const int64_t t = m_thumbnail->ticksPerPoint();
    zo::vekit::UIItem* handler = nullptr;
    m_thumbnail->touchBegan(UIPoint(600, 20), 1, &handler);
    EXPECT_EQ(handler, m_thumbnail.get());
    m_thumbnail->touchEnded(UIPoint(40, 20), 1);
    EXPECT_EQ(m_delegate.calls, (std::vector<std::string> { "began " + std::to_string(500 * t) + " 1", "ended 0 1" }));

    struct Row {
        float endX; // after 0.1 s from x = 400
        bool swipe;
    };
    for (const Row row : { Row { 320, true }, Row { 340, false } }) {
        m_delegate.calls.clear();
        m_thumbnail->touchBegan(UIPoint(400, 20), 2, &handler);
        clock.advance(0.1);
        m_thumbnail->touchMoved(UIPoint(row.endX, 20), 2);
        // A second event at the same instant keeps the measured speed.
        m_thumbnail->touchMoved(UIPoint(row.endX, 20), 2);
        m_thumbnail->touchEnded(UIPoint(row.endX, 20), 2);
        const std::vector<std::string> expected = row.swipe
            ? std::vector<std::string> { "began", "moved", "moved", "swipe", "ended" }
            : std::vector<std::string> { "began", "moved", "moved", "ended" };
        ASSERT_EQ(m_delegate.calls.size(), expected.size()) << row.endX;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(m_delegate.calls[i].rfind(expected[i], 0), 0u) << m_delegate.calls[i];
        }
    }

    m_delegate.calls.clear();
    m_thumbnail->touchesDisabled = true;
    handler = nullptr;
    m_thumbnail->touchBegan(UIPoint(400, 20), 3, &handler);
    m_thumbnail->touchMoved(UIPoint(300, 20), 3);
    m_thumbnail->touchEnded(UIPoint(300, 20), 3);
    m_thumbnail->touchCancelled(UIPoint(300, 20), 3);
    EXPECT_EQ(handler, m_thumbnail.get()) << "the touch is still claimed";
    EXPECT_TRUE(m_delegate.calls.empty());
}

TEST_F(UIPlotThumbnailTest, HotCueMarkersOnlyForSlotsZeroToSevenAndNoRenderForTheSameEmptyList)
{
    attachStream();
    const int64_t t = m_thumbnail->ticksPerPoint();
    zo::vekit::SimplePtrArray<CuePoint*> cues;
    for (const int index : { 0, 2, 8, -1 }) {
        auto* cue = new CuePoint();
        cue->m_hotCueIndex = index;
        cue->m_position = (50 + 10 * index) * t;
        cues.add(cue);
    }
    m_thumbnail->setCuePoints(cues, nullptr);
    ASSERT_EQ(m_thumbnail->markers().size(), 2u);
    EXPECT_EQ(m_thumbnail->markers()[0]->getId(), 0);
    EXPECT_EQ(m_thumbnail->markers()[0]->label()->getText(), "1");
    EXPECT_EQ(m_thumbnail->markers()[1]->label()->getText(), "3");
    // Tablet markers: 24 wide, left edge 2 points left of the cue's column.
    EXPECT_FLOAT_EQ(m_thumbnail->markers()[1]->getOrigin().x, 100 + 70 - 2);

    const zo::vekit::SimplePtrArray<CuePoint*> none;
    m_thumbnail->setCuePoints(none, nullptr);
    EXPECT_TRUE(m_thumbnail->markers().empty());
    const int renders = m_thumbnail->renderCount();
    m_thumbnail->setCuePoints(none, nullptr);
    EXPECT_EQ(m_thumbnail->renderCount(), renders);
}

// A load asks for the overview several times in one frame (the stream, the
// deck's first look for stripe data, the cues, a relayout): one drawing
// serves them all; new data, a new length or another stream draw again.
TEST_F(UIPlotThumbnailTest, TheOverviewIsDrawnAgainOnlyForNewStripeData)
{
    waveform_test::FakePlotStream* stream = attachStream();
    ASSERT_EQ(m_thumbnail->renderCount(), 1);
    ASSERT_FALSE(m_thumbnail->textureImage()->isHidden());

    zo::vekit::SimplePtrArray<CuePoint*> cues;
    auto* cue = new CuePoint();
    cue->m_hotCueIndex = 1;
    cue->m_position = 40 * m_thumbnail->ticksPerPoint();
    cues.add(cue);
    m_thumbnail->refreshScale();
    m_thumbnail->setCuePoints(cues, nullptr);
    m_thumbnail->setSize(Size<float>(500, 40));
    m_thumbnail->layoutContents();
    m_thumbnail->setPlotStream(stream); // the same stream again
    EXPECT_EQ(m_thumbnail->renderCount(), 1) << "nothing new to show";
    EXPECT_FALSE(m_thumbnail->textureImage()->isHidden()) << "the drawn stripe stays shown";
    EXPECT_EQ(m_thumbnail->markers().size(), 1u) << "markers are children: they need no drawing";

    stream->countNewData();
    m_thumbnail->refreshScale();
    EXPECT_EQ(m_thumbnail->renderCount(), 2) << "new stripe data";
    stream->setSamples(stream->getLength() * 2);
    m_thumbnail->refreshScale();
    EXPECT_EQ(m_thumbnail->renderCount(), 3) << "a new length";
    auto* other = new waveform_test::FakePlotStream(stream->getLength());
    other->source.setConstantStripe(1024, 9000, 3000, 2000);
    m_thumbnail->setPlotStream(other);
    other->release();
    EXPECT_EQ(m_thumbnail->renderCount(), 4) << "another stream";
}

// Drawn in parts, a first drawing is one lane a frame from the frame after
// it starts, shown once whole; the same stripe asked for again meanwhile
// does not start it over, new data does; a shown overview is drawn again in
// parts too, into a second texture, and keeps showing its last drawing (no
// half-drawn waveform on screen) until the new one is whole.
TEST_F(UIPlotThumbnailTest, AFirstDrawingInPartsIsOneLaneAFrameAndShowsOnceWhole)
{
    const int lanes = zo::kesk::WaveformRenderer::kStripeLanes;
    m_thumbnail->setDrawsInParts(true);
    waveform_test::FakePlotStream* stream = attachStream();
    EXPECT_EQ(m_thumbnail->laneDraws(), 1);
    EXPECT_TRUE(m_thumbnail->isDrawing());
    m_thumbnail->refreshScale();
    m_thumbnail->layoutContents();
    m_thumbnail->continueDrawing(); // the frame that started it
    EXPECT_EQ(m_thumbnail->laneDraws(), 1);
    EXPECT_EQ(m_thumbnail->renderCount(), 1) << "the same stripe: not started over";

    stream->countNewData();
    m_thumbnail->refreshScale();
    EXPECT_EQ(m_thumbnail->renderCount(), 2) << "new stripe data: started over";
    EXPECT_EQ(m_thumbnail->laneDraws(), 2);
    m_thumbnail->continueDrawing();
    for (int lane = 2; lane <= lanes; ++lane) {
        EXPECT_TRUE(m_thumbnail->textureImage()->isHidden()) << "not whole yet";
        zo::vekit::UIDisplayDemand::take();
        m_thumbnail->continueDrawing();
        EXPECT_EQ(m_thumbnail->laneDraws(), lane + 1);
        EXPECT_TRUE(zo::vekit::UIDisplayDemand::pending()) << "a frame for the next part, or to show it";
    }
    EXPECT_FALSE(m_thumbnail->isDrawing());
    EXPECT_FALSE(m_thumbnail->textureImage()->isHidden());
    m_thumbnail->continueDrawing();
    EXPECT_EQ(m_thumbnail->laneDraws(), lanes + 1);

    // Shown: each new drawing goes lane by lane into the texture not on
    // screen, then takes the shown one's place; the two take turns.
    std::vector<const zo::vekit::GLTexture*> shownTextures { m_thumbnail->texture().get() };
    for (int redrawing = 1; redrawing <= 2; ++redrawing) {
        const int drawsBefore = m_thumbnail->laneDraws();
        const zo::vekit::GLTexture* shown = m_thumbnail->texture().get();
        stream->countNewData();
        m_thumbnail->refreshScale();
        EXPECT_TRUE(m_thumbnail->isDrawing());
        EXPECT_EQ(m_thumbnail->laneDraws(), drawsBefore + 1) << "one lane in the frame that starts it";
        m_thumbnail->continueDrawing(); // the frame that started it
        for (int lane = 2; lane <= lanes; ++lane) {
            EXPECT_FALSE(m_thumbnail->textureImage()->isHidden());
            EXPECT_EQ(m_thumbnail->texture().get(), shown) << "the last drawing shows until the new one is whole";
            EXPECT_EQ(m_thumbnail->textureImage()->texture().get(), shown);
            m_thumbnail->continueDrawing();
            EXPECT_EQ(m_thumbnail->laneDraws(), drawsBefore + lane);
        }
        EXPECT_FALSE(m_thumbnail->isDrawing());
        EXPECT_NE(m_thumbnail->texture().get(), shown);
        EXPECT_EQ(m_thumbnail->textureImage()->texture().get(), m_thumbnail->texture().get());
        shownTextures.push_back(m_thumbnail->texture().get());
    }
    EXPECT_EQ(shownTextures[2], shownTextures[0]) << "the second texture is made once";

    auto* other = new waveform_test::FakePlotStream(stream->getLength());
    other->source.setConstantStripe(1024, 9000, 3000, 2000);
    m_thumbnail->setPlotStream(other);
    other->release();
    EXPECT_TRUE(m_thumbnail->isDrawing()) << "another stream's first drawing";
    EXPECT_TRUE(m_thumbnail->textureImage()->isHidden());
}

TEST_F(UIPlotThumbnailTest, PlayheadsHideAtZeroAndTheLoopWaitsForTheDeckAfterARelayout)
{
    attachStream();
    const int64_t t = m_thumbnail->ticksPerPoint();
    DeckPlayPosition position;
    position.m_playTime = 200 * t;
    m_thumbnail->setPlayheads(position);
    EXPECT_TRUE(m_thumbnail->child(UIPlotThumbnail::kPlayheadJumpBack)->isHidden());
    EXPECT_FLOAT_EQ(m_thumbnail->child(UIPlotThumbnail::kPlayhead)->getCenter().x, 300);
    position.m_shadowTime = 150 * t;
    m_thumbnail->setPlayheads(position);
    EXPECT_FALSE(m_thumbnail->child(UIPlotThumbnail::kPlayheadJumpBack)->isHidden());

    m_thumbnail->setLoop(true, 10 * t, 30 * t);
    EXPECT_FALSE(m_thumbnail->child(UIPlotThumbnail::kLoop)->isHidden());
    m_thumbnail->setSize(Size<float>(500, 50));
    EXPECT_TRUE(m_thumbnail->child(UIPlotThumbnail::kLoop)->isHidden());
}

// The playhead keeps its drawn height on a tall overview and stays inside
// a short one (a deck strip's), and grows back when the overview does.
TEST_F(UIPlotThumbnailTest, ThePlayheadStaysInsideAShortOverview)
{
    attachStream();
    DeckPlayPosition position;
    position.m_playTime = 200 * m_thumbnail->ticksPerPoint();
    const zo::vekit::UIItem* playhead = m_thumbnail->child(UIPlotThumbnail::kPlayhead);
    const float drawn = playhead->getHeight();
    for (const float height : { 60.0f, 12.0f, 60.0f }) {
        m_thumbnail->setOriginAndSize(UIPoint(100, 0), Size<float>(500, height));
        m_thumbnail->setPlayheads(position);
        const float expected = std::min(drawn, height);
        EXPECT_FLOAT_EQ(playhead->getHeight(), expected) << "on an overview of " << height;
        EXPECT_FLOAT_EQ(playhead->getCenter().y, height / 2) << "on an overview of " << height;
    }
}

// The viewport's frames stay inside the overview at a track's ends: cut at
// its edges, where they would reach past them, and whole elsewhere.
TEST_F(UIPlotThumbnailTest, TheViewportFramesStayInsideTheOverview)
{
    attachStream();
    const int64_t t = m_thumbnail->ticksPerPoint();
    struct Row {
        const char* where;
        int center; // the viewport's centre and the playhead's, in points
        float left; // the frame's expected edges, in the parent's points
        float right;
    };
    const Row rows[] = {
        { "the track's start", 10, 100, 135 },
        { "the middle", 250, 325, 375 },
        { "the track's end", 490, 565, 600 },
        { "the very end", 500, 575, 600 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        DeckPlayPosition position;
        position.m_playTime = row.center * t;
        m_thumbnail->setPlayheads(position);
        m_thumbnail->setViewportRange((row.center - 25) * t, (row.center + 25) * t);
        for (const int frame : { UIPlotThumbnail::kViewportBlue, UIPlotThumbnail::kViewportRed }) {
            const zo::vekit::UIItem* item = m_thumbnail->child(frame);
            EXPECT_FLOAT_EQ(item->getOrigin().x, row.left) << UIPlotThumbnail::kChildNames[frame];
            EXPECT_FLOAT_EQ(item->getOrigin().x + item->getWidth(), row.right) << UIPlotThumbnail::kChildNames[frame];
            EXPECT_FLOAT_EQ(item->getHeight(), 40) << UIPlotThumbnail::kChildNames[frame];
        }
    }
}

// A stream without a data source (a track whose analysis never started):
// the overview stays empty with one log line, also when it replaces a
// stream whose source is gone by then, and later renders read nothing.
class SourcelessPlotStream : public waveform_test::FakePlotStream {
public:
    using FakePlotStream::FakePlotStream;
    zo::kesk::IWaveformDataSource* getDataSource() override { return nullptr; }
};

TEST_F(UIPlotThumbnailTest, AStreamWithoutDataSourceDrawsNothingAndLogsOnce)
{
    waveform_test::FakePlotStream* first = attachStream();
    const int readsBefore = first->source.stripeReads;
    first->retain(); // watched below, after the thumbnail let it go
    testing_support::LogCapture log;
    auto* sourceless = new SourcelessPlotStream(500 * kTicksPerPoint * 44100 / 10000000);
    EXPECT_NO_THROW(m_thumbnail->setPlotStream(sourceless));
    sourceless->release();
    EXPECT_NO_THROW(m_thumbnail->refreshScale());
    EXPECT_NO_THROW(m_thumbnail->renderTexture());
    m_thumbnail->setSize(Size<float>(400, 40));
    EXPECT_TRUE(m_thumbnail->textureImage()->isHidden());
    EXPECT_EQ(first->source.stripeReads, readsBefore) << "the last stream's source was read";
    EXPECT_EQ(log.count("UIPlotThumbnail"), 1);
    first->release();

    // Without any stream before it, the first render must not throw either.
    UIPlotThumbnail fresh;
    auto* alone = new SourcelessPlotStream(44100);
    fresh.setOriginAndSize(UIPoint(0, 0), Size<float>(300, 40));
    EXPECT_NO_THROW(fresh.setPlotStream(alone));
    alone->release();
    EXPECT_TRUE(fresh.textureImage()->isHidden());
}

} // namespace
