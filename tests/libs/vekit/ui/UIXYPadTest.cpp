/*
 * Checks how the XY pad maps touches to positions from 0 to 1, how its markers move and what it
 * draws, then a progress bar's clamping and width. The pad tests call the touch methods on the pad
 * itself; its messages queue on the root item, and reports() drains them into values that can be
 * compared as a sequence. Draining empties the queue, so a check sees only what came after the
 * last drain. Animations move when a test advances the hand-stepped clock and then steps the root.
 */
#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "UITestItems.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIProgressBar.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UIXYPad.h"

namespace zo::vekit {
namespace {

using testing::drainMessages;
using testing::Journal;
using testing::ManualClock;
using testing::RecordingItem;

struct PadReport {
    float x;
    float y;
    bool final;
    bool operator==(const PadReport& o) const { return x == o.x && y == o.y && final == o.final; }
};

// googletest finds this operator by argument-dependent lookup, so it has to stay in the namespace
// of PadReport; without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& out, const PadReport& r)
{
    return out << "(" << r.x << ", " << r.y << (r.final ? ", final)" : ")");
}

// A pad 261 x 161 from (0, 0): its touch area is 200 x 100 from (30.5, 30.5).
struct PadFixture : ::testing::Test {
    PadFixture()
    {
        // With this size a touch at x maps to (x - 30.5) / 200 and one at y to (y - 30.5) / 100,
        // so (130.5, 80.5) gives (0.5, 0.5).
        pad = new UIXYPad();
        pad->setOriginAndSize(UIPoint(0, 0), Size<float>(261, 161));
        root.addChild(pad);
    }
    std::vector<PadReport> reports()
    {
        std::vector<PadReport> out;
        for (const UIMessage& m : drainMessages(root)) {
            EXPECT_EQ(m.getType(), kUIMsgXYPadChanged);
            EXPECT_FALSE(m.hasParam("id") || m.hasParam("serial"));
            PadReport r { -1, -1, false };
            EXPECT_TRUE(m.getFloat("xpos", r.x));
            EXPECT_TRUE(m.getFloat("ypos", r.y));
            EXPECT_TRUE(m.getBool("finalUpdate", r.final));
            out.push_back(r);
        }
        return out;
    }
    void tap(const UIPoint& p, int id)
    {
        UIItem* handler = nullptr;
        pad->touchBegan(p, id, &handler);
        pad->touchEnded(p, id);
    }
    ManualClock clock;
    UIItem root;
    UIXYPad* pad;
};

TEST_F(PadFixture, TheMarginBandReportsTheEdges)
{
    ASSERT_TRUE(UIItemFactory::isRegistered("uixypad"));
    // Points in the margin clamp axis by axis: at (30, 160) x lies 0.5 short of the area and gives
    // 0, while y lies past 130.5 and gives 1.
    const struct {
        UIPoint p;
        PadReport expected;
    } cases[] = {
        { UIPoint(1, 1), { 0, 0, true } },
        { UIPoint(30, 160), { 0, 1, true } },
        { UIPoint(231, 131), { 1, 1, true } },
        { UIPoint(260, 10), { 1, 0, true } },
        { UIPoint(130.5f, 80.5f), { 0.5f, 0.5f, true } },
    };
    for (const auto& c : cases) {
        tap(c.p, 1);
        const auto got = reports();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1], c.expected) << c.p.x << ", " << c.p.y;
    }
}

// Finger 2 goes down at (0.1, 0.2) while finger 1 is still held. Its lift sends no final report;
// that comes when finger 1 goes up at (120 / 200, 50 / 100) = (0.6, 0.5). Id 9 never began, and
// the second lift of finger 1 comes after its end, so neither adds a report.
TEST_F(PadFixture, OnlyTheNewestFingerSteers)
{
    UIItem* handler = nullptr;
    pad->touchBegan(UIPoint(130.5f, 80.5f), 1, &handler);
    pad->touchBegan(UIPoint(50.5f, 50.5f), 2, &handler);
    pad->touchMoved(UIPoint(150.5f, 80.5f), 1);
    pad->touchMoved(UIPoint(70.5f, 50.5f), 9);
    pad->touchEnded(UIPoint(50.5f, 50.5f), 2);
    pad->touchEnded(UIPoint(150.5f, 80.5f), 1);
    pad->touchEnded(UIPoint(150.5f, 80.5f), 1);
    EXPECT_EQ(reports(),
        (std::vector<PadReport> {
            { 0.5f, 0.5f, false }, { 0.1f, 0.2f, false }, { 0.6f, 0.5f, false }, { 0.6f, 0.5f, true } }));
}

