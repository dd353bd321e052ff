#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrefsViewTest.h"
#include "app/ui/prefs/PrefsViewTypes.h"
#include "app/ui/prefs/UIPreferences.h"
#include "app/ui/prefs/UIPrefsAbout.h"
#include "app/ui/prefs/UIPrefsAudioRoute.h"
#include "app/ui/prefs/UIPrefsBrowser.h"
#include "app/ui/prefs/UIPrefsCruise.h"
#include "app/ui/prefs/UIPrefsFeatures.h"
#include "app/ui/prefs/UIPrefsMixcloudIn.h"
#include "app/ui/prefs/UIPrefsMixer.h"
#include "app/ui/prefs/UIPrefsNotifications.h"
#include "app/ui/prefs/UIPrefsPicker.h"
#include "app/ui/prefs/UIPrefsPlayback.h"
#include "app/ui/prefs/UIPrefsScroller.h"
#include "app/ui/prefs/UIPrefsSignedOutPage.h"
#include "app/ui/prefs/UIPrefsSoundCloudIn.h"
#include "app/ui/prefs/UIPrefsTableCell.h"
#include "app/ui/prefs/UIPrefsTempoChange.h"
#include "core/net/NetworkStatus.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingAnalytics.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UISwitch.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITableDataItem.h"
#include "vekit/ui/UITextLabel.h"
#include <filesystem>
#include <functional>

using prefs_test::flag;
using prefs_test::markedItem;
using prefs_test::message;
using zo::kesk::UIPreferences;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

class UIPreferencesTest : public prefs_test::PrefsViewTest {
protected:
    UIPreferences* makeScreen()
    {
        auto* screen = new UIPreferences();
        m_root->addChild(screen);
        screen->setOriginAndSize(UIPoint(0, 0), Size<float>(760, 600));
        return screen;
    }
    static std::vector<std::string> titles(UIPreferences* screen)
    {
        std::vector<std::string> out;
        const int rows = screen->numberOfRows(screen->table());
        for (int r = 0; r < rows; ++r) {
            zo::kesk::UIPrefsRowInfo info;
            screen->fillRow(screen->table(), r, &info);
            out.push_back(info.title.toStdString());
        }
        return out;
    }
    static std::vector<int> shownPages(UIPreferences* screen)
    {
        std::vector<int> out;
        for (int id = 1; id <= 11; ++id) {
            zo::vekit::UIItem* page = screen->pageFor(id);
            if (page != nullptr && !page->isHidden()) {
                out.push_back(id);
            }
        }
        return out;
    }
};

TEST_F(UIPreferencesTest, StartsOnPlaybackWithTheNineDefaultRowsEveryPageReachable)
{
    prefs_test::ToggleSetting toggles({ { zo::kesk::kFeatureSoundcloud, true } });
    UIPreferences* screen = makeScreen();
    EXPECT_EQ(titles(screen),
        (std::vector<std::string> { "Playback", "Tempo Range", "Automatic Mode", "Notifications", "Browser", "Mixcloud",
            "SoundCloud", "Features", "About" }));
    EXPECT_EQ(screen->currentPageId(), 1);
    EXPECT_EQ(shownPages(screen), std::vector<int> { 1 });
    EXPECT_EQ(screen->scroller()->content(), screen->pageFor(1));
    std::vector<int> selected;
    screen->table()->getSelectedRowIds(&selected);
    EXPECT_EQ(selected, std::vector<int> { 1 });
}

