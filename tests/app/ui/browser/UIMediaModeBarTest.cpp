/*
 * Checks how the mode bar places its buttons and what it remembers for each mode. Shown buttons
 * are stacked downwards from the top edge, and a hidden one leaves no gap. One mode at most is
 * active; the row and scroll offset set while it is active stay with its button and can be read
 * after the mode has changed.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "BrowserViewTest.h"
#include "app/ui/browser/UIMediaModeBar.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIItemRegisterException.h"

using zo::kesk::UIMediaModeBar;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

// The bar is 60 x 400 points at the origin: its top edge is y = 400.
class UIMediaModeBarTest : public browser_test::BrowserViewTest {
protected:
    void makeBar()
    {
        m_bar = static_cast<UIMediaModeBar*>(zo::vekit::UIItemFactory::create("uimediamodebar"));
        m_root->addChild(m_bar);
        m_bar->setOriginAndSize(UIPoint(0, 0), Size<float>(60, 400));
    }
    // Finds a button by its mode and returns null when the bar has none, so tests assert on the
    // result before they use it.
    zo::vekit::UIButton* button(int mode) const
    {
        for (std::size_t i = 0; i < m_bar->buttons().count(); ++i) {
            if (m_bar->buttons()[i]->button->getId() == mode) {
                return m_bar->buttons()[i]->button;
            }
        }
        return nullptr;
    }
    UIMediaModeBar* m_bar = nullptr;
};

TEST_F(UIMediaModeBarTest, HiddenButtonsTakeNoPlaceAndShowingOneMovesTheOthersDown)
{
    struct Device {
        bool tablet;
        float inset;
        float step;
    };
    for (const Device device : { Device { false, 24, 40 }, Device { true, 28, 48 } }) {
        // The device comes before the bar, since inset and step differ between phone and tablet.
        useDevice(device.tablet, 1);
        makeBar();
        ASSERT_NE(button(258), nullptr);
        ASSERT_NE(button(261), nullptr);
        EXPECT_TRUE(button(258)->isHidden()); // until the browser offers playlists
        // The first centre lies 22 below the top edge, at 378. On the phone 259, 260 and 261 are
        // then at 378, 338 and 298; once 258 shows, it takes 378 and 261 drops to 258.
        const float top = 400 - 22;
        EXPECT_EQ(button(259)->getCenter(), UIPoint(device.inset, top)) << device.tablet;
        EXPECT_EQ(button(260)->getCenter(), UIPoint(device.inset, top - device.step));
        EXPECT_EQ(button(261)->getCenter(), UIPoint(device.inset, top - 2 * device.step));

        m_bar->setButtonShown(258, true);
        EXPECT_EQ(button(258)->getCenter(), UIPoint(device.inset, top));
        EXPECT_EQ(button(259)->getCenter(), UIPoint(device.inset, top - device.step));
        EXPECT_EQ(button(261)->getCenter(), UIPoint(device.inset, top - 3 * device.step));

        // An unknown tag changes no button but still lays the bar out.
        m_bar->setCenter(UIPoint(130, 300));
        m_bar->setButtonShown(999, false);
        EXPECT_EQ(button(258)->getCenter(), UIPoint(100 + device.inset, 500 - 22));
        m_root->removeChild(m_bar);
    }
}

TEST_F(UIMediaModeBarTest, OnlyTheModeOfTheTagIsActiveAndRemembersItsPlace)
{
    makeBar();
    EXPECT_EQ(m_bar->mode(), 0);
    m_bar->setActiveModeRow(5); // no active mode: nothing stored
    m_bar->setActiveModeScroll(2.5f);
    EXPECT_EQ(m_bar->modeRow(259), -1);
    EXPECT_EQ(m_bar->modeScroll(259), 0.0f);

    m_bar->setMode(260);
    EXPECT_EQ(m_bar->mode(), 260);
    EXPECT_TRUE(button(260)->isActive());
    EXPECT_FALSE(button(259)->isActive());
    m_bar->setActiveModeRow(12);
    m_bar->setActiveModeScroll(3.25f);

    // An unknown mode leaves no button active, but the place stored for 260 survives it.
    m_bar->setMode(262); // no such button
    EXPECT_EQ(m_bar->mode(), 0);
    for (std::size_t i = 0; i < m_bar->buttons().count(); ++i) {
        EXPECT_FALSE(m_bar->buttons()[i]->button->isActive());
    }
    EXPECT_EQ(m_bar->modeRow(260), 12);
    EXPECT_EQ(m_bar->modeScroll(260), 3.25f);
    // A mode without a stored place, or without a button, answers row -1 and scroll 0.
    EXPECT_EQ(m_bar->modeRow(259), -1);
    EXPECT_EQ(m_bar->modeRow(262), -1);
    EXPECT_EQ(m_bar->modeScroll(262), 0.0f);
}

TEST_F(UIMediaModeBarTest, RegisteringTheTypeTwiceIsRefused)
{
    EXPECT_TRUE(zo::vekit::UIItemFactory::isRegistered("uimediamodebar"));
    // The name is already taken, so registering it again throws instead of replacing the creator.
    EXPECT_THROW(
        zo::vekit::UIItemFactory::registerType("uimediamodebar", []() -> zo::vekit::UIItem* { return nullptr; }),
        zo::vekit::UIItemRegisterException);
}

} // namespace
