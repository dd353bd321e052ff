/*
 * Sends widget and engine messages to a deck frame and checks what comes out: commands and
 * deferred messages held by the session, analytics events, and the state of browser and decks.
 * Widget messages enter through handleMessage() or send(), whose result tells whether the frame
 * keeps the message or lets it go on to the host frame; engine messages enter through
 * handleEngineMessage(). A message can yield a command and still go on, so result and commands are
 * checked apart. The recorded lists grow from one message to the next, so a test clears them
 * before it counts afresh.
 */
#include "DeckFrameTest.h"

#include "app/ui/deck/UIBpmControl.h"

namespace {

using deck_frame_test::param;

using zo::vekit::UIMessage;

class DeckFrameBaseTest : public deck_frame_test::PhoneFrameTest { };

// The phone screen's ticks ask for a frame when a stopped deck moved, too.
TEST_F(DeckFrameBaseTest, AStoppedDeckThatMovesAsksForAFrame)
{
    twoDecks();
    // Lets the drawing that follows the building of the decks run out; the count is of no
    // interest. Without this the zero expected from the next 600 ticks could not hold.
    drawnFramesIn(120);
    EXPECT_EQ(drawnFramesIn(600), 0);
    session.playTimes[1] = 20000000;
    EXPECT_GE(drawnFramesIn(60), 1);
    // One change of position asks for drawing once, not for good: the screen must fall quiet again
    // although the new play time stays set.
    EXPECT_EQ(drawnFramesIn(60), 0);
}

TEST_F(DeckFrameBaseTest, CoverArtTapRevealsTheOtherDecksTrackWhenClosedAndItsOwnWhenOpen)
{
    twoDecks();
    // Makes sure that the two decks hold different tracks, as the test tells the two reveals apart
    // by 22 and 11.
    ASSERT_EQ(trackDeck(2)->track(), AssetResID(22, 1));

    EXPECT_TRUE(send(kUIMsgCoverArtTapped, { { "deckid", 1 } }));
    // The browser was closed, so the tap on deck 1 picks deck 2's track.
    EXPECT_EQ(frame->browser()->pendingReveal(), AssetResID(22, 1));
    EXPECT_EQ(analytics.names(), (std::vector<std::string> { "Open Browser (cover art)" }));
    EXPECT_TRUE(frame->isPhoneBrowserOpen());

    analytics.events.clear();
    send(kUIMsgCoverArtTapped, { { "deckid", 1 } });
    // The first tap opened the browser, so the same message now picks deck 1's own track.
    EXPECT_EQ(frame->browser()->pendingReveal(), AssetResID(11, 1));
    EXPECT_EQ(analytics.names(), (std::vector<std::string> { "Press Cover Art for Recommendation" }));
}

TEST_F(DeckFrameBaseTest, CoverArtTapOnADeckWithoutTrackKeepsTheRevealAndStillOpens)
{
    session.decks = { { 1, 0, AssetResID() }, { 2, 1, AssetResID() } };
    // The frame takes over the session's decks only when told to, so this must follow the change
    // to session.decks.
    frame->rebuildDecks();
    // A reveal set beforehand shows the difference between leaving it alone and overwriting it
    // with a null track.
    frame->browser()->setPendingReveal(AssetResID(5, 1));
    frame->onCoverArtTapped(1);
    EXPECT_EQ(frame->browser()->pendingReveal(), AssetResID(5, 1));
    EXPECT_TRUE(frame->isPhoneBrowserOpen());
}

TEST_F(DeckFrameBaseTest, RefreshOfAnUnknownDeckAsksNothingAndAnEmptyDeckShowsNoTrack)
{
    twoDecks();
    const int queries = session.clipQueries;
    frame->refreshDeckTrack(99);
    // The frame must drop an id it has no deck for before it asks the session for a clip.
    EXPECT_EQ(session.clipQueries, queries);

    session.clips.erase(2);
    frame->refreshDeckTrack(2);
    // With its clip gone from the session the deck must drop the old track, not go on showing it.
    EXPECT_TRUE(trackDeck(2)->track().isNull());
}

TEST_F(DeckFrameBaseTest, BrowserAvailabilityFollowsStreamingBlockAndRecording)
{
    // Sends one engine flag and returns the browser's availability right after it, so each check
    // below reads as one step in a running sequence.
    auto engine = [this](uint32_t type, bool enable) {
        UIMessage message(type);
        message.setBool("enable", enable);
        frame->handleEngineMessage(message);
        return frame->browser()->availability();
    };
    EXPECT_EQ(engine(kUIMsgStreamingBlocked, true), 2);
    EXPECT_EQ(analytics.names(), (std::vector<std::string> { "Streaming Tracks Blocked" }));
    EXPECT_EQ(engine(kUIMsgStreamingBlocked, false), 0);
    engine(kUIMsgRecordingState, true);
    // The value is a sum of two flags: recording counts 1 and blocked streaming 2. Both give 3,
    // and lifting the block leaves 1.
    EXPECT_EQ(engine(kUIMsgStreamingBlocked, true), 3);
    EXPECT_EQ(engine(kUIMsgStreamingBlocked, false), 1);
    // 7 is no sum of the two flags, so finding 1 afterwards proves that the message made the frame
    // write the value again.
    frame->browser()->setAvailability(7);
    frame->handleEngineMessage(UIMessage(kUIMsgTrackInfo));
    EXPECT_EQ(frame->browser()->availability(), 1) << "48 hands over the current flags";
}

// The automatic mode's state shows beside the decks on both screens.
TEST_F(DeckFrameBaseTest, TheDecksShowWhileTheAutomaticModeIsOn)
{
    zo::vekit::UIItem* sign = nullptr;
    ASSERT_TRUE(frame->findChildByName("automode", sign));
    EXPECT_TRUE(sign->isHidden());
    for (bool on : { true, false }) {
        UIMessage state(kUIMsgCruiseState);
        state.setBool("enable", on);
        state.setInt("seconds", 180);
        frame->handleEngineMessage(state);
        EXPECT_EQ(sign->isHidden(), !on);
    }

    deck_frame_test::FakeDeckFrameSession tabletSession;
    // The device is switched to the tablet before the tablet frame is built.
    useDevice(true, 1);
    auto* tablet = new zo::kesk::UIDeckFrameTablet(tabletSession);
    m_root->addChild(tablet);
    // Points sign at the tablet's own item; up to here it was the phone's.
    ASSERT_TRUE(tablet->findChildByName("automode", sign));
    EXPECT_TRUE(sign->isHidden());
    UIMessage on(kUIMsgCruiseState);
    on.setBool("enable", true);
    tablet->handleEngineMessage(on);
    EXPECT_FALSE(sign->isHidden());
    // tabletSession ends with this test, so the frame built on it leaves the tree first and m_root
    // does not go on holding it.
    m_root->removeChild(tablet);
}

// --- Widget and deck messages to commands ---

TEST_F(DeckFrameBaseTest, PlayButtonLeavesAsPlayPauseAndWithoutIdSendsNothing)
{
    EXPECT_TRUE(send(kUIMsgPlayPressed, { { "id", 7 } }));
    ASSERT_EQ(session.commandIds(), (std::vector<int> { kCmdPlayPause }));
    EXPECT_EQ(param<int>(session.commands[0], CommandKey::kDeckId), 7);

    session.commands.clear();
    // A press without an id is still used up, but it names no deck, so no command may leave.
    EXPECT_TRUE(send(kUIMsgPlayPressed));
    EXPECT_TRUE(session.commands.empty());
}

TEST_F(DeckFrameBaseTest, LoopButtonReportsTheLoopStateAfterTheCommandRan)
{
    EXPECT_TRUE(send(kUIMsgLoopPressed, { { "id", 3 } }));
    EXPECT_EQ(session.commandIds(), (std::vector<int> { kCmdBeatLoop }));
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].name, "Press Loop-Button");
    // The loop state goes into the event as text, so it is compared with a string and not with a
    // bool.
    EXPECT_EQ(analytics.events[0].parameters.at("activate"), "true");
}