TEST_F(UIPreferencesTest, PageListFollowsTheListedPagesWithAlternatingRows)
{
    struct Case {
        bool audio, mixer, soundCloud;
        std::vector<std::string> titles;
        std::vector<int> ids;
    };
    const std::vector<Case> cases = {
        { false, false, true,
            { "Playback", "Tempo Range", "Automatic Mode", "Notifications", "Browser", "Mixcloud", "SoundCloud",
                "Features", "About" },
            { 1, 5, 4, 2, 10, 9, 11, 7, 8 } },
        { false, false, false,
            { "Playback", "Tempo Range", "Automatic Mode", "Notifications", "Browser", "Mixcloud", "Features",
                "About" },
            { 1, 5, 4, 2, 10, 9, 7, 8 } },
        { true, false, true,
            { "Playback", "Tempo Range", "Automatic Mode", "Notifications", "Browser", "Audio Setup", "Mixcloud",
                "SoundCloud", "Features", "About" },
            { 1, 5, 4, 2, 10, 3, 9, 11, 7, 8 } },
        { false, true, true,
            { "Playback", "Tempo Range", "Automatic Mode", "Notifications", "Browser", "Mixer", "Mixcloud",
                "SoundCloud", "Features", "About" },
            { 1, 5, 4, 2, 10, 6, 9, 11, 7, 8 } },
        { true, true, true,
            { "Playback", "Tempo Range", "Automatic Mode", "Notifications", "Browser", "Mixer", "Audio Setup",
                "Mixcloud", "SoundCloud", "Features", "About" },
            { 1, 5, 4, 2, 10, 6, 3, 9, 11, 7, 8 } },
        { true, true, false,
            { "Playback", "Tempo Range", "Automatic Mode", "Notifications", "Browser", "Mixer", "Audio Setup",
                "Mixcloud", "Features", "About" },
            { 1, 5, 4, 2, 10, 6, 3, 9, 7, 8 } },
        { true, false, false,
            { "Playback", "Tempo Range", "Automatic Mode", "Notifications", "Browser", "Audio Setup", "Mixcloud",
                "Features", "About" },
            { 1, 5, 4, 2, 10, 3, 9, 7, 8 } },
        { false, true, false,
            { "Playback", "Tempo Range", "Automatic Mode", "Notifications", "Browser", "Mixer", "Mixcloud", "Features",
                "About" },
            { 1, 5, 4, 2, 10, 6, 9, 7, 8 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << "audio " << c.audio << " mixer " << c.mixer << " soundcloud " << c.soundCloud);
        prefs_test::ToggleSetting toggles({ { zo::kesk::kFeatureSoundcloud, c.soundCloud } });
        UIPreferences* screen = makeScreen();
        screen->handleEngineMessage(message(kUIMsgExtMixerMode, { flag("enable", c.audio) }));
        screen->handleEngineMessage(message(kUIMsgHardwareCrossfader, { flag("enable", c.mixer) }));
        EXPECT_EQ(titles(screen), c.titles);
        ASSERT_EQ(screen->numberOfRows(screen->table()), static_cast<int>(c.ids.size()));
        for (int r = 0; r < static_cast<int>(c.ids.size()); ++r) {
            zo::kesk::UIPrefsRowInfo info;
            screen->fillRow(screen->table(), r, &info);
            EXPECT_EQ(info.rowId, c.ids[r]) << "row " << r;
            EXPECT_EQ(info.oddRow, r % 2) << "row " << r;
        }
        // The table's own cells show the same alternation.
        int checked = 0;
        for (zo::vekit::UITableCell* base : screen->table()->visibleCells()) {
            auto* cell = dynamic_cast<zo::kesk::UIPrefsTableCell*>(base);
            ASSERT_NE(cell, nullptr);
            const bool odd = cell->rowIndex() % 2 != 0;
            EXPECT_EQ(cell->normalBackground1()->isHidden(), odd) << "row " << cell->rowIndex();
            EXPECT_EQ(cell->normalBackground2()->isHidden(), !odd) << "row " << cell->rowIndex();
            EXPECT_EQ(cell->titleLabel()->getText().toStdString(), c.titles[cell->rowIndex()]);
            EXPECT_TRUE(cell->title()->isHidden()) << "the base cell's title stays hidden";
            ++checked;
        }
        EXPECT_EQ(checked, static_cast<int>(c.ids.size()));
        m_root->removeChild(screen);
    }
}

TEST_F(UIPreferencesTest, SelectingAPageShowsOnlyItAndAnnouncesTheAccountPages)
{
    prefs_test::ToggleSetting toggles({ { zo::kesk::kFeatureSoundcloud, true } });
    UIPreferences* screen = makeScreen();
    screen->handleEngineMessage(message(kUIMsgExtMixerMode, { flag("enable", true) }));
    screen->handleEngineMessage(message(kUIMsgHardwareCrossfader, { flag("enable", true) }));
    messages();
    struct Case {
        int id;
        std::vector<int> shown;
        std::vector<int> selectedRows;
        std::vector<uint32_t> sent;
    };
    const std::vector<Case> cases = {
        { 1, { 1 }, { 1 }, {} },
        { 2, { 2 }, { 2 }, {} },
        { 3, { 3 }, { 3 }, {} },
        { 4, { 4 }, { 4 }, {} },
        { 5, { 5 }, { 5 }, {} },
        { 6, { 6 }, { 6 }, {} },
        { 7, { 7 }, { 7 }, {} },
        { 8, { 8 }, { 8 }, {} },
        { 9, { 9 }, { 9 }, { kUIMsgPrefsPageShown } },
        { 10, { 10 }, { 10 }, {} },
        { 11, { 11 }, { 11 }, { kUIMsgSoundCloudPageShown } },
        { 9, { 9 }, { 9 }, { kUIMsgPrefsPageShown } }, // every time
        { 12, {}, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.id);
        screen->rowTapped(screen->table(), UIPoint(), c.id, 1);
        EXPECT_EQ(screen->currentPageId(), c.id);
        EXPECT_EQ(shownPages(screen), c.shown);
        std::vector<int> selected;
        screen->table()->getSelectedRowIds(&selected);
        EXPECT_EQ(selected, c.selectedRows);
        if (!c.shown.empty()) {
            EXPECT_EQ(screen->scroller()->content(), screen->pageFor(c.id));
        }
        EXPECT_EQ(types(messages()), c.sent);
    }
    // -1 changes nothing at all.
    screen->rowTapped(screen->table(), UIPoint(), 7, 1);
    screen->rowTapped(screen->table(), UIPoint(), -1, 1);
    EXPECT_EQ(screen->currentPageId(), 7);
    EXPECT_EQ(shownPages(screen), std::vector<int> { 7 });
    // Notification links open three pages.
    for (auto [type, id] : { std::pair { kUIMsgShowFeaturesPage, 7 }, std::pair { kUIMsgShowMixcloudPage, 9 },
             std::pair { kUIMsgShowSoundCloudPage, 11 } }) {
        screen->handleEngineMessage(message(type));
        EXPECT_EQ(screen->currentPageId(), id);
        EXPECT_EQ(shownPages(screen), std::vector<int> { id });
    }
}

TEST_F(UIPreferencesTest, ListChangesReselectTheCurrentPageOrFallBackToPlayback)
{
    prefs_test::ToggleSetting toggles({ { zo::kesk::kFeatureSoundcloud, true } });
    UIPreferences* screen = makeScreen();
    screen->rowTapped(screen->table(), UIPoint(), 9, 1);
    messages();
    // A reload re-selects the Mixcloud page, which announces itself again,
    // also when the mixer flag did not change.
    screen->handleEngineMessage(message(kUIMsgHardwareCrossfader, { flag("enable", false) }));
    EXPECT_EQ(types(messages()), std::vector<uint32_t> { kUIMsgPrefsPageShown });
    screen->handleEngineMessage(
        message(kUIMsgExtMixerMode, { flag("enable", true), prefs_test::integer("audchans", 8) }));
    EXPECT_EQ(types(messages()), std::vector<uint32_t> { kUIMsgPrefsPageShown });
    EXPECT_EQ(screen->currentPageId(), 9);

    // The Audio Setup page is sized to what its pickers need.
    screen->rowTapped(screen->table(), UIPoint(), 3, 1);
    zo::kesk::UIPrefsAudioRoute* audio = screen->audioRoutePage();
    EXPECT_FLOAT_EQ(audio->getHeight(), audio->requiredHeight());
    EXPECT_EQ(audio->rows(), 4);
    // Unlisting it while it shows goes back to Playback.
    screen->handleEngineMessage(message(kUIMsgExtMixerMode, { flag("enable", false) }));
    EXPECT_EQ(screen->currentPageId(), 1);
    EXPECT_EQ(shownPages(screen), std::vector<int> { 1 });
    // So does unlisting the mixer while its page shows; a missing "enable"
    // reads as false.
    screen->handleEngineMessage(message(kUIMsgHardwareCrossfader, { flag("enable", true) }));
    screen->rowTapped(screen->table(), UIPoint(), 6, 1);
    screen->handleEngineMessage(message(kUIMsgHardwareCrossfader));
    EXPECT_EQ(screen->currentPageId(), 1);
    EXPECT_FALSE(screen->isMixerListed());
}

TEST_F(UIPreferencesTest, MixcloudSignInSwitchesTheShownPageAtOnceAndTheRowOtherwise)
{
    UIPreferences* screen = makeScreen();
    screen->rowTapped(screen->table(), UIPoint(), 9, 1);
    ASSERT_EQ(screen->scroller()->content(), static_cast<zo::vekit::UIItem*>(screen->mixcloudOutPage()));
    screen->handleEngineMessage(message(kUIMsgMixcloudLoginState, { flag("enable", true) }));
    EXPECT_EQ(screen->currentMixcloudPage(), static_cast<zo::vekit::UIItem*>(screen->mixcloudInPage()));
    EXPECT_EQ(screen->scroller()->content(), static_cast<zo::vekit::UIItem*>(screen->mixcloudInPage()));
    EXPECT_FALSE(screen->mixcloudInPage()->isHidden());
    EXPECT_TRUE(screen->mixcloudOutPage()->isHidden());

    screen->handleEngineMessage(message(kUIMsgMixcloudUserInfo,
        { prefs_test::text("textstring", "dj"), prefs_test::integer("nummixes", 3),
            prefs_test::integer("numfollowers", 1) }));
    EXPECT_EQ(screen->mixcloudInPage()->userName()->getText().toStdString(), "dj");

    // Signed out while another page shows: only the row's page changes, and
    // the signed-in page forgets the profile.
    screen->rowTapped(screen->table(), UIPoint(), 1, 1);
    screen->handleEngineMessage(message(kUIMsgMixcloudLoginState));
    EXPECT_EQ(screen->currentMixcloudPage(), static_cast<zo::vekit::UIItem*>(screen->mixcloudOutPage()));
    EXPECT_EQ(shownPages(screen), std::vector<int> { 1 });
    EXPECT_TRUE(screen->mixcloudOutPage()->isHidden());
    EXPECT_EQ(screen->mixcloudInPage()->userName()->getText().toStdString(), "");
    EXPECT_FALSE(screen->mixcloudInPage()->isProfileShown());
    screen->handleEngineMessage(message(kUIMsgMixcloudLoginState, { flag("enable", true) }));
    EXPECT_TRUE(screen->mixcloudInPage()->isHidden());
    screen->rowTapped(screen->table(), UIPoint(), 9, 1);
    EXPECT_EQ(screen->scroller()->content(), static_cast<zo::vekit::UIItem*>(screen->mixcloudInPage()));
}

TEST_F(UIPreferencesTest, SoundCloudSignInLogsTheEventAndProfileInfoSwitchesToTheSignedInPage)
{
    prefs_test::ToggleSetting toggles({ { zo::kesk::kFeatureSoundcloud, true } });
    testing_support::RecordingAnalytics analytics;
    UIPreferences* screen = makeScreen();
    screen->rowTapped(screen->table(), UIPoint(), 11, 1);
    screen->handleEngineMessage(message(kUIMsgSoundCloudUserInfo,
        { prefs_test::text("soundcloudUsername", "listener"), prefs_test::integer("soundcloudFollowers", 5) }));
    EXPECT_EQ(screen->currentSoundCloudPage(), static_cast<zo::vekit::UIItem*>(screen->soundCloudInPage()));
    EXPECT_EQ(screen->scroller()->content(), static_cast<zo::vekit::UIItem*>(screen->soundCloudInPage()));
    EXPECT_EQ(screen->soundCloudInPage()->userName()->getText().toStdString(), "listener");
    EXPECT_TRUE(analytics.names().empty()) << "the profile is no sign-in event";

    screen->handleEngineMessage(message(kUIMsgSoundCloudLoginState, { flag("enable", false) }));
    EXPECT_EQ(screen->scroller()->content(), static_cast<zo::vekit::UIItem*>(screen->soundCloudOutPage()));
    EXPECT_TRUE(analytics.names().empty());
    screen->handleEngineMessage(message(kUIMsgSoundCloudLoginState, { flag("enable", true) }));
    EXPECT_EQ(analytics.names(), std::vector<std::string> { "SoundCloud: Logged in" });
    EXPECT_FALSE(analytics.events[0].timed);
    EXPECT_EQ(screen->scroller()->content(), static_cast<zo::vekit::UIItem*>(screen->soundCloudInPage()));

    // The stream quality picker shows the engine's answer.
    screen->handleEngineMessage(message(kUIMsgSoundCloudStreamQuality, { prefs_test::integer("ivalue", 2252) }));
    EXPECT_EQ(markedItem(screen->soundCloudInPage()->streamQuality()), 2252);
}

TEST_F(UIPreferencesTest, EngineMessagesReachThePagesThatShowThemWhetherShownOrNot)
{
    UIPreferences* screen = makeScreen();
    const int savedStatus = zo::kesk::NetworkStatus::status();
    // The signed-out pages show their layout's offline notice until the
    // first reachability report.
    zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kReachableViaWiFi);
    screen->handleEngineMessage(message(kUIMsgReachabilityChanged));
    zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kNotReachable);
    struct Case {
        const char* what;
        zo::vekit::UIMessage message;
        std::function<bool()> shows;
    };
    const std::vector<Case> cases = {
        { "cruise state", message(kUIMsgCruiseState, { flag("enable", true), prefs_test::integer("seconds", 120) }),
            [&] { return screen->cruisePage()->cruiseSwitch()->isOn(); } },
        { "touch markers", message(kUIMsgTouchDisplay, { flag("enable", true) }),
            [&] { return screen->cruisePage()->touchSwitch()->isOn(); } },
        { "free storage", message(kUIMsgDiskSpace, { prefs_test::integer("ivalue", 12) }),
            [&] { return screen->cruisePage()->memoryLeft()->getText() == "12 MB available"; } },
        { "quantize", message(kUIMsgBeatQuantize, { prefs_test::real("quant", 4.0f) }),
            [&] { return markedItem(screen->playbackPage()->quantize()) == 10001; } },
        { "loop size", message(kUIMsgDefaultLoopSize, { prefs_test::integer("beats", 16) }),
            [&] { return markedItem(screen->playbackPage()->loopSize()) == 11016; } },
        { "zoom", message(kUIMsgDefaultZoom, { prefs_test::integer("beats", 36) }),
            [&] { return markedItem(screen->playbackPage()->defaultZoom()) == 11236; } },
        { "detection", message(kUIMsgTempoDetectionRange, { prefs_test::integer("ivalue", 12078) }),
            [&] { return markedItem(screen->playbackPage()->tempoDetect()) == 12078; } },
        { "freeze on load", message(kUIMsgFreezeOnLoad, { flag("enable", true) }),
            [&] { return screen->playbackPage()->freezeOnLoad()->isOn(); } },
        { "slicer quantize", message(kUIMsgSlicerQuantized, { flag("enable", true) }),
            [&] { return screen->playbackPage()->slicerQuant()->isOn(); } },
        { "hot cues", message(kUIMsgHotCueCount, { prefs_test::integer("ivalue", 8) }),
            [&] { return markedItem(screen->playbackPage()->hotCues()) == 11108; } },
        { "tempo range", message(kUIMsgTempoRangeOption, { prefs_test::integer("ivalue", 4) }),
            [&] {
                return markedItem(screen->playbackPage()->tempoRange()) == 22005
                    && markedItem(screen->tempoChangePage()->tempoRange()) == 22005;
            } },
        { "notifications", message(kUIMsgShowNotifications, { flag("enable", true) }),
            [&] { return screen->notificationsPage()->notifications()->isOn(); } },
        { "load block", message(kUIMsgLoadBlockState, { flag("enable", true) }),
            [&] { return screen->browserPage()->deckLock()->isOn(); } },
        { "missing tracks", message(kUIMsgShowMissingTracksState, { flag("enable", true) }),
            [&] { return screen->browserPage()->showMissingTracks()->isOn(); } },
        { "version", message(kUIMsgVersionText, { prefs_test::text("textstring", "Version 2.1") }),
            [&] { return screen->aboutPage()->versionString()->getText() == "Version 2.1"; } },
        { "drift on hardware", message(kUIMsgDriftControlOnHardware, { flag("enable", true) }),
            [&] { return !screen->featuresPage()->driftMode()->isTouchable(); } },
        { "drift mode", message(kUIMsgDriftModeAvailable, { flag("enable", true) }),
            [&] { return screen->featuresPage()->driftMode()->isOn(); } },
        { "slicer", message(kUIMsgSlicerState, { flag("enable", true) }),
            [&] { return screen->featuresPage()->chopGridMode()->isOn(); } },
        { "crossfader", message(kUIMsgSharpCrossfade, { flag("enable", true) }),
            [&] { return markedItem(screen->mixerPage()->crossfader()) == 1402; } },
        { "mix metadata", message(kUIMsgRecordMixMetadata, { flag("enable", true) }),
            [&] { return screen->mixcloudInPage()->uploadInfoSwitch()->isOn(); } },
        { "reachability", message(kUIMsgReachabilityChanged),
            [&] {
                return !screen->mixcloudOutPage()->connectionLabel()->isHidden()
                    && !screen->soundCloudOutPage()->connectionLabel()->isHidden();
            } },
        { "status", message(kUIMsgAnalysisProgress, { prefs_test::text("textstring", "Analysing 3 of 9") }),
            [&] { return screen->statusLabel()->getText() == "Analysing 3 of 9"; } },
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.shows()) << c.what << " before";
        screen->handleEngineMessage(c.message);
        EXPECT_TRUE(c.shows()) << c.what;
    }
    EXPECT_EQ(screen->currentPageId(), 1) << "no message changed the page";
    EXPECT_TRUE(messages().empty());
    zo::kesk::NetworkStatus::setStatus(savedStatus);
}

