/*
 * Checks the bar that holds the crossfader and one row of buttons for each of two decks. Engine
 * messages go in through handleEngineMessage() and must reach the slider or the right row; touches
 * must come out as messages carrying the deck's id. The other tests cover the full and mini
 * layouts, the shadows and which points count as controls. Deck ids are given to the rows in
 * SetUp, and the routing and touch tests rely on them.
 */
#include <gtest/gtest.h>

#include <limits>

#include "DeckViewTest.h"
#include "app/ui/deck/UIControlBar.h"
#include "app/ui/deck/UIControlBtnGroup.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UISlider.h"

using zo::kesk::UIControlBar;
using zo::kesk::UIControlBtnGroup;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// The ids differ from the positions 0 and 1, so a mix-up of id and position shows in the tests.
constexpr int kDeckA = 5;
constexpr int kDeckB = 6;

class UIControlBarTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_bar = new UIControlBar();
        m_root->addChild(m_bar);
        m_bar->setOriginAndSize(UIPoint(0, 0), Size<float>(314, 300));
        // The second argument is the position: 0 is the top group, 1 the bottom one. Position 2
        // must be ignored, and every test runs after that call.
        m_bar->setDeckGroupId(kDeckA, 0);
        m_bar->setDeckGroupId(kDeckB, 1);
        m_bar->setDeckGroupId(99, 2); // no such group
    }
    zo::vekit::UIItem* child(zo::vekit::UIItem* parent, const char* name)
    {
        zo::vekit::UIItem* found = nullptr;
        parent->findChildByName(name, found);
        return found;
    }
    // The cast is unchecked, so "play" has to be a UIButton in both groups.
    bool playActive(UIControlBtnGroup* group)
    {
        return static_cast<zo::vekit::UIButton*>(child(group, "play"))->isActive();
    }
    // A message with no values set. Sent as it is, it shows what the bar does when a key is
    // absent.
    static UIMessage message(uint32_t type) { return UIMessage(type); }

    UIControlBar* m_bar = nullptr;
};

TEST_F(UIControlBarTest, CrossfaderShowsTheEnginePositionNegatedAndClamped)
{
    ASSERT_NE(m_bar->slider(), nullptr);
    EXPECT_EQ(m_bar->slider()->getId(), UIControlBar::kSliderId);
    // The sign is turned and the result held to -1..1: 0.5 shows as -0.5, and 7 becomes -7 and
    // then -1. Infinity is not clamped to an end but goes to the centre, as NaN does.
    const struct {
        float xfade;
        float shown;
    } cases[] = { { 0.5f, -0.5f }, { -1.0f, 1.0f }, { 7.0f, -1.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::infinity(), 0.0f } }; // non-finite: the centre
    for (const auto& c : cases) {
        UIMessage xfade = message(kUIMsgCrossfader);
        xfade.setFloat("xfade", c.xfade);
        m_bar->handleEngineMessage(xfade);
        EXPECT_FLOAT_EQ(m_bar->slider()->getValue(), c.shown) << c.xfade;
    }
    m_bar->handleEngineMessage(message(kUIMsgCrossfader));
    EXPECT_FLOAT_EQ(m_bar->slider()->getValue(), 0.0f) << "absent means the centre";
}

