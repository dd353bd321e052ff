/*
 * Drives the tablet deck screen from outside and checks what it shows and what it sends. A test
 * feeds it widget messages, engine messages or finger positions, lets display frames pass, then
 * reads the frame's widgets, the commands and deferred messages the fake session kept, and the
 * messages that went up to the root. Much of it follows the browser's edge through its slide,
 * whose stages have numbered tags and meet at 490 and 584 points. The slide moves with the clock
 * and the finger, so a test must run frames before it looks at a final position. Further fixtures
 * repeat the work without a layout file and with deck views that record what reaches them.
 */
#include "DeckFrameTest.h"

#include <cmath>

#include "app/ui/deck/UIBpmControl.h"
#include "app/ui/deck/UIControlBar.h"
#include "app/ui/deck/UITouchMapper.h"
#include "app/ui/deck/UIVolumeControl.h"
#include "app/ui/deck/UIVolumeControlMonitor.h"
#include "app/ui/frames/UIDeckFrameTablet.h"
#include "app/ui/panels/UIUploadProgressPanel.h"
#include "tests/support/AllocationCounter.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UILabel.h"
#include "vekit/ui/UITextLabel.h"
#include "vekit/ui/UITriStateButton.h"

namespace {

using deck_frame_test::param;
using zo::kesk::UIDeckFrameTablet;
using zo::vekit::String;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

// The tablet deck screen with the messages its tests send.
class TabletFrameTest : public deck_frame_test::TabletFrameFixture {
protected:
    // Returns the frame's own answer: true when it consumed the message, false when the message is
    // to travel on to the next handler.
    bool button(uint32_t type, int id)
    {
        UIMessage message(type);
        message.setInt(String("id"), id);
        return frame->handleMessage(message);
    }
    // Carries float and bool fields only, and none by default. A test that needs an int or a
    // string field, such as "ivalue" or "textstring", builds its message by hand.
    void engine(uint32_t type, std::initializer_list<std::pair<const char*, float>> floats = {},
        std::initializer_list<std::pair<const char*, bool>> bools = {})
    {
        UIMessage message(type);
        for (const auto& [name, value] : floats) {
            message.setFloat(String(name), value);
        }
        for (const auto& [name, value] : bools) {
            message.setBool(String(name), value);
        }
        frame->handleEngineMessage(message);
    }
    // A finger that moves through the points, one display frame per step.
    void drag(std::initializer_list<float> ys, float x = 200.0f, int touchId = 1)
    {
        // The first point only puts the finger down and draws no frame; each later point is a
        // move. The finger stays down at the end, so the caller has to lift it, or move it on,
        // with the same touch id.
        bool first = true;
        for (float y : ys) {
            if (first) {
                touchDown(UIPoint(x, y), touchId);
                first = false;
            } else {
                // Time passes before the move, so that each move is later than the last, and the
                // frame drawn after it lets the slide catch up with the finger before the test
                // looks.
                m_clock.advance(1.0 / 60);
                touchMove(UIPoint(x, y), touchId);
                frames();
            }
        }
    }
    // True while the slide follows the finger, false once it runs by itself after a sideways move
    // or a cancelled touch. The tag is read at the call, so the answer is about the segment the
    // slide is in at that moment.
    bool fingerDrives() { return frame->animationReachedEnd(frame->slide().tag(), 1.0f); }
    // Writes each message as its type and the state of "enable": "165+" for true, "165-" for
    // false, plain "168" when the field is absent. Taking the messages also empties the list, so a
    // second call gives only what came since; tests call messages() first to drop earlier ones.
    std::vector<std::string> rootMessages()
    {
        std::vector<std::string> out;
        for (const UIMessage& message : messages()) {
            bool enable = false;
            // Whether the field exists is kept apart from its value, as a missing "enable" would
            // otherwise read like false.
            const bool has = message.getBool(String("enable"), enable);
            out.push_back(std::to_string(message.getType()) + (has ? (enable ? "+" : "-") : ""));
        }
        return out;
    }
};

// Play positions are read only before a drawn frame; between frames the
// screen asks for one when a stopped deck moved (a seek, a cue, a jog from a
// controller) or its loop changed, and for none while nothing moves.
TEST_F(TabletFrameTest, StoppedDecksAskForAFrameOnlyWhenOneMoves)
{
    twoDecks();
    // The count is ignored: these frames only let the freshly loaded decks settle, so that the
    // next count starts from a still screen.
    drawnFramesIn(120);
    EXPECT_EQ(drawnFramesIn(600), 0) << "two loaded decks, stopped, nothing moving";

    // Only the session's value changes and no message is sent, so the frame has to find the
    // difference itself.
    session.playTimes[2] = 50000000;
    EXPECT_GE(drawnFramesIn(60), 1) << "the stopped deck was sought";
    // The new position must become the one that later checks compare with, or the stopped deck
    // would ask for frames without end.
    EXPECT_EQ(drawnFramesIn(60), 0);
    session.activeRanges[1] = { 10000000, 30000000 };
    EXPECT_GE(drawnFramesIn(60), 1) << "a loop was set";
    EXPECT_EQ(drawnFramesIn(600), 0) << "the loop stays: nothing moves";
}

// Header buttons are known by id: 501 raises the tempo popup, 504 the volume popup and 510 the
// upload panel. The shown flags change at once with the press, while the alpha follows over the
// next frames.
TEST_F(TabletFrameTest, RaisingOnePopupLowersTheOtherAndOnlyTheVolumePopupPollsTheEngine)
{
    EXPECT_TRUE(button(kUIMsgButtonReleased, 501));
    EXPECT_TRUE(frame->isTempoPopupShown());
    frames(20);
    EXPECT_FLOAT_EQ(frame->tempoControl()->getAlpha(), 1.0f);
    // Twenty frames with the tempo popup up and not one volume query: this zero is also the base
    // for the count of 16 below.
    EXPECT_EQ(session.count(kCmdQueryInterfaceMasterVolume), 0);

    EXPECT_TRUE(button(kUIMsgButtonReleased, 504));
    EXPECT_TRUE(frame->isVolumePopupShown());
    EXPECT_FALSE(frame->isTempoPopupShown());
    EXPECT_FALSE(frame->dismissButton()->isHidden());
    EXPECT_TRUE(frame->volumeButton()->isActive());
    // The tempo popup fades out over 0.25 s.
    frames(9);
    // Nine frames leave the fade part-way; the seven that follow take it past its end.
    EXPECT_GT(frame->tempoControl()->getAlpha(), 0.0f);
    EXPECT_LT(frame->tempoControl()->getAlpha(), 1.0f);
    frames(7);
    EXPECT_FLOAT_EQ(frame->tempoControl()->getAlpha(), 0.0f);
    // One query for each frame since the volume popup rose: 9 + 7 = 16.
    EXPECT_EQ(session.count(kCmdQueryInterfaceMasterVolume), 16);

    // The dismiss button lowers the popup that is up, and only that one.
    EXPECT_TRUE(button(kUIMsgButtonReleased, UIDeckFrameTablet::kDismissButtonId));
    EXPECT_FALSE(frame->isVolumePopupShown());
    EXPECT_TRUE(frame->dismissButton()->isHidden());
    EXPECT_FALSE(frame->volumeButton()->isActive());
    frames(5);
    // Five more frames add nothing to the 16, so the polling ended with the popup.
    EXPECT_EQ(session.count(kCmdQueryInterfaceMasterVolume), 16);
    // With no popup up the press is still consumed, and it raises nothing.
    EXPECT_TRUE(button(kUIMsgButtonReleased, UIDeckFrameTablet::kDismissButtonId));
    EXPECT_FALSE(frame->isTempoPopupShown() || frame->isVolumePopupShown() || frame->isUploadPanelShown());

    // A second press of a header button lowers its popup.
    button(kUIMsgButtonReleased, 510);
    EXPECT_TRUE(frame->isUploadPanelShown());
    frames(20);
    button(kUIMsgButtonReleased, 510);
    EXPECT_FALSE(frame->isUploadPanelShown());
}

// The mixer popup, and its monitor panel once split output slides it out,
// open in the corner above the control bar: no deck control and no button
// of the bar is hidden under them.
TEST_F(TabletFrameTest, TheMixerPopupOpensClearOfTheDecksAndTheControlBar)
{
    twoDecks();
    EXPECT_TRUE(button(kUIMsgButtonReleased, 504));
    UIMessage routing(kUIMsgAudioRouting);
    routing.setBool(String("splitmode"), true);
    routing.setBool(String("splitmodevalid"), true);
    frame->handleEngineMessage(routing);
    // The monitor panel has to finish sliding out first; measured earlier, its rectangle would be
    // that of a position on the way.
    frames(30);
    // Origins are compared as they are, with no conversion, so the check counts on the popup, the
    // panel, the decks and the bar being placed in one coordinate space.
    auto rectOf = [](const zo::vekit::UIItem* item) { return zo::vekit::UIRect(item->getOrigin(), item->getSize()); };
    // Two rectangles are apart when a gap on either axis separates them. Edges that touch count as
    // apart: one that ends at x 100 and one that starts at 100 do not overlap.
    auto apart = [](const zo::vekit::UIRect& a, const zo::vekit::UIRect& b) {
        return a.origin.x + a.size.width <= b.origin.x || b.origin.x + b.size.width <= a.origin.x
            || a.origin.y + a.size.height <= b.origin.y || b.origin.y + b.size.height <= a.origin.y;
    };
    const zo::vekit::UIRect popup = rectOf(frame->volumeControl());
    const zo::vekit::UIRect panel = rectOf(frame->volumeControl()->monitorPanel());
    // The y axis points up, so the smaller origin is the lower one. This also proves that the
    // panel did slide out, without which the overlap checks would say little about it.
    EXPECT_LT(panel.origin.y, popup.origin.y) << "the monitor panel is out, below the popup";
    std::vector<const zo::vekit::UIItem*> others(frame->deckViews().begin(), frame->deckViews().end());
    // Without both decks the loop below would pass after checking little more than the control
    // bar.
    ASSERT_EQ(others.size(), 2u);
    others.push_back(frame->controlBar());
    for (const zo::vekit::UIItem* other : others) {
        EXPECT_TRUE(apart(popup, rectOf(other))) << other->getPath().toStdString();
        EXPECT_TRUE(apart(panel, rectOf(other))) << other->getPath().toStdString();
    }
}

// The y axis starts at the bottom of the screen, where the closed browser's edge is parked, so a
// start height is also the distance to that edge. Every finger must be lifted before the next
// drag, as they share touch id 1.
TEST_F(TabletFrameTest, FingerNearTheBrowserEdgeOpensItAndSidewaysMakesItOrdinary)
{
    twoDecks();
    // 50 points above the parked browser's edge: an ordinary touch.
    drag({ 50.0f, 70.0f, 91.0f });
    touchUp(UIPoint(200, 91));
    EXPECT_FALSE(frame->isBrowserFlagOpen());
    EXPECT_TRUE(analytics.names().empty());

    // 30 points away, moving up 41: the browser follows the finger.
    drag({ 30.0f, 50.0f, 71.0f });
    // This drag rises 41 points, as the one before did from 50 to 91; only the distance of the
    // start from the edge differs, and that decides who gets the touch.
    EXPECT_TRUE(frame->isBrowserFlagOpen());
    EXPECT_EQ(analytics.names(), (std::vector<std::string> { "Open Browser (swipe)" }));
    EXPECT_EQ(session.features, (std::vector<std::string> { "browserswipe" }));
    EXPECT_EQ(frame->slide().tag(), 1);
    // Has to be asked before the finger is lifted, since the release hands the slide over to its
    // own animation.
    EXPECT_TRUE(fingerDrives());
    touchUp(UIPoint(200, 71));

    // The same with 21 points sideways: the slide runs on by itself.
    frame->closeBrowser();
    // The edge must be back at the bottom before the next drag, or a start at 30 would no longer
    // be near it.
    runSlide();
    drag({ 30.0f, 50.0f });
    m_clock.advance(1.0 / 60);
    // The height is again 71, so the 21 points from x 200 to 221 are the only difference from the
    // drag above. The browser still opens, but lets go of the finger.
    touchMove(UIPoint(221, 71));
    EXPECT_TRUE(frame->isBrowserFlagOpen());
    EXPECT_FALSE(fingerDrives());
    touchUp(UIPoint(221, 71));
    EXPECT_EQ(frame->openTouchRecords(), 0u);
}

// Follows a button-opened slide frame by frame: tag 1 moves the edge from 0 to 490, tag 2 from 490
// to 584, and there the decks are in display mode 3 and the control bar is mini.
TEST_F(TabletFrameTest, BrowseButtonOpensThroughBothStagesToTheBrowserLayout)
{
    twoDecks();
    EXPECT_TRUE(button(kUIMsgButtonReleased, 500));
    EXPECT_EQ(analytics.names(), (std::vector<std::string> { "Open Browser (button)" }));
    ASSERT_GE(session.commands.size(), 2u);
    EXPECT_EQ(session.commands[0].getType(), kCmdSetPanelFlag);
    EXPECT_TRUE(param<bool>(session.commands[0], CommandKey::kEnable));
    EXPECT_EQ(session.count(kCmdQueryRecordingsExist), 1);
    EXPECT_EQ(frame->slide().tag(), 1);
    EXPECT_FLOAT_EQ(frame->slide().speed(), 5.0f);
    EXPECT_TRUE(frame->browseButton()->isActive());
    EXPECT_FALSE(frame->browser()->isHidden());

    bool sawUpperSegment = false;
    // The limit of 120 frames keeps the test from hanging if the slide never reports its end.
    for (int i = 0; i < 120 && !frame->slide().isDone(); ++i) {
        frames();
        if (frame->slide().tag() == 2 && !sawUpperSegment) {
            sawUpperSegment = true;
            // Progress runs from 0 to 1 in each segment, so the shorter one needs a higher speed
            // for the edge to keep its pace: 490 points * 5 / 94 points = 26.06383.
            EXPECT_NEAR(frame->slide().speed(), 26.06383f, 1e-3f);
        }
    }
    // Fails when the slide jumps from the lower segment to its end with no frame drawn in the
    // upper one.
    EXPECT_TRUE(sawUpperSegment);
    frames(30);
    EXPECT_NEAR(frame->browserEdge(), 584.0f, 0.5f);
    EXPECT_TRUE(frame->controlBar()->isMini());
    EXPECT_EQ(trackDeck(1)->displayMode(), 3);
    EXPECT_EQ(trackDeck(2)->displayMode(), 3);
    EXPECT_TRUE(frame->isBrowserFlagOpen());
    const Command* up = session.last(kCmdSetControlFlagB);
    ASSERT_NE(up, nullptr);
    EXPECT_TRUE(param<bool>(*up, CommandKey::kEnable));

    // Asked again with the edge already up: a plain animation, no slide.
    messages();
    frame->openBrowser(0);
    // Tag 0 means that no slide is under way; the edge is already at its goal.
    EXPECT_EQ(frame->slide().tag(), 0);
    EXPECT_EQ(rootMessages(), (std::vector<std::string> { "165+" }));
    frames(20);
    EXPECT_NEAR(frame->browserEdge(), 584.0f, 0.5f);
}

// Full screen puts the edge at 768, one stage above the browser layout at 584. Closing goes down
// one stage at a time, so from full screen it ends with the browser still open.
TEST_F(TabletFrameTest, SearchGoesFullScreenAndClosingFromThereStopsOnTheBrowserLayout)
{
    twoDecks();
    button(kUIMsgButtonReleased, 500);
    runSlide();
    messages();

    UIMessage search(kUIMsgShowTextEntry);
    search.setInt(String("texttype"), 154);
    search.setBool(String("enable"), true);
    search.setFloat(String("ypos"), 100.0f);
    EXPECT_TRUE(frame->handleMessage(search));
    // The session holds these back for the given number of frames: the search layout starts after
    // 15 and the text entry is sent again after 30, when the screen has moved.
    ASSERT_EQ(session.deferred.size(), 2u);
    EXPECT_EQ(session.deferred[0].message.getType(), kUIMsgEnterSearch);
    EXPECT_EQ(session.deferred[0].frames, 15);
    EXPECT_EQ(session.deferred[1].message.getType(), kUIMsgShowTextEntry);
    EXPECT_EQ(session.deferred[1].frames, 30);
    // The field rides up with the edge, so its position grows by the distance between the two
    // layouts: 100 + (768 - 584) = 284.
    EXPECT_FLOAT_EQ(testing_support::floatOf(session.deferred[1].message, "ypos"), 100.0f + (768.0f - 584.0f));
    // The field opens at once, for the letters typed while the screen moves.
    EXPECT_EQ(rootMessages(), (std::vector<std::string> { "70+", "165-" }));
    frames(20);
    EXPECT_NEAR(frame->browserEdge(), 768.0f, 0.5f);

    frame->closeBrowser();
    // The way down from full screen has its own segment, tag 7, which starts just off zero and
    // runs slower than the 5.0 of the opening slide.
    EXPECT_EQ(frame->slide().tag(), 7);
    EXPECT_FLOAT_EQ(frame->slide().progress(), 0.01f);
    EXPECT_FLOAT_EQ(frame->slide().speed(), 1.5f);
    // Mirrors the pair sent on entering: the text entry closes and 165 is switched on again.
    EXPECT_EQ(rootMessages(), (std::vector<std::string> { "70-", "165+" }));
    runSlide();
    EXPECT_TRUE(frame->isBrowserFlagOpen());
    EXPECT_FALSE(frame->browser()->isHidden());
    EXPECT_NEAR(frame->browserEdge(), 584.0f, 0.5f);
    EXPECT_FALSE(frame->browseButton()->isActive());
}

// Tags 1, 2 and 5 are met on the way up and 3 and 4 on the way down, so the tag tells the
// direction as well as the stage. The finger's height alone picks the segment, with 490 and 584 as
// the borders.
TEST_F(TabletFrameTest, DraggedEdgePassesTheStagesWithTheFinger)
{
    twoDecks();
    drag({ 30.0f, 100.0f });
    EXPECT_EQ(frame->slide().tag(), 1);
    // The edge sits at the finger's height, not at the distance moved: at y 100 the progress is
    // 100 / 490, about 0.204, although the finger rose only 70 points.
    EXPECT_NEAR(frame->slide().progress(), 100.0f / 490.0f, 1e-4f);
    for (float y : { 300.0f, 560.0f }) {
        m_clock.advance(1.0 / 60);
        touchMove(UIPoint(200, y));
        frames();
    }
    EXPECT_EQ(frame->slide().tag(), 2);
    EXPECT_TRUE(frame->controlBar()->isMini());
    m_clock.advance(1.0 / 60);
    touchMove(UIPoint(200, 620));
    frames();
    // At 620 the finger is above the browser layout's 584 and so in the stage towards full screen.
    // Let go there, the browser settles back on 584.
    EXPECT_EQ(frame->slide().tag(), 5);
    EXPECT_TRUE(fingerDrives());
    touchUp(UIPoint(200, 620));
    runSlide();
    EXPECT_TRUE(frame->isBrowserFlagOpen());
    EXPECT_NEAR(frame->browserEdge(), 584.0f, 0.5f);

    // Down from the open position below 490: the lower segment, control bar normal.
    drag({ 570.0f, 520.0f });
    EXPECT_EQ(frame->slide().tag(), 3);
    // The flag drops as soon as the downward drag takes hold, long before the edge reaches the
    // bottom.
    EXPECT_FALSE(frame->isBrowserFlagOpen());
    m_clock.advance(1.0 / 60);
    touchMove(UIPoint(200, 470));
    frames();
    EXPECT_EQ(frame->slide().tag(), 4);
    EXPECT_FALSE(frame->controlBar()->isMini());
    touchUp(UIPoint(200, 470));
}

// The height at release decides: 120 falls back and 150 goes on to open, so the border lies
// between them. The flag takes the decision at once, while the edge needs runSlide() to get there.
TEST_F(TabletFrameTest, ReleasedDragDecidesWhereTheBrowserGoes)
{
    twoDecks();
    // Up, let go 120 points above the bottom: it closes again.
    drag({ 30.0f, 80.0f, 120.0f });
    touchUp(UIPoint(200, 120));
    EXPECT_FALSE(frame->isBrowserFlagOpen());
    runSlide();
    EXPECT_NEAR(frame->browserEdge(), 0.0f, 0.5f);

    // Up to 150: it opens.
    drag({ 30.0f, 90.0f, 150.0f });
    touchUp(UIPoint(200, 150));
    EXPECT_TRUE(frame->isBrowserFlagOpen());
    runSlide();
    EXPECT_NEAR(frame->browserEdge(), 584.0f, 0.5f);

    // Down to 500 and let go: it reopens with the decks mini at once.
    drag({ 570.0f, 520.0f, 500.0f });
    // While the finger holds the edge between the stages the decks are in mode 2, neither the
    // closed layout's mode nor the mini mode 3.
    EXPECT_EQ(trackDeck(1)->displayMode(), 2);
    touchUp(UIPoint(200, 500));
    EXPECT_TRUE(frame->isBrowserFlagOpen());
    // Checked before runSlide(), because the release itself must switch the mode, not the end of
    // the slide.
    EXPECT_EQ(trackDeck(1)->displayMode(), 3);
    EXPECT_EQ(trackDeck(2)->displayMode(), 3);
    runSlide();
    EXPECT_NEAR(frame->browserEdge(), 584.0f, 0.5f);
}

TEST_F(TabletFrameTest, CancelledFingerLetsTheSlideFinish)
{
    twoDecks();
    drag({ 30.0f, 100.0f, 200.0f });
    ASSERT_TRUE(fingerDrives());
    // The id is the one drag() uses by default; the cancel has to name the touch that holds the
    // slide for its record to go.
    frame->touchCancelled(UIPoint(200, 200), 1);
    EXPECT_EQ(frame->openTouchRecords(), 0u);
    EXPECT_FALSE(fingerDrives());
    runSlide();
    EXPECT_TRUE(frame->slide().isDone());
}

// The header's fields change one by one: a message alters only what its fields speak of, and an
// absent field leaves the earlier state standing.
TEST_F(TabletFrameTest, HeaderFollowsBatteryBadgeAndUploadMessages)
{
    const zo::kesk::TabletDeckHeader::Items& items = frame->header().items();
    ASSERT_NE(items.batteryText, nullptr);
    ASSERT_NE(items.batteryImage, nullptr);
    engine(67, { { "fvalue", 0.9f } });
    EXPECT_EQ(items.batteryText->getText().toStdString(), "90%");
    EXPECT_EQ(items.batteryImage->imageName().toStdString(), "frame/batterymeter_1_.png");
    // A negative level clears the text but keeps the last meter image.
    engine(67, { { "fvalue", -1.0f } });
    EXPECT_EQ(items.batteryText->getText().toStdString(), "");
    EXPECT_EQ(items.batteryImage->imageName().toStdString(), "frame/batterymeter_1_.png");
    // No level comes with this message; being plugged in is enough to swap the meter image.
    engine(67, {}, { { "enable", true } });
    EXPECT_TRUE(frame->isPluggedIn());
    EXPECT_EQ(items.batteryImage->imageName().toStdString(), "frame/batterymeter_plugged.png");

    engine(136, {}, { { "enable", true } });
    UIMessage badge(164);
    badge.setInt(String("ivalue"), 10);
    frame->handleEngineMessage(badge);
    // The count 10 shows notifyBadge2 in place of notifyBadge, and 0 hides both together with the
    // text.
    EXPECT_FALSE(items.notifyBadge2->isHidden());
    EXPECT_TRUE(items.notifyBadge->isHidden());
    badge.setInt(String("ivalue"), 0);
    frame->handleEngineMessage(badge);
    EXPECT_TRUE(items.notifyBadge2->isHidden() && items.notifyBadge->isHidden() && items.notifyText->isHidden());

    // Upload status: "enable" false changes nothing.
    engine(252, {}, { { "enable", false } });
    EXPECT_TRUE(frame->uploadButton()->isHidden());
    UIMessage status(252);
    status.setInt(String("ivalue"), 3);
    status.setFloat(String("fvalue"), 0.5f);
    // This message has no "enable" field at all and takes effect, so only an explicit false is
    // ignored.
    frame->handleEngineMessage(status);
    EXPECT_FALSE(frame->uploadButton()->isHidden());
    EXPECT_TRUE(frame->uploadButton()->isThirdState());
    EXPECT_EQ(frame->uploadPanel()->state(), 3);

    // Cancel: the popup goes, the button too, the session hears it.
    button(kUIMsgButtonReleased, 510);
    // The panel is raised with 510 first, so that the cancel button 513 has a popup to take down.
    EXPECT_TRUE(button(kUIMsgButtonReleased, 513));
    EXPECT_FALSE(frame->isUploadPanelShown());
    EXPECT_TRUE(frame->uploadButton()->isHidden());
    EXPECT_TRUE(frame->uploadTouchMap()->isHidden());
    EXPECT_EQ(session.count(kCmdCancelMixUpload), 1);
}

// The tempo popup's wheel reads the master tempo in its centre, and its tap
// pad taps the master tempo in.
TEST_F(TabletFrameTest, TheTempoPopupReadsTheMasterTempoAndItsPadTapsIt)
{
    // Stops the test here if the layout gave no wheel or label, since both are dereferenced below.
    ASSERT_NE(frame->tempoControl(), nullptr);
    ASSERT_NE(frame->tempoControl()->tempoLabel(), nullptr);
    engine(kUIMsgMasterTempo, { { "fvalue", 131.5f } });
    EXPECT_EQ(frame->tempoControl()->tempoLabel()->text(), "131.5");
    // The pad reports like any button, by its id, and the frame turns the release into a tap
    // command.
    EXPECT_TRUE(button(kUIMsgButtonReleased, zo::kesk::UIBpmControl::kTapPadId));
    EXPECT_EQ(session.count(kCmdTapTempo), 1);
}

// A full battery's "100%" is the widest text the label gets; it once ran past
// the label into the meter image beside it.
TEST_F(TabletFrameTest, FullBatteryTextFitsItsLabelBeforeTheMeter)
{
    const zo::kesk::TabletDeckHeader::Items& items = frame->header().items();
    ASSERT_NE(items.batteryText, nullptr);
    ASSERT_NE(items.batteryImage, nullptr);
    engine(67, { { "fvalue", 1.0f } });
    ASSERT_EQ(items.batteryText->getText().toStdString(), "100%");
    zo::vekit::Size<float> text;
    ASSERT_TRUE(items.batteryText->getTextSize(text));
    // A width of zero would pass the comparison below without having measured anything.
    ASSERT_GT(text.width, 0) << "the label's font measures the text";
    const float labelLeft = items.batteryText->getOrigin().x;
    const float labelWidth = items.batteryText->getSize().width;
    EXPECT_LE(text.width, labelWidth) << "points";
    EXPECT_LE(labelLeft + labelWidth, items.batteryImage->getOrigin().x) << "the label stops before the meter";
    ASSERT_NE(items.clockText, nullptr);
    // The header's order from left to right is volume button, clock, battery text, meter; each
    // check compares the right end of one with the left end of the next.
    EXPECT_LE(items.clockText->getOrigin().x + items.clockText->getSize().width, labelLeft)
        << "the wider label leaves the clock its room";
    ASSERT_NE(frame->volumeButton(), nullptr);
    EXPECT_LE(
        frame->volumeButton()->getOrigin().x + frame->volumeButton()->getSize().width, items.clockText->getOrigin().x)
        << "and the clock stays clear of the volume button";
}

// A view belongs to a screen position, not to a deck id. rebuildDecks() compares the session's
// list with the views it has, so each change to session.decks shows only after the next call.
TEST_F(TabletFrameTest, RebuildKeepsTheViewOfAPositionWhenItsDeckChanges)
{
    // Each row is a deck id, its position and its track. The tablet has room for positions 0 and
    // 1, so the third deck gets no view.
    session.decks = { { 1, 0, AssetResID(11, 1) }, { 2, 1, AssetResID(22, 1) }, { 3, 2, AssetResID(33, 1) } };
    zo::kesk::ClipData a;
    a.asset = AssetResID(11, 1);
    session.clips = { { 1, a } };
    frame->rebuildDecks();
    ASSERT_EQ(frame->deckViews().size(), 2u);
    zo::kesk::UITrackDeck* left = trackDeck(1);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->name().toStdString(), "decka");
    EXPECT_EQ(trackDeck(2)->name().toStdString(), "deckb");
    EXPECT_EQ(frame->findDeck(3), nullptr);

