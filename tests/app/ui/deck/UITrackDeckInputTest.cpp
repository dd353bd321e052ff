/*
 * Sends the deck the messages its buttons and pads would send and checks the commands and view
 * changes that follow. button() passes a message type, a button id and an optional tag; presses
 * that depend on their length also need the test clock advanced and, for holds, update() run so
 * that the timer can fire. commands() hands over what was sent since the last look, so each step
 * reads or drains it before the next. A phone fixture repeats the drawer test where the deck is
 * only a strip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TrackDeckTest.h"
#include "app/ui/deck/UIBpmPropWindow.h"
#include "app/ui/deck/UICrossfadeButton.h"
#include "app/ui/deck/UIFreezeButton.h"
#include "app/ui/deck/UIHotCueDrawer.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"

using deck_test::param;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// Message types of a button: pressed, released and cancelled. Most buttons act on the release, a
// few on the press.
constexpr uint32_t kDown = 1;
constexpr uint32_t kUp = 2;
constexpr uint32_t kCancel = 5;

class UITrackDeckInputTest : public deck_test::TrackDeckTest { };

// Each row must be answered by exactly one command that names this deck, so a button that sends
// twice or leaves out the deck id fails here.
TEST_F(UITrackDeckInputTest, ButtonsSendTheirCommands)
{
    loadTrack();
    struct Row {
        uint32_t message;
        int id;
        int command;
    };
    const Row rows[] = {
        { kDown, 140, 57 },
        { kUp, 131, 56 },
        { kUp, 132, 61 },
        { kUp, 133, 158 },
        { kUp, 4444, 158 },
        { kUp, 1202, 27 },
        { kUp, 1204, 157 },
        { kUp, 1205, 28 },
        { kUp, 7750, 85 },
        { kUp, 7751, 85 },
        { kUp, 7752, 132 },
        { kDown, 1903, 199 },
        { kDown, 1905, 199 },
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(button(row.message, row.id)) << row.id;
        auto sent = commands();
        ASSERT_EQ(sent.size(), 1u) << row.id;
        EXPECT_EQ(sent[0].getType(), row.command) << row.id;
        int deck = 0;
        EXPECT_TRUE(sent[0].getDeckId(deck));
        EXPECT_EQ(deck, kDeckId);
    }
    button(kDown, 1905);
    // 1903 and 1905 share command 199, so the parameter has to carry the difference.
    EXPECT_EQ(param<int>(commands()[0], 14), 2);
    button(kUp, 7750);
    EXPECT_TRUE(param<bool>(commands()[0], 80));
    button(kUp, 132); // the grid is not locked: ask for the lock
    // The button asks for the opposite of the present lock state and names the loaded track by its
    // id, 5.
    auto lock = commands();
    EXPECT_TRUE(param<bool>(lock[0], CommandKey::kEnable));
    EXPECT_EQ(param<unsigned>(lock[0], CommandKey::kResId), 5u);
    // Ids the deck does not know go on up.
    EXPECT_FALSE(button(kUp, 9999));
    // 1204 acts on its release only; the press is not handled and must send nothing.
    EXPECT_FALSE(button(kDown, 1204));
    EXPECT_TRUE(commands().empty());
}

// A finger on the snowflake, as the layouts place it in each display mode,
// reaches the deck as the freeze control's release and toggles freeze (the
// way into the slicer while a loop plays).
TEST_F(UITrackDeckInputTest, ATapOnTheFreezeButtonTogglesFreezeInEveryLayout)
{
    loadTrack();
    engine(kUIMsgDeckTouchMode, { { "ivalue", 1 } });
    struct Row {
        int mode;
        bool drawerOpen;
    };
    const Row rows[] = { { 1, false }, { 2, false }, { 3, false }, { 1, true } };
    for (const Row& row : rows) {
        // The drawer is changed only when the row differs from its present state; the last row is
        // the one that opens it.
        if (row.drawerOpen != m_deck->setCueButton()->isActive()) {
            m_deck->setHotCueDrawerOpen(row.drawerOpen);
        }
        m_deck->setDisplayMode(row.mode, nullptr, 0, 0.0f);
        // Runs a frame so that the new layout is in place before the button's centre is read.
        frame();
        // Checked before the tap, so that a disabled button is told apart from a touch that went
        // elsewhere.
        ASSERT_TRUE(m_deck->freezeButton()->freezeButton()->isEnabled()) << m_deck->lastAppliedLayout();
        commands();
        tap(m_deck->freezeButton()->getCenter());
        // Exactly one toggle: a second one would undo the first and look like no reaction.
        EXPECT_EQ(typesOf(commands()), std::vector<int> { kCmdFreezeToggle }) << m_deck->lastAppliedLayout();
    }
}

TEST_F(UITrackDeckInputTest, TheGaugeButtonOpensTheTempoPopupWithKeyLockInTheHeadersPlace)
{
    loadTrack();
    zo::kesk::UIBpmPropWindow* popup = m_deck->tempoWindow();
    ASSERT_NE(popup, nullptr);
    zo::vekit::UIItem* keylock = nullptr;
    // The button is looked up by its name in the layout, so renaming it there breaks this test.
    ASSERT_TRUE(popup->findChildByName(zo::vekit::String("keylock"), keylock));
    EXPECT_TRUE(popup->isHidden());
    EXPECT_TRUE(button(kUp, 1206));
    EXPECT_TRUE(m_deck->isTempoPopupOpen());
    EXPECT_FALSE(popup->isHidden());
    EXPECT_TRUE(m_deck->header()->isHidden()) << "the popup takes the header's place";
    EXPECT_TRUE(m_deck->tempoWindowButton()->isActive());
    EXPECT_TRUE(commands().empty());
    // Its key-lock button shows the engine's key lock, controller or not.
    engine(kUIMsgKeylockState, {}, { { "enable", true } });
    EXPECT_TRUE(static_cast<zo::vekit::UIButton*>(keylock)->isActive());
    engine(kUIMsgKeylockState, {}, { { "enable", false } });
    EXPECT_FALSE(static_cast<zo::vekit::UIButton*>(keylock)->isActive());
    // The gauge closes it again.
    button(kUp, 1206);
    EXPECT_FALSE(m_deck->isTempoPopupOpen());
    EXPECT_TRUE(popup->isHidden());
    EXPECT_FALSE(m_deck->header()->isHidden());
    // Grid editing shows the popup on its own and forgets the gauge's;
    // an empty deck has none.
    button(kUp, 1206);
    engine(kUIMsgDeckTouchMode, { { "ivalue", 10 } });
    // The popup is visible for two separate reasons, the gauge and grid editing.
    // isTempoPopupOpen() speaks for the gauge alone, so it is false here although the popup shows.
    EXPECT_FALSE(m_deck->isTempoPopupOpen());
    EXPECT_FALSE(popup->isHidden());
    engine(kUIMsgDeckTouchMode, { { "ivalue", 1 } });
    EXPECT_TRUE(popup->isHidden());
    EXPECT_FALSE(m_deck->header()->isHidden());
    button(kUp, 1206);
    m_deck->resetForEmptyDeck();
    EXPECT_FALSE(m_deck->isTempoPopupOpen());
    EXPECT_TRUE(popup->isHidden());
}

TEST_F(UITrackDeckInputTest, SyncButtonsAskForSync)
{
    loadTrack();
    UIMessage inPhase(kUp);
    inPhase.setInt("id", 7745);
    // "enable" carries the button's present state and the command asks for the opposite, so true
    // becomes false.
    inPhase.setBool("enable", true);
    m_deck->handleMessage(inPhase);
    EXPECT_FALSE(param<bool>(commands()[0], 11));
    button(kUp, 7745); // no "enable": not false
    EXPECT_TRUE(param<bool>(commands()[0], 11));
    button(kUp, 7746);
    auto sent = commands();
    EXPECT_EQ(sent[0].getType(), 34);
    EXPECT_TRUE(param<bool>(sent[0], CommandKey::kEnable));
}

// The release has two meanings. After 0.2 s no hold has fired and it toggles the drawer; after
// 0.45 s the hold has already sent 165, so the release only ends it with 167 and must leave the
// drawer alone.
TEST_F(UITrackDeckInputTest, TheSetCueButtonTogglesTheDrawerUnlessItsHoldFired)
{
    loadTrack();
    button(kDown, 1200);
    m_clock.advance(0.2);
    m_deck->update();
    button(kUp, 1200);
    EXPECT_TRUE(m_deck->setCueButton()->isActive());
    EXPECT_EQ(find(commands(), 165), nullptr);

    button(kDown, 1200);
    m_clock.advance(0.45);
    // The hold fires from update(), not from the release, so advancing the clock is not enough.
    m_deck->update(); // the hold fires
    auto held = commands();
    const Command* fired = find(held, 165);
    ASSERT_NE(fired, nullptr);
    // -1 in place of a pad number marks the set-cue button, which belongs to no pad.
    EXPECT_EQ(param<int>(*fired, CommandKey::kPad), -1);
    button(kUp, 1200);
    auto sent = commands();
    ASSERT_NE(find(sent, 167), nullptr);
    EXPECT_TRUE(m_deck->setCueButton()->isActive()); // unchanged
}

class UITrackDeckPhoneInputTest : public UITrackDeckInputTest {
protected:
    void SetUp() override
    {
        // Skips the direct base class so that the phone is chosen before the deck is built.
        deck_test::DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        useDevice(false, 1);
        // The query is set on the class, not on one deck, and captures this fixture, so it is
        // valid only as long as the test runs.
        zo::kesk::UITrackDeck::setControllerQuery([this] { return m_controller; });
        buildDeck();
    }
};

TEST_F(UITrackDeckPhoneInputTest, OnAPhoneStripTheSetCueButtonOnlyRemembersTheDrawerUntilTheDeckIsFull)
{
    loadTrack();
    m_deck->setDisplayMode(3, nullptr, 0, 0.0f);
    // Half a second of frames lets the change to the strip finish; the title's position is only
    // worth comparing once it has come to rest.
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    const UIPoint titleCentre = m_deck->titleLabel()->getCenter();
    commands();

    // Hides the fixture's tap(): it presses by id rather than by position. The 0.1 s stays short
    // of the hold, and the frames afterwards would bring out any layout change.
    auto tap = [this] {
        button(kDown, 1200);
        m_clock.advance(0.1);
        m_deck->update();
        button(kUp, 1200);
        for (int i = 0; i < 30; ++i) {
            frame();
        }
    };
    tap();
    EXPECT_TRUE(m_deck->setCueButton()->isActive());
    // The drawer's state has changed but the layout has not, since the strip has no room for the
    // pads.
    EXPECT_STREQ(m_deck->lastAppliedLayout(), zo::kesk::UITrackDeck::kLayoutMini);
    EXPECT_EQ(m_deck->titleLabel()->getCenter().y, titleCentre.y) << "the strip's header stays in place";
    auto sent = commands();
    const Command* state = find(sent, 204);
    ASSERT_NE(state, nullptr) << "the session keeps the drawer state";
    EXPECT_TRUE(param<bool>(*state, CommandKey::Controller::kDrawerOpen));

    m_deck->setDisplayMode(1, nullptr, 0, 0.0f);
    // The remembered state takes effect now, without another press.
    EXPECT_STREQ(m_deck->lastAppliedLayout(), zo::kesk::UITrackDeck::kLayoutHotCues);
    EXPECT_FALSE(m_deck->hotCueDrawer()->isHidden()) << "the full deck shows the pads";

    m_deck->setDisplayMode(3, nullptr, 0, 0.0f);
    // Drops whatever the change of mode sent, so that the 204 found next belongs to the tap.
    commands();
    tap();
    EXPECT_FALSE(m_deck->setCueButton()->isActive());
    EXPECT_STREQ(m_deck->lastAppliedLayout(), zo::kesk::UITrackDeck::kLayoutMini);
    sent = commands();
    state = find(sent, 204);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(param<bool>(*state, CommandKey::Controller::kDrawerOpen));
}

// For pads the tag is the pad number. A press sends 164, a hold adds 165 a single time, the
// release sends 166 and a cancel 168, and the hold's command must name the same pad as the press.
TEST_F(UITrackDeckInputTest, APadHeldSetsAHotCue)
{
    loadTrack();
    button(kDown, 861, 5);
    auto down = commands();
    ASSERT_EQ(typesOf(down), std::vector<int>({ 164 }));
    EXPECT_EQ(param<int>(down[0], CommandKey::kPad), 5);
    EXPECT_FALSE(param<bool>(down[0], CommandKey::Cue::kPadEdit));
    // Just past the limit for a hold; the press alone has sent nothing but 164 until now.
    m_clock.advance(0.41);
    m_deck->update();
    auto held = commands();
    const Command* fired = find(held, 165);
    ASSERT_NE(fired, nullptr);
    EXPECT_EQ(param<int>(*fired, CommandKey::kPad), 5);
    EXPECT_FALSE(param<bool>(*fired, CommandKey::Cue::kPadEdit));
    m_clock.advance(0.5);
    m_deck->update();
    EXPECT_EQ(find(commands(), 165), nullptr); // once
    button(kUp, 861, 5);
    EXPECT_EQ(typesOf(commands()), std::vector<int>({ 166 }));

    // A cancel with a tag disarms the hold.
    button(kDown, 861, 2);
    button(kCancel, 861, 2);
    // Longer than a hold needs, so a timer that was still armed would have fired.
    m_clock.advance(0.5);
    m_deck->update();
    auto cancelled = commands();
    EXPECT_NE(find(cancelled, 168), nullptr);
    EXPECT_EQ(find(cancelled, 165), nullptr);
}

// A quick tap (0.1 s) latches edit mode, and the next release ends it however short that press
// was. A long press (0.3 s) works only while held. No update() is needed, as the length is taken
// from the clock at the release.
TEST_F(UITrackDeckInputTest, AQuickTrashTapKeepsEditModeUntilTheNextRelease)
{
    loadTrack();
    zo::kesk::UIHotCueDrawer* drawer = m_deck->hotCueDrawer();
    button(kDown, 860);
    EXPECT_TRUE(drawer->isEditMode());
    m_clock.advance(0.1);
    button(kUp, 860);
    EXPECT_TRUE(drawer->isEditMode());
    button(kDown, 860);
    m_clock.advance(0.05);
    button(kUp, 860);
    EXPECT_FALSE(drawer->isEditMode());

    button(kDown, 860);
    m_clock.advance(0.3);
    button(kUp, 860); // a long press ends at once
    EXPECT_FALSE(drawer->isEditMode());
}

// The tag is twice the factor: 1 is 0.5x, 2 is 1x and 4 is 2x. With 130 BPM, tag 1 gives 65, which
// is between the limits and is sent, while tag 4 gives 260 and is not.
TEST_F(UITrackDeckInputTest, TempoStepsLogAndSendOnlySaneTempos)
{
    struct Row {
        float trackBpm;
        int tag;
        bool sent;
        float tempo;
        const char* logged;
    };
    const Row rows[] = {
        { 130, 4, false, 0, "2x" }, // 260 is not below 250
        { 130, 1, true, 65, "0.5x" }, { 120, 2, true, 120, "1x" }, { 60, 1, false, 0, "0.5x" }, // 30 is not above 40
        { 0, 2, true, 0, "1x" }, // tag 2 always sends the track's tempo
    };
    for (const Row& row : rows) {
        // Each row loads its own tempo, as the factor applies to the track's tempo and not to the
        // result of an earlier step.
        loadTrack(row.trackBpm);
        m_analytics.events.clear();
        button(kUp, 128, row.tag);
        auto sent = commands();
        const Command* tempo = find(sent, 54);
        EXPECT_EQ(tempo != nullptr, row.sent) << row.trackBpm << " x" << row.tag;
        if (tempo != nullptr) {
            EXPECT_FLOAT_EQ(param<float>(*tempo, CommandKey::kTempo), row.tempo);
        }
        // The press is logged and marks the grid as edited whether or not a tempo was sent.
        ASSERT_EQ(m_analytics.events.size(), 1u);
        EXPECT_EQ(m_analytics.events[0].name, "Edit BeatGrid");
        EXPECT_EQ(m_analytics.events[0].parameters["set"], row.logged);
        EXPECT_TRUE(m_deck->isGridEdited());
    }
}

// The four touch phases map to four commands in a row, 194 to 197, and each carries the touch id,
// so that several fingers can be followed at once.
TEST_F(UITrackDeckInputTest, SlicerPadsSendTheirCells)
{
    loadTrack();
    const std::pair<uint32_t, int> rows[] = { { kUIMsgSlicerTouchDown, 194 }, { kUIMsgSlicerTouchMoved, 195 },
        { kUIMsgSlicerTouchUp, 196 }, { kUIMsgSlicerTouchCancelled, 197 } };
    for (const auto& [message, command] : rows) {
        UIMessage touch(message);
        // ypos becomes the row and xpos the column; different values make a mix-up visible.
        touch.setInt("touchID", 7);
        touch.setInt("ypos", 2);
        touch.setInt("xpos", 5);
        EXPECT_TRUE(m_deck->handleMessage(touch));
        auto sent = commands();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].getType(), command);
        EXPECT_EQ(param<unsigned>(sent[0], CommandKey::kTouchId), 7u);
        EXPECT_EQ(param<int>(sent[0], CommandKey::Slicer::kRow), 2);
        EXPECT_EQ(param<int>(sent[0], CommandKey::Slicer::kColumn), 5);
    }
    UIMessage bare(kUIMsgSlicerTouchDown);
    m_deck->handleMessage(bare);
    auto sent = commands();
    // Without coordinates both cells are -1, not 0, since 0 could be taken for a real row or
    // column.
    EXPECT_EQ(param<int>(sent[0], CommandKey::Slicer::kRow), -1);
    EXPECT_EQ(param<int>(sent[0], CommandKey::Slicer::kColumn), -1);
}

TEST_F(UITrackDeckInputTest, TheOptionsToggleFlipsAndCoverArtTapsGoUp)
{
    loadTrack();
    button(kUp, 2053);
    // The toggle starts out active, so the first release turns it off and the second turns it on
    // again.
    EXPECT_FALSE(m_deck->optionsToggleActive());
    button(kUp, 2053);
    EXPECT_TRUE(m_deck->optionsToggleActive());
    // A cover tap is a message to the parent, not a command; earlier messages are drained so that
    // exactly one is left to count.
    messages();
    button(kUp, 1201);
    auto up = messages();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].getType(), kUIMsgCoverArtTapped);
    EXPECT_EQ(intOf(up[0], "deckid"), kDeckId);
}

// With no delegate there is no one to receive commands, so both a button and a flush, which
// otherwise sends 198 even when idle, have to pass without sending and without following the null
// pointer.
TEST_F(UITrackDeckInputTest, CommandsAreDroppedWithoutADelegate)
{
    loadTrack();
    m_deck->setDelegate(nullptr);
    button(kUp, 1204);
    m_deck->flushPlotRequests();
    EXPECT_TRUE(commands().empty());
}

} // namespace
