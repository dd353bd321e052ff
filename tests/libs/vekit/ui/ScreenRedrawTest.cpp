#include "GLTestSupport.h"

#include <thread>

#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLTexture.h"
#include "vekit/ui/ScreenRedraw.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIItem.h"

using namespace zo::vekit;
using testing_support::GLTest;

namespace {

// Fills its frame with a colour, which paint changes and asks for the frame
// that shows it, as a drawing that follows a play position does.
class Patch : public UIItem {
public:
    Patch(UIColor colour, UIPoint centre, Size<float> size)
        : colour(colour)
    {
        setCenterAndSize(centre, size);
    }
    void paint(UIColor c)
    {
        colour = c;
        UIDisplayDemand::requestFor(*this);
    }
    void draw(const UIRect&) override
    {
        g_glRenderer.fillRect(
            getOrigin(), getWidth(), getHeight(), colour.red, colour.green, colour.blue, colour.alpha, 0, 0, 0, 0, 0);
    }
    UIColor colour;
};

// 100 x 60 points: an opaque background, a meter redrawn every frame, a
// half-transparent panel over part of the meter, and a still badge.
struct PatchScreen {
    UIItem* root = new UIItem();
    Patch* background = new Patch(UIColor(0.2f, 0.2f, 0.2f, 1), UIPoint(50, 30), Size<float>(100, 60));
    Patch* meter = new Patch(UIColor(1, 0, 0, 1), UIPoint(20, 15), Size<float>(10, 10));
    Patch* panel = new Patch(UIColor(0, 0, 1, 0.5f), UIPoint(30, 20), Size<float>(20, 20));
    Patch* badge = new Patch(UIColor(0, 1, 0, 1), UIPoint(80, 45), Size<float>(10, 10));
    ScreenRedraw redraw;

    PatchScreen()
    {
        root->setCenterAndSize(UIPoint(50, 30), Size<float>(100, 60));
        root->addChild(background);
        root->addChild(meter);
        root->addChild(panel);
        root->addChild(badge);
        meter->setRedrawnEveryFrame(true);
    }
    ~PatchScreen() { delete root; }

    // One frame over the last one (a back buffer of age 1 unless told); the
    // pixels it filled.
    uint64_t frame(int bufferAge = 1)
    {
        const uint64_t before = GLCallCounter::pixels;
        redraw.drawFrame(UIRect(0, 0, 100, 60), UIColor(0, 0, 0, 0), bufferAge,
            [this](const UIRect& bounds) { root->draw(bounds); });
        return GLCallCounter::pixels - before;
    }
};

} // namespace

class ScreenRedrawTest : public GLTest {
protected:
    void SetUp() override { makeScreen(100, 60); }

    // What the screen would show were the tree drawn whole.
    std::vector<uint8_t> drawnWhole(PatchScreen& screen)
    {
        return GLTest::drawnWhole([&screen] { screen.root->draw(UIRect(0, 0, 100, 60)); }, UIColor());
    }

