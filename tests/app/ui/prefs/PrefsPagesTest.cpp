/*
 * Checks the preferences pages by driving them from both sides and watching what comes out. Engine
 * state goes in as messages through handleEngineMessage, and the tests then read the page's
 * widgets: marks, switches, labels, visibility and positions. User input goes in as touches or
 * through handleMessage, and the tests read which messages reach the root. The two paths stay
 * apart in several cases: a choice is only reported, and the widget moves when the engine answers.
 * Collecting messages empties the shared log, so each step must collect or discard its messages
 * before the next one starts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PrefsViewTest.h"
#include "app/ui/prefs/UIPrefsAudioRoute.h"
#include "app/ui/prefs/UIPrefsBrowser.h"
#include "app/ui/prefs/UIPrefsCruise.h"
#include "app/ui/prefs/UIPrefsFeatures.h"
#include "app/ui/prefs/UIPrefsMixcloudIn.h"
#include "app/ui/prefs/UIPrefsMixer.h"
#include "app/ui/prefs/UIPrefsPicker.h"
#include "app/ui/prefs/UIPrefsPlayback.h"
#include "app/ui/prefs/UIPrefsSignedOutPage.h"
#include "app/ui/prefs/UIPrefsSoundCloudIn.h"
#include "core/net/NetworkStatus.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/OneLineText.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UISwitch.h"
#include "vekit/ui/UITextLabel.h"

using prefs_test::flag;
using prefs_test::integer;
using prefs_test::intOf;
using prefs_test::markedItem;
using prefs_test::message;
using prefs_test::real;
using prefs_test::text;
using zo::kesk::UIPrefsPicker;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

// Adds to the shared view fixture what the page tests have in common: building a page under the
// root, tapping a picker row and filtering the collected messages by type.
class PrefsPageTest : public prefs_test::PrefsViewTest {
protected:
    // Attaches the new page to m_root and places it at the origin. The width is fixed at 530,
    // which is why the centring tests use 265 as the middle. The height is free because some pages
    // stack more pickers than 700 points can hold.
    template <typename T> T* makePage(float height = 700)
    {
        auto* page = new T();
        page->setId(77);
        m_root->addChild(page);
        page->setOriginAndSize(UIPoint(0, 0), Size<float>(530, height));
        return page;
    }
    // The row is a zero-based index into rowButtons(), not an item id, and it isn't range checked.
    // Both touches land on the same point, so the gesture is a tap and not a drag.
    void tapRow(const UIPrefsPicker* picker, int row)
    {
        const UIPoint p = picker->rowButtons()[row]->getCenter();
        touchDown(p);
        touchUp(p);
    }
    // The messages of a type that reached the root since the last call.
    std::vector<zo::vekit::UIMessage> sentOfType(uint32_t type)
    {
        // Reading messages() takes everything collected so far, so messages of other types are
        // dropped here too. Two calls in a row for different types would leave the second one
        // empty.
        std::vector<zo::vekit::UIMessage> out;
        for (const zo::vekit::UIMessage& m : messages()) {
            if (m.getType() == type) {
                out.push_back(m);
            }
        }
        return out;
    }
};

// Sends each setting's engine message to one page and compares the id of the marked item.
TEST_F(PrefsPageTest, PlaybackPageMarksTheEngineValues)
{
    auto* page = makePage<zo::kesk::UIPrefsPlayback>(1600);
    // The expected mark is an item id. For most pickers it is a base plus the value, as in 11000 +
    // 8 beats = 11008. Quantize uses 10000 + 4 / quant, so 0.25 gives 10016 and 4.0 gives 10001.
    struct Case {
        zo::vekit::UIMessage message;
        UIPrefsPicker* picker;
        int marked;
    };
    // Values without a row of their own, and messages without the parameter, land on a fallback:
    // quant 2.0 marks 10008 and not 10002, 5 beats marks 11004, tempo range 9 marks 22002. The
    // order counts for hot cues, since a count of 6 keeps the mark that the count of 8 set just
    // before.
    const std::vector<Case> cases = {
        { message(kUIMsgBeatQuantize, { real("quant", 0.25f) }), page->quantize(), 10016 },
        { message(kUIMsgBeatQuantize, { real("quant", 1.0f) }), page->quantize(), 10004 },
        { message(kUIMsgBeatQuantize, { real("quant", 4.0f) }), page->quantize(), 10001 },
        { message(kUIMsgBeatQuantize, { real("quant", 0.5f) }), page->quantize(), 10008 },
        { message(kUIMsgBeatQuantize, { real("quant", 2.0f) }), page->quantize(), 10008 },
        { message(kUIMsgBeatQuantize), page->quantize(), 10008 },
        { message(kUIMsgDefaultLoopSize, { integer("beats", 8) }), page->loopSize(), 11008 },
        { message(kUIMsgDefaultLoopSize, { integer("beats", 32) }), page->loopSize(), 11032 },
        { message(kUIMsgDefaultLoopSize, { integer("beats", 5) }), page->loopSize(), 11004 },
        { message(kUIMsgDefaultZoom, { integer("beats", 6) }), page->defaultZoom(), 11206 },
        { message(kUIMsgDefaultZoom, { integer("beats", 18) }), page->defaultZoom(), 11218 },
        { message(kUIMsgDefaultZoom), page->defaultZoom(), 11210 },
        { message(kUIMsgTempoDetectionRange, { integer("ivalue", 12088) }), page->tempoDetect(), 12088 },
        { message(kUIMsgTempoDetectionRange), page->tempoDetect(), 12068 },
        { message(kUIMsgTempoRangeOption, { integer("ivalue", 2) }), page->tempoRange(), 22003 },
        { message(kUIMsgTempoRangeOption, { integer("ivalue", 3) }), page->tempoRange(), 22004 },
        { message(kUIMsgTempoRangeOption, { integer("ivalue", 9) }), page->tempoRange(), 22002 },
        { message(kUIMsgTempoRangeOption), page->tempoRange(), 22002 },
        { message(kUIMsgHotCueCount, { integer("ivalue", 4) }), page->hotCues(), 11104 },
        { message(kUIMsgHotCueCount, { integer("ivalue", 8) }), page->hotCues(), 11108 },
        { message(kUIMsgHotCueCount, { integer("ivalue", 6) }), page->hotCues(), 11108 }, // unchanged
        { message(kUIMsgHotCueCount), page->hotCues(), 11108 },
    };
    for (const Case& c : cases) {
        // The same page takes all cases in turn, so a mark left by one case is still there when
        // the next begins.
        page->handleEngineMessage(c.message);
        EXPECT_EQ(markedItem(c.picker), c.marked) << "message " << c.message.getType();
    }
    // Switch defaults: a missing "enable" turns slicer quantize on and
    // "Freeze on load" off.
    page->freezeOnLoad()->setOn(true, false);
    page->handleEngineMessage(message(kUIMsgSlicerQuantized));
    page->handleEngineMessage(message(kUIMsgFreezeOnLoad));
    EXPECT_TRUE(page->slicerQuant()->isOn());
    // The switch was turned on by hand first, so finding it off proves that the message without
    // "enable" changed it.
    EXPECT_FALSE(page->freezeOnLoad()->isOn());
    EXPECT_EQ(page->freezeOnLoad()->getId(), 570);
    EXPECT_EQ(page->slicerQuant()->getId(), 573);
}

// A pick carries the picker's id in "id" and the chosen item in "ivalue", which lets one handler
// tell the pickers apart.
TEST_F(PrefsPageTest, PickerTapsRiseWithThePickerIdAndLeaveTheMark)
{
    auto* page = makePage<zo::kesk::UIPrefsPlayback>(1600);
    page->handleEngineMessage(message(kUIMsgDefaultLoopSize, { integer("beats", 8) }));
    // Discards whatever building and marking the page has sent, so that the count below covers the
    // two taps alone.
    messages();
    // Row 1 is item 11008, the marked one. Tapping it must still send a pick, hence two messages
    // and not one.
    tapRow(page->loopSize(), 1); // the row already marked
    tapRow(page->loopSize(), 3);
    std::vector<zo::vekit::UIMessage> picked = sentOfType(kUIMsgPrefsPicked);
    // An ASSERT, because the lines below index into the vector and would read past its end if a
    // pick were lost.
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(intOf(picked[0], "id"), 11000);
    EXPECT_EQ(intOf(picked[0], "ivalue"), 11008);
    EXPECT_EQ(intOf(picked[1], "ivalue"), 11032);
    EXPECT_EQ(markedItem(page->loopSize()), 11008) << "the mark waits for the engine";
}

// A sharp crossfade marks 1402. A message without "enable" reads as false and goes back to 1401.
TEST_F(PrefsPageTest, MixerPageMarksTheCrossfaderCurve)
{
    auto* page = makePage<zo::kesk::UIPrefsMixer>(200);
    EXPECT_EQ(page->crossfader()->getId(), 1400);
    page->handleEngineMessage(message(kUIMsgSharpCrossfade, { flag("enable", true) }));
    EXPECT_EQ(markedItem(page->crossfader()), 1402);
    page->handleEngineMessage(message(kUIMsgSharpCrossfade));
    EXPECT_EQ(markedItem(page->crossfader()), 1401);
}

// Checks how the channel count turns into picker rows, and how the monitor section and the page
// height move along with the rows.
TEST_F(PrefsPageTest, AudioSetupShowsOneRowPerOutputPair)
{
    auto* page = makePage<zo::kesk::UIPrefsAudioRoute>();
    const float rowH = UIPrefsPicker::rowHeight();
    // The y axis points up and an origin is the lower edge, so origin plus height is the picker's
    // top. The offset is taken before any rows appear and must stay valid for all the cases below.
    const float offset
        = 700.0f - (page->masterOuts()->getOrigin().y + page->masterOuts()->getHeight()); // page top - picker top
    EXPECT_EQ(page->masterOuts()->visibleCount(), 0) << "before the first report";
    EXPECT_EQ(page->monitorOuts()->visibleCount(), 0);
    // With no rows at all the height still holds one row height and the 61 points of the monitor
    // title. This is the formula used in the loop with zero rows.
    EXPECT_FLOAT_EQ(page->requiredHeight(), offset + rowH + 61);
    struct Case {
        int channels;
        int rows;
    };
    // Rows are channels / 2, kept within 0 and 5. So 3 channels give 1 row because the odd one has
    // no partner, 12 give 5 and not 6, and -6 gives 0. The largest int checks that the arithmetic
    // holds at the limit.
    for (const Case& c : { Case { 2, 1 }, Case { 4, 2 }, Case { 3, 1 }, Case { 10, 5 }, Case { 12, 5 }, Case { 64, 5 },
             Case { -6, 0 }, Case { 1, 0 }, Case { 2147483647, 5 } }) {
        page->handleEngineMessage(message(kUIMsgExtMixerMode, { integer("audchans", c.channels) }));
        EXPECT_EQ(page->masterOuts()->visibleCount(), c.rows) << c.channels << " channels";
        EXPECT_EQ(page->monitorOuts()->visibleCount(), c.rows) << c.channels << " channels";
        // Both pickers grow together, which is why the row count is doubled. With 4 channels there
        // are 2 rows each, so the height is offset + 5 * rowH + 61.
        EXPECT_FLOAT_EQ(page->requiredHeight(), offset + rowH * static_cast<float>(2 * c.rows + 1) + 61);
        // The monitor title sits 61 points under the main picker's last row.
        const float bottom = page->masterOuts()->getOrigin().y + page->masterOuts()->getHeight() - 4
            - static_cast<float>(c.rows) * rowH + 6;
        // The bottom is measured from the main picker's top edge: down 4, down one rowH per
        // visible row, then up 6. It depends on the visible rows and not on the picker's own
        // height.
        EXPECT_FLOAT_EQ(page->monitorLabel()->getOrigin().y, bottom - 61);
        // The monitor picker's top edge lies 3 points above the title's lower edge, so the two
        // boxes overlap slightly by design of the layout.
        EXPECT_FLOAT_EQ(page->monitorOuts()->getOrigin().y + page->monitorOuts()->getHeight(),
            page->monitorLabel()->getOrigin().y + 3);
    }
}

TEST_F(PrefsPageTest, AudioSetupNamesTheOutputsOfTheFennelInterface)
{
    auto* page = makePage<zo::kesk::UIPrefsAudioRoute>();
    // The ordinary names are read before the interface is announced, so they can be compared once
    // it has gone again.
    const std::string first = page->masterOuts()->getItemText(13012).toStdString();
    const std::string second = page->masterOuts()->getItemText(13034).toStdString();
    page->handleEngineMessage(message(kUIMsgExtMixerMode, { text("textstring", "Turnova Fennel") }));
    // The main and monitor pickers use the same item suffixes on different bases, 13000 and 13100,
    // so one loop covers both.
    for (auto [picker, base] : { std::pair { page->masterOuts(), 13000 }, std::pair { page->monitorOuts(), 13100 } }) {
        EXPECT_EQ(picker->getItemText(base + 12).toStdString(), "Main");
        EXPECT_EQ(picker->getItemText(base + 34).toStdString(), "Headphones");
    }
    EXPECT_EQ(page->masterOuts()->visibleCount(), 0) << "a name alone changes no row count";
    // The longer name begins with the known one but must bring the ordinary names back, so the
    // page has to compare the whole string and not a prefix.
    page->handleEngineMessage(message(kUIMsgExtMixerMode, { text("textstring", "Turnova Fennel 2") }));
    for (auto [picker, base] : { std::pair { page->masterOuts(), 13000 }, std::pair { page->monitorOuts(), 13100 } }) {
        EXPECT_EQ(picker->getItemText(base + 12).toStdString(), first);
        EXPECT_EQ(picker->getItemText(base + 34).toStdString(), second);
    }
    // The external mixer mode renames the titles.
    page->handleEngineMessage(message(kUIMsgExtMixerMode, { flag("extmixermode", true) }));
    // The report carries only the mode flag, and the switch and both titles must change together.
    // Turning the flag off below restores both titles.
    EXPECT_TRUE(page->extMixMode()->isOn());
    EXPECT_EQ(page->masterLabel()->getText().toStdString(), "Deck A Output");
    EXPECT_EQ(page->monitorLabel()->getText().toStdString(), "Deck B Output");
    page->handleEngineMessage(message(kUIMsgExtMixerMode, { flag("extmixermode", false) }));
    EXPECT_EQ(page->masterLabel()->getText().toStdString(), "Master Outputs");
    EXPECT_EQ(page->monitorLabel()->getText().toStdString(), "Monitor Outputs");
}

TEST_F(PrefsPageTest, AudioSetupMarksThePairsTheEngineReports)
{
    auto* page = makePage<zo::kesk::UIPrefsAudioRoute>();
    // Ten channels make all five rows visible. Without this no row could carry a mark.
    page->handleEngineMessage(message(kUIMsgExtMixerMode, { integer("audchans", 10) }));
    struct Case {
        int pair;
        int main;
        int monitor;
    };
    // Engine pairs count from 0, and the items do not follow by simple addition: pair 0 is 13012,
    // pair 3 is 13078 and pair 4 is 13090. Pairs outside 0 to 4, here -1 and 99, end on the fifth
    // pair. Monitor items are the same numbers plus 100.
    for (const Case& c : { Case { 0, 13012, 13112 }, Case { 3, 13078, 13178 }, Case { 4, 13090, 13190 },
             Case { -1, 13090, 13190 }, Case { 99, 13090, 13190 } }) {
        page->handleEngineMessage(
            message(kUIMsgExtMixerMode, { integer("mainchan", c.pair), integer("monitorchan", c.pair) }));
        EXPECT_EQ(markedItem(page->masterOuts()), c.main) << "pair " << c.pair;
        EXPECT_EQ(markedItem(page->monitorOuts()), c.monitor) << "pair " << c.pair;
        EXPECT_FALSE(page->masterOuts()->checkmark()->isHidden());
    }
    // With four rows the fifth pair is hidden: no row carries the mark.
    page->handleEngineMessage(message(kUIMsgExtMixerMode, { integer("audchans", 8), integer("mainchan", -1) }));
    // markedItem gives 0 when no row is marked. Eight channels leave four rows, so item 13090 has
    // no visible row and the checkmark must be hidden instead of resting on another row.
    EXPECT_EQ(markedItem(page->masterOuts()), 0);
    EXPECT_TRUE(page->masterOuts()->checkmark()->isHidden());
}

// The page turns its own picks and switch changes into route messages. handleMessage returns true
// when it has consumed the message and false when the message should travel on.
TEST_F(PrefsPageTest, AudioSetupReportsChoicesAsRouteChanges)
{
    auto* page = makePage<zo::kesk::UIPrefsAudioRoute>();
    // The switch before any report: both pairs unknown.
    EXPECT_TRUE(page->handleMessage(message(kUIMsgSwitchChanged, { integer("id", 879), flag("enable", true) })));
    std::vector<zo::vekit::UIMessage> route = sentOfType(kUIMsgAudioRouteChanged);
    ASSERT_EQ(route.size(), 1u);
    // Until the engine has reported a pair, the page sends -1 for it instead of claiming the first
    // pair, which would be 0.
    EXPECT_EQ(intOf(route[0], "mainchan"), -1);
    EXPECT_EQ(intOf(route[0], "monitorchan"), -1);
    bool external = false;
    // getBool returns whether the parameter is present and writes its value to the variable, so
    // both parts are needed to prove a true flag.
    EXPECT_TRUE(route[0].getBool("extmixermode", external) && external);
    EXPECT_FALSE(page->extMixMode()->isOn()) << "the switch follows the engine";

    page->handleEngineMessage(message(kUIMsgExtMixerMode,
        { integer("audchans", 10), integer("mainchan", 1), integer("monitorchan", 2), flag("extmixermode", true) }));
    // The report to the page may have left messages behind. They are dropped so that the next
    // count covers one tap.
    messages();
    tapRow(page->masterOuts(), 3);
    route = sentOfType(kUIMsgAudioRouteChanged);
    ASSERT_EQ(route.size(), 1u) << "the page consumes the pick and reports the route";
    // A pick sends only the side that changed plus the mixer mode. The monitor pair is left out,
    // so exactly two parameters are present.
    EXPECT_EQ(route[0].getParamCount(), 2u);
    EXPECT_EQ(intOf(route[0], "mainchan"), 3);
    EXPECT_TRUE(route[0].getBool("extmixermode", external) && external);
    // The engine reported main pair 1, which is item 13034. The tap on row 3 is sent out as pair
    // 3, but the mark has to stay put.
    EXPECT_EQ(markedItem(page->masterOuts()), 13034) << "the mark follows the next report";
    tapRow(page->monitorOuts(), 4);
    route = sentOfType(kUIMsgAudioRouteChanged);
    ASSERT_EQ(route.size(), 1u);
    EXPECT_EQ(intOf(route[0], "monitorchan"), 4);
    EXPECT_FALSE(route[0].hasParam("mainchan"));
    // An unknown item counts as the first pair.
    EXPECT_TRUE(page->handleMessage(message(kUIMsgPrefsPicked, { integer("id", 13000), integer("ivalue", 5) })));
    // Item 5 belongs to no row, yet the pick is consumed and reported as pair 0.
    route = sentOfType(kUIMsgAudioRouteChanged);
    ASSERT_EQ(route.size(), 1u);
    EXPECT_EQ(intOf(route[0], "mainchan"), 0);
    // Another page's picks and switches pass.
    EXPECT_FALSE(page->handleMessage(message(kUIMsgPrefsPicked, { integer("id", 11000), integer("ivalue", 11008) })));
    EXPECT_FALSE(page->handleMessage(message(kUIMsgSwitchChanged, { integer("id", 570), flag("enable", true) })));
    // A pick without an id can't be matched to one of the page's pickers, so it is passed on like
    // a foreign one.
    EXPECT_FALSE(page->handleMessage(message(kUIMsgPrefsPicked)));
    // The three refused messages must not have produced a route report or anything else at the
    // root.
    EXPECT_TRUE(messages().empty());
}

// While the slider moves, only the label follows. The setting is sent once, when a change arrives
// with "finalUpdate".
TEST_F(PrefsPageTest, AutomaticModeSliderReportsTheLengthOnceAtTheEnd)
{
    auto* page = makePage<zo::kesk::UIPrefsCruise>(260);
    // The start value is (90 + 420) / 2 = 255.
    EXPECT_FLOAT_EQ(page->cruiseSlider()->getValue(), 255.0f) << "the middle of 90 .. 420";
    EXPECT_TRUE(page->handleMessage(message(kUIMsgSliderChanged, { integer("id", 561), real("fvalue", 200.6f) })));
    // The seconds are cut off and not rounded: 200.6 shows as 200, and 137.9 below is both shown
    // and sent as 137.
    EXPECT_EQ(page->cruiseDelay()->getText().toStdString(), "200 sec");
    EXPECT_TRUE(sentOfType(kUIMsgCruiseSetting).empty()) << "not while dragging";
    EXPECT_TRUE(page->handleMessage(
        message(kUIMsgSliderChanged, { integer("id", 561), real("fvalue", 137.9f), flag("finalUpdate", true) })));
    std::vector<zo::vekit::UIMessage> setting = sentOfType(kUIMsgCruiseSetting);
    ASSERT_EQ(setting.size(), 1u);
    EXPECT_EQ(intOf(setting[0], "seconds"), 137);
    EXPECT_EQ(page->cruiseDelay()->getText().toStdString(), "137 sec");
    // The message went straight to the page without touching the slider, so it is the page that
    // moves it. The slider keeps the fraction that the label and the setting drop.
    EXPECT_NEAR(page->cruiseSlider()->getValue(), 137.9f, 1e-4);
    EXPECT_FALSE(page->handleMessage(message(kUIMsgSliderChanged, { integer("id", 562), real("fvalue", 1) })));
    // Switch changes with id 560 are not consumed here, so they can travel on to whoever handles
    // them.
    EXPECT_FALSE(page->handleMessage(message(kUIMsgSwitchChanged, { integer("id", 560), flag("enable", true) })));
}

TEST_F(PrefsPageTest, AutomaticModeShowsTheEngineState)
{
    auto* page = makePage<zo::kesk::UIPrefsCruise>(260);
    // The switch starts on, so the first message can show that nothing is touched and the second
    // that it is turned off.
    page->cruiseSwitch()->setOn(true, false);
    // Without "enable" the whole message is ignored, the 300 seconds included. The slider
    // therefore stays at 255 below.
    page->handleEngineMessage(message(kUIMsgCruiseState, { integer("seconds", 300) }));
    EXPECT_TRUE(page->cruiseSwitch()->isOn()) << "without \"enable\" nothing changes";
    EXPECT_FLOAT_EQ(page->cruiseSlider()->getValue(), 255.0f);
    page->handleEngineMessage(message(kUIMsgCruiseState, { flag("enable", false), integer("seconds", 200) }));
    EXPECT_FALSE(page->cruiseSwitch()->isOn());
    EXPECT_FLOAT_EQ(page->cruiseSlider()->getValue(), 200.0f);
    EXPECT_EQ(page->cruiseDelay()->getText().toStdString(), "200 sec");
    page->handleEngineMessage(message(kUIMsgDiskSpace, { integer("ivalue", 0) }));
    EXPECT_EQ(page->memoryLeft()->getText().toStdString(), "0 MB available");
    page->handleEngineMessage(message(kUIMsgDiskSpace));
    EXPECT_EQ(page->memoryLeft()->getText().toStdString(), "0 MB available");
    page->handleEngineMessage(message(kUIMsgTouchDisplay));
    EXPECT_FALSE(page->touchSwitch()->isOn());
    page->handleEngineMessage(message(kUIMsgTouchDisplay, { flag("enable", true) }));
    EXPECT_TRUE(page->touchSwitch()->isOn());
}

// "NNNNN MB available" alone says nothing of what: a caption on its row,
// left of it and clear of it, names the free space for recordings.
TEST_F(PrefsPageTest, TheFreeSpaceFigureSaysWhatItCounts)
{
    auto* page = makePage<zo::kesk::UIPrefsCruise>(260);
    // A five-digit figure is used so that the layout is checked with a fairly wide number.
    page->handleEngineMessage(message(kUIMsgDiskSpace, { integer("ivalue", 48213) }));
    zo::vekit::UIItem* found = nullptr;
    ASSERT_TRUE(page->findChildByName(zo::vekit::String("memorylabel"), found));
    auto* caption = dynamic_cast<zo::vekit::UITextLabel*>(found);
    // The cast gives null if the named child is no text label, and the checks below would then
    // dereference it.
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getText().toStdString(), "Free space for recordings");
    const zo::vekit::UITextLabel* figure = page->memoryLeft();
    EXPECT_NEAR(caption->getCenter().y, figure->getCenter().y, 1.0f);
    // The caption's right edge may touch the figure's left edge but not pass it.
    EXPECT_LE(caption->getOrigin().x + caption->getWidth(), figure->getOrigin().x);
    // The caption's words end inside its box, so they never run into the
    // figure ("recordings48213").
    EXPECT_LE(zo::vekit::oneLineWidth(*caption, caption->getText()), caption->getWidth());
}

// Switched on with nothing queued, the page says so under the switch, in
// one line; a queue that fills, or the mode off, takes the line away.
TEST_F(PrefsPageTest, AutomaticModeOnWithAnEmptyQueueSaysSo)
{
    auto* page = makePage<zo::kesk::UIPrefsCruise>(260);
    // The page keeps the hint label at all times and only shows or hides it, so this pointer stays
    // valid through all the cases.
    const zo::vekit::UITextLabel* hint = page->emptyQueueHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isHidden());
    EXPECT_EQ(hint->getText().toStdString(), "Nothing in Now Playing yet: add tracks from the browser");
    struct Case {
        bool enable;
        int queueEmpty;
        bool shown;
    };
    // An "ivalue" of 1 means the queue is empty. The hint needs that and the mode on. The shown
    // case comes again before the last one, so that a message without "ivalue" has a visible hint
    // to hide.
    for (const Case& c : { Case { true, 1, true }, Case { true, 0, false }, Case { false, 1, false },
             Case { true, 1, true }, Case { true, -1, false } }) {
        // A queueEmpty of -1 is the test's own sign for leaving "ivalue" out. It is never sent to
        // the page.
        page->handleEngineMessage(c.queueEmpty >= 0
                ? message(kUIMsgCruiseState,
                    { flag("enable", c.enable), integer("seconds", 180), integer("ivalue", c.queueEmpty) })
                : message(kUIMsgCruiseState, { flag("enable", c.enable), integer("seconds", 180) }));
        EXPECT_EQ(!hint->isHidden(), c.shown) << c.enable << " " << c.queueEmpty;
    }
    // Compared with the text area and not the label's box, since the area is what the line has to
    // fit into.
    EXPECT_LE(zo::vekit::oneLineWidth(*hint, hint->getText()), hint->getTextAreaSize().width);
}

// When the controller hardware has its own drift control, the page dims its switch, lays a block
// over it and stops touches, while engine messages still get through.
TEST_F(PrefsPageTest, DriftSwitchIsCoveredWhileTheControllerHasItsOwn)
{
    auto* page = makePage<zo::kesk::UIPrefsFeatures>(200);
    EXPECT_FLOAT_EQ(page->inactiveBlock()->getAlpha(), 0.0f);
    EXPECT_EQ(page->pickerBkg()->rowCount(), 2);
    page->handleEngineMessage(message(kUIMsgDriftControlOnHardware, { flag("enable", true) }));
    EXPECT_FLOAT_EQ(page->inactiveBlock()->getAlpha(), 0.8f);
    EXPECT_FLOAT_EQ(page->driftMode()->getAlpha(), 0.5f);
    EXPECT_FALSE(page->driftMode()->isTouchable());
    // A touch on the covered switch reaches nothing that toggles it.
    const UIPoint p = page->driftMode()->getCenter();
    // The point is the middle of the switch, where a tap would toggle it if it were still
    // touchable.
    touchDown(p);
    touchUp(p);
    EXPECT_TRUE(sentOfType(kUIMsgSwitchChanged).empty());
    page->handleEngineMessage(message(kUIMsgDriftModeAvailable, { flag("enable", true) }));
    EXPECT_TRUE(page->driftMode()->isOn()) << "the engine still moves it";
    // A missing "enable" reads as false, so this message lifts the cover and gives the switch its
    // full alpha and its touches back.
    page->handleEngineMessage(message(kUIMsgDriftControlOnHardware));
    EXPECT_FLOAT_EQ(page->inactiveBlock()->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(page->driftMode()->getAlpha(), 1.0f);
    EXPECT_TRUE(page->driftMode()->isTouchable());
    page->handleEngineMessage(message(kUIMsgSlicerState, { flag("enable", true) }));
    EXPECT_TRUE(page->chopGridMode()->isOn());
}

TEST_F(PrefsPageTest, SignedOutPagesFollowTheReachability)
{
    // The status is static and shared by the whole process, so it is saved here and put back at
    // the end. The checks in between are all EXPECTs, which don't leave the test early. An ASSERT
    // could skip the restore and affect later tests.
    const int saved = zo::kesk::NetworkStatus::status();
    auto* mixcloud = makePage<zo::kesk::UIPrefsMixcloudOut>(200);
    auto* soundcloud = makePage<zo::kesk::UIPrefsSoundCloudOut>(200);
    EXPECT_EQ(mixcloud->loginButton()->getId(), 1700);
    EXPECT_EQ(mixcloud->createButton()->getId(), 1701);
    EXPECT_EQ(soundcloud->loginButton()->getId(), 2200);
    EXPECT_EQ(soundcloud->createButton()->getId(), 16001);
    // The casts to the common base let both pages stand in one list and run through the same
    // checks.
    for (zo::kesk::UIPrefsSignedOutPage* page : { static_cast<zo::kesk::UIPrefsSignedOutPage*>(mixcloud),
             static_cast<zo::kesk::UIPrefsSignedOutPage*>(soundcloud) }) {
        // The status has to be set before the message is sent. The message carries no value, so
        // the page looks the state up in NetworkStatus when it arrives.
        zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kNotReachable);
        page->handleEngineMessage(message(kUIMsgReachabilityChanged));
        for (zo::vekit::UIButton* button : { page->loginButton(), page->createButton() }) {
            EXPECT_FLOAT_EQ(button->getAlpha(), 0.3f);
            EXPECT_FALSE(button->isTouchable());
        }
        EXPECT_FALSE(page->connectionLabel()->isHidden());
        // A cellular connection counts as online just as well, so the buttons come back and the
        // notice disappears.
        zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kReachableViaWWAN);
        page->handleEngineMessage(message(kUIMsgReachabilityChanged));
        for (zo::vekit::UIButton* button : { page->loginButton(), page->createButton() }) {
            EXPECT_FLOAT_EQ(button->getAlpha(), 1.0f);
            EXPECT_TRUE(button->isTouchable());
        }
        EXPECT_TRUE(page->connectionLabel()->isHidden());
    }
    zo::kesk::NetworkStatus::setStatus(saved);
}

TEST_F(PrefsPageTest, MixcloudProfileCountsUseSingularAndPlural)
{
    auto* page = makePage<zo::kesk::UIPrefsMixcloudIn>(300);
    // A layout hands the page the application's folder map.
    page->configure(zo::vekit::UIResourceItem(), m_folders);
    struct Case {
        int mixes, followers;
        const char* mixesText;
        const char* followersText;
    };
    // Only exactly 1 takes the singular, so 0 and negative counts read as plurals. Two billion
    // still fits a 32-bit int, and it must appear in full without grouping or shortening.
    for (const Case& c : { Case { 1, 0, "1 Mix", "0 Followers" }, Case { 0, 1, "0 Mixes", "1 Follower" },
             Case { 12, 2000000000, "12 Mixes", "2000000000 Followers" },
             Case { -3, -1, "-3 Mixes", "-1 Followers" } }) {
        page->handleEngineMessage(message(kUIMsgMixcloudUserInfo,
            { text("textstring", "mixer"), integer("nummixes", c.mixes), integer("numfollowers", c.followers) }));
        EXPECT_EQ(page->mixes()->getText().toStdString(), c.mixesText);
        EXPECT_EQ(page->followers()->getText().toStdString(), c.followersText);
    }
    page->handleEngineMessage(message(kUIMsgMixcloudUserInfo));
    EXPECT_EQ(page->mixes()->getText().toStdString(), "0 Mixes") << "missing counts read as 0";
    // The message names no picture. The page takes the path from the folder map it was configured
    // with.
    EXPECT_EQ(page->userIcon()->imageName().toStdString(), m_folders->getMixcloudProfilePicPath().toStdString());
    EXPECT_TRUE(page->isProfileShown());
    EXPECT_FALSE(page->divider()->isHidden());
}

TEST_F(PrefsPageTest, MixcloudSignOutShowsThePlaceholderAndEmptyTexts)
{
    auto* page = makePage<zo::kesk::UIPrefsMixcloudIn>(300);
    page->handleEngineMessage(message(
        kUIMsgMixcloudUserInfo, { text("textstring", "mixer"), integer("nummixes", 4), integer("numfollowers", 9) }));
    // Clearing empties the texts and swaps the icon but doesn't lay out the row again, which is
    // why the divider is still visible further down.
    page->clearProfile();
    EXPECT_EQ(page->userName()->getText().toStdString(), "");
    EXPECT_EQ(page->mixes()->getText().toStdString(), "");
    EXPECT_EQ(page->followers()->getText().toStdString(), "");
    EXPECT_FALSE(page->isProfileShown());
    const std::string icon = page->userIcon()->imageName().toStdString();
    // Only the end of the path is known here, since the directory in front of it depends on where
    // the resources lie. The file must also exist.
    EXPECT_NE(icon.find("browser/preferences/mixcloud_profile_overlay.png"), std::string::npos) << icon;
    EXPECT_TRUE(std::filesystem::exists(icon)) << "the bundle's placeholder";
    EXPECT_FALSE(page->divider()->isHidden()) << "until the next layout";
    // The divider's visibility is decided while the stats row is laid out, so it goes away only
    // with this call.
    page->layoutStats();
    EXPECT_TRUE(page->divider()->isHidden());
    // The metadata switch follows the engine.
    page->handleEngineMessage(message(kUIMsgRecordMixMetadata, { flag("enable", true) }));
    EXPECT_TRUE(page->uploadInfoSwitch()->isOn());
    page->handleEngineMessage(message(kUIMsgRecordMixMetadata));
    EXPECT_FALSE(page->uploadInfoSwitch()->isOn());
}

// Mixes, divider and followers form one group that is centred on the page, with 5 points on either
// side of the divider.
TEST_F(PrefsPageTest, MixcloudStatsCentreAroundTheDivider)
{
    auto* page = makePage<zo::kesk::UIPrefsMixcloudIn>(300);
    page->handleEngineMessage(message(
        kUIMsgMixcloudUserInfo, { text("textstring", "mixer"), integer("nummixes", 14), integer("numfollowers", 3) }));
    Size<float> mixes;
    Size<float> followers;
    // The measured text width counts and not the label's box, which can be wider. Without valid
    // sizes the sums below would mean nothing, so the test stops here.
    ASSERT_TRUE(page->mixes()->getTextSize(mixes));
    ASSERT_TRUE(page->followers()->getTextSize(followers));
    const float total = mixes.width + 5 + page->divider()->getWidth() + 5 + followers.width;
    // The group starts half its width left of 265, the middle of the 530-point page. A total of
    // 100 would start at 215.
    EXPECT_NEAR(page->mixes()->getOrigin().x, 265.0f - total / 2, 0.01f);
    EXPECT_NEAR(page->divider()->getOrigin().x, page->mixes()->getOrigin().x + mixes.width + 5, 0.01f);
    EXPECT_NEAR(
        page->followers()->getOrigin().x, page->divider()->getOrigin().x + page->divider()->getWidth() + 5, 0.01f);
}

TEST_F(PrefsPageTest, SoundCloudProfileKeepsTheOldNameAndRewritesTheCounts)
{
    auto* page = makePage<zo::kesk::UIPrefsSoundCloudIn>(400);
    page->handleEngineMessage(message(kUIMsgSoundCloudUserInfo,
        { text("soundcloudUsername", "first"), integer("soundcloudFollowers", 7), integer("soundcloudFavTracks", 8),
            integer("soundcloudTotalTracks", 9) }));
    EXPECT_EQ(page->userName()->getText().toStdString(), "first");
    EXPECT_EQ(page->userFriends()->getText().toStdString(), "7");
    EXPECT_EQ(page->favoriteTracks()->getText().toStdString(), "8");
    EXPECT_EQ(page->totalTracks()->getText().toStdString(), "9");
    // The two kinds of field behave differently: an empty name leaves "first" in place, while the
    // counts that are missing become 0 instead of keeping 7 and 8.
    page->handleEngineMessage(
        message(kUIMsgSoundCloudUserInfo, { text("soundcloudUsername", ""), integer("soundcloudTotalTracks", 2) }));
    EXPECT_EQ(page->userName()->getText().toStdString(), "first");
    EXPECT_EQ(page->userFriends()->getText().toStdString(), "0");
    EXPECT_EQ(page->favoriteTracks()->getText().toStdString(), "0");
    EXPECT_EQ(page->totalTracks()->getText().toStdString(), "2");
    // Names come from the service as they are, also invalid or long.
    const std::string odd = std::string("\xff\xfe bad \xc3") + std::string(2000, 'x');
    // The bytes are no valid UTF-8, as 0xff never occurs in it and 0xc3 needs a continuation byte
    // after it. There is no zero byte among them, so c_str() passes the whole name, and the label
    // must hand it back byte for byte.
    page->handleEngineMessage(message(kUIMsgSoundCloudUserInfo, { text("soundcloudUsername", odd.c_str()) }));
    EXPECT_EQ(page->userName()->getText().toStdString(), odd);
}

TEST_F(PrefsPageTest, DamagedProfilePictureKeepsThePageGoing)
{
    auto* page = makePage<zo::kesk::UIPrefsSoundCloudIn>(400);
    // The file has a picture's name but plain text inside, so it exists and can be opened and
    // fails only at decoding.
    const std::string path = m_home.write("Library/Caches/SoundCloudProfilePic.png", "not an image at all");
    page->handleEngineMessage(message(kUIMsgSoundCloudUserInfo, { text("soundcloudProfilepic", path.c_str()) }));
    EXPECT_EQ(page->userIcon()->imageName().toStdString(), path);
    // Forces the load now, so that the size read next is the result of the failed decoding.
    page->userIcon()->reloadTexture();
    EXPECT_FLOAT_EQ(page->userIcon()->getImageSize().width, 0.0f) << "the loader draws it empty";
    page->handleEngineMessage(message(kUIMsgSoundCloudUserInfo));
    EXPECT_EQ(page->userIcon()->imageName().toStdString(), path) << "an empty path keeps the picture";
}

// Six items stand in a row, an icon before each of three counts, and the row is centred with gaps
// that depend on the device.
TEST_F(PrefsPageTest, SoundCloudStatsRowCentresWithTheDeviceGaps)
{
    struct Case {
        bool tablet;
        float iconGap, countGap;
    };
    // Each row has three icon gaps and two count gaps. A tablet thus adds 3 * 6 + 2 * 32 = 82
    // points to the widths, a phone 3 * 4 + 2 * 16 = 44.
    for (const Case& c : { Case { true, 6, 32 }, Case { false, 4, 16 } }) {
        // The device is chosen before the page is built, so the page is created and laid out under
        // one setting.
        useDevice(c.tablet, 2);
        auto* page = makePage<zo::kesk::UIPrefsSoundCloudIn>(400);
        page->handleEngineMessage(message(kUIMsgSoundCloudUserInfo,
            { integer("soundcloudFollowers", 120), integer("soundcloudFavTracks", 3),
                integer("soundcloudTotalTracks", 45) }));
        // The order is the one on screen, with icons at even indexes and counts at odd ones. The
        // gap choice below relies on that.
        const std::vector<zo::vekit::UIItem*> row = { page->userFriendsImage(), page->userFriends(),
            page->totalTracksImage(), page->totalTracks(), page->favoriteTracksImage(), page->favoriteTracks() };
        std::vector<float> widths;
        for (zo::vekit::UIItem* item : row) {
            auto* label = dynamic_cast<zo::vekit::UITextLabel*>(item);
            Size<float> size;
            // A label counts with its measured text width, or 0 if it can't be measured. An icon
            // is no text label, so the cast gives null and its item width is used.
            widths.push_back(label != nullptr ? (label->getTextSize(size) ? size.width : 0.0f) : item->getWidth());
        }
        float total = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            // The last item has nothing after it and adds no gap. Counting one there would shift
            // the expected start to the left by half a gap.
            total += widths[i] + (i + 1 == row.size() ? 0 : (i % 2 == 0 ? c.iconGap : c.countGap));
        }
        float x = 265.0f - total / 2;
        for (std::size_t i = 0; i < row.size(); ++i) {
            EXPECT_NEAR(row[i]->getOrigin().x, x, 0.01f) << "tablet " << c.tablet << " item " << i;
            // Adds a gap after the last item as well, which does no harm because x is not read
            // again.
            x += widths[i] + (i % 2 == 0 ? c.iconGap : c.countGap);
        }
        // Takes the page off the root so that the next device's page doesn't share it with the old
        // one.
        m_root->removeChild(page);
    }
}

// Each state message moves its own switch on the browser page, and one without "enable" turns it
// off.
TEST_F(PrefsPageTest, BrowserAndNotificationSwitchesFollowTheEngine)
{
    auto* browser = makePage<zo::kesk::UIPrefsBrowser>(200);
    browser->handleEngineMessage(message(kUIMsgLoadBlockState, { flag("enable", true) }));
    browser->handleEngineMessage(message(kUIMsgShowMissingTracksState, { flag("enable", true) }));
    EXPECT_TRUE(browser->deckLock()->isOn());
    EXPECT_TRUE(browser->showMissingTracks()->isOn());
    EXPECT_EQ(browser->deckLock()->getId(), 574);
    EXPECT_EQ(browser->showMissingTracks()->getId(), 575);
    browser->handleEngineMessage(message(kUIMsgLoadBlockState));
    EXPECT_FALSE(browser->deckLock()->isOn());
}

} // namespace