    // Deck 4 takes position 0 with another track: the left view stays,
    // takes the new id and shows the new deck's (empty) state.
    session.decks = { { 4, 0, AssetResID(44, 1) }, { 2, 1, AssetResID(22, 1) } };
    session.clips = {};
    frame->rebuildDecks();
    ASSERT_EQ(frame->deckViews().size(), 2u);
    // The same pointer proves that the view was handed on and not built anew.
    EXPECT_EQ(trackDeck(4), left);
    EXPECT_EQ(frame->findDeck(1), nullptr);
    EXPECT_TRUE(left->track().isNull());
    EXPECT_EQ(left->displayMode(), 1);

    // A vanished deck's view goes.
    session.decks = { { 4, 0, AssetResID(44, 1) } };
    frame->rebuildDecks();
    EXPECT_EQ(frame->deckViews().size(), 1u);
    EXPECT_EQ(frame->findDeck(2), nullptr);
}

// The return value matters as much as the command: a message can be turned into a command and
// still travel on, as the cruise setting does.
TEST_F(TabletFrameTest, TabletRowsOfTheWidgetMessages)
{
    twoDecks();
    // The hot-cue count is the phone's preference only.
    UIMessage hotCues(kUIMsgPrefsPicked);
    hotCues.setInt(String("id"), 11100);
    EXPECT_FALSE(frame->handleMessage(hotCues));
    // Also relies on twoDecks() leaving no command behind.
    EXPECT_TRUE(session.commands.empty());

    // Cruise seconds go out and travel on.
    UIMessage cruise(kUIMsgCruiseSetting);
    cruise.setInt(String("seconds"), 30);
    EXPECT_FALSE(frame->handleMessage(cruise));
    ASSERT_NE(session.last(kCmdSetCruiseMode), nullptr);
    // Command values are stored under numeric keys: the seconds under 18 here, the crossfader
    // under 8 below.
    EXPECT_EQ(param<int>(*session.last(kCmdSetCruiseMode), 18), 30);

    // The split-output switch is the phone's.
    UIMessage split(kUIMsgSwitchChanged);
    split.setInt(String("id"), 1302);
    EXPECT_FALSE(frame->handleMessage(split));

    // Crossfader: negated, consumed.
    UIMessage fader(kUIMsgSliderChanged);
    fader.setInt(String("id"), 8000);
    fader.setFloat(String("fvalue"), 0.25f);
    EXPECT_TRUE(frame->handleMessage(fader));
    EXPECT_FLOAT_EQ(param<float>(*session.last(kCmdSetCrossfader), 8), -0.25f);

    // A text field other than the search passes through unchanged.
    messages();
    UIMessage other(kUIMsgShowTextEntry);
    other.setInt(String("texttype"), 155);
    EXPECT_TRUE(frame->handleMessage(other));
    // The message had no "enable" field and gains none on the way up, hence "70" with no sign.
    EXPECT_EQ(rootMessages(), (std::vector<std::string> { "70" }));
    // The search field closing is the host's business.
    UIMessage closing(kUIMsgShowTextEntry);
    closing.setInt(String("texttype"), 154);
    closing.setBool(String("enable"), false);
    EXPECT_FALSE(frame->handleMessage(closing));
    EXPECT_TRUE(session.deferred.empty());

    // FX button: a tap opens the pane through the session, the volume
    // popup goes down; with no such deck only the popup goes down.
    button(kUIMsgButtonReleased, 504);
    EXPECT_TRUE(button(kUIMsgFxButtonPressed, 1));
    EXPECT_EQ(session.count(kCmdShowFxPanel), 1);
    EXPECT_FALSE(frame->isVolumePopupShown());
    // The press is consumed even though no deck has id 99, and the count stays at 1.
    EXPECT_TRUE(button(kUIMsgFxButtonPressed, 99));
    EXPECT_EQ(session.count(kCmdShowFxPanel), 1);
}

