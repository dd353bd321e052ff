#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/frames/UIDeckFramePhone.h"
#include "tests/support/ui/AppViewTest.h"
#include "tools/screen_tour/StillDeckFrameSession.h"
#include "vekit/ui/GLCallCounter.h"

namespace {

struct CachedItems {
    // Pixels of the cached items that meet the screen (each with a pixel's
    // margin for snapping), and the names of those entirely off it.
    uint64_t onScreenPixels = 0;
    std::vector<std::string> offScreen;
};

bool meets(const zo::vekit::UIItem& item, const zo::vekit::UIRect& screen)
{
    const zo::vekit::UIPoint origin = item.getOrigin();
    return origin.x < screen.origin.x + screen.size.width && origin.x + item.getWidth() > screen.origin.x
        && origin.y < screen.origin.y + screen.size.height && origin.y + item.getHeight() > screen.origin.y;
}

void collectCachedItems(const zo::vekit::UIItem& item, const zo::vekit::UIRect& screen, CachedItems& out)
{
    if (item.isHidden() || item.getAlpha() == 0.0f) {
        return;
    }
    if (item.isCacheEnabled()) {
        if (meets(item, screen)) {
            out.onScreenPixels
                += static_cast<uint64_t>(item.getWidth() + 2) * static_cast<uint64_t>(item.getHeight() + 2);
        } else {
            out.offScreen.push_back(item.getName().toStdString());
        }
    }
    for (const zo::vekit::UIItem* child : item.getChildren()) {
        collectCachedItems(*child, screen, out);
    }
}

class DeckFrameFirstDrawingTest : public testing_support::AppViewTest {
protected:
    static constexpr float kWidth = 1136;
    static constexpr float kHeight = 640;
    const zo::vekit::UIRect screen { 0, 0, kWidth, kHeight };

    // The phone's deck screen, laid out and ticked once, not drawn yet.
    void showPhoneScreen()
    {
        useDevice(false, 1);
        makeScreen(static_cast<int>(kWidth), static_cast<int>(kHeight));
        ASSERT_TRUE(zo::kesk::deckViewTypesRegistered());
        m_root->setOriginAndSize(screen.origin, screen.size);
        frame = new zo::kesk::UIDeckFramePhone(session);
        m_root->addChild(frame);
        frame->setOriginAndSize(screen.origin, screen.size);
        frame->relayoutAnimated(0.0f, 3);
        frame->rebuildDecks();
        tick();
    }
    void tick()
    {
        m_clock.advance(1.0 / 60);
        m_root->stepAnimations();
        frame->updateTick(1);
        frame->updateBeforeDraw();
    }
    // The screen after the browser slid up with a frame drawn at every
    // step, from a first drawing with the given clip.
    std::vector<uint8_t> openBrowserFrom(const zo::vekit::UIRect& firstClip)
    {
        showPhoneScreen();
        m_root->draw(firstClip);
        frame->openBrowser(0);
        const uint64_t texels = zo::vekit::GLCallCounter::targetTexels;
        for (int i = 0; i < 60; ++i) {
            tick();
            m_screen.clear();
            m_root->draw(screen);
        }
        slideTexels = zo::vekit::GLCallCounter::targetTexels - texels;
        std::vector<uint8_t> shown = readScreen();
        m_root->removeChild(frame);
        frame = nullptr;
        return shown;
    }

    screen_tour::StillDeckFrameSession session;
    zo::kesk::UIDeckFramePhone* frame = nullptr;
    // Texels given to render targets while the browser slid up.
    uint64_t slideTexels = 0;
};

} // namespace

// The phone's deck screen keeps its browser's panes (cached items) below the
// screen until the browser is opened. A software rasteriser fills every
// render target it makes with zeros on the main thread, so the screen's
// first drawing, in the launch's frames, makes targets only for the cached
// items it shows.
TEST_F(DeckFrameFirstDrawingTest, ThePhoneScreensFirstDrawingMakesNoTargetForCachedItemsOffTheScreen)
{
    showPhoneScreen();
    ASSERT_FALSE(HasFatalFailure());
    CachedItems cached;
    collectCachedItems(*m_root, screen, cached);
    ASSERT_FALSE(cached.offScreen.empty()) << "the browser's panes wait off the screen";

    const uint64_t texels = zo::vekit::GLCallCounter::targetTexels;
    m_root->draw(screen);
    EXPECT_LE(zo::vekit::GLCallCounter::targetTexels - texels, cached.onScreenPixels)
        << cached.offScreen.size() << " cached items off the screen, the first " << cached.offScreen.front();
}

// A pane first drawn while the browser slides onto the screen (its cache
// made there) shows what one drawn at the start, off the screen, shows.
TEST_F(DeckFrameFirstDrawingTest, ThePhoneBrowserOpenedShowsTheSamePixelsWhetherItsPanesWereDrawnFirstOffTheScreenOrNot)
{
    const std::vector<uint8_t> drawnFirstOffScreen = openBrowserFrom(zo::vekit::UIRect(-4000, -4000, 8000, 8000));
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint8_t> drawnFirstWhenShown = openBrowserFrom(screen);
    EXPECT_GT(slideTexels, 0u) << "the panes' caches are made as they slide in";
    ASSERT_EQ(drawnFirstOffScreen.size(), drawnFirstWhenShown.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < drawnFirstOffScreen.size(); ++i) {
        differing += drawnFirstOffScreen[i] != drawnFirstWhenShown[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "bytes differ";
}