TEST_F(DeckFrameBaseTest, TheMasterTempoTapPadTapsTheTempo)
{
    UIMessage tap(kUIMsgButtonReleased);
    // The pad is known by its id alone: an ordinary button release with this id becomes the tempo
    // command.
    tap.setInt("id", zo::kesk::UIBpmControl::kTapPadId);
    EXPECT_TRUE(frame->handleMessage(tap));
    EXPECT_EQ(session.commandIds(), (std::vector<int> { kCmdTapTempo }));
}

TEST_F(DeckFrameBaseTest, SlidersAndSwitchesTranslate)
{
    UIMessage crossfader(kUIMsgSliderChanged);
    crossfader.setInt("id", 8000);
    crossfader.setFloat("fvalue", 0.25f);
    EXPECT_TRUE(frame->handleMessage(crossfader));
    // Refers into the session's list, so it is read before the next message is handled; another
    // command may move the list's storage.
    const Command& xf = session.commands.back();
    EXPECT_EQ(xf.getType(), kCmdSetCrossfader);
    EXPECT_EQ(param<int>(xf, CommandKey::kDeckId), 1);
    // The slider's 0.25 leaves as -0.25: the frame converts the value and does not pass it on as
    // it came.
    EXPECT_FLOAT_EQ(param<float>(xf, CommandKey::kCrossfader), -0.25f);
    EXPECT_TRUE(param<bool>(xf, CommandKey::kFinalUpdate)) << "without finalUpdate the update is final";

    UIMessage monitor(kUIMsgSliderChanged);
    monitor.setInt("id", 1301);
    monitor.setFloat("fvalue", 0.5f);
    // The result is false although a command is sent, so a false here does not mean that the frame
    // did nothing.
    EXPECT_FALSE(frame->handleMessage(monitor)) << "volume sliders go on to the host frame";
    EXPECT_EQ(session.commands.back().getType(), kCmdSetMonitorVolume);
    EXPECT_FLOAT_EQ(param<float>(session.commands.back(), 7), 0.5f);

    UIMessage other(kUIMsgSliderChanged);
    other.setInt("id", 4242);
    session.commands.clear();
    // An id the frame does not know gives the same false, but this time without a command.
    EXPECT_FALSE(frame->handleMessage(other));
    EXPECT_TRUE(session.commands.empty());
}