TEST_F(TabletFrameTest, TabletRoutesOfTheEngineMessages)
{
    twoDecks();
    messages();
    // Disk warnings go up to the native layer; the drawer's messages and `kUIMsgExitSearch`
    // are ignored.
    engine(168);
    engine(169);
    engine(133);
    engine(79);
    // Only the two disk warnings come out, in the order they were sent; 133 and 79 leave no trace.
    EXPECT_EQ(rootMessages(), (std::vector<std::string> { "168", "169" }));

    // The header shows one decimal: 128.04 becomes "128.0".
    engine(39, { { "fvalue", 128.04f } });
    EXPECT_EQ(frame->header().items().tempoText->getText().toStdString(), "128.0");

    UIMessage clock(68);
    clock.setString(String("textstring"), String("12:34"));
    frame->handleEngineMessage(clock);
    EXPECT_EQ(frame->header().items().clockText->getText().toStdString(), "12:34");

    engine(34, { { "xfade", -0.5f } });
    // The engine's value is kept with its sign, unlike the slider's, which is negated on its way
    // out to the engine.
    EXPECT_FLOAT_EQ(frame->crossfaderValue(), -0.5f);

    engine(119, {}, { { "enable", true } });
    EXPECT_TRUE(frame->volumeButton()->isThirdState());
    EXPECT_EQ(frame->browser()->availability(), zo::kesk::UIDeckFrameBase::kAvailabilityRecording);

    // The hardware's browse toggle opens, then closes; a load-to-deck press
    // with the browser closed taps that deck's cover art.
    engine(194);
    EXPECT_TRUE(frame->isBrowserFlagOpen());
    engine(194);
    EXPECT_FALSE(frame->isBrowserFlagOpen());
    runSlide();
    // Drops the events of the two toggles, so that the cover art opening stands alone in the list.
    analytics.events.clear();
    UIMessage load(193);
    load.setInt(String("DeckUIPos"), 1);
    frame->handleEngineMessage(load);
    EXPECT_EQ(analytics.names(), (std::vector<std::string> { "Open Browser (cover art)" }));
    EXPECT_EQ(frame->browser()->pendingReveal(), AssetResID(11, 1));
    EXPECT_TRUE(frame->isBrowserFlagOpen());
    frame->closeBrowser();
    runSlide();

    // Upload started: the browser slides away, the panel comes afterwards.
    frame->openBrowser(0);
    runSlide();
    engine(256);
    // The request waits in this flag while the slide runs; the end of the slide raises the panel
    // and clears the flag.
    EXPECT_TRUE(frame->showsUploadAfterBrowser());
    runSlide();
    EXPECT_TRUE(frame->browser()->isHidden());
    EXPECT_TRUE(frame->isUploadPanelShown());
    EXPECT_FALSE(frame->showsUploadAfterBrowser());
    const Command* down = session.last(kCmdSetControlFlagB);
    ASSERT_NE(down, nullptr);
    // The counterpart of the true that is sent when the browser comes up.
    EXPECT_FALSE(param<bool>(*down, CommandKey::kEnable));
}

