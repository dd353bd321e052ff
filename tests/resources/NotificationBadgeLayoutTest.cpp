// The notification badge of each idiom: its number is centred on the badge
// image that carries it, for one digit and for two.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/support/ScratchFolder.h"
#include "tests/support/ui/DeviceClassSetting.h"
#include "tests/support/ui/GLTestSupport.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UILayoutParams.h"
#include "vekit/ui/UIResource.h"

namespace fs = std::filesystem;

namespace {

using zo::vekit::String;

// Falls back to the working directory, so without the variable the test has to be started from the
// source tree's root.
fs::path badgeLayoutsRoot()
{
    const char* root = std::getenv("TURNOVA_SOURCE_DIR");
    return root != nullptr ? fs::path(root) : fs::current_path();
}

class NotificationBadgeLayoutTest : public testing_support::GLTest {
protected:
    // The base fixture comes up first and goes down last. In between, the bundle points at the
    // real resources, while the directory map gets a scratch folder as its home, so no user's
    // files take part.
    void SetUp() override
    {
        GLTest::SetUp();
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(String((badgeLayoutsRoot() / "resources").string()), String("test")));
        zo::vekit::UIResource::setDirectoryMap(std::make_shared<zo::vekit::FileDirectoryMap>(String(m_home.path())));
    }
    void TearDown() override
    {
        zo::vekit::UIResource::setDirectoryMap(nullptr);
        zo::vekit::Bundle::setMain(nullptr);
        GLTest::TearDown();
    }

    struct Box {
        float left = 0.0f;
        float width = 0.0f;
        // Centres are compared rather than left edges because the boxes may differ in width: left
        // 100 and width 40 give 120, as do left 110 and width 20.
        float centre() const { return left + width / 2.0f; }
    };

    // Where a layout item lies across a frame of that width.
    static Box place(zo::vekit::UIResourceItem* item, float width)
    {
        // A missing layoutParams fails the expectation before place is called through it.
        // ASSERT_TRUE can't be used here, because it needs a function returning void.
        zo::vekit::UIPoint origin;
        zo::vekit::Size<float> size;
        EXPECT_TRUE(item->layoutParams != nullptr
            && item->layoutParams->place(
                zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(width, 768.0f), origin, size));
        return Box { origin.x, size.width };
    }

    testing_support::ScratchFolder m_home;
};

TEST_F(NotificationBadgeLayoutTest, TheNumberIsCentredOnEitherBadge)
{
    struct Case {
        bool tablet;
        const char* layout;
        float width;
    };
    const Case cases[] = {
        { true, "DeckFrame.xml", 1024.0f },
        { false, "ControlDrawerPhone.xml", 320.0f },
    };
    for (const Case& c : cases) {
        // Set before the layout is loaded and undone at the end of each round, so the two idioms
        // don't mix.
        testing_support::DeviceClassSetting device(c.tablet, 1);
        zo::kesk::Resource layout { String(c.layout) };
        zo::vekit::UIResourceItem* text = nullptr;
        ASSERT_TRUE(layout.findItem(String("notifytext"), text)) << c.layout;
        // A left-aligned number starts at the box's edge, beside the badge.
        EXPECT_TRUE(text->alignCenter) << c.layout;
        const Box number = place(text, c.width);
        for (const char* badgeName : { "notifybadge", "notifybadge2digit" }) {
            zo::vekit::UIResourceItem* badge = nullptr;
            ASSERT_TRUE(layout.findItem(String(badgeName), badge)) << c.layout << ": " << badgeName;
            // The tolerance allows for odd and even widths: a box 10 wide at 100 has its centre at
            // 105, one 11 wide at 105.5, and the difference of 0.5 passes.
            EXPECT_LE(std::fabs(place(badge, c.width).centre() - number.centre()), 1.0f)
                << c.layout << ": " << badgeName;
        }
    }
}

} // namespace
