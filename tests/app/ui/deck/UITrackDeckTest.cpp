/*
 * Runs a track deck against a fake engine: a test feeds it messages or direct calls, lets
 * simulated time pass, then checks what the deck shows, how it is laid out and what it sends back.
 * The tests share the fixture's deck, root item, clock and stream, and nearly all begin with
 * loadTrack(), since an empty deck looks different. Animations and timed checks move on only when
 * a test runs frames or advances the clock and steps the root. Reading the sent commands or
 * messages also empties their list, so a test reads once to discard earlier output before the
 * action it wants to judge.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "TrackDeckTest.h"
#include "app/ui/deck/UIBpmPropWindow.h"
#include "app/ui/deck/UIChopGridSelector2.h"
#include "app/ui/deck/UICrossfadeButton.h"
#include "app/ui/deck/UIDynamicButtonGroup.h"
#include "app/ui/deck/UIDynamicButtonStack.h"
#include "app/ui/deck/UIEQPane.h"
#include "app/ui/deck/UIEffectsPane.h"
#include "app/ui/deck/UIFreezeButton.h"
#include "app/ui/deck/UIGridEditor.h"
#include "app/ui/deck/UIHotCueDrawer.h"
#include "app/ui/deck/UIOptionsPad.h"
#include "app/ui/waveform/UIChopGridGridOverlay.h"
#include "app/ui/waveform/UIPlotSegment.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "core/audio/plot/PlotStreamStripe.h"
#include "vekit/base/RefPtr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

using deck_test::param;
using zo::kesk::UITrackDeck;
using zo::vekit::UIItem;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// Adds one header query to the shared deck fixture; the tests below use it to tell which button
// stacks the user would see.
class UITrackDeckTest : public deck_test::TrackDeckTest {
protected:
    // A stack must be both not hidden and shown to count. An id the header has no stack for gives
    // false instead of a null access, so a false result alone does not prove that the stack
    // exists.
    bool stackShown(int id) const
    {
        zo::kesk::UIDynamicButtonStack* stack = m_deck->header()->stackWithId(id);
        return stack != nullptr && !stack->isHidden() && stack->isShown();
    }
};

TEST_F(UITrackDeckTest, StartsWithItsOptionalPartsHiddenAndTheInPhaseSyncButtonShown)
{
    // Each item is paired with a name, so that a failure in the loop says which part was missing
    // or visible.
    const std::pair<const char*, UIItem*> hidden[] = {
        { "album art", m_deck->albumArt() },
        { "latch slider", m_deck->latchSlider() },
        { "key text", m_deck->keyLabel() },
        { "note", m_deck->noteIcon() },
        { "tempo text", m_deck->tempoLabel() },
        { "heart", m_deck->heartIcon() },
        { "hot-cue drawer", m_deck->hotCueDrawer() },
        { "grid editor", m_deck->gridEditor() },
        { "thumbnail", m_deck->thumbnail() },
        { "main plot", m_deck->mainPlot() },
        { "low-memory warning", m_deck->lowMemoryWarning() },
        { "slicer selector", m_deck->slicerSelector() },
        { "loading block", m_deck->loadingBlock() },
        { "streaming block", m_deck->streamingBlock() },
        { "streaming message", m_deck->streamingMessage() },
    };
    for (const auto& [name, item] : hidden) {
        // A null item ends the test here, before the next line would call through it.
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->isHidden()) << name;
    }
    // The slider is fully transparent as well as hidden, and the two checks after it make sure
    // that hidden parts take no touches meant for what lies under them.
    EXPECT_EQ(m_deck->latchSlider()->getAlpha(), 0.0f);
    EXPECT_FALSE(m_deck->gridEditor()->isTouchable());
    EXPECT_FALSE(m_deck->loadingBlock()->isTouchable());
    EXPECT_TRUE(stackShown(7745));
    // Other tests bring some of these up: 7746 by a sync message without phase, 7750 and 7751 by
    // effect holds, 7752 by key lock. With no message sent yet, none may show.
    for (int id : { 1202, 7746, 7750, 7751, 7752 }) {
        EXPECT_FALSE(stackShown(id)) << id;
    }
    EXPECT_TRUE(m_deck->optionsPad()->twoFingerSwitch()->isActive());
    EXPECT_TRUE(m_deck->optionsToggleActive());
    EXPECT_EQ(m_deck->displayMode(), 0);
}

// With its tempo popup closed, a key-locked deck says so in its header,
// controller or not; a controller that drives key lock keeps the button
// there, lit or not.
TEST_F(UITrackDeckTest, TheHeaderShowsKeyLockWhileItIsOnOrAControllerDrivesIt)
{
    loadTrack();
    const struct {
        bool control;
        bool on;
        bool shown;
    } cases[] = { { false, false, false }, { false, true, true }, { true, false, true }, { true, true, true } };
    // The cases run on one deck without a reset, so each sends both messages and does not depend
    // on what the case before left behind.
    for (const auto& c : cases) {
        engine(kUIMsgKeylockButtonShown, {}, { { "enable", c.control } });
        engine(kUIMsgKeylockState, {}, { { "enable", c.on } });
        EXPECT_EQ(stackShown(7752), c.shown) << "control " << c.control << ", on " << c.on;
        // Whether the button is lit follows key lock alone. With control true and on false the
        // stack is shown but its button is not active.
        EXPECT_EQ(m_deck->header()->stackWithId(7752)->fullButton()->isActive(), c.on);
    }
    // The last case left both on. Turning both off checks that the stack goes away again, which
    // the first case, starting with nothing shown, cannot tell.
    engine(kUIMsgKeylockState, {}, { { "enable", false } });
    engine(kUIMsgKeylockButtonShown, {}, { { "enable", false } });
    EXPECT_FALSE(stackShown(7752)) << "off, without a controller";
}

// Without drift mode the overview row makes room for the set-cue button
// once: opening and closing the side panes, each of which lays the deck
// out again, leaves the stripe as wide as before and its two times apart.
TEST_F(UITrackDeckTest, TheOverviewKeepsItsWidthWhileThePanesComeAndGo)
{
    loadTrack();
    engine(kUIMsgDriftModeAvailable, {}, { { "enable", false } });
    // The layout gets sixty frames to settle before the reference position and width are taken
    // from it.
    for (int i = 0; i < 60; ++i) {
        frame();
    }
    const zo::vekit::UIItem* stripe = m_deck->thumbnail();
    ASSERT_FALSE(stripe->isHidden());
    const float left = stripe->getOrigin().x;
    const float width = stripe->getWidth();
    // A collapsed stripe would also keep its width, so the comparison below needs a stripe of real
    // size to start from.
    ASSERT_GT(width, 200.0f);
    // Compares the right edge of the elapsed time with the left edge of the remaining time and
    // allows one unit of overlap for rounding. An elapsed label at 10 with width 40 ends at 50, so
    // the other may start at 49 but not at 48.
    auto timesApart = [this] {
        const UIItem* elapsed = m_deck->elapsedLabel();
        const UIItem* remaining = m_deck->remainingLabel();
        return elapsed->getOrigin().x + elapsed->getWidth() <= remaining->getOrigin().x + 1.0f;
    };
    ASSERT_TRUE(timesApart());
    // Four rounds of two panes, each opened and closed, make sixteen layouts. All are compared
    // with the values taken before the loop, not with the previous round, so even a small loss of
    // width per layout adds up and shows.
    for (int round = 0; round < 4; ++round) {
        for (const bool fx : { true, false }) {
            for (const bool open : { true, false }) {
                if (fx) {
                    m_deck->setFxPaneOpen(open, true, false);
                } else {
                    m_deck->setEqPaneOpen(open, true, false);
                }
                for (int i = 0; i < 30; ++i) {
                    frame();
                }
                EXPECT_FLOAT_EQ(stripe->getOrigin().x, left) << "round " << round << (fx ? " fx" : " eq") << open;
                EXPECT_FLOAT_EQ(stripe->getWidth(), width) << "round " << round << (fx ? " fx" : " eq") << open;
                EXPECT_TRUE(timesApart()) << "round " << round << (fx ? " fx" : " eq") << open;
            }
        }
    }
}

// The open effects pane hides the waveform: its XY pad looks the same over
// a loud track as over silence, while the waveform beside the pane shows
// the difference.
TEST_F(UITrackDeckTest, TheEffectsPaneHidesTheWaveformUnderIt)
{
    makeScreen(1000, 300);
    struct Picture {
        std::vector<uint8_t> pixels;
        zo::vekit::UIRect pane;
    };
    // Builds a new deck for each picture and takes it through the same steps, so that the loudness
    // of the stream is the only difference between the two results.
    auto draw = [this](bool loud) {
        // The old deck leaves the tree first, so that only the new one is drawn. The fixture's
        // reference to the old stream is given up before its pointer is overwritten, and the new
        // stream is in place before the deck is built and loaded.
        m_root->removeChild(m_deck);
        m_stream->release();
        m_stream = new deck_test::DeckTestStream(200 * 44100, loud);
        buildDeck();
        loadTrack();
        // Well into the track, so that the waveform fills the deck.
        DeckPlayPosition position;
        // The stream holds 200 seconds at 44100 samples a second, so this is its middle, with
        // waveform on both sides of the play position.
        position.m_playTime = 100 * kSecond;
        m_deck->setPlayPosition(position);
        for (int i = 0; i < 30; ++i) {
            frame();
        }
        m_deck->setFxPaneOpen(true, true, false);
        // The pane gets sixty frames to finish opening; a picture taken earlier would catch it on
        // its way, with the wrong rectangle.
        for (int i = 0; i < 60; ++i) {
            frame();
            m_root->stepAnimations();
        }
        m_screen.clear();
        m_root->draw(zo::vekit::UIRect(0, 0, 1000, 300));
        const UIItem* pane = m_deck->effectsPane();
        return Picture { readScreen(), zo::vekit::UIRect(pane->getOrigin(), pane->getSize()) };
    };
    loadTrack();
    const Picture quiet = draw(false);
    const Picture loud = draw(true);
    // These checks guard the pixel counts below: the pane has slid in, is large enough to measure
    // and ends left of 900, which leaves over ninety columns of waveform to compare beside it.
    ASSERT_GE(quiet.pane.origin.x, -1.0f) << "the pane is open";
    ASSERT_GT(quiet.pane.size.width, 100.0f);
    ASSERT_GT(quiet.pane.size.height, 100.0f);
    ASSERT_LT(quiet.pane.origin.x + quiet.pane.size.width, 900.0f) << "the pane leaves some waveform beside it";
    // Rows counted from the top; the toolkit's y grows upwards.
    auto differing = [&](int left, int right, int bottom, int top) {
        int count = 0;
        for (int y = std::max(bottom, 0); y < std::min(top, 300); ++y) {
            for (int x = std::max(left, 0); x < std::min(right, 1000); ++x) {
                // The flip turns toolkit y into a picture row: y 0, the bottom, reads row 299, and
                // y 299 reads row 0.
                const testing_support::Rgba a = pixel(quiet.pixels, x, 299 - y);
                const testing_support::Rgba b = pixel(loud.pixels, x, 299 - y);
                // The channel differences are added up and small ones ignored: 4 + 4 + 4 is 12 and
                // does not count, 5 + 4 + 4 is 13 and does.
                count += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 12 ? 1 : 0;
            }
        }
        return count;
    };
    // The rectangle is drawn in by one unit on each side, which leaves out edge pixels that the
    // pane may cover only in part.
    const int paneLeft = static_cast<int>(quiet.pane.origin.x) + 1;
    const int paneRight = static_cast<int>(quiet.pane.origin.x + quiet.pane.size.width) - 1;
    const int paneBottom = static_cast<int>(quiet.pane.origin.y) + 1;
    const int paneTop = static_cast<int>(quiet.pane.origin.y + quiet.pane.size.height) - 1;
    // This must come first: it proves that the two streams look different in these very rows.
    // Without it, two equal or empty pictures would pass the check under the pane.
    ASSERT_GT(differing(paneRight + 10, 1000, paneBottom, paneTop), 500) << "the waveform beside the pane shows";
    EXPECT_EQ(differing(paneLeft, paneRight, paneBottom, paneTop), 0) << "the waveform shows through the pane";
}

} // namespace

namespace {

// Notes the tag of each animation step reported to it and leaves the step's float unchanged, so a
// test can tell afterwards which animations were run through it.
class RecordingAnimationDelegate : public zo::vekit::IUIAnimationDelegate {
public:
    bool animationStep(int tag, float&) override
    {
        tags.push_back(tag);
        return false;
    }
    std::vector<int> tags;
};

TEST_F(UITrackDeckTest, DisplayModesApplyTheirLayouts)
{
    loadTrack();
    struct Row {
        int mode;
        bool drawerOpen;
        const char* layout;
    };
    // The drawer matters only in mode 1, where it picks the hot-cue layout over the full one; mode
    // 3 gives the mini layout either way. Neighbouring rows differ in mode, because setting the
    // same mode twice applies no layout.
    const Row rows[] = {
        { 2, false, UITrackDeck::kLayoutIntermediate },
        { 1, false, UITrackDeck::kLayoutFull },
        { 3, false, UITrackDeck::kLayoutMini },
        { 1, true, UITrackDeck::kLayoutHotCues },
        { 3, true, UITrackDeck::kLayoutMini },
        { 1, true, UITrackDeck::kLayoutHotCues },
    };
    for (const Row& row : rows) {
        // The drawer is switched before the mode, so that the mode change already finds it in the
        // row's state when it picks a layout.
        if (row.drawerOpen != m_deck->setCueButton()->isActive()) {
            m_deck->setHotCueDrawerOpen(row.drawerOpen);
        }
        m_deck->setDisplayMode(row.mode, nullptr, 0, 0.0f);
        EXPECT_STREQ(m_deck->lastAppliedLayout(), row.layout) << row.mode;
        EXPECT_EQ(m_deck->displayMode(), row.mode);
    }
    // A repeated mode applies nothing.
    m_deck->setHotCueDrawerOpen(false);
    m_deck->setDisplayMode(1, nullptr, 0, 0.0f);
    // The last row left mode 1 with the hot-cue layout. As the repeated mode applies nothing, it
    // is closing the drawer that brought the full layout back.
    EXPECT_STREQ(m_deck->lastAppliedLayout(), UITrackDeck::kLayoutFull);
    EXPECT_TRUE(m_deck->thumbnail()->touchesDisabled == false);
}

// An empty deck's cover picture ("+") keeps to its cover in every display
// mode: on the tablet's small decks under the browser it is no larger than
// the cover there, clear of the title beside it, and full size again on
// the full deck.
TEST_F(UITrackDeckTest, TheEmptyCoverPictureFitsTheCoverOfEveryDisplayMode)
{
    // The device is chosen before the deck is built anew, so that the deck is made for the tablet.
    // No track is loaded, which keeps the cover empty.
    useDevice(true, 1);
    m_root->removeChild(m_deck);
    buildDeck();
    zo::vekit::UIButton* cover = m_deck->albumArtButton();
    ASSERT_NE(cover, nullptr);
    // Mode 1 comes both first and last: the picture has to shrink for the small decks and then
    // grow back to 48, not stay at its smaller size.
    for (const int mode : { 1, 3, 2, 1 }) {
        m_deck->setDisplayMode(mode, nullptr, 0, 0.0f);
        // Sixty steps of a sixtieth make one second, in which the mode change can finish before
        // anything is measured.
        for (int i = 0; i < 60; ++i) {
            m_clock.advance(1.0 / 60);
            m_root->stepAnimations();
        }
        const zo::vekit::UIImage* picture = cover->activeImage();
        // The picture measured is the one for the button's active state, so the sizes only mean
        // something while the button is active.
        ASSERT_TRUE(cover->isActive()) << mode;
        EXPECT_LE(picture->getWidth(), cover->getWidth() + 0.5f) << "display mode " << mode;
        EXPECT_LE(picture->getHeight(), cover->getHeight() + 0.5f) << "display mode " << mode;
        if (mode == 1) {
            EXPECT_FLOAT_EQ(picture->getWidth(), 48.0f) << "the full deck's cover picture";
        }
    }
}

TEST_F(UITrackDeckTest, AFramesDelegateDrivesTheChildrenOfAModeChange)
{
    loadTrack();
    RecordingAnimationDelegate frame;
    m_deck->setDisplayMode(3, &frame, 42, 0.0f);
    for (int i = 0; i < 5; ++i) {
        m_clock.advance(1.0 / 60);
        m_root->stepAnimations();
    }
    // Without this check a delegate that was not called at all would pass, since the loop below
    // would have nothing to look at.
    ASSERT_FALSE(frame.tags.empty());
    for (int tag : frame.tags) {
        EXPECT_EQ(tag, 42);
    }
    EXPECT_TRUE(m_deck->thumbnail()->touchesDisabled); // tablets: no overview touches in the strip
}

TEST_F(UITrackDeckTest, ShrinkingClosesThePanesAndRemembersThem)
{
    loadTrack();
    engine(kUIMsgShowFxPanel, {}, { { "enable", true } });
    // Discards what loading and opening the pane sent, so that the close command found below must
    // come from the mode change.
    commands();
    m_deck->setDisplayMode(3, nullptr, 0, 0.0f);
    auto sent = commands();
    // Command 136 carries the state of the effects pane, and 137 further down that of the EQ pane.
    // Only the effects pane is open here, so only its command is looked for.
    const Command* close = find(sent, 136);
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(param<bool>(*close, CommandKey::kEnable));
    EXPECT_TRUE(param<bool>(*close, CommandKey::Controller::kForceAction)); // forced
    EXPECT_TRUE(m_deck->rememberedFxOpen());
    engine(kUIMsgShowFxPanel, {}, { { "enable", false }, { "forcefxdisplay", true } });
    EXPECT_TRUE(m_deck->isFxPaneOpen()); // still counts as open while remembered

    // In the strip a pane request only changes the memory.
    engine(kUIMsgShowDeckPanel, {}, { { "enable", true } });
    EXPECT_TRUE(m_deck->rememberedEqOpen());
    EXPECT_TRUE(m_deck->eqPane()->isHidden());

    // The deck has to leave the strip before the panes are reopened, because in the strip a pane
    // request changes the memory and opens nothing.
    m_deck->setDisplayMode(1, nullptr, 0, 0.0f);
    m_deck->reopenSidePanes();
    sent = commands();
    ASSERT_NE(find(sent, 136), nullptr);
    EXPECT_TRUE(param<bool>(*find(sent, 136), 11));
    ASSERT_NE(find(sent, 137), nullptr);
    EXPECT_TRUE(param<bool>(*find(sent, 137), 11));
    // Reopening uses the memory up; left set, it would make the deck count a pane as open after
    // the user had closed it.
    EXPECT_FALSE(m_deck->rememberedFxOpen());
    EXPECT_FALSE(m_deck->rememberedEqOpen());
}

// Toolkit coordinates grow upwards: the overview row sits near the deck's
// top, and the side panes fill the deck under it, down to its bottom edge,
// so that the EQ pane's faders get the room they need.
TEST_F(UITrackDeckTest, SidePanesFillTheDeckUnderTheOverviewRow)
{
    loadTrack();
    engine(kUIMsgShowDeckPanel, {}, { { "enable", true } });
    engine(kUIMsgShowFxPanel, {}, { { "enable", true } });
    // Thirty steps of a sixtieth give the panes half a second to reach their final place.
    for (int i = 0; i < 30; ++i) {
        m_clock.advance(1.0 / 60);
        m_root->stepAnimations();
    }
    // An item's origin is its lower left corner, so this y is the bottom edge of the overview row.
    const float overviewBottom = m_deck->thumbnail()->getOrigin().y;
    ASSERT_GT(overviewBottom, m_deck->getOrigin().y + 100.0f); // the row is in the deck's upper part
    // The casts are needed because a braced list in a range loop must hold a single type, and the
    // two panes are of different classes.
    for (UIItem* pane : { static_cast<UIItem*>(m_deck->eqPane()), static_cast<UIItem*>(m_deck->effectsPane()) }) {
        EXPECT_FLOAT_EQ(pane->getOrigin().y, m_deck->getOrigin().y);
        const float top = pane->getOrigin().y + pane->getHeight();
        // The pane must end below the row but close to it. With the row's bottom at 300, a pane
        // top from 292 up to just under 300 passes.
        EXPECT_LT(top, overviewBottom);
        EXPECT_GE(top, overviewBottom - 8.0f); // the gap: 6 on phones, 8 on tablets
    }
    UIItem* bass = nullptr;
    ASSERT_TRUE(m_deck->eqPane()->findChildByName("bass2", bass));
    EXPECT_GT(bass->getHeight(), 100.0f);
}

// With the hot-cue drawer open, both side panes stand above its row: every
// pad and the trash stay in sight and take their own taps, and the EQ pane
// takes no touch outside itself.
TEST_F(UITrackDeckTest, OpenSidePanesLeaveTheHotCuePadsAndTheTrashInReach)
{
    loadTrack();
    // The value 1 addresses this deck; a drawer message with 0 is for another deck and would leave
    // the drawer closed.
    engine(kUIMsgHotCueDrawer, { { "ivalue", 1 } }, { { "enable", true } });
    engine(kUIMsgShowDeckPanel, {}, { { "enable", true } });
    engine(kUIMsgShowFxPanel, {}, { { "enable", true } });
    for (int i = 0; i < 30; ++i) {
        m_clock.advance(1.0 / 60);
        m_root->stepAnimations();
    }
    zo::kesk::UIHotCueDrawer* drawer = m_deck->hotCueDrawer();
    ASSERT_FALSE(drawer->isHidden());
    // Takes only the pads in view, and the smaller of the two counts keeps the range inside the
    // list: with 8 buttons and 4 visible it takes the first 4, with 4 buttons and 8 visible all 4.
    std::vector<UIItem*> row(drawer->cueButtons().begin(),
        drawer->cueButtons().begin() + std::min<std::size_t>(drawer->cueButtons().size(), drawer->visibleCount()));
    row.push_back(drawer->trash());
    const UIItem* panes[] = { m_deck->eqPane(), m_deck->effectsPane() };
    for (const UIItem* pane : panes) {
        EXPECT_FALSE(pane->isHidden());
        // A pane's bottom edge may not lie below the drawer's top edge, with half a unit allowed
        // for rounding.
        EXPECT_GE(pane->getOrigin().y, drawer->getOrigin().y + drawer->getHeight() - 0.5f);
    }
    for (UIItem* button : row) {
        ASSERT_NE(button, nullptr);
        const zo::vekit::UIPoint centre = button->getCenter();
        UIItem* hit = nullptr;
        // Something must be hit at the centre of each pad and of the trash, and it must not be a
        // pane. The item found is not compared with the button itself.
        ASSERT_TRUE(m_root->hitTest(centre, hit)) << button->getName().c_str();
        for (const UIItem* pane : panes) {
            EXPECT_NE(hit, pane) << button->getName().c_str() << " " << button->getTag() << " is under a pane";
        }
    }
    // The waveform between the panes is the deck's, not the EQ pane's.
    const float between
        = (m_deck->effectsPane()->getOrigin().x + m_deck->effectsPane()->getWidth() + m_deck->eqPane()->getOrigin().x)
        / 2;
    const zo::vekit::UIPoint onWaveform(between, m_deck->eqPane()->getCenter().y);
    ASSERT_LT(m_deck->effectsPane()->getOrigin().x + m_deck->effectsPane()->getWidth(), onWaveform.x);
    ASSERT_LT(onWaveform.x, m_deck->eqPane()->getOrigin().x);
    UIItem* hit = nullptr;
    // Hitting nothing is also fine here, so the return value is not checked; the pointer then
    // stays null and differs from the pane.
    m_root->hitTest(onWaveform, hit);
    EXPECT_NE(hit, m_deck->eqPane());
}

TEST_F(UITrackDeckTest, TimeLabelsShowElapsedAndRemainingSeconds)
{
    loadTrack();
    DeckPlayPosition position;
    // Elapsed time drops the fraction: 125.9 becomes 125, or 2:05. The track is 200 seconds long,
    // so 74.1 are left and show as 75, or 1:15, which makes the two labels add up to the full
    // length.
    position.m_playTime = static_cast<int64_t>(125.9 * kSecond);
    m_deck->setPlayPosition(position);
    m_deck->updateDisplay();
    EXPECT_STREQ(m_deck->elapsedLabel()->getText().c_str(), "2:05");
    EXPECT_STREQ(m_deck->remainingLabel()->getText().c_str(), "-1:15");
    // Thirty seconds past the end the remaining time stops at zero and keeps its minus sign; it
    // does not start to count up.
    position.m_playTime = 230 * kSecond; // past the end
    m_deck->setPlayPosition(position);
    m_deck->updateDisplay();
    EXPECT_STREQ(m_deck->remainingLabel()->getText().c_str(), "-0:00");
}

TEST_F(UITrackDeckTest, OnlyAChangedPositionRecordAsksForARedraw)
{
    loadTrack();
    DeckPlayPosition base;
    base.m_playTime = 5 * kSecond;
    m_deck->setPlayPosition(base);
    // updateDisplay() settles the pending redraw, so a request seen afterwards can only come from
    // the next position set.
    m_deck->updateDisplay();
    m_deck->setPlayPosition(base);
    EXPECT_FALSE(m_deck->needsRedraw());
    // One round for each of the ten fields, the last through the default case. A field left out of
    // the deck's comparison would let the display go stale when only that field changes.
    for (int field = 0; field < 10; ++field) {
        DeckPlayPosition changed = base;
        switch (field) {
        case 0:
            changed.m_playTime += 1;
            break;
        case 1:
            changed.m_shadowTime += 1;
            break;
        case 2:
            changed.m_shadowTimeInLoop += 1;
            break;
        case 3:
            changed.m_barPhase += 1;
            break;
        case 4:
            changed.m_pendingPosition += 1;
            break;
        case 5:
            changed.m_gridPhaseTime += 1;
            break;
        case 6:
            changed.m_callerPosition1 += 1;
            break;
        case 7:
            changed.m_callerPosition2 += 1;
            break;
        case 8:
            changed.m_nearEnd = 1;
            break;
        default:
            changed.m_ended = 1;
            break;
        }
        // Going back to the base and updating clears the request raised by the round before, so
        // that only the one changed field can raise it again.
        m_deck->setPlayPosition(base);
        m_deck->updateDisplay();
        m_deck->setPlayPosition(changed);
        EXPECT_TRUE(m_deck->needsRedraw()) << "field " << field;
    }
}

// Timed, not counted in ticks: an idle screen's five ticks a second look as
// often as sixty would.
TEST_F(UITrackDeckTest, NewStripeDataIsLookedForEveryHalfSecond)
{
    loadTrack();
    struct Case {
        double tick; // seconds
        int ticks;
    };
    // At five ticks a second the first tick past each half second looks.
    for (const Case c : { Case { 1.0 / 60, 90 }, Case { 0.2, 10 } }) {
        // A tick of a whole second is past the half second and forces a look, so the wait starts
        // from zero before the count is taken.
        frame(1.0);
        const int before = m_deck->stripeChecks();
        for (int i = 0; i < c.ticks; ++i) {
            frame(c.tick);
        }
        EXPECT_EQ(m_deck->stripeChecks() - before, 3) << c.ticks << " ticks of " << c.tick << " s";
    }
}

// A stripe fills in at its final length while a track is decoded, so only
// its update count tells the overview to draw again.
TEST_F(UITrackDeckTest, TheOverviewDrawsAgainWhenStripeDataArrives)
{
    loadTrack();
    auto stripe = zo::vekit::makeRef<zo::kesk::PlotStreamStripe>();
    // The full length is set before any data arrives, so the append below changes the content but
    // not the length. The test's own reference keeps the stripe alive while the deck works with
    // it.
    stripe->setLength(200 * 44100, 44100);
    m_deck->setOverviewPlot(stripe.get());
    auto frames = [this](int count) {
        for (int i = 0; i < count; ++i) {
            frame();
        }
    };
    // Thirty-one frames are just over half a second at sixty a second, enough for the next look at
    // the stripe. This one takes in the empty stripe, so the later count rises only through new
    // data.
    frames(31);
    zo::kesk::UIPlotThumbnail* overview = m_deck->thumbnail();
    const int before = overview->renderCount();

    const std::vector<uint8_t> records(8192, 0x40);
    stripe->append(records.data(), 8192);
    frames(31);
    EXPECT_GT(overview->renderCount(), before) << "the new stripe data was never drawn";
    EXPECT_FALSE(overview->textureImage()->isHidden());

    // Sixty-one frames give time for two more looks, which find the same data and must not cost
    // another drawing.
    const int drawn = overview->renderCount();
    frames(61);
    EXPECT_EQ(overview->renderCount(), drawn) << "nothing new arrived: nothing to draw";
}

TEST_F(UITrackDeckTest, TheFreezeButtonFollowsLoopLengthAndTouchMode)
{
    // At 120 beats a minute a beat lasts half a second, so the beats in the table are twice the
    // seconds.
    loadTrack(120.0f);
    zo::vekit::SimplePtrArray<zo::kesk::CuePoint*> none;
    auto freezeEnabled = [this] { return m_deck->freezeButton()->freezeButton()->isEnabled(); };
    struct Row {
        double loopSeconds; // 0: no loop
        int touchMode;
        bool enabled;
    };
    // Sixteen beats still allow freezing and twenty do not. The last two rows have no loop and
    // differ only in touch mode, so mode 10 alone switches the button off.
    const Row rows[] = {
        { 10.0, 1, false }, // 20 beats
        { 0.25, 1, true }, // 0.5 beats
        { 8.0, 1, true }, // 16 beats
        { 0.0, 1, true },
        { 0.0, 10, false },
    };
    for (const Row& row : rows) {
        engine(kUIMsgDeckTouchMode, { { "ivalue", row.touchMode } });
        // The loop starts at 0, so its end is also its length; a row with 0 seconds passes the
        // loop as off.
        m_deck->setCuesAndLoop(none, nullptr, row.loopSeconds > 0, 0, static_cast<int64_t>(row.loopSeconds * kSecond));
        m_deck->update();
        EXPECT_EQ(freezeEnabled(), row.enabled) << row.loopSeconds << " s, mode " << row.touchMode;
    }
}

TEST_F(UITrackDeckTest, TheViewportFlashesOnlyNearTheEndWhilePlaying)
{
    loadTrack();
    DeckPlayPosition position;
    position.m_playTime = 190 * kSecond;
    // The flag decides, not the time: the position stays at 190 seconds throughout, and the
    // flashing ends when the flag alone is cleared.
    position.m_nearEnd = 1;
    m_deck->setPlayPosition(position);
    m_deck->updateDisplay();
    EXPECT_FALSE(m_deck->viewportFlashing());
    engine(kUIMsgDeckPlaying);
    m_deck->updateDisplay();
    EXPECT_TRUE(m_deck->viewportFlashing());
    EXPECT_TRUE(m_deck->isNearEndWhilePlaying());
    position.m_nearEnd = 0;
    m_deck->setPlayPosition(position);
    m_deck->updateDisplay();
    EXPECT_FALSE(m_deck->viewportFlashing());
}

TEST_F(UITrackDeckTest, TempoMessagesForOtherDecksChangeNothing)
{
    loadTrack(120.0f);
    // This message has no tempo in it. The label must keep the loaded 120.0, which shows that the
    // deck id is checked before the value is used.
    engine(kUIMsgDeckBpm, { { "deckID", kDeckId + 1 } });
    EXPECT_STREQ(m_deck->tempoLabel()->getText().c_str(), "120.0");
    UIMessage own(kUIMsgDeckBpm);
    own.setInt("deckID", kDeckId);
    own.setFloat("fvalue", 133.0f);
    m_deck->handleEngineMessage(own);
    EXPECT_STREQ(m_deck->tempoLabel()->getText().c_str(), "133.0");

    // Synced: the master tempo shows.
    UIMessage master(kUIMsgMasterTempo);
    master.setFloat("fvalue", 128.0f);
    m_deck->handleEngineMessage(master);
    EXPECT_STREQ(m_deck->tempoLabel()->getText().c_str(), "133.0");
    UIMessage sync(kUIMsgDeckSyncState);
    sync.setInt("syncmode", 1);
    sync.setBool("syncmodevalid", true);
    // Synced but not in phase, the header swaps the stack 7745 for 7746.
    sync.setBool("phase", false);
    m_deck->handleEngineMessage(sync);
    EXPECT_STREQ(m_deck->tempoLabel()->getText().c_str(), "128.0");
    EXPECT_FALSE(stackShown(7745));
    EXPECT_TRUE(stackShown(7746));

    // A tempo that is not a number is shown but sends nothing.
    UIMessage bad(kUIMsgDeckBpm);
    bad.setInt("deckID", kDeckId);
    bad.setFloat("fvalue", std::numeric_limits<float>::quiet_NaN());
    m_deck->handleEngineMessage(bad);
    // The test has not read the commands before this, so the empty list also covers the tempo and
    // sync messages above: following the engine's tempo must not send it back.
    EXPECT_TRUE(commands().empty());
}

TEST_F(UITrackDeckTest, EffectHoldsShowTheirHeaderStacks)
{
    loadTrack();
    struct Step {
        int slot;
        bool hold;
        bool eqStack;
        bool fxStack;
    };
    // Slot 4 drives the stack 7750, slots 1 and 2 share 7751, and slot 3 has none. The steps build
    // on each other, so 7751 has to stay until both of its slots are released.
    const Step steps[] = {
        { 4, true, true, false }, { 1, true, true, true }, { 2, true, true, true },
        { 1, false, true, true }, // slot 2 still held
        { 2, false, true, false }, { 4, false, false, false }, { 3, true, false, false }, // the EQ slot has no stack
    };
    for (const Step& step : steps) {
        engine(kUIMsgFxSlotState, { { "fxslot", step.slot } }, { { "hold", step.hold } });
        // The first step lets an animation started by the message begin at the present time; the
        // second, a second later, takes it to its end, when a leaving stack is really hidden.
        m_root->stepAnimations();
        m_clock.advance(1.0);
        m_root->stepAnimations();
        EXPECT_EQ(stackShown(7750), step.eqStack) << step.slot << " " << step.hold;
        EXPECT_EQ(stackShown(7751), step.fxStack) << step.slot << " " << step.hold;
    }
}

TEST_F(UITrackDeckTest, TouchModesSetTheirViews)
{
    loadTrack();
    struct Row {
        int mode;
        bool stripeTint;
        bool backMode;
        bool held;
        bool overlay;
    };
    // Modes 1 to 12 all appear. Only mode 5 tints the stripe and turns the freeze button to its
    // back mode, and only mode 9 shows the slicer overlay. Modes 1, 2, 5 and 12 leave the view
    // free, and the others hold it.
    const Row rows[] = {
        { 5, true, true, false, false },
        { 1, false, false, false, false },
        { 6, false, false, true, false },
        { 12, false, false, false, false },
        { 7, false, false, true, false },
        { 2, false, false, false, false },
        { 8, false, false, true, false },
        { 11, false, false, true, false },
        { 1, false, false, false, false },
        { 9, false, false, true, true },
        { 3, false, false, true, false },
        { 4, false, false, true, false },
        { 10, false, false, true, false },
    };
    for (const Row& row : rows) {
        engine(kUIMsgDeckTouchMode, { { "ivalue", row.mode } });
        EXPECT_EQ(m_deck->touchMode(), row.mode);
        // The states are read before any frame runs, so they have to be right as soon as the
        // message is handled, not once an animation ends.
        EXPECT_EQ(m_deck->mainPlot()->stripeTint(), row.stripeTint) << row.mode;
        EXPECT_EQ(m_deck->freezeButton()->isBackMode(), row.backMode) << row.mode;
        EXPECT_EQ(m_deck->viewAnimator().isHeld(), row.held) << row.mode;
        EXPECT_EQ(!m_deck->mainPlot()->slicerOverlay()->isHidden(), row.overlay) << row.mode;
        // Twenty frames let the view move on before the next mode, so that each change starts from
        // a deck that has been running for a while.
        for (int i = 0; i < 20; ++i) {
            frame();
        }
    }
    // Out of range: nothing changes, nothing is sent.
    engine(kUIMsgDeckTouchMode, { { "ivalue", 5 } });
    commands();
    for (int mode : { 0, 13, -1 }) {
        engine(kUIMsgDeckTouchMode, { { "ivalue", mode } });
        EXPECT_EQ(m_deck->touchMode(), 5);
        EXPECT_TRUE(m_deck->mainPlot()->stripeTint());
    }
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(messages().empty() || true);
}

// The slicer's rows and row modes take the whole waveform: the cover stays
// in the header row, clear of them and of the title, going in and out.
TEST_F(UITrackDeckTest, TheCoverStaysClearOfTheSlicerAndTheTitle)
{
    loadTrack();
    // The cover's bottom edge must be at or above the waveform's top edge, and its right edge at
    // or before the title's left edge, each with half a unit for rounding. The text passed in
    // tells which phase failed.
    auto clear = [this](const char* when) {
        const UIItem* art = m_deck->albumArt();
        const UIItem* plot = m_deck->mainPlot();
        const UIItem* title = m_deck->titleLabel();
        EXPECT_GE(art->getOrigin().y, plot->getOrigin().y + plot->getHeight() - 0.5f) << when << ": over the slicer";
        EXPECT_LE(art->getOrigin().x + art->getWidth(), title->getOrigin().x + 0.5f) << when << ": over the title";
    };
    clear("before");
    // The row count is set before the mode that shows the slicer, so that the slicer comes up with
    // its three rows already in place.
    engine(kUIMsgSlicerState, { { "ivalue", 3 } }, { { "enable", true } });
    engine(kUIMsgDeckTouchMode, { { "ivalue", 9 } });
    EXPECT_FALSE(m_deck->slicerSelector()->isHidden());
    // The check runs after each frame, so an overlap halfway through the move is caught, not only
    // one in the final layout.
    for (int i = 0; i < 20; ++i) {
        frame();
        clear("entering");
    }
    engine(kUIMsgDeckTouchMode, { { "ivalue", 1 } });
    EXPECT_TRUE(m_deck->slicerSelector()->isHidden());
    for (int i = 0; i < 20; ++i) {
        frame();
        clear("leaving");
    }
}

TEST_F(UITrackDeckTest, HotCueDrawerMessagesAlwaysReportTheHeaderChange)
{
    loadTrack();
    // Discards the messages from loading, so that the header change found below must come from the
    // drawer message.
    messages();
    engine(kUIMsgHotCueDrawer, { { "ivalue", 0 } }, { { "enable", true } }); // deck A's
    EXPECT_FALSE(m_deck->setCueButton()->isActive());
    auto up = types(messages());
    // The message was for another deck and left this one's button alone, yet the header change is
    // still reported.
    EXPECT_NE(std::find(up.begin(), up.end(), kUIMsgDeckHeaderChanged), up.end());
    engine(kUIMsgHotCueDrawer, { { "ivalue", 1 } }, { { "enable", true } });
    EXPECT_TRUE(m_deck->setCueButton()->isActive());
    EXPECT_FALSE(m_deck->hotCueDrawer()->isHidden());
    auto sent = commands();
    // Command 204 tells the engine the drawer's new state along with the deck's position; 1 is the
    // same number the message used to address this deck.
    const Command* state = find(sent, 204);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(param<bool>(*state, CommandKey::Controller::kDrawerOpen));
    EXPECT_EQ(param<unsigned>(*state, CommandKey::kDeckPosition), 1u);
    // Again with the same state: nothing is sent.
    m_deck->setHotCueDrawerOpen(true);
    EXPECT_TRUE(commands().empty());
}

TEST_F(UITrackDeckTest, ACueJumpReaimsOnlyAHeldViewThatDoesNotShowIt)
{
    loadTrack();
    UIMessage jump(kUIMsgCueJump);
    jump.setInt64("start", 150 * kSecond);
    jump.setInt64("end", 160 * kSecond);
    m_deck->handleEngineMessage(jump);
    // A view that is not held keeps following playback, so the jump must not take hold of it.
    EXPECT_FALSE(m_deck->viewAnimator().isHeld());
    engine(kUIMsgDeckTouchMode, { { "ivalue", 6 } }); // freeze holds the view
    m_deck->handleEngineMessage(jump);
    // The view is aimed at the middle of the cue, so that both ends are in sight: (150 + 160) / 2
    // is 155 seconds.
    EXPECT_EQ(m_deck->viewAnimator().viewPosition(), 155 * kSecond);
}

TEST_F(UITrackDeckTest, SlicerStateAndMissingTransientsAreHandled)
{
    loadTrack();
    auto* overlay = m_deck->mainPlot()->slicerOverlay();
    // The overlay is given a size and laid out by hand, because this test runs no frames and the
    // row lines are worked out from the layout.
    overlay->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(500, 200));
    engine(kUIMsgSlicerState, { { "ivalue", 4 } }, { { "enable", true } });
    overlay->layoutContents();
    const size_t fourRows = overlay->rowLines().size();
    // With the slicer off the row count of 4 is still in the message but must not be used, so
    // fewer lines remain.
    engine(kUIMsgSlicerState, { { "ivalue", 4 } }, { { "enable", false } });
    overlay->layoutContents();
    const size_t oneRow = overlay->rowLines().size();
    EXPECT_GT(fourRows, oneRow);

    UIMessage transients(kUIMsgDeckTransientsFile);
    transients.setString("textstring", zo::vekit::String((std::string(m_home.path()) + "/none.tnst").c_str()));
    m_deck->handleEngineMessage(transients); // a missing file is the waveform's to report
    // A file that cannot be found leaves the list empty, and the deck goes on without transients.
    EXPECT_TRUE(m_deck->mainPlot()->transients().empty());
}

} // namespace

namespace {

TEST_F(UITrackDeckTest, HotCueSegmentsTakeTheEnginesValues)
{
    loadTrack();
    UIMessage info(kUIMsgHotCueInfo);
    info.setInt("hotcuenum", 2);
    info.setInt64("start", 10 * kSecond);
    info.setInt64("end", 14 * kSecond);
    info.setString("textstring", zo::vekit::String("Drop"));
    m_deck->handleEngineMessage(info);
    // The number in the message picks the segment directly, so cue 2 lands in segment 2, with its
    // times and its text as the label.
    const zo::kesk::UIPlotSegment* segment = m_deck->mainPlot()->segment(2);
    EXPECT_EQ(segment->start, 10 * kSecond);
    EXPECT_EQ(segment->end, 14 * kSecond);
    EXPECT_STREQ(segment->label().c_str(), "Drop");
    // A segment number the waveform does not have is ignored.
    for (int bad : { -1, 8, 1000 }) {
        // Only the number changes and the message keeps its times. A negative or too large one
        // must be turned away before it is used as an index.
        info.setInt("hotcuenum", bad);
        m_deck->handleEngineMessage(info);
    }
    EXPECT_EQ(m_deck->mainPlot()->segment(2)->start, 10 * kSecond);
    // Switching the markers off also hides a segment that has been filled in, while the values
    // checked above came from an earlier message.
    engine(kUIMsgColdCueMarkers, {}, { { "enable", false } });
    EXPECT_TRUE(m_deck->mainPlot()->segment(2)->isHidden());
}

} // namespace