TEST_F(UIControlBarTest, ExternalMixerCentresAndLocksTheSlider)
{
    UIMessage xfade = message(kUIMsgCrossfader);
    // Moves the slider off the centre first, so that the return to 0 below is really caused by the
    // mixer mode.
    xfade.setFloat("xfade", 0.5f);
    m_bar->handleEngineMessage(xfade);
    UIMessage mode = message(kUIMsgExtMixerMode);
    mode.setBool("extmixermode", true);
    m_bar->handleEngineMessage(mode);
    EXPECT_FLOAT_EQ(m_bar->slider()->getValue(), 0.0f);
    EXPECT_FALSE(m_bar->slider()->isTouchable());
    EXPECT_FLOAT_EQ(child(m_bar, "disableslider")->getAlpha(), 0.7f);
    // A relayout keeps the cover.
    m_bar->setOriginAndSize(UIPoint(0, 0), Size<float>(314, 310));
    EXPECT_FLOAT_EQ(child(m_bar, "disableslider")->getAlpha(), 0.7f);
    // The mode blocks touches only; a position sent by the engine still gets through.
    m_bar->handleEngineMessage(xfade);
    EXPECT_FLOAT_EQ(m_bar->slider()->getValue(), -0.5f) << "the engine still moves it";
    // Here an absent key keeps the current mode, unlike the crossfader and inertia messages, where
    // it stands for a default.
    m_bar->handleEngineMessage(message(kUIMsgExtMixerMode));
    EXPECT_TRUE(m_bar->isExternalMixerMode()) << "absent changes nothing";
    mode.setBool("extmixermode", false);
    m_bar->handleEngineMessage(mode);
    EXPECT_TRUE(m_bar->slider()->isTouchable());
    EXPECT_FLOAT_EQ(child(m_bar, "disableslider")->getAlpha(), 0.0f);
}

TEST_F(UIControlBarTest, SliderInertiaDefaultsToOn)
{
    UIMessage inertia = message(kUIMsgSliderInertia);
    // Switched off first, so that the bare message afterwards has something to turn back on.
    inertia.setBool("enable", false);
    m_bar->handleEngineMessage(inertia);
    EXPECT_FALSE(m_bar->slider()->m_momentum);
    m_bar->handleEngineMessage(message(kUIMsgSliderInertia));
    EXPECT_TRUE(m_bar->slider()->m_momentum);
}

TEST_F(UIControlBarTest, DeckMessagesFindTheirGroupByIdThenPosition)
{
    UIMessage playing = message(kUIMsgDeckPlaying);
    playing.setInt("deckid", kDeckB);
    // The id decides here: deck 6 was given to the bottom group, so the top row must not change.
    m_bar->handleEngineMessage(playing);
    EXPECT_TRUE(playActive(m_bar->bottomGroup()));
    EXPECT_FALSE(playActive(m_bar->topGroup()));

    UIMessage paused = message(kUIMsgDeckPaused);
    paused.setInt("deckid", 42); // neither group, and no position
    m_bar->handleEngineMessage(paused);
    EXPECT_TRUE(playActive(m_bar->bottomGroup())) << "a message naming no group changes nothing";
    UIMessage noDeck = message(kUIMsgDeckPaused);
    // Zero is not an id of either group and no position is given, so it must not be taken as
    // position 0 either.
    noDeck.setInt("deckid", 0);
    m_bar->handleEngineMessage(noDeck);
    EXPECT_TRUE(playActive(m_bar->bottomGroup()));

    UIMessage analysing = message(kUIMsgDeckTrackState);
    // No id at all, so the position alone picks the bottom group. State 2 is the one that shows
    // the analysis block.
    analysing.setInt("DeckUIPos", 1);
    analysing.setInt("ivalue", 2);
    analysing.setFloat("fvalue", 0.4f);
    m_bar->handleEngineMessage(analysing);
    EXPECT_TRUE(m_bar->bottomGroup()->isAnalysisBlockShown());
    EXPECT_FALSE(m_bar->topGroup()->isAnalysisBlockShown());

    // An unknown id falls back to the position; odd positions mean "bottom".
    UIMessage blocked = message(kUIMsgDeckTrackState);
    blocked.setInt("deckid", 77);
    blocked.setInt("DeckUIPos", 0);
    // State 1 covers the row with the overlay and stops its FX button from taking touches.
    blocked.setInt("ivalue", 1);
    m_bar->handleEngineMessage(blocked);
    EXPECT_FALSE(child(m_bar->topGroup(), "controlbuttongroup_overlay")->isHidden());
    EXPECT_FALSE(child(m_bar->topGroup(), "fx")->isTouchable());
    UIMessage cleared = message(kUIMsgDeckTrackState);
    // -3 is odd and so means the bottom row. In C++ -3 % 2 is -1, not 1, so a parity test has to
    // allow for negative positions. With no state given, the analysis block goes away.
    cleared.setInt("DeckUIPos", -3);
    m_bar->handleEngineMessage(cleared);
    EXPECT_FALSE(m_bar->bottomGroup()->isAnalysisBlockShown());

    UIMessage pane = message(kUIMsgFxPaneState);
    pane.setInt("deckid", kDeckA);
    pane.setBool("enable", true);
    m_bar->handleEngineMessage(pane);
    EXPECT_TRUE(static_cast<zo::vekit::UIButton*>(child(m_bar->topGroup(), "fx"))->isActive());
    // The pane being open lights the button, but the glow depends on a separate level.
    EXPECT_FLOAT_EQ(child(m_bar->topGroup(), "fxglow")->getAlpha(), 0.0f) << "no level given, the glow stays off";

    UIMessage loopText = message(kUIMsgLoopText);
    loopText.setInt("deckid", kDeckA);
    // Giving the row a loop text is enough to bring up its "loophw" item.
    loopText.setString("textstring", "1/2");
    m_bar->handleEngineMessage(loopText);
    EXPECT_FALSE(child(m_bar->topGroup(), "loophw")->isHidden());
}

