/*
 * Checks how an item subtree is rendered once into a texture and drawn back from it until
 * something makes that texture stale. The tests draw a small tree whose leaf counts its own draws,
 * so an unchanged count after another draw of the root means the texture was reused. Pixels read
 * from the screen then confirm what was shown and where. Items are placed in points with y growing
 * upwards, while the rows read back run from the top.
 */
#include "GLTestSupport.h"

#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLQuad.h"
#include "vekit/ui/GLTexture.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIItem.h"
#include "vekit/ui/UIItemCache.h"

using namespace zo::vekit;
using testing_support::GLTest;

namespace {

// Fills its frame with one colour and counts its draws.
class Swatch : public UIItem {
public:
    explicit Swatch(UIColor colour)
        : m_colour(colour)
    {
    }
    void draw(const UIRect&) override
    {
        ++draws;
        g_glRenderer.fillRect(getOrigin(), getWidth(), getHeight(), m_colour.red, m_colour.green, m_colour.blue,
            m_colour.alpha, 0, 0, 0, 0, 0);
    }
    int draws = 0;

private:
    UIColor m_colour;
};

// A root over a cached item over a red swatch. Deleting the root frees all three, because a parent
// owns what addChild gives it. Frames are not relative to the parent: the cached item and the
// swatch share the centre (50, 25) and so cover the same area, x 0 to 100 and y 0 to 50.
struct Tree {
    UIItem* root = new UIItem();
    UIItem* cached = new UIItem();
    Swatch* swatch = new Swatch(UIColor(1, 0, 0, 1));
    Tree()
    {
        root->setCenterAndSize(UIPoint(50, 50), Size<float>(100, 100));
        cached->setCenterAndSize(UIPoint(50, 25), Size<float>(100, 50));
        swatch->setCenterAndSize(UIPoint(50, 25), Size<float>(100, 50));
        cached->addChild(swatch);
        root->addChild(cached);
    }
    ~Tree() { delete root; }
};

} // namespace