TEST_F(PadFixture, AlternateModeReturnsToTheStoredReleasePoint)
{
    // The position (0.1, 0.2) set next centres the marker on (50.5, 50.5), and this size makes it
    // cover 40.5 to 60.5 both ways. The touches at 130.5 and 170.5 therefore begin beside it, and
    // the one at (50.5, 50.5) begins on it.
    pad->marker()->setSize(Size<float>(20, 20));
    pad->setPosition(true, true, 0.1f, 0.2f);
    pad->setAlternateMode(true);
    UIItem* handler = nullptr;

    tap(UIPoint(130.5f, 80.5f), 1);
    EXPECT_EQ(reports().back(), (PadReport { 0.5f, 0.5f, true })) << "the first release is stored";

    pad->touchBegan(UIPoint(170.5f, 100.5f), 2, &handler);
    pad->touchMoved(UIPoint(190.5f, 110.5f), 2);
    pad->touchEnded(UIPoint(190.5f, 110.5f), 2);
    EXPECT_EQ(
        reports(), (std::vector<PadReport> { { 0.7f, 0.7f, false }, { 0.8f, 0.8f, false }, { 0.5f, 0.5f, true } }));

    // A touch that began on the marker (at 0.1, 0.2) replaces the stored point.
    pad->touchBegan(UIPoint(50.5f, 50.5f), 3, &handler);
    pad->touchMoved(UIPoint(230.5f, 130.5f), 3);
    pad->touchEnded(UIPoint(230.5f, 130.5f), 3);
    EXPECT_EQ(reports().back(), (PadReport { 1, 1, true }));
    tap(UIPoint(130.5f, 80.5f), 4);
    EXPECT_EQ(reports().back(), (PadReport { 1, 1, true }));

    pad->setAlternateMode(false);
    tap(UIPoint(130.5f, 80.5f), 5);
    EXPECT_EQ(reports().back(), (PadReport { 0.5f, 0.5f, true })) << "normal mode stays where the finger left";
}

TEST_F(PadFixture, SetPositionAnimatesOnlyWhenNothingElseDecides)
{
    pad->setPosition(true, true, 0, 0);
    EXPECT_EQ(pad->marker()->getCenter(), UIPoint(30.5f, 30.5f));
    // With the second argument false the marker glides. After 0.05 s it is half way, at 130.5
    // between 30.5 and 230.5, so the whole way takes about 0.1 s; 0.11 s is past the end, where
    // the centre must be exact.
    pad->setPosition(true, false, 1, 1);
    EXPECT_TRUE(pad->marker()->isPositionAnimating());
    clock.advance(0.05);
    root.stepAnimations();
    EXPECT_NEAR(pad->marker()->getCenter().x, 130.5f, 0.5f) << "linear";
    clock.advance(0.06);
    root.stepAnimations();
    EXPECT_EQ(pad->marker()->getCenter(), UIPoint(230.5f, 130.5f));
    EXPECT_TRUE(reports().empty()) << "setPosition sends nothing";

    pad->setPosition(true, true, 0.5f, 0.5f);
    EXPECT_FALSE(pad->marker()->isPositionAnimating()) << "immediate";
    pad->setPosition(false, false, 0.2f, 0.2f);
    EXPECT_FALSE(pad->marker()->isPositionAnimating()) << "visibility changed";
    float x = -1, y = -1;
    bool visible = true;
    EXPECT_TRUE(pad->getPosition(x, y, visible));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_FALSE(visible);

    pad->setPosition(true, true, 0.5f, 0.5f);
    pad->setHardwarePosition(true, 0.3f, 0.3f);
    pad->setPosition(true, false, 0.3f, 0.3f);
    EXPECT_FALSE(pad->marker()->isPositionAnimating()) << "equals the hardware position";
    EXPECT_FALSE(pad->getPosition(x, y, visible));
    EXPECT_FLOAT_EQ(x, 0.3f);
    EXPECT_TRUE(visible);
}

TEST_F(PadFixture, HardwareMarkersFollowActiveAndMode)
{
    pad->setHardwarePosition(true, 1, 0);
    EXPECT_TRUE(pad->hwMarkerOff()->isHidden());
    pad->setActive(true);
    EXPECT_FALSE(pad->hwMarkerOff()->isHidden());
    EXPECT_TRUE(pad->hwMarkerOn()->isHidden());
    EXPECT_EQ(pad->hwMarkerOff()->getCenter(), UIPoint(230.5f, 30.5f));
    pad->setAlternateMode(true);
    pad->setActive(true);
    EXPECT_TRUE(pad->hwMarkerOff()->isHidden());
    EXPECT_FALSE(pad->hwMarkerOn()->isHidden());
}