    void expectSamePictures(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
    {
        EXPECT_EQ(differingPixels(actual, expected), 0);
    }
};

TEST_F(ScreenRedrawTest, AFrameInWhichOnlyAnItemRedrawnEveryFrameChangedFillsItsAreaAlone)
{
    PatchScreen screen;
    const uint64_t wholeFill = screen.frame();
    EXPECT_TRUE(screen.redraw.lastFrameWasWhole()) << "the first frame";
    expectSamePictures(readScreen(), drawnWhole(screen));

    for (const UIColor colour : { UIColor(1, 1, 0, 1), UIColor(0, 1, 1, 0.5f), UIColor(1, 0, 1, 1) }) {
        screen.meter->paint(colour);
        const uint64_t draws = GLCallCounter::draws;
        const uint64_t fill = screen.frame();
        EXPECT_EQ(GLCallCounter::draws - draws, 3u) << "the badge, outside the area, makes no draw call";
        EXPECT_FALSE(screen.redraw.lastFrameWasWhole());
        // The meter's 10 x 10 pixels and a pixel or two around them.
        ASSERT_EQ(screen.redraw.lastRedrawn().size(), 1u);
        const PixelBox redrawn = screen.redraw.lastRedrawn()[0];
        EXPECT_TRUE(redrawn.contains(PixelBox { 15, 10, 10, 10 }));
        EXPECT_TRUE((PixelBox { 13, 8, 14, 14 }).contains(redrawn));
        // The area's clear and the four layers over it.
        EXPECT_LE(fill, 5u * 14 * 14);
        EXPECT_LT(fill, wholeFill / 2);
        expectSamePictures(readScreen(), drawnWhole(screen));
    }
}

TEST_F(ScreenRedrawTest, AnItemRedrawnOnItsOwnIsRedrawnOnlyInTheFramesInWhichSomethingInsideItAsked)
{
    PatchScreen screen;
    auto* needle = new Patch(UIColor(1, 1, 1, 1), UIPoint(80, 15), Size<float>(6, 6));
    screen.root->addChild(needle);
    needle->setRedrawnEveryFrame(true);
    screen.frame();
    const auto redrawnArea = [&screen] {
        long long area = 0;
        for (const PixelBox& box : screen.redraw.lastRedrawn()) {
            area += box.area();
        }
        return area;
    };

    // Neither asked: only the pixel that looks for what begins to be drawn.
    screen.frame();
    EXPECT_FALSE(screen.redraw.lastFrameWasWhole());
    EXPECT_LE(redrawnArea(), 1);

    // The needle asked: its area alone, not the meter's.
    needle->paint(UIColor(0, 1, 0, 1));
    screen.frame();
    ASSERT_EQ(screen.redraw.lastRedrawn().size(), 1u);
    EXPECT_TRUE(screen.redraw.lastRedrawn()[0].contains(PixelBox { 77, 12, 6, 6 }));
    EXPECT_TRUE(screen.redraw.lastRedrawn()[0].intersection(PixelBox { 15, 10, 10, 10 }).empty());
    expectSamePictures(readScreen(), drawnWhole(screen));

    // A change that does not ask is not shown, even in a frame another
    // item asked for; it shows once it asks.
    screen.meter->colour = UIColor(0, 0, 1, 1);
    needle->paint(UIColor(1, 1, 1, 1));
    screen.frame();
    EXPECT_TRUE(readScreen() != drawnWhole(screen)) << "the meter was not redrawn";
    screen.meter->paint(UIColor(0, 0, 1, 1));
    screen.frame();
    EXPECT_EQ(screen.redraw.lastRedrawn().size(), 1u);
    expectSamePictures(readScreen(), drawnWhole(screen));

    // Asked for before a whole frame: that frame showed it.
    needle->paint(UIColor(1, 0, 1, 1));
    screen.badge->setColor(UIColor(1, 1, 1, 1));
    screen.frame();
    EXPECT_TRUE(screen.redraw.lastFrameWasWhole());
    screen.frame();
    EXPECT_LE(redrawnArea(), 1);
    expectSamePictures(readScreen(), drawnWhole(screen));
}

TEST_F(ScreenRedrawTest, AChangeOutsideTheItemsRedrawnEveryFrameRedrawsTheWholeScreen)
{
    PatchScreen screen;
    screen.frame();
    screen.badge->setColor(UIColor(1, 1, 1, 1)); // asks for the whole screen
    screen.badge->colour = UIColor(1, 1, 1, 1);
    screen.frame();
    EXPECT_TRUE(screen.redraw.lastFrameWasWhole());
    expectSamePictures(readScreen(), drawnWhole(screen));

    screen.frame();
    EXPECT_FALSE(screen.redraw.lastFrameWasWhole()) << "the demand was taken";
}

TEST_F(ScreenRedrawTest, AnItemRedrawnEveryFrameIsRedrawnWhereItWasAndWhereItIs)
{
    PatchScreen screen;
    screen.frame();
    screen.meter->setCenter(UIPoint(60, 10));
    screen.frame();
    EXPECT_FALSE(screen.redraw.lastFrameWasWhole());
    EXPECT_EQ(screen.redraw.lastRedrawn().size(), 2u);
    expectSamePictures(readScreen(), drawnWhole(screen));

    // Hidden: where it was shows what lies below it again.
    screen.meter->setHidden(true);
    screen.frame();
    EXPECT_FALSE(screen.redraw.lastFrameWasWhole());
    expectSamePictures(readScreen(), drawnWhole(screen));
    screen.frame();
    long long redrawn = 0;
    for (const PixelBox& box : screen.redraw.lastRedrawn()) {
        redrawn += box.area();
    }
    EXPECT_LE(redrawn, 1) << "nothing is redrawn every frame now: one pixel looks for what begins to be";
    expectSamePictures(readScreen(), drawnWhole(screen));
}

TEST_F(ScreenRedrawTest, AnOlderOrUnknownBackBufferIsBroughtUpToDate)
{
    PatchScreen screen;
    screen.frame();
    screen.meter->paint(UIColor(1, 1, 0, 1));
    screen.frame();
    ASSERT_FALSE(screen.redraw.lastFrameWasWhole());

    // Two frames old: what the last frame redrew is redrawn too.
    screen.meter->setCenter(UIPoint(60, 10));
    screen.frame(2);
    EXPECT_FALSE(screen.redraw.lastFrameWasWhole());
    EXPECT_EQ(screen.redraw.lastRedrawn().size(), 2u);
    expectSamePictures(readScreen(), drawnWhole(screen));

    // Unknown, or older than the frames kept: whole.
    for (const int age : { 0, static_cast<int>(ScreenRedraw::kKeptFrames) + 2 }) {
        SCOPED_TRACE(age);
        screen.frame(age);
        EXPECT_TRUE(screen.redraw.lastFrameWasWhole());
    }
    screen.frame();
    EXPECT_FALSE(screen.redraw.lastFrameWasWhole());

    // A new size: whole.
    makeScreen(100, 60, 0.5f);
    UIDisplayDemand::takeWholeScreen();
    screen.redraw.drawFrame(
        UIRect(0, 0, 200, 120), UIColor(0, 0, 0, 0), 1, [&](const UIRect& b) { screen.root->draw(b); });
    EXPECT_TRUE(screen.redraw.lastFrameWasWhole());
}

TEST(UIDisplayDemandTest, OnlyChangesInsideItemsRedrawnEveryFrameSpareTheWholeScreen)
{
    UIItem parent;
    UIItem* live = new UIItem();
    UIItem* inside = new UIItem();
    UIItem* still = new UIItem();
    parent.addChild(live);
    parent.addChild(still);
    live->addChild(inside);
    live->setRedrawnEveryFrame(true);

    UIItem* nested = new UIItem();
    inside->addChild(nested);
    nested->setRedrawnEveryFrame(true);

    // area: the item whose area a frame redraws for it (the outermost).
    struct Case {
        const char* what;
        std::function<void()> ask;
        bool whole;
        const UIItem* area;
    };
    const Case cases[] = {
        { "a request with no item", [] { UIDisplayDemand::request(); }, true, nullptr },
        { "the item redrawn every frame", [&] { UIDisplayDemand::requestFor(*live); }, false, live },
        { "an item inside it", [&] { UIDisplayDemand::requestFor(*inside); }, false, live },
        { "one redrawn every frame inside it", [&] { UIDisplayDemand::requestFor(*nested); }, false, live },
        { "an item beside it", [&] { UIDisplayDemand::requestFor(*still); }, true, nullptr },
        { "a request within its scope",
            [&] {
                const UIDisplayDemand::Within within(*inside);
                UIDisplayDemand::request();
            },
            false, live },
        { "a request within a still item's scope",
            [&] {
                const UIDisplayDemand::Within within(*still);
                UIDisplayDemand::request();
            },
            true, nullptr },
        { "another thread's request while the scope lives",
            [&] {
                const UIDisplayDemand::Within within(*inside);
                std::thread([] { UIDisplayDemand::request(); }).join();
            },
            true, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIDisplayDemand::take();
        UIDisplayDemand::takeWholeScreen();
        UIDisplayDemand::takeAskedAreas();
        c.ask();
        c.ask();
        EXPECT_TRUE(UIDisplayDemand::take());
        EXPECT_EQ(UIDisplayDemand::takeWholeScreen(), c.whole);
        const std::vector<const void*> asked = UIDisplayDemand::takeAskedAreas();
        if (c.area == nullptr) {
            EXPECT_TRUE(asked.empty());
        } else {
            EXPECT_EQ(asked, std::vector<const void*> { c.area }) << "each area once";
        }
    }
}
