// The tablet deck screen's layouts and images: present for both tablet size
// classes, the browser's top edge where the slide arithmetic expects it in
// each stage, and every child the screen binds by name present.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/ScratchFolder.h"
#include "tests/support/ui/DeviceClassSetting.h"
#include "tests/support/ui/GLTestSupport.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/ResourceSearchPath.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UILayoutParams.h"
#include "vekit/ui/UIResource.h"

namespace fs = std::filesystem;

namespace {

using zo::vekit::ResourceSearchPath;
using zo::vekit::String;

fs::path tabletResourcesRoot()
{
    const char* root = std::getenv("TURNOVA_SOURCE_DIR");
    return root != nullptr ? fs::path(root) : fs::current_path();
}

// Used by two tests: each file must be found for both tablet size classes, and each must place
// only items that DeckFrame.xml has. A new stage belongs in this list and in the edge table below.
const char* const kLayouts[] = { "DeckFrame.xml", "DeckFrameIntermediate.xml", "DeckFrameWithBrowser.xml",
    "DeckFrameBrowserBounce.xml", "DeckFrameFullScreenBrowser.xml" };
const char* const kImages[] = { "frame/batterymeter_1_.png", "frame/batterymeter_2_.png", "frame/batterymeter_3_.png",
    "frame/batterymeter_4_.png", "frame/batterymeter_plugged.png" };
constexpr int kTabletIdiom = 1;

// Sets up a tablet of size class 1 over the real resources. Layouts loaded by name go by that
// setting, while the presence test passes its size classes to the search itself.
class TabletDeckScreenResourcesTest : public testing_support::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        zo::vekit::Bundle::setMain(std::make_shared<zo::vekit::Bundle>(
            String((tabletResourcesRoot() / "resources").string()), String("test")));
        // Held by pointer so that its life can start after the base SetUp and end inside TearDown;
        // as a plain member it would last until the fixture is destroyed.
        m_device = std::make_unique<testing_support::DeviceClassSetting>(true, 1);
        auto folders = std::make_shared<zo::vekit::FileDirectoryMap>(String(m_home.path()));
        zo::vekit::UIResource::setDirectoryMap(folders);
    }
    void TearDown() override
    {
        zo::vekit::UIResource::setDirectoryMap(nullptr);
        // Released by hand, before the base fixture goes down, in the reverse order of SetUp.
        m_device.reset();
        zo::vekit::Bundle::setMain(nullptr);
        GLTest::TearDown();
    }
    // The browser's top edge above the frame's bottom in a frame of that size.
    static float browserEdge(const char* layoutFile, float width, float height)
    {
        zo::kesk::Resource layout { String(layoutFile) };
        zo::vekit::UIResourceItem* browser = nullptr;
        // The order matters: browser is only set once findItem has succeeded, so layoutParams must
        // be looked at second.
        if (!layout.findItem(String("mediabrowser"), browser) || browser->layoutParams == nullptr) {
            ADD_FAILURE() << layoutFile << " places no browser";
            // No expected edge is negative once the caller has replaced its marker by the height,
            // so this value fails the comparison as well.
            return -1.0f;
        }
        zo::vekit::UIPoint origin;
        zo::vekit::Size<float> size;
        EXPECT_TRUE(browser->layoutParams->place(
            zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(width, height), origin, size));
        // Heights count upwards from the frame's bottom, so the top edge is the origin plus the
        // height: a browser at y 0 and 490 high has its edge at 490.
        return origin.y + size.height;
    }

    testing_support::ScratchFolder m_home;
    std::unique_ptr<testing_support::DeviceClassSetting> m_device;
};

TEST_F(TabletDeckScreenResourcesTest, LayoutsAndBatteryImagesArePresentForEveryTablet)
{
    const zo::vekit::FileDirectoryMap folders(String(m_home.path()));
    // The size class is handed to the search directly, so the fixture's own class 1 doesn't limit
    // this test.
    for (int sizeClass : { 1, 2 }) {
        String path;
        for (const char* name : kLayouts) {
            EXPECT_TRUE(
                folders.findInSearchPath(kTabletIdiom, sizeClass, ResourceSearchPath::kLayout, String(name), path))
                << name << ", size class " << sizeClass;
        }
        for (const char* name : kImages) {
            EXPECT_TRUE(
                folders.findInSearchPath(kTabletIdiom, sizeClass, ResourceSearchPath::kImages, String(name), path))
                << name << ", size class " << sizeClass;
        }
    }
}

TEST_F(TabletDeckScreenResourcesTest, BrowserEdgeOfEachStageIsWhereTheSlideExpectsIt)
{
    struct Case {
        const char* layout;
        float edge; // negative: the frame's top
    };
    const Case cases[] = {
        { "DeckFrame.xml", 0.0f },
        { "DeckFrameIntermediate.xml", 490.0f },
        { "DeckFrameWithBrowser.xml", 584.0f },
        { "DeckFrameBrowserBounce.xml", -1.0f },
        { "DeckFrameFullScreenBrowser.xml", -1.0f },
    };
    for (const Case& c : cases) {
        // Two frame heights tell fixed edges from ones that follow the frame. The intermediate
        // stage must stay at 490 in both, while a marker of -1 expects 768 in the first and 1024
        // in the second.
        for (const auto& [width, height] : { std::pair { 1024.0f, 768.0f }, std::pair { 1366.0f, 1024.0f } }) {
            const float expected = c.edge < 0.0f ? height : c.edge;
            EXPECT_FLOAT_EQ(browserEdge(c.layout, width, height), expected) << c.layout << " at height " << height;
        }
    }
}

TEST_F(TabletDeckScreenResourcesTest, DeckFrameHasEveryChildTheScreenBinds)
{
    zo::kesk::Resource layout { String("DeckFrame.xml") };
    // The names must match the layout's item names exactly, mixed case included, as in
    // volumeOnOffTouchMap. A child newly bound by the screen should be added here.
    const char* const children[] = { "controlbar", "bpmtext", "bpmglowtext", "bpmglowbg", "battery", "clock",
        "batteryimage", "feedbackbtn", "version", "beatpos", "bpmcontrol", "bpmbtn", "volcontrol", "mediabrowser",
        "framebkg", "headerbg", "framenomid", "midbar", "browsebtn", "notifybadge", "notifybadge2digit", "notifytext",
        "turnovalogo", "notifyblock", "logger", "uploadprogpanel", "volume", "volumeOnOffTouchMap", "bmpButtonMap",
        "uploadbtn", "uploadButtonTouchMap", "notifybtn", "decka", "deckb" };
    for (const char* name : children) {
        zo::vekit::UIResourceItem* item = nullptr;
        EXPECT_TRUE(layout.findItem(String(name), item)) << name;
    }
    // The stages only re-place what the screen layout made.
    for (const char* stage : kLayouts) {
        zo::kesk::Resource placements { String(stage) };
        // An empty stage would make the loop below pass without checking anything.
        EXPECT_GT(placements.items().count(), 0u) << stage;
        for (const zo::vekit::UIResourceItem* placed : placements.items()) {
            zo::vekit::UIResourceItem* item = nullptr;
            // The lookup goes from stage to screen layout only: a stage may leave items out, but
            // an item it places must exist in DeckFrame.xml under the same name.
            EXPECT_TRUE(layout.findItem(placed->name, item)) << stage << ": " << placed->name.toStdString();
        }
    }
}

} // namespace