TEST_F(GLTest, RenderCacheRendersOnceAtPixelSizeAndDrawsBackAtPointSize)
{
    makeScreen(200, 200, 2.0f);
    Tree tree;
    tree.cached->setCacheEnabled(true);
    ASSERT_TRUE(tree.cached->isCacheEnabled());
    tree.root->draw(UIRect(0, 0, 100, 100));
    EXPECT_EQ(tree.swatch->draws, 1);

    // 100 x 50 points at scale 2 come back as the lower half of the screen.
    auto frame = readScreen();
    // At y 0 to 50 points the item fills pixel rows 100 to 199 counted from the top, so row 150 is
    // red and row 50 stays blank.
    EXPECT_RGBA_NEAR(pixel(frame, 100, 150), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(pixel(frame, 100, 50), 0, 0, 0, 0, 0);

    // Moving the cached item draws it elsewhere without rendering again.
    tree.cached->setCenter(UIPoint(50, 75));
    m_screen.clear();
    // The swatch keeps its old centre, so red in the upper half can only come from the texture
    // drawn at the cached item's new place.
    tree.root->draw(UIRect(0, 0, 100, 100));
    EXPECT_EQ(tree.swatch->draws, 1);
    frame = readScreen();
    EXPECT_RGBA_NEAR(pixel(frame, 100, 50), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(pixel(frame, 100, 150), 0, 0, 0, 0, 0);

    // A change below marks the cache dirty: one more rendering.
    tree.swatch->invalidateCache();
    tree.root->draw(UIRect(0, 0, 100, 100));
    EXPECT_EQ(tree.swatch->draws, 2);
}

TEST_F(GLTest, CacheTextureHasThePixelSizeOfTheSnappedFrame)
{
    makeScreen(200, 200, 2.0f);
    UIItemCache cache;
    // At scale 2 the frame runs from 20.4 to 220.4 pixels across. Rounding both edges outwards
    // would give 201 pixels, 20 to 221; the snapped frame stays 200 wide, and 50 points give 100
    // rows.
    cache.beginRender(UIRect(10.2f, 10, 100, 50));
    EXPECT_EQ(GLRenderDest::currentViewportWidth(), 200);
    EXPECT_EQ(GLRenderDest::currentViewportHeight(), 100);
    cache.endRender();
    EXPECT_EQ(cache.pixelWidth(), 200);
    EXPECT_EQ(cache.pixelHeight(), 100);
    EXPECT_FALSE(cache.isDirty());
    EXPECT_EQ(GLRenderDest::currentViewportWidth(), 200) << "the screen is current again";
    EXPECT_EQ(GLRenderDest::s_targetStack.size(), 1u);
}

TEST_F(GLTest, ZeroSizeLeavesTheCacheDirtyAndDrawsNothing)
{
    Tree tree;
    // The swatch below keeps its 100 x 50 frame, so a draw count of 0 shows that the empty frame
    // of its parent stops the rendering, even when renderToCache is called directly.
    tree.cached->setSize(Size<float>(0, 50));
    tree.cached->setCacheEnabled(true);
    tree.root->draw(UIRect(0, 0, 64, 64));
    EXPECT_EQ(tree.swatch->draws, 0);
    tree.cached->renderToCache();
    EXPECT_EQ(tree.swatch->draws, 0);
    EXPECT_EQ(pixel(readScreen(), 10, 60).a, 0);
}

TEST_F(GLTest, RootSnapshotTurnsOffOnTheSixthUnusedRenderAndCountsRetains)
{
    Tree tree;
    UIItemCache* snapshot = nullptr;
    ASSERT_TRUE(tree.root->getRootSnapshotCache(snapshot));
    tree.root->retainRootSnapshot();
    ASSERT_TRUE(snapshot->isEnabled());
    // The count is static, so renders left over from other tests would bring the turn-off forward.
    UIItemCache::s_snapshotRenders = 0;
    for (int frame = 1; frame <= 5; ++frame) {
        tree.root->draw(UIRect(0, 0, 64, 64));
    }
    EXPECT_TRUE(snapshot->isEnabled());
    EXPECT_EQ(tree.swatch->draws, 5);
    tree.root->draw(UIRect(0, 0, 64, 64));
    EXPECT_FALSE(snapshot->isEnabled());

    tree.root->retainRootSnapshot();
    tree.cached->retainRootSnapshot();
    // All three items reach the same count, held for the root: two retains and this release leave
    // one, and the root's release ends it. The retain made before the automatic turn-off no longer
    // counts, or the snapshot would still be enabled at the end.
    tree.swatch->releaseRootSnapshot();
    EXPECT_TRUE(snapshot->isEnabled());
    tree.root->releaseRootSnapshot();
    EXPECT_FALSE(snapshot->isEnabled());
    EXPECT_EQ(tree.root->getRootRect(), UIRect(0, 0, 100, 100));
}

TEST_F(GLTest, PurgeDropsCachesOfItemsNotDrawnForTenFrames)
{
    Tree tree;
    tree.cached->setCacheEnabled(true);
    tree.root->draw(UIRect(0, 0, 64, 64));
    ASSERT_EQ(tree.swatch->draws, 1);
    for (int i = 0; i < 10; ++i) {
        UIFrameCounter::increment();
    }
    tree.root->purgeTexturesRecursive(false);
    tree.root->draw(UIRect(0, 0, 64, 64));
    EXPECT_EQ(tree.swatch->draws, 1) << "10 frames: kept";
    // The draw above counts as use, so the age starts again from there: 10 frames is within the
    // limit and 11 is past it.
    for (int i = 0; i < 11; ++i) {
        UIFrameCounter::increment();
    }
    tree.root->purgeTexturesRecursive(false);
    tree.root->draw(UIRect(0, 0, 64, 64));
    EXPECT_EQ(tree.swatch->draws, 2) << "11 frames: released and rendered again";
    // With true the age is ignored: the cache was drawn in this same frame.
    tree.root->purgeTexturesRecursive(true);
    tree.root->draw(UIRect(0, 0, 64, 64));
    EXPECT_EQ(tree.swatch->draws, 3);
}

// Whichever way beginRender laid the rows, the cache shows them as drawing
// the items directly does: drawn back by itself, or by a caller from its quad.
TEST_F(GLTest, ACacheShowsItsRowsUprightWhicheverWayTheyWereLaid)
{
    makeScreen(100, 100);
    UIItem root;
    root.setCenterAndSize(UIPoint(50, 50), Size<float>(100, 100));
    // The two items differ in colour, width and distance from the middle, so a texture shown
    // upside down could not match the reference: y 10 to 30 would land at 70 to 90, not at 60 to
    // 80.
    auto* upper = new Swatch(UIColor(1, 0, 0, 1));
    upper->setCenterAndSize(UIPoint(50, 20), Size<float>(60, 20));
    auto* lower = new Swatch(UIColor(0, 0, 1, 1));
    lower->setCenterAndSize(UIPoint(40, 70), Size<float>(40, 20));
    root.addChild(upper);
    root.addChild(lower);
    const UIRect screen(0, 0, 100, 100);
    const std::vector<uint8_t> direct = drawnWhole([&root, &screen] { root.draw(screen); }, UIColor());
    const UIRect area(UIPoint(10, 5), Size<float>(80, 90));
    for (const bool rowsFromBottom : { false, true }) {
        SCOPED_TRACE(rowsFromBottom);
        UIItemCache cache;
        cache.beginRender(area, rowsFromBottom);
        root.draw(area);
        cache.endRender();
        m_screen.clear();
        // drawCached takes the centre and quadAt the origin. The area starts at (10, 5) and
        // measures 80 x 90, so its centre is (10 + 40, 5 + 45) = (50, 50).
        cache.drawCached(UIPoint(50, 50), area.size, 1.0f, screen);
        EXPECT_EQ(differingPixels(readScreen(), direct), 0) << "drawn back by the cache";
        m_screen.clear();
        GLQuad quad;
        ASSERT_TRUE(cache.quadAt(area.origin, screen, quad));
        g_glRenderer.drawTexturedQuad(quad);
        EXPECT_EQ(differingPixels(readScreen(), direct), 0) << "drawn from its quad";
    }
}

// A cached item whose frame lies outside what is drawn gets no texture (a
// software rasteriser zero-fills every one it makes) until a frame shows
// some of it; an item that reaches into the clip by a point is rendered.
TEST_F(GLTest, ACacheIsRenderedOnlyOnceSomeOfItsItemShows)
{
    makeScreen(200, 200, 2.0f);
    const UIRect screen(0, 0, 100, 100);
    struct Place {
        const char* where;
        UIPoint centre; // of the 100 x 50 cached item
        bool rendered;
    };
    // With half sizes of 50 and 25, a centre at y -40 spans -65 to -15, wholly outside, and y -24
    // spans -49 to 1, one point inside. Across, x 149 spans 99 to 199, again one point inside.
    const Place places[] = {
        { "below", UIPoint(50, -40), false },
        { "above", UIPoint(50, 140), false },
        { "left", UIPoint(-60, 25), false },
        { "right", UIPoint(160, 25), false },
        { "a point inside the bottom edge", UIPoint(50, -24), true },
        { "a point inside the right edge", UIPoint(149, 25), true },
    };
    for (const Place& place : places) {
        Tree tree;
        tree.cached->setCacheEnabled(true);
        tree.cached->setCenter(place.centre);
        tree.swatch->setCenter(place.centre);
        // The total is static, so only its difference belongs to this draw. One visible point is
        // enough for a texture of the whole item, 200 x 100 pixels at scale 2.
        const uint64_t texels = GLCallCounter::targetTexels;
        tree.root->draw(screen);
        EXPECT_EQ(tree.swatch->draws, place.rendered ? 1 : 0) << place.where;
        EXPECT_EQ(GLCallCounter::targetTexels - texels, place.rendered ? 200u * 100u : 0u) << place.where;
    }

    // Brought onto the screen, it is rendered and shows; changed while off
    // it, it shows its new state when it comes back, never the old texture.
    Tree tree;
    tree.cached->setCacheEnabled(true);
    tree.cached->setCenter(UIPoint(50, -40));
    tree.swatch->setCenter(UIPoint(50, -40));
    tree.root->draw(screen);
    ASSERT_EQ(tree.swatch->draws, 0);
    tree.cached->setCenter(UIPoint(50, 75));
    tree.swatch->setCenter(UIPoint(50, 75));
    m_screen.clear();
    tree.root->draw(screen);
    EXPECT_EQ(tree.swatch->draws, 1);
    EXPECT_RGBA_NEAR(pixel(readScreen(), 100, 50), 255, 0, 0, 255, 0);

    tree.cached->setCenter(UIPoint(50, -40));
    tree.swatch->setCenter(UIPoint(50, -40));
    tree.swatch->invalidateCache();
    Swatch* green = new Swatch(UIColor(0, 1, 0, 1));
    green->setCenterAndSize(UIPoint(50, -40), Size<float>(100, 50));
    // Green is added last and covers the red swatch exactly, so a green pixel after the return
    // proves the texture was rendered anew.
    tree.cached->addChild(green);
    m_screen.clear();
    tree.root->draw(screen);
    EXPECT_EQ(green->draws, 0) << "off the screen: not rendered";
    tree.cached->setCenter(UIPoint(50, 75));
    tree.swatch->setCenter(UIPoint(50, 75));
    green->setCenter(UIPoint(50, 75));
    m_screen.clear();
    tree.root->draw(screen);
    EXPECT_EQ(green->draws, 1);
    EXPECT_RGBA_NEAR(pixel(readScreen(), 100, 50), 0, 255, 0, 255, 0);
}