TEST_F(UIControlBarTest, MiniFormPlacesTheLowerGroupAndRepeatsNothing)
{
    m_bar->setMini(true);
    UIControlBtnGroup* bottom = m_bar->bottomGroup();
    EXPECT_TRUE(bottom->isMini());
    EXPECT_TRUE(m_bar->topGroup()->isMini());
    // In the mini form it is the top edge of the lower group that is placed, at a fixed share of
    // the bar's 300 units.
    EXPECT_NEAR(bottom->getOrigin().y + bottom->getHeight(), 300 * UIControlBar::kMiniBottomGroupTop, 1e-3);
    EXPECT_NEAR(m_bar->slider()->getWidth(), 210.0f, 1e-3) << "the mini layout is applied";
    // The same state again neither re-applies a layout nor relays out.
    m_bar->slider()->setCenter(UIPoint(1, 1));
    m_bar->setMini(true);
    EXPECT_FLOAT_EQ(m_bar->slider()->getCenter().x, 1.0f);
    m_bar->setMini(false);
    EXPECT_NEAR(m_bar->slider()->getWidth(), 260.0f, 1e-3);
    // Back in the full form the lower group stands on the bottom edge again.
    EXPECT_NEAR(bottom->getOrigin().y, 0.0f, 1e-3);
    EXPECT_FALSE(bottom->isMini());
}

// Beside the open browser the bar is 140 points tall: both rows and the
// crossfader between them fit it, none over another, and the crossfader's
// handle fits its narrower track (and grows back with the full form).
TEST_F(UIControlBarTest, MiniFormBesideTheBrowserKeepsTheCrossfaderClearOfBothRows)
{
    m_bar->setOriginAndSize(UIPoint(0, 0), Size<float>(246, 140));
    m_bar->setMini(true);
    zo::vekit::UISlider* slider = m_bar->slider();
    // y grows upwards, so the origin is the lower edge and adding the height gives the upper one.
    const float sliderBottom = slider->getOrigin().y;
    const float sliderTop = sliderBottom + slider->getHeight();
    EXPECT_LE(slider->handle()->getHeight(), slider->getHeight());
    int rowButtons = 0;
    for (UIControlBtnGroup* group : { m_bar->topGroup(), m_bar->bottomGroup() }) {
        for (zo::vekit::UIItem* item : group->getChildren()) {
            // Only buttons that can be seen count; other children of the row, such as overlays,
            // may cross the crossfader.
            if (dynamic_cast<zo::vekit::UIButton*>(item) == nullptr || item->isHidden()) {
                continue;
            }
            ++rowButtons;
            const float bottom = item->getOrigin().y;
            const float top = bottom + item->getHeight();
            SCOPED_TRACE(item->getPath().toStdString());
            // A button must lie wholly below or wholly above the slider; touching edges are
            // allowed.
            EXPECT_TRUE(top <= sliderBottom || bottom >= sliderTop) << bottom << ".." << top;
            EXPECT_GE(bottom, 0.0f);
            EXPECT_LE(top, 140.0f);
        }
    }
    // Guards the loop above, which would pass without checking anything if no button were found.
    EXPECT_EQ(rowButtons, 8) << "play, loop, FX and EQ on each row";
    m_bar->setMini(false);
    EXPECT_FLOAT_EQ(slider->handle()->getHeight(), slider->getHeight());
}