TEST_F(UIPreferencesTest, BothTempoRangePickersNameTheRangesTheEngineApplies)
{
    // Options 1..4 set the tempo fader's range to 8, 12, 25 and 50 percent.
    UIPreferences* screen = makeScreen();
    for (zo::kesk::UIPrefsPicker* picker :
        { screen->playbackPage()->tempoRange(), screen->tempoChangePage()->tempoRange() }) {
        ASSERT_NE(picker, nullptr);
        std::vector<std::string> texts;
        for (int item : { 22002, 22003, 22004, 22005 }) {
            texts.push_back(picker->getItemText(item).toStdString());
        }
        EXPECT_EQ(texts, (std::vector<std::string> { "8 %", "12 %", "25 %", "50 %" }));
    }
}

TEST_F(UIPreferencesTest, StatusLabelShowsOnlyWithTheHardwareEmulationToggle)
{
    {
        UIPreferences* screen = makeScreen();
        EXPECT_TRUE(screen->statusLabel()->isHidden());
        EXPECT_FLOAT_EQ(screen->statusLabel()->getTextAreaSize().width, 160.0f);
        m_root->removeChild(screen);
    }
    prefs_test::ToggleSetting toggles({ { zo::kesk::kFeatureHardwareEmulationOverlay, true } });
    UIPreferences* screen = makeScreen();
    EXPECT_FALSE(screen->statusLabel()->isHidden());
}