TEST_F(DeckFrameBaseTest, PreferencePicksTranslateByTable)
{
    struct Row {
        int id;
        int ivalue; // 0: absent
        int command;
        int key;
        float expected; // as float for every key type
    };
    // The picks do not share one rule. 11032 and 11108 send their distance from the row's id, 32
    // and 8; 12070 is sent whole; 22005 gives 4; 10001 and 10002 stand for 4 and 0.5. Where the
    // value is absent a default goes out, such as 0.5 for 10000 or 10 for 11200.
    const Row rows[] = {
        { 10000, 10002, kCmdSetBeatQuantize, 16, 0.5f },
        { 10000, 10001, kCmdSetBeatQuantize, 16, 4.0f },
        { 10000, 0, kCmdSetBeatQuantize, 16, 0.5f },
        { 1400, 0, kCmdSetSharpCrossfade, 11, 1.0f },
        { 1400, 1401, kCmdSetSharpCrossfade, 11, 0.0f },
        { 11000, 11032, kCmdSetDefaultLoopSize, 14, 32.0f },
        { 11100, 11108, kCmdSetNumberOfHotCues, 14, 8.0f },
        { 11200, 0, kCmdSetDefaultZoom, 14, 10.0f },
        { 12000, 12070, kCmdSetTempoDetectionRange, 14, 12070.0f },
        { 22000, 22005, kCmdSetTempoRangeOption, 102, 4.0f },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "id " << row.id << " ivalue " << row.ivalue);
        session.commands.clear();
        UIMessage message(kUIMsgPrefsPicked);
        message.setInt("id", row.id);
        if (row.ivalue != 0) {
            message.setInt("ivalue", row.ivalue);
        }
        EXPECT_TRUE(frame->handleMessage(message));
        ASSERT_EQ(session.commands.size(), 1u);
        const Command& command = session.commands[0];
        EXPECT_EQ(command.getType(), row.command);
        float f = -1;
        int i = -1;
        bool b = false;
        // The parameter's type differs by command, so float, int and bool are tried in turn and
        // the first that fits is compared. The last try is an ASSERT, so a missing key or another
        // type fails the row.
        if (command.getParam(row.key, f)) {
            EXPECT_FLOAT_EQ(f, row.expected);
        } else if (command.getParam(row.key, i)) {
            EXPECT_EQ(i, static_cast<int>(row.expected));
        } else {
            ASSERT_TRUE(command.getParam(row.key, b));
            EXPECT_EQ(b, row.expected != 0.0f);
        }
    }
    session.commands.clear();
    // An id outside the table is not used up and sends nothing.
    EXPECT_FALSE(send(kUIMsgPrefsPicked, { { "id", 999 } }));
    EXPECT_TRUE(session.commands.empty());
}

