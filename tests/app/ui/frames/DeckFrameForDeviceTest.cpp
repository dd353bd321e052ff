/*
 * Checks which deck screen a window size gets: a screen source for the size is put into the shared
 * Device, makeDeckFrame builds a frame from the session alone, and the tests look at the class
 * that comes back. A 1136 x 640 window has to give the phone frame and a 1024 x 768 one the tablet
 * frame. The tablet case also checks the layout and reads back the drawn pixels. In each test
 * useWindow runs before place, so that the Device already describes the window when the frame is
 * chosen.
 */
#include "DeckFrameTest.h"

#include <filesystem>
#include <memory>

#include "app/ui/frames/DeckFrameForDevice.h"
#include "app/ui/frames/UIDeckFrameTablet.h"
#include "platform/ui/WindowScreen.h"
#include "vekit/base/Device.h"
#include "vekit/graphics/PngWriter.h"

namespace {

using zo::vekit::UIPoint;

// The deck screen a window of a given size gets, drawn headless.
class DeckFrameForDeviceTest : public testing_support::AppViewTest {
protected:
    void useWindow(int width, int height)
    {
        m_device.reset();
        zo::vekit::Device::instance().setScreenSource(std::make_shared<testing_support::FixedScreen>(
            zo::platform::ui::WindowScreen::metricsFor(width, height, width)));
        makeScreen(width, height);
        m_root->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(width, height));
    }
    void TearDown() override
    {
        // Device is one instance for the whole process, so the fixed screen is taken out here;
        // otherwise the next test in the same run would still find this window's metrics.
        zo::vekit::Device::instance().setScreenSource(nullptr);
        AppViewTest::TearDown();
    }
    zo::kesk::UIDeckFrameBase* place(int width, int height)
    {
        zo::kesk::UIDeckFrameBase* frame = zo::kesk::makeDeckFrame(session);
        m_root->addChild(frame);
        frame->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(width, height));
        // The decks are filled in before rebuildDecks, which gets them by asking the session.
        session.decks = { { 1, 0, AssetResID(11, 1) }, { 2, 1, AssetResID(22, 1) } };
        frame->rebuildDecks();
        frame->relayoutAnimated(0.0f, 3);
        return frame;
    }

    deck_frame_test::FakeDeckFrameSession session;
};

TEST_F(DeckFrameForDeviceTest, PhoneWindowGetsThePhoneScreen)
{
    useWindow(1136, 640);
    zo::kesk::UIDeckFrameBase* frame = place(1136, 640);
    EXPECT_NE(dynamic_cast<zo::kesk::UIDeckFramePhone*>(frame), nullptr);
    EXPECT_EQ(frame->deckViews().size(), 2u);
}

TEST_F(DeckFrameForDeviceTest, TabletWindowGetsTheTabletScreenWithDecksAndParkedBrowser)
{
    useWindow(1024, 768);
    zo::kesk::UIDeckFrameBase* frame = place(1024, 768);
    auto* tablet = dynamic_cast<zo::kesk::UIDeckFrameTablet*>(frame);
    ASSERT_NE(tablet, nullptr);
    ASSERT_EQ(frame->deckViews().size(), 2u);
    // Deck A over deck B left of the control bar, the browser parked below.
    const zo::kesk::UIBaseDeck* a = frame->findDeck(1);
    const zo::kesk::UIBaseDeck* b = frame->findDeck(2);
    EXPECT_GT(a->getOrigin().y, b->getOrigin().y);
    // The control bar takes 314 of the 1024 points, which leaves 710 for the decks.
    EXPECT_NEAR(a->getWidth(), 1024.0f - 314.0f, 0.5f);
    EXPECT_NEAR(b->getOrigin().y, 0.0f, 0.5f);
    EXPECT_NEAR(tablet->browserEdge(), 0.0f, 0.5f);
    EXPECT_TRUE(frame->browser()->isHidden());

    m_root->draw(zo::vekit::UIRect(0, 0, 1024, 768));
    const std::vector<uint8_t> picture = readScreen();
    const std::string png = std::string(m_home.path()) + "/tablet.png";
    ASSERT_TRUE(zo::vekit::graphics::PngWriter::writeRgba(png, picture.data(), 1024, 768, 1024 * 4));
    EXPECT_GT(std::filesystem::file_size(png), 0u);
    // The header line's colour at the top, the frame behind the decks.
    EXPECT_RGBA_NEAR(pixel(picture, 600, 2), 38, 38, 42, 255, 2);
    // Column 355 is the middle of the 710 wide deck area; only its opacity is checked, as its
    // colour depends on what the deck draws there.
    const testing_support::Rgba deckArea = pixel(picture, 355, 200);
    EXPECT_EQ(deckArea.a, 255);
}

} // namespace