TEST_F(UIControlBarTest, ControlPointsAreTheSliderAndTheLowerRow)
{
    auto centreIn = [this](zo::vekit::UIItem* parent, const char* name) { return child(parent, name)->getCenter(); };
    EXPECT_TRUE(m_bar->containsControlPoint(m_bar->slider()->getCenter()));
    EXPECT_TRUE(m_bar->containsControlPoint(centreIn(m_bar->bottomGroup(), "play")));
    EXPECT_TRUE(m_bar->containsControlPoint(centreIn(m_bar->bottomGroup(), "loop")));
    // Of the lower row, play and loop count as control points but FX does not, and neither does
    // play in the top row.
    EXPECT_FALSE(m_bar->containsControlPoint(centreIn(m_bar->bottomGroup(), "fx")));
    EXPECT_FALSE(m_bar->containsControlPoint(centreIn(m_bar->topGroup(), "play")));
}

TEST_F(UIControlBarTest, ShadowsStretchFromThePadAndVanishWhenTheBarIsTooShort)
{
    zo::vekit::UIItem* top = child(m_bar, "dropshadowtop");
    zo::vekit::UIItem* bottom = child(m_bar, "dropshadowbtm");
    EXPECT_FALSE(top->isHidden());
    EXPECT_NEAR(top->getHeight(), 70.0f, 1e-3);
    EXPECT_NEAR(bottom->getOrigin().y, 70.0f, 1e-3);
    // Only the height shrinks, from 300 to 200, and only the lower shadow disappears; the upper
    // one stays.
    m_bar->setOriginAndSize(UIPoint(0, 0), Size<float>(314, 200));
    EXPECT_TRUE(bottom->isHidden()) << "the pad sits too low for the lower shadow";
    EXPECT_FALSE(top->isHidden());
}

TEST_F(UIControlBarTest, MessagesOfTheRowsAndTheSliderTravelOnToTheOwner)
{
    tap(child(m_bar->bottomGroup(), "play")->getCenter());
    std::vector<UIMessage> sent = messages();
    ASSERT_FALSE(sent.empty());
    // Only the last message is looked at, so a tap may send others before it.
    EXPECT_EQ(sent.back().getType(), static_cast<uint32_t>(kUIMsgPlayPressed));
    EXPECT_EQ(intOf(sent.back(), "id"), kDeckB);
    const UIPoint handle = m_bar->slider()->getCenter();
    // The queue was emptied above, so the loop below sees only what this drag sends. One slider
    // message with the right id is enough, however many the drag produces.
    touchDown(handle);
    touchMove(UIPoint(handle.x + 60, handle.y));
    touchUp(UIPoint(handle.x + 60, handle.y));
    bool sliderMessage = false;
    for (const UIMessage& m : messages()) {
        sliderMessage |= m.getType() == kUIMsgSliderChanged && intOf(m, "id") == UIControlBar::kSliderId;
    }
    EXPECT_TRUE(sliderMessage);
}

} // namespace