TEST_F(DeckFrameBaseTest, LoadClosesTheBrowserUnlessTheBlockedTargetIsAudible)
{
    twoDecks();
    frame->openBrowser(0);
    session.loadBlock = true;
    // Only position 0 is audible, so with the block on, the two loads below differ in nothing but
    // their target.
    session.audiblePositions = { 0 };
    UIMessage load(kUIMsgLoadSelectedTrack);
    load.setInt("DeckUIPos", 0);
    load.setInt("resid", 5);
    load.setInt("restype", 1);
    EXPECT_TRUE(frame->handleMessage(load));
    const Command* command = session.last(kCmdLoadTrack);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(param<int>(*command, CommandKey::kDeckPosition), 0);
    EXPECT_EQ(param<unsigned>(*command, CommandKey::kResId), 5u);
    EXPECT_EQ(param<unsigned>(*command, CommandKey::kResType), 1u);
    // The command goes out even for the blocked target; the open browser is the frame's only sign
    // that the load is not expected to take place.
    EXPECT_TRUE(frame->isPhoneBrowserOpen());
    EXPECT_EQ(analytics.names(), (std::vector<std::string> { "Load Selected Track" }));

    load.setInt("DeckUIPos", 1);
    frame->handleMessage(load);
    EXPECT_FALSE(frame->isPhoneBrowserOpen()) << "the target deck is silent";
}

TEST_F(DeckFrameBaseTest, TrackInfoAndRowStateChooseTheirKeys)
{
    UIMessage byAsset(kUIMsgShowTrackInfo);
    byAsset.setInt("resid", 4);
    byAsset.setInt("restype", 2);
    byAsset.setBool("recommended", true);
    EXPECT_TRUE(frame->handleMessage(byAsset));
    // A track named by resid travels under key 103, while a row named by datasetid travels under
    // key 89 below.
    EXPECT_EQ(param<unsigned>(session.commands.back(), 103), 4u);
    EXPECT_TRUE(frame->isFromRecommendation());

    UIMessage byRow(kUIMsgShowTrackInfo);
    byRow.setInt("datasetid", 9);
    frame->handleMessage(byRow);
    EXPECT_EQ(param<int>(session.commands.back(), 89), 9);
    // The message says nothing for key 90, so -1 goes out in its place.
    EXPECT_EQ(param<int>(session.commands.back(), 90), -1);
    EXPECT_FALSE(session.commands.back().hasParam(CommandKey::kResId));
    // The second message has no "recommended" field, which must reset the mark left by the first.
    EXPECT_FALSE(frame->isFromRecommendation());

    session.commands.clear();
    EXPECT_FALSE(send(kUIMsgQueryRowState, { { "datasetid", 3 } }));
    EXPECT_FALSE(send(kUIMsgQueryRowState, { { "tableSelectedID", 3 } }));
    EXPECT_TRUE(session.commands.empty()) << "both ids must be non-zero";
    // The accepted message carries both ids; each of the two before it lacked one.
    send(kUIMsgQueryRowState, { { "datasetid", 3 }, { "tableSelectedID", 4 } });
    EXPECT_EQ(session.commandIds(), (std::vector<int> { kCmdQueryListState }));
}

