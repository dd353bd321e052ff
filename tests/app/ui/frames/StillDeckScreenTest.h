#pragma once

#include <gtest/gtest.h>

#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/frames/UIDeckFramePhone.h"
#include "app/ui/frames/UIDeckFrameTablet.h"
#include "tests/support/ui/AppViewTest.h"
#include "tools/screen_tour/StillDeckFrameSession.h"

// A deck screen over a session that plays nothing, whose decks and tracks
// are plain fields, ticked as the main loop ticks it.
class StillDeckScreenTest : public testing_support::AppViewTest {
protected:
    // The phone's screen at 1136 x 640 or the tablet's at 1024 x 768, laid
    // out, its decks not built yet.
    void showDeckScreen(bool tablet)
    {
        useDevice(tablet, 1);
        makeScreen(tablet ? 1024 : 1136, tablet ? 768 : 640);
        ASSERT_TRUE(zo::kesk::deckViewTypesRegistered());
        const zo::vekit::Size<float> size(static_cast<float>(m_width), static_cast<float>(m_height));
        m_root->setOriginAndSize(zo::vekit::UIPoint(0, 0), size);
        if (tablet) {
            frame = new zo::kesk::UIDeckFrameTablet(session);
        } else {
            frame = new zo::kesk::UIDeckFramePhone(session);
        }
        m_root->addChild(frame);
        frame->setOriginAndSize(zo::vekit::UIPoint(0, 0), size);
        frame->relayoutAnimated(0.0f, 3);
    }

    // The main loop's tick, a sixtieth of a second on: the animations and
    // the screen's own step.
    void tick()
    {
        m_clock.advance(1.0 / 60);
        m_root->stepAnimations();
        frame->updateTick(1);
        frame->updateBeforeDraw();
    }

    screen_tour::StillDeckFrameSession session;
    zo::kesk::UIDeckFrameBase* frame = nullptr;
};