// trackBrowserSlide() runs for each frame of a slide, so it must not touch the heap while the tag
// stays the same. Steps that change the segment are left out of the measurement.
TEST_F(TabletFrameTest, SlideStepsAllocateNothingInsideASegment)
{
    twoDecks();
    drag({ 30.0f, 100.0f });
    ASSERT_EQ(frame->slide().tag(), 1);
    // Finger positions inside the lower segment: one number per step.
    for (float y : { 120.0f, 200.0f, 300.0f, 400.0f, 480.0f }) {
        m_clock.advance(1.0 / 60);
        touchMove(UIPoint(200, y));
        // Made after touchMove(), so that only the tracking step is counted, and made anew for
        // each height so that every count starts at zero.
        testing_support::AllocationGuard guard;
        frame->trackBrowserSlide();
        EXPECT_EQ(guard.count(), 0u) << y;
    }
    EXPECT_EQ(frame->slide().tag(), 1);
    touchUp(UIPoint(200, 480));
    // Free-running inside the upper segment.
    while (frame->slide().tag() != 2 && !frame->slide().isDone()) {
        frames();
    }
    // A step of one millisecond moves the edge only a little, which keeps it inside the upper
    // segment.
    m_clock.advance(0.001);
    testing_support::AllocationGuard guard;
    frame->trackBrowserSlide();
    EXPECT_EQ(guard.count(), 0u);
}