TEST_F(DeckFrameBaseTest, SearchStartPostsEnterSearchAndTheMovedTextField)
{
    UIMessage search(kUIMsgShowTextEntry);
    search.setInt("texttype", 154);
    search.setBool("enable", true);
    search.setFloat("ypos", 10.0f);
    // A browser height of 500 fixes the expected shift: the field moves by kHeight - 500, the part
    // of the screen the browser leaves free.
    frame->browser()->setSize(zo::vekit::Size<float>(kWidth, 500));
    // Empties the queue of messages from earlier set-up, so that the one popped below can only
    // come from the search.
    for (UIMessage earlier; m_root->popMessage(earlier);) { }
    EXPECT_TRUE(frame->handleMessage(search));
    ASSERT_EQ(session.deferred.size(), 2u);
    EXPECT_EQ(session.deferred[0].message.getType(), static_cast<uint32_t>(kUIMsgEnterSearch));
    EXPECT_EQ(session.deferred[0].frames, 15);
    EXPECT_TRUE(session.deferred[0].keepDuplicates);
    EXPECT_EQ(session.deferred[1].message.getType(), static_cast<uint32_t>(kUIMsgShowTextEntry));
    EXPECT_EQ(session.deferred[1].frames, 30);
    // The delayed copy carries the moved position, not the 10 that came in, and it follows the
    // entry into search by 15 frames.
    EXPECT_FLOAT_EQ(testing_support::floatOf(session.deferred[1].message, "ypos"), 10.0f + (kHeight - 500));
    // The same field goes to the native layer at once, for the letters
    // typed while the browser moves.
    UIMessage sent;
    ASSERT_TRUE(m_root->popMessage(sent));
    EXPECT_EQ(sent.getType(), static_cast<uint32_t>(kUIMsgShowTextEntry));
    EXPECT_FLOAT_EQ(testing_support::floatOf(sent, "ypos"), 10.0f + (kHeight - 500));
    EXPECT_FALSE(m_root->popMessage(sent));

    session.deferred.clear();
    search.setBool("enable", false);
    EXPECT_FALSE(frame->handleMessage(search)) << "the host frame hides the field";
    // Ending the search posts a single message; there is no text field to send again.
    ASSERT_EQ(session.deferred.size(), 1u);
    EXPECT_EQ(session.deferred[0].message.getType(), static_cast<uint32_t>(kUIMsgExitSearch));
}

TEST_F(DeckFrameBaseTest, EffectUseIsLoggedOnlyForFinalUpdates)
{
    auto slot = [this](int fxslot, bool hold, bool final) {
        UIMessage message(kUIMsgFxSlotTouch);
        message.setInt("fxslot", fxslot);
        message.setBool("hold", hold);
        message.setBool("finalUpdate", final);
        EXPECT_TRUE(frame->handleMessage(message));
    };
    // The first call is not final, and the second is final but on slot 3 without hold; neither may
    // leave an event.
    slot(0, false, false);
    slot(3, false, true);
    EXPECT_TRUE(analytics.events.empty());
    slot(4, false, true);
    // Slot 4 is logged at once and by its own name, without waiting for kUIMsgLogEffectUse.
    EXPECT_EQ(analytics.names(), (std::vector<std::string> { "Use Filter" }));
    analytics.events.clear();
    slot(1, true, true);
    EXPECT_TRUE(analytics.events.empty());
    // A held slot is only remembered here; the event follows when kUIMsgLogEffectUse arrives.
    EXPECT_TRUE(frame->isEffectUsed());
    send(kUIMsgLogEffectUse);
    send(kUIMsgLogEffectUse);
    // Two requests give one event, so a remembered use is logged once and not again.
    EXPECT_EQ(analytics.names(), (std::vector<std::string> { "Use Effect" }));
}

} // namespace