// A layout without the table, the scroller and the pages: one line names
// each missing child at construction, and nothing later dereferences them.
TEST_F(UIPreferencesTest, LayoutWithoutItsRequiredChildrenIsReportedOnceAndStaysUsable)
{
    testing_support::ScratchFolder bundle;
    const std::string layouts
        = std::string(std::getenv("TURNOVA_SOURCE_DIR") != nullptr ? std::getenv("TURNOVA_SOURCE_DIR") : ".")
        + "/resources/common/layout/";
    bundle.write("common/layout/Preferences.xml",
        "<?xml version=\"1.0\"?><document><uiitemlist>"
        "<uiitem name=\"version\" type=\"uitext\" leftmargin=\"0\" topmargin=\"0\" width=\"100\" height=\"20\"/>"
        "<uiitem name=\"playback\" type=\"uiimage\" leftmargin=\"0\" topmargin=\"0\" width=\"100\" height=\"20\"/>"
        "</uiitemlist></document>");
    zo::vekit::Bundle::setMain(
        std::make_shared<zo::vekit::Bundle>(zo::vekit::String(bundle.path()), zo::vekit::String("test")));
    testing_support::LogCapture log;
    auto* screen = new UIPreferences();
    m_root->addChild(screen);
    screen->setOriginAndSize(UIPoint(0, 0), Size<float>(760, 600));
    for (const char* child : { "browser", "scroller", "scrollerbkg", "playback", "notifications", "audioroute",
             "cruise", "tempoChange", "mixer", "features", "about", "mixcloudin", "mixcloudout", "livedeckloader",
             "soundcloudin", "soundcloudout" }) {
        EXPECT_EQ(log.count(std::string("Preferences.xml lacks the child \"") + child + "\""), 1) << child;
    }
    EXPECT_EQ(log.count("\"status\""), 0) << "the status label is optional";
    EXPECT_EQ(log.count("\"version\""), 0);
    for (int id : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }) {
        screen->rowTapped(nullptr, UIPoint(), id, 1);
    }
    for (uint32_t type : { 66u, 118u, 128u, 136u, 137u, 138u, 141u, 144u, 145u, 146u, 147u, 148u, 150u, 152u, 170u,
             174u, 183u, 200u, 222u, 223u, 224u, 228u, 229u, 230u, 236u, 248u, 249u, 250u, 254u, 280u, 281u, 282u }) {
        screen->handleEngineMessage(message(type, { flag("enable", true) }));
        screen->handleEngineMessage(message(type, { flag("enable", false) }));
    }
    screen->update();
    screen->setOriginAndSize(UIPoint(10, 10), Size<float>(700, 500));
    EXPECT_EQ(screen->numberOfRows(nullptr), 8) << "the last messages unlisted audio setup and mixer";
}

} // namespace