// A screen whose layout file is missing: every widget is absent.
class BareTabletFrameTest : public TabletFrameTest {
protected:
    // Calls the set-up of AppViewTest directly and passes over the tablet fixture's own, then
    // builds the frame by hand against an empty bundle.
    void SetUp() override
    {
        testing_support::AppViewTest::SetUp();
        // A skip in the base set-up returns only from that function, so without this check the
        // rest would run in an unprepared environment.
        if (IsSkipped()) {
            return;
        }
        useDevice(true, 1);
        // Has to come before the frame is made, as the frame then looks for its layout file in
        // this bundle and finds none.
        zo::vekit::Bundle::setMain(std::make_shared<zo::vekit::Bundle>(String(m_home.path()), String("test")));
        m_root->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(kWidth, kHeight));
        frame = new UIDeckFrameTablet(session);
        m_root->addChild(frame);
        frame->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(kWidth, kHeight));
    }
};

// Most steps here have no expectation of their own: the test passes when button presses, engine
// messages, drags and slides get through with the widgets null.
TEST_F(BareTabletFrameTest, MissingWidgetsAreLoggedAndSkipped)
{
    EXPECT_EQ(log.count("DeckFrame.xml lacks the child \"controlbar\""), 1);
    EXPECT_EQ(frame->browser(), nullptr);
    twoDecks();
    // Deck views are built in code from the session's decks, so they exist without the layout file
    // too.
    EXPECT_EQ(frame->deckViews().size(), 2u);
    for (int id : { 500, 501, 504, 510, 511, 513, 514, UIDeckFrameTablet::kDismissButtonId }) {
        button(kUIMsgButtonReleased, id);
    }
    button(kUIMsgButtonHeld, 506);
    button(kUIMsgFxButtonPressed, 1);
    engine(67, { { "fvalue", 0.5f } }, { { "enable", true } });
    engine(119, {}, { { "enable", true } });
    engine(136, {}, { { "enable", true } });
    engine(39);
    engine(252);
    engine(78);
    engine(256);
    frame->openBrowser(1);
    frames(30);
    drag({ 10.0f, 60.0f, 200.0f });
    touchUp(UIPoint(200, 200));
    frame->closeBrowser();
    frames(30);
    frame->updateBeforeDraw();
    EXPECT_EQ(frame->deckViews().size(), 2u);
}