TEST(UIXYPadDraw, APadWithoutAreaDrawsNothingNotEvenItsChildren)
{
    Journal journal;
    UIXYPad pad;
    pad.setOriginAndSize(UIPoint(0, 0), Size<float>(0, 100));
    auto* child = new RecordingItem(&journal, "child");
    child->setCenterAndSize(UIPoint(0, 50), Size<float>(10, 10));
    pad.addChild(child);
    pad.draw(UIRect(0, 0, 500, 500));
    pad.setOriginAndSize(UIPoint(0, 0), Size<float>(100, 0));
    pad.draw(UIRect(0, 0, 500, 500));
    EXPECT_TRUE(journal.empty());

    // The same for a pad of exactly the margin: every touch maps to (0, 0).
    pad.setOriginAndSize(UIPoint(0, 0), Size<float>(61, 61));
    // 61 minus the margin of 2 x 30.5 leaves an area of 0, which must not end up as a divisor.
    EXPECT_EQ(pad.positionForPoint(UIPoint(60, 60)), UIPoint(0, 0));
}

class UIXYPadGridTest : public testing_support::GLTest { };

// Runs of lit pixels along one row or column of the frame.
int countRuns(const std::vector<uint8_t>& frame, int width, int height, bool alongRow, int index)
{
    // A run is counted where a lit pixel follows an unlit one or starts the line, so a grid line
    // two pixels thick counts once: 0 1 1 0 1 gives 2.
    int runs = 0;
    bool inRun = false;
    const int length = alongRow ? width : height;
    for (int i = 0; i < length; ++i) {
        const int x = alongRow ? i : index;
        const int y = alongRow ? index : i;
        const bool lit = frame[(static_cast<size_t>(y) * width + x) * 4 + 3] != 0;
        runs += lit && !inRun ? 1 : 0;
        inRun = lit;
    }
    return runs;
}

TEST_F(UIXYPadGridTest, ElevenRowsAndTwentyOneColumnsOfGreyLines)
{
    makeScreen(256, 128);
    UIXYPad pad;
    // 21 evenly spaced lines would split a width of 242 into 22 gaps of 11, and 11 lines a height
    // of 120 into 12 gaps of 10, which puts column 5 between lines.
    pad.setOriginAndSize(UIPoint(0, 4), Size<float>(242, 120));
    pad.draw(UIRect(0, 0, 256, 128));
    const auto frame = readScreen();
    // Column 5 (left of the first vertical line) crosses every horizontal line.
    EXPECT_EQ(countRuns(frame, m_width, m_height, false, 5), 11);
    // Row 128 - 1 - 9: between the bottom edge and the first horizontal line.
    EXPECT_EQ(countRuns(frame, m_width, m_height, true, 128 - 1 - 9), 21);
    // Grey 32 at half alpha, premultiplied or not, stays dark and translucent.
    int litX = -1;
    for (int x = 0; x < m_width && litX < 0; ++x) {
        if (pixel(frame, x, 128 - 1 - 9).a != 0) {
            litX = x;
        }
    }
    ASSERT_GE(litX, 0);
    const testing_support::Rgba px = pixel(frame, litX, 128 - 1 - 9);
    // Upper bounds only, so that both forms pass: red is 32 or, premultiplied by one half, 16, and
    // alpha is about 128.
    EXPECT_LE(px.r, 40);
    EXPECT_LE(px.a, 140);
}

TEST(UIProgressBar, ValueIsClampedAndTheBarKeepsItsEndCaps)
{
    ASSERT_TRUE(UIItemFactory::isRegistered("uiprogressbar"));
    UIProgressBar bar;
    bar.setOriginAndSize(UIPoint(10, 0), Size<float>(200, 10));
    bar.setValue(1.5f);
    EXPECT_EQ(bar.getValue(), 1.0f);
    bar.setValue(-0.2f);
    EXPECT_EQ(bar.getValue(), 0.0f);
    bar.setBarImage("bar.png");
    ASSERT_NE(bar.bar(), nullptr);
    EXPECT_EQ(bar.bar()->getWidth(), 0.0f);
    // At value 0 the bar is now 12 wide, twice the cap of 6. At 0.5 it is 200 x 0.5 = 100, with no
    // caps on top, so the caps set a least width and add nothing to a longer bar.
    bar.setEndCaps(6, 3);
    EXPECT_EQ(bar.bar()->getWidth(), 12.0f);
    EXPECT_EQ(bar.bar()->getOrigin().x, 10.0f) << "grows from the left edge";
    bar.setValue(0.5f);
    EXPECT_EQ(bar.bar()->getWidth(), 100.0f);
    EXPECT_EQ(bar.bar()->getOrigin().x, 10.0f);
}

} // namespace
} // namespace zo::vekit
