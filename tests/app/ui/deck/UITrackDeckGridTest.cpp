/*
 * Checks grid editing on a deck, along with the beat length of touch scratches and the zoom steps,
 * which both depend on the track's tempo. Tests enter and leave the editor through engine
 * messages; the state then passes through entering, shown, leaving and hidden, and the middle
 * steps need settle() to run frames. Commands gathered along the way show what the deck asked of
 * the engine, so tests drain them before the step they examine. A second fixture builds the same
 * deck for a phone, where the beat bands and the scratch delay differ.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "TrackDeckTest.h"
#include "app/ui/deck/UIBpmPropWindow.h"
#include "app/ui/deck/UIDynamicButtonGroup.h"
#include "app/ui/deck/UIGridEditor.h"
#include "app/ui/deck/UIHotCueDrawer.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"

using deck_test::param;
using zo::kesk::UITrackDeck;
using zo::vekit::UIMessage;

namespace {

class UITrackDeckGridTest : public deck_test::TrackDeckTest {
protected:
    // Mode 10 opens the grid editor and mode 1 closes it, by the same message the engine sends.
    void enter() { engine(kUIMsgDeckTouchMode, { { "ivalue", 10 } }); }
    void leave() { engine(kUIMsgDeckTouchMode, { { "ivalue", 1 } }); }
    void settle()
    {
        // Thirty frames are half a second, enough for the enter and leave animations to end; the
        // tests rely on that for the shown and hidden states.
        for (int i = 0; i < 30; ++i) {
            m_clock.advance(1.0 / 60);
            m_deck->update();
            m_deck->updateDisplay();
        }
    }
    void playAt(int64_t time)
    {
        DeckPlayPosition position;
        position.m_playTime = time;
        m_deck->setPlayPosition(position);
        // The view takes up the new position only with a display update.
        m_deck->updateDisplay();
    }
};

TEST_F(UITrackDeckGridTest, EnteringAimsTheViewAndLeavingReportsTheEnd)
{
    loadTrack(120.0f);
    playAt(61 * kSecond);
    // The drawer and the effects panel are opened first so that entering has something to close.
    m_deck->setHotCueDrawerOpen(true);
    engine(kUIMsgShowFxPanel, {}, { { "enable", true } });
    commands();
    enter();
    EXPECT_EQ(m_deck->gridEditorState(), UITrackDeck::kGridEntering);
    EXPECT_FALSE(m_deck->setCueButton()->isActive());
    EXPECT_TRUE(m_deck->gridEditor()->isHidden());
    auto sent = commands();
    const Command* anchor = find(sent, 60);
    ASSERT_NE(anchor, nullptr);
    // The anchor is a 4-beat step of the grid within two beats of the view's
    // position less two beats.
    const int64_t a = param<int64_t>(*anchor, CommandKey::kTrackTime);
    // Four beats at 120 BPM last 2 s, and the two beats taken off the position last 1 s. For a
    // view at 61 s the aim is 60 s, itself a multiple of 2 s, so the anchor is 60 s; at 62 s both
    // 60 and 62 would pass.
    EXPECT_EQ(a % (2 * kSecond), 0);
    EXPECT_LE(std::abs(m_deck->mainPlot()->getPosition() - kSecond - a), kSecond);
    ASSERT_NE(find(sent, 161), nullptr);
    ASSERT_NE(find(sent, 136), nullptr); // the effects pane asked closed
    EXPECT_FALSE(param<bool>(*find(sent, 136), 11));
    float min = 0;
    float max = 0;
    m_deck->mainPlot()->getZoomLimits(min, max);
    // Both start at 0, so this also fails if the limits were not filled in.
    EXPECT_LT(min, max);
    settle();
    EXPECT_EQ(m_deck->gridEditorState(), UITrackDeck::kGridShown);
    EXPECT_FALSE(m_deck->gridEditor()->isHidden());
    EXPECT_TRUE(m_deck->header()->isHidden());

    // Entering again changes nothing.
    commands();
    // Called while the editor is shown; a second entry must not aim the view or send the anchor
    // again.
    m_deck->setGridEditMode(true, false);
    EXPECT_TRUE(commands().empty());

    m_analytics.events.clear();
    leave();
    EXPECT_EQ(m_deck->gridEditorState(), UITrackDeck::kGridLeaving);
    sent = commands();
    const Command* done = find(sent, 159);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(param<int>(*done, CommandKey::kDeckPosition), 1);
    EXPECT_TRUE(m_analytics.events.empty()); // nothing edited
    // The state is still leaving here, so the end must be reported at the start of leaving and
    // only once.
    m_deck->setGridEditMode(false, false);
    EXPECT_EQ(find(commands(), 159), nullptr); // leaving again does nothing
    settle();
    EXPECT_EQ(m_deck->gridEditorState(), UITrackDeck::kGridHidden);
}

// A 131 after a 128 takes the edit back, yet 131 twice still counts as an edit, so neither a flag
// that is only ever set nor one that flips would pass all rows.
TEST_F(UITrackDeckGridTest, OnlyARealEditIsReportedWhenLeaving)
{
    struct Row {
        std::vector<int> buttons; // 128 tempo step, 131 beat fix
        bool edited;
    };
    const Row rows[] = {
        { { 128 }, true },
        { { 131 }, true },
        { { 128, 131 }, false },
        { { 131, 131 }, true },
        { { 128, 131, 128 }, true },
        { {}, false },
    };
    loadTrack(120.0f);
    // The track is loaded once, so the rows also show that entering clears the mark: the last row
    // presses nothing right after an edited one and must not be reported.
    for (const Row& row : rows) {
        enter();
        settle();
        for (int id : row.buttons) {
            button(2, id, 2);
        }
        EXPECT_EQ(m_deck->isGridEdited(), row.edited);
        m_analytics.events.clear();
        leave();
        // Lets the leave animation finish, so that the next row enters from the hidden state.
        settle();
        bool logged = false;
        for (const auto& event : m_analytics.events) {
            if (event.name == "Beatgrid Editing Done") {
                logged = true;
                EXPECT_FALSE(event.parameters.at("DateTimeStamp").empty());
            }
        }
        EXPECT_EQ(logged, row.edited) << row.buttons.size();
    }
}

// With no beat grid (tempo 0) the view's anchor cannot be stepped in beats;
// entering grid editing must still return. A hang here ends in the test's
// time limit.
TEST_F(UITrackDeckGridTest, EnteringWithoutABeatGridReturns)
{
    loadTrack(0.0f);
    playAt(90 * kSecond);
    m_deck->mainPlot()->setPosition(90 * kSecond);
    // Real time, since the test clock stands still unless a test advances it.
    const auto start = std::chrono::steady_clock::now();
    enter();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(m_deck->gridEditorState(), UITrackDeck::kGridEntering);
    // The anchor is still sent, even without beats to align it to.
    EXPECT_NE(find(commands(), 60), nullptr);
}

TEST_F(UITrackDeckGridTest, ABeatGridChangeReaimsTheShownEditor)
{
    loadTrack(120.0f);
    enter();
    settle();
    commands();
    UIMessage changed(53);
    AssetResID(5, 1).writeToMessage(changed);
    // A quarter of a second is half a beat at 120 BPM, so the grid really moves and the editor has
    // to aim again.
    changed.setInt64("downbeat", kSecond / 4);
    changed.setFloat("bpm", 120.0f);
    m_deck->handleEngineMessage(changed);
    EXPECT_NE(find(commands(), 60), nullptr);
    UIMessage other(53);
    // Id 6 is not the loaded track, so its grid change must leave this deck alone.
    AssetResID(6, 1).writeToMessage(other);
    m_deck->handleEngineMessage(other);
    EXPECT_TRUE(commands().empty());
}

TEST_F(UITrackDeckGridTest, TouchBeatsOnTablets)
{
    loadTrack(120.0f);
    m_deck->mainPlot()->setZoom(true, 1.0f);
    m_deck->updateTouchBeats(0);
    // Lengths count 4096 to the beat, while parameter 27 of the command gives the same length in
    // beats: 4096 is 1.0 here, and 2048 is 0.5 on the phone.
    EXPECT_EQ(m_deck->touchBeatLength(), 4096);
    EXPECT_FLOAT_EQ(param<float>(commands().back(), 27), 1.0f);

    // A two-beat loop keeps two beats; other updates do not.
    UIMessage loop(kUIMsgLoopRange);
    loop.setInt64("start", 0);
    loop.setInt64("end", 8 * kSecond);
    loop.setBool("twobeat", true);
    m_deck->handleEngineMessage(loop);
    EXPECT_EQ(m_deck->touchBeatLength(), 8192);
    // The zoom alone chooses the length again here, so the loop's two beats last only until the
    // next ordinary update.
    m_deck->updateTouchBeats(0);
    EXPECT_EQ(m_deck->touchBeatLength(), 4096);

    // Freeze steps from four beats skip the two-beat row.
    settle(); // the loop's zoom animation ends
    m_deck->mainPlot()->setZoom(true, 0.2f);
    m_deck->updateTouchBeats(0);
    EXPECT_EQ(m_deck->touchBeatLength(), 16384);
    UIMessage step(kUIMsgWaveformZoom);
    step.setBool("freezemode", true);
    step.setInt("ivalue", 1);
    m_deck->handleEngineMessage(step);
    // One step in from 16384, four beats, lands on one beat and not on 8192.
    EXPECT_EQ(m_deck->touchBeatLength(), 4096);
}

TEST_F(UITrackDeckGridTest, ZoomStepsShowTheNextBeatCount)
{
    loadTrack(120.0f);
    m_deck->viewAnimator().zoomToDuration(5 * kSecond, 0); // 10 beats
    // The visible time in seconds times 2, as 120 BPM is two beats a second: 5 s show 10 beats.
    auto shownBeats = [this] {
        int64_t l = 0;
        int64_t r = 0;
        m_deck->mainPlot()->getVisibleRange(l, r);
        return static_cast<double>(r - l) / kSecond * 2.0;
    };
    ASSERT_NEAR(shownBeats(), 10.0, 0.05);
    // A positive step zooms in, from 10 beats to 6; the two negative ones then go back out as far
    // as 18.
    m_deck->stepZoomBeats(1);
    EXPECT_NEAR(shownBeats(), 6.0, 0.05);
    m_deck->stepZoomBeats(-1);
    m_deck->stepZoomBeats(-1);
    EXPECT_NEAR(shownBeats(), 18.0, 0.1);
    m_deck->viewAnimator().zoomToDuration(18 * kSecond, 0);
    m_deck->stepZoomBeats(-1);
    // 18 s are 36 beats, and a further step out leaves them as they are: the widest step has been
    // reached.
    EXPECT_NEAR(shownBeats(), 36.0, 0.2);
}

class UITrackDeckPhoneTest : public UITrackDeckGridTest {
protected:
    void SetUp() override
    {
        // Calls the base of the base class on purpose, so that the device is switched to a phone
        // before buildDeck() creates the deck.
        deck_test::DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        useDevice(false, 1);
        zo::kesk::UITrackDeck::setControllerQuery(nullptr);
        buildDeck();
    }
};

TEST_F(UITrackDeckPhoneTest, TouchBeatsUseThePhoneBands)
{
    loadTrack(120.0f);
    m_deck->mainPlot()->setZoom(true, 1.0f);
    m_deck->updateTouchBeats(0);
    EXPECT_EQ(m_deck->touchBeatLength(), 2048);
    EXPECT_FLOAT_EQ(param<float>(commands().back(), 27), 0.5f);
    m_deck->mainPlot()->setZoom(true, 3.6f);
    m_deck->updateTouchBeats(0);
    EXPECT_EQ(m_deck->touchBeatLength(), 2048); // on the boundary: kept
    auto sent = commands();
    ASSERT_FALSE(sent.empty());
    // The length did not change, but the command goes out regardless; a caller may count on one
    // for each update.
    EXPECT_EQ(sent.back().getType(), 21); // but still sent
}

TEST_F(UITrackDeckPhoneTest, GridEditingHidesThePhoneControlsAndTheScratchWaitsLonger)
{
    loadTrack(120.0f);
    messages();
    engine(kUIMsgDeckTouchMode, { { "ivalue", 10 } });
    bool hidden = false;
    for (const UIMessage& m : messages()) {
        if (m.getType() == kUIMsgDeckTouchState) {
            // Each matching message overwrites the result, so the last state reported is the one
            // that counts.
            hidden = intOf(m, "deckid") == kDeckId;
            bool enable = false;
            m.getBool("enable", enable);
            hidden = hidden && enable;
        }
    }
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(m_deck->artistLabel()->isHidden());

    engine(kUIMsgDeckTouchMode, { { "ivalue", 1 } });
    commands();
    m_deck->onPlotTouchBegan(m_deck->mainPlot(), 0, zo::vekit::UIPoint(300, 100), 1);
    // 0.07 s is still too early and 0.07 + 0.03 = 0.10 s is late enough, which brackets the
    // phone's delay from both sides.
    m_clock.advance(0.07);
    m_deck->update();
    EXPECT_EQ(find(commands(), 139), nullptr); // 0.09 s on phones
    m_clock.advance(0.03);
    m_deck->update();
    EXPECT_NE(find(commands(), 139), nullptr);
}

} // namespace

namespace {

// The fingers start 400 points apart and end 460 apart. The wait before the move is shorter than
// the pair's start time; the six frames after it bring the total to 0.13 s, so the stretch is
// running when its commands are read.
TEST_F(UITrackDeckGridTest, TwoFingersStretchTheGridInTheEditor)
{
    loadTrack(120.0f);
    playAt(60 * kSecond);
    enter();
    settle();
    commands();
    auto* plot = m_deck->mainPlot();
    // The touch time is worked out from x, so that the finger and the track position it holds
    // agree.
    m_deck->onPlotTouchBegan(plot, plot->xToTime(300), zo::vekit::UIPoint(300, 100), 1);
    m_deck->onPlotTouchBegan(plot, plot->xToTime(700), zo::vekit::UIPoint(700, 100), 2);
    m_clock.advance(0.03);
    m_deck->update();
    EXPECT_EQ(find(commands(), 145), nullptr); // not before 0.06 s
    m_deck->onPlotTouchMoved(plot, 0, zo::vekit::UIPoint(760, 100), 2);
    for (int i = 0; i < 6; ++i) {
        m_clock.advance(1.0 / 60);
        m_deck->update();
    }
    auto sent = commands();
    EXPECT_NE(find(sent, 145), nullptr);
    EXPECT_NE(find(sent, 161), nullptr);
    const float tempo = m_deck->tempoWindow()->bpm();
    // An infinite tempo would pass the check for more than zero, so it is ruled out here.
    EXPECT_TRUE(std::isfinite(tempo));
    EXPECT_GT(tempo, 0.0f);
    m_deck->onPlotTouchEnded(plot, 0, zo::vekit::UIPoint(760, 100), 2);
    sent = commands();
    const Command* pair = find(sent, 149);
    ASSERT_NE(pair, nullptr); // after the start time, with the grid window
    EXPECT_TRUE(pair->hasParam(CommandKey::kWindowStart));
    EXPECT_TRUE(pair->hasParam(CommandKey::kWindowEnd));
}

} // namespace