// The tablet screen with recording deck views in place of track decks.
class RecordingDecksTablet : public UIDeckFrameTablet {
public:
    using UIDeckFrameTablet::UIDeckFrameTablet;
    // The id and position are set before the deck joins. addChild() puts it into the view tree and
    // m_decks into the list that messages are routed over, so it needs both. The pointer is
    // returned for the test to read what arrived.
    deck_frame_test::RecordingDeck* adopt(int id, int position)
    {
        auto* deck = new deck_frame_test::RecordingDeck();
        deck->setId(id);
        deck->setDeckPosition(position);
        addChild(deck);
        m_decks.push_back(deck);
        return deck;
    }
};

// Sends every type in the table with "deckid" 2, which is deck b. Deck a may therefore receive
// only the rows marked kEvery, and b those marked kNamed or kEvery: 271 reaches b alone, 272 both,
// 22 neither.
TEST_F(TabletFrameTest, EngineMessagesReachTheTabletsReceiversOnly)
{
    auto* tablet = new RecordingDecksTablet(session);
    m_root->addChild(tablet);
    tablet->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(kWidth, kHeight));
    deck_frame_test::RecordingDeck* a = tablet->adopt(1, 0);
    deck_frame_test::RecordingDeck* b = tablet->adopt(2, 1);
    enum Receivers { kNone, kNamed, kEvery };
    struct Route {
        uint32_t type;
        Receivers decks;
    };
    // The rows where the tablet differs from the phone, and the header's.
    const Route routes[] = {
        { 271, kNamed },
        { 272, kEvery },
        { 58, kNamed },
        { 59, kNamed },
        { 18, kNamed },
        { 19, kNamed },
        { 22, kNone },
        { 23, kNone },
        { 216, kEvery },
        { 110, kEvery },
        { 152, kNone },
        { 115, kNone },
        { 116, kNone },
        { 117, kNone },
        { 52, kNone },
        { 182, kNone },
        { 136, kNone },
        { 133, kNone },
        { 135, kNone },
        { 178, kNone },
        { 179, kNone },
        { 214, kNone },
        { 231, kNone },
        { 68, kNone },
        { 39, kEvery },
        { 67, kNone },
        { 164, kNone },
        { 166, kNone },
        { 184, kNone },
        { 188, kNone },
        { 189, kNone },
        { 190, kEvery },
        { 196, kNone },
        { 168, kNone },
        { 169, kNone },
        { 119, kNone },
        { 34, kNone },
        { 79, kNone },
    };
    for (const Route& route : routes) {
        // Cleared for each row, so that a list holds this row's message and nothing earlier.
        a->received.clear();
        b->received.clear();
        UIMessage message(route.type);
        message.setInt(String("deckid"), 2);
        tablet->handleEngineMessage(message);
        // Comparing whole lists also catches a message delivered twice: { 272, 272 } is not { 272
        // }.
        const std::vector<uint32_t> one { route.type };
        EXPECT_EQ(a->received, route.decks == kEvery ? one : std::vector<uint32_t> {}) << route.type;
        EXPECT_EQ(b->received, route.decks == kNone ? std::vector<uint32_t> {} : one) << route.type;
    }
}

} // namespace
