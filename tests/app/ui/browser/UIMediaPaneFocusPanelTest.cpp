/*
 * Checks the focus panel of a media pane by sending it engine messages and direct calls, then
 * reading its child items back by name. The fixture hangs one panel under the root item and points
 * the global streaming account at a fake, so tests can switch login, favourite and network before
 * the panel reacts. A track message says which asset the panel shows, and later calls such as load
 * flags, cover art or upload state are judged against that asset. The closing tests cover a panel
 * that finds no layout and a second registration of its type.
 */
#include <gtest/gtest.h>

#include <string>

#include "BrowserViewTest.h"
#include "app/ui/browser/IStreamingAccount.h"
#include "app/ui/browser/TrackDurationText.h"
#include "app/ui/browser/UIMediaPaneFocusPanel.h"
#include "app/ui/deck/UILoadSlider.h"
#include "core/library/records/CoverArt.h"
#include "core/net/NetworkStatus.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/OneLineText.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIItemRegisterException.h"
#include "vekit/ui/UITextLabel.h"

using zo::kesk::NetworkStatus;
using zo::kesk::UIMediaPaneFocusPanel;
using zo::vekit::Size;
using zo::vekit::String;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// Answers for the account without any service behind it. It starts logged out, and a track counts
// as favourite when it equals the one stored id, so a test marks a favourite by assigning that id.
class FakeStreamingAccount : public zo::kesk::IStreamingAccount {
public:
    bool isLoggedIn() override { return loggedIn; }
    bool isFavorite(const AssetResID& track) override { return track == favorite; }
    bool loggedIn = false;
    AssetResID favorite;
};

TEST(TrackDurationText, ShortTimesDropTheLeadingZeroAndHoursNeverWrap)
{
    // Below an hour the minutes are not padded; from 3600 on, hours appear with at least two
    // digits and keep counting past a day. For example 3725 = 1 * 3600 + 2 * 60 + 5 gives
    // "01:02:05", and 90000 gives 25 hours rather than 1. A negative length reads as zero.
    const std::pair<int, const char*> cases[] = { { 59, "0:59" }, { 187, "3:07" }, { 599, "9:59" }, { 600, "10:00" },
        { 754, "12:34" }, { 3599, "59:59" }, { 3600, "01:00:00" }, { 3725, "01:02:05" }, { 86399, "23:59:59" },
        { 90000, "25:00:00" }, { 360000, "100:00:00" }, { -5, "0:00" } };
    for (const auto& [seconds, text] : cases) {
        EXPECT_STREQ(zo::kesk::trackDurationText(seconds).c_str(), text) << seconds;
    }
}

class UIMediaPaneFocusPanelTest : public browser_test::BrowserViewTest {
protected:
    void SetUp() override
    {
        BrowserViewTest::SetUp();
        // The base set-up may skip the test. TearDown still runs then, so nothing there may depend
        // on m_panel, which stays null.
        if (IsSkipped()) {
            return;
        }
        // The account and the network status are global, so both are set for each test and reset
        // in TearDown; otherwise one test's state would leak into the next.
        zo::kesk::setStreamingAccount(&m_account);
        NetworkStatus::setStatus(NetworkStatus::kReachableViaWiFi);
        m_panel = new UIMediaPaneFocusPanel();
        // The fixture does not delete the panel itself once it has been added to the root.
        m_root->addChild(m_panel);
        m_panel->setOriginAndSize(UIPoint(0, 0), Size<float>(480, 200));
    }
    void TearDown() override
    {
        // The global pointer refers to a member of this fixture, so it must be cleared before the
        // fixture is destroyed.
        zo::kesk::setStreamingAccount(nullptr);
        NetworkStatus::setStatus(NetworkStatus::kNotReachable);
        BrowserViewTest::TearDown();
    }
    // Gives null both when no child has the name and when the child is of another type than T.
    // Tests that use the result directly rely on the layout having that item.
    template <typename T = zo::vekit::UIItem> T* child(const char* name) const
    {
        zo::vekit::UIItem* found = nullptr;
        return m_panel->findChildByName(name, found) ? dynamic_cast<T*>(found) : nullptr;
    }
    // A missing item counts as not shown, so a false result does not tell a hidden item from one
    // absent from the layout.
    bool shown(const char* name) const
    {
        const auto* item = child(name);
        return item != nullptr && !item->isHidden();
    }
    // The name must belong to a text label, because the result of the lookup is dereferenced
    // unchecked.
    std::string text(const char* name) const { return child<zo::vekit::UITextLabel>(name)->getText().c_str(); }
    // Sends a track message that carries a name, an artist and the asset id. Other fields are
    // present only if the caller lists them, which lets a test tell an absent field from one that
    // is set.
    void trackInfo(AssetResID asset, std::initializer_list<std::pair<const char*, int>> ints = {},
        std::initializer_list<std::pair<const char*, bool>> bools = {})
    {
        UIMessage message(kUIMsgTrackInfo);
        message.setString("trackname", "Name");
        message.setString("artist", "Artist");
        asset.writeToMessage(message);
        for (const auto& [name, value] : ints) {
            message.setInt(name, value);
        }
        for (const auto& [name, value] : bools) {
            message.setBool(name, value);
        }
        m_panel->handleEngineMessage(message);
    }

    FakeStreamingAccount m_account;
    UIMediaPaneFocusPanel* m_panel = nullptr;
};

TEST_F(UIMediaPaneFocusPanelTest, ATrackMessageFillsTheTextsAndTime)
{
    // 187 seconds are 3 * 60 + 7, hence "3:07" below. The key value 1000 is expected to give an
    // empty key text and no key icon.
    trackInfo(AssetResID(3, 1), { { "seconds", 187 }, { "key", 1000 } });
    EXPECT_EQ(text("track"), "Name");
    EXPECT_EQ(text("artist"), "Artist");
    EXPECT_EQ(text("time"), "3:07");
    EXPECT_EQ(text("key"), "");
    EXPECT_FALSE(shown("keyicon"));
    EXPECT_FALSE(shown("bpmicon")); // no tempo
    EXPECT_TRUE(shown("addtoplist"));
    EXPECT_FALSE(shown("missingtrack"));

    // One message object serves two rounds: first with a tempo of zero and no length, then with
    // both set. The first round shows that missing values leave no tempo text and do not wipe the
    // time already shown.
    UIMessage tempo(kUIMsgTrackInfo);
    AssetResID(3, 1).writeToMessage(tempo);
    tempo.setFloat("bpm", 0.0f);
    m_panel->handleEngineMessage(tempo);
    EXPECT_EQ(text("bpm"), "");
    EXPECT_EQ(text("time"), "3:07"); // "seconds" 0: unchanged
    // The tempo is shown with one decimal, so 124.06 rounds up to "124.1".
    tempo.setFloat("bpm", 124.06f);
    tempo.setInt("seconds", 90000);
    m_panel->handleEngineMessage(tempo);
    EXPECT_EQ(text("bpm"), "124.1");
    EXPECT_TRUE(shown("bpmicon"));
    EXPECT_EQ(text("time"), "25:00:00");
}

TEST_F(UIMediaPaneFocusPanelTest, AnOfflineTrackShowsTheMissingPictureAndDimsTheSlider)
{
    // Art is marked as pending before the track turns out to be offline, so the end of the test
    // can check that the arriving art still clears the mark although its picture is not used.
    m_panel->setCoverArtPending(true);
    trackInfo(AssetResID(3, 11), { { "seconds", 200 } }, { { "trackisoffline", true } });
    EXPECT_STREQ(
        child<zo::vekit::UIImage>("coverart")->imageName().c_str(), "browser/tablecells/missing_track_big.png");
    EXPECT_TRUE(shown("missingtrack"));
    EXPECT_FALSE(shown("time"));
    // Dimming and refusing touches go together: a slider that only looked disabled could still
    // load the track.
    EXPECT_FLOAT_EQ(m_panel->loadSlider()->getAlpha(), 0.3f);
    EXPECT_FALSE(m_panel->loadSlider()->isTouchable());

    // Art arriving later does not replace the notice picture.
    zo::kesk::CoverArt art;
    // A 4 x 4 picture with four values for each pixel, 64 in all.
    art.side = 4;
    art.pixels.assign(4 * 4 * 4, 0xff);
    m_panel->setCoverArt(art);
    EXPECT_STREQ(
        child<zo::vekit::UIImage>("coverart")->imageName().c_str(), "browser/tablecells/missing_track_big.png");
    EXPECT_FALSE(m_panel->isCoverArtPending());
}

TEST_F(UIMediaPaneFocusPanelTest, ButtonsFollowTheItemTypeAndTheStreamingAccount)
{
    trackInfo(AssetResID(5, 10));
    EXPECT_TRUE(shown("openin"));
    EXPECT_FALSE(shown("addtoplist"));
    EXPECT_FALSE(shown("soundcloudfavorite"));

    // The favourite button needs a login and some network, Wi-Fi or mobile. Whether the track is a
    // favourite does not decide if the button is visible, only if it is active, as the last row
    // shows.
    struct Case {
        bool loggedIn;
        int network;
        bool favorite;
        bool shown;
    } cases[] = {
        { false, NetworkStatus::kReachableViaWiFi, true, false },
        { true, NetworkStatus::kNotReachable, true, false },
        { true, NetworkStatus::kReachableViaWWAN, true, true },
        { true, NetworkStatus::kReachableViaWiFi, false, true },
    };
    for (const Case& c : cases) {
        m_account.loggedIn = c.loggedIn;
        NetworkStatus::setStatus(c.network);
        // A default id differs from the track sent below, so it stands for having no favourite.
        m_account.favorite = c.favorite ? AssetResID(8, 11) : AssetResID();
        // The message goes out after login, network and favourite are set, so the panel judges the
        // button by the new state in each round.
        trackInfo(AssetResID(8, 11));
        EXPECT_EQ(shown("soundcloudfavorite"), c.shown) << c.loggedIn << c.network;
        if (c.shown) {
            EXPECT_EQ(m_panel->isFavoriteActive(), c.favorite);
        }
        EXPECT_FALSE(shown("addtoplist"));
        EXPECT_FALSE(shown("openin"));
    }
}

TEST_F(UIMediaPaneFocusPanelTest, LoadBlocksOfAStreamedTrackTurnTheSliderOffWithTheirReason)
{
    m_account.loggedIn = true;
    trackInfo(AssetResID(8, 11));
    // Each row gives load flags and a network state with the one reason text expected. Flags 0x4
    // and 0x1 together show only the offline text, so 0x4 wins over 0x1. With no flags and no
    // network the slider is off too, but without a reason.
    struct Case {
        int flags;
        int network;
        bool on;
        const char* reason;
    } cases[] = {
        { 0x2, NetworkStatus::kReachableViaWiFi, false, "loadslider_disabletext_audiobus" },
        { 0x1, NetworkStatus::kReachableViaWiFi, false, "loadslider_disabletext_recording" },
        { 0x4 | 0x1, NetworkStatus::kNotReachable, false, "loadslider_disabletext_offline" },
        { 0, NetworkStatus::kNotReachable, false, nullptr },
        { 0, NetworkStatus::kReachableViaWiFi, true, nullptr },
    };
    const char* reasons[]
        = { "loadslider_disabletext_audiobus", "loadslider_disabletext_recording", "loadslider_disabletext_offline" };
    for (const Case& c : cases) {
        NetworkStatus::setStatus(c.network);
        m_panel->updateLoadAvailability(c.flags);
        EXPECT_FLOAT_EQ(m_panel->loadSlider()->getAlpha(), c.on ? 1.0f : 0.3f) << c.flags;
        EXPECT_EQ(m_panel->loadSlider()->isTouchable(), c.on) << c.flags;
        EXPECT_EQ(shown("soundcloudfavorite"), c.on) << c.flags;
        // All three texts are checked each time, so a reason left over from the previous row is
        // caught as well.
        for (const char* reason : reasons) {
            // The null check must come first, since a std::string may not be compared with a null
            // pointer.
            EXPECT_EQ(shown(reason), c.reason != nullptr && std::string(reason) == c.reason) << c.flags << reason;
        }
    }
    // A local track loads whatever blocks the streamed ones.
    trackInfo(AssetResID(3, 1));
    // This is the flag that switched the slider off for the streamed track in the first row above.
    m_panel->updateLoadAvailability(0x2);
    EXPECT_TRUE(m_panel->loadSlider()->isTouchable());
    EXPECT_FALSE(shown("loadslider_disabletext_audiobus"));
}

TEST_F(UIMediaPaneFocusPanelTest, TheUploadButtonShowsAfterATrackMessageUntilARecordingIsChosen)
{
    // With these arguments the panel shows the recording's label "rectrack" in place of "track";
    // the call with (true, true) further down swaps them back.
    m_panel->setRecordingMode(true, false);
    EXPECT_TRUE(m_panel->setUploadState(true, false)); // alpha 1 -> 0.3
    EXPECT_TRUE(m_panel->setUploadState(true, true));
    // The upload state can be set before a recording is known, but the button stays hidden until a
    // track message arrives.
    EXPECT_FALSE(shown("ulmixcloud"));
    EXPECT_FALSE(shown("track"));
    EXPECT_TRUE(shown("rectrack"));
    EXPECT_TRUE(shown("features"));

    UIMessage message(kUIMsgTrackInfo);
    AssetResID(5, 10).writeToMessage(message);
    // The message carries an upload date, and "uploadedtext" is expected along with the button.
    message.setString("uploaddate", "2026-12-01");
    m_panel->handleEngineMessage(message);
    EXPECT_TRUE(shown("ulmixcloud"));
    EXPECT_TRUE(shown("uploadedtext"));

    m_panel->setRecordingMode(true, true);
    EXPECT_FALSE(shown("ulmixcloud"));
    EXPECT_FALSE(shown("uploadedtext"));
    EXPECT_TRUE(shown("track"));
    EXPECT_FALSE(shown("rectrack"));
}

// A recording's name starts beside its red cover, where the layout puts
// it, however often the panel lays it out: fitting its text area to the
// room left of the load slider does not move it over the cover. A name too
// long for that room loses its middle to "..." on its one line, keeping
// its end.
TEST_F(UIMediaPaneFocusPanelTest, ARecordingsNameStaysBesideItsCover)
{
    m_panel->setRecordingMode(true, false);
    UIMessage message(kUIMsgTrackInfo);
    message.setString("trackname", "Saturday night at the harbour warehouse, the long closing set (take two)");
    AssetResID(5, 10).writeToMessage(message);
    m_panel->handleEngineMessage(message);
    auto* name = child<zo::vekit::UITextLabel>("rectrack");
    const auto* cover = child("coverrecording");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(cover, nullptr);
    ASSERT_TRUE(shown("rectrack"));
    ASSERT_TRUE(shown("coverrecording"));
    // The position after the first message is the reference. Any offset added by a layout pass
    // would pile up over the three passes below and show as a drift.
    const float left = name->getOrigin().x;
    for (int i = 0; i < 3; ++i) {
        m_panel->layoutContents();
        EXPECT_FLOAT_EQ(name->getOrigin().x, left) << "layout " << i;
        EXPECT_GE(name->getOrigin().x, cover->getOrigin().x + cover->getWidth()) << "layout " << i;
    }
    // The label holds the text as already shortened, so the dots can be found in it. The two
    // checks on its ends compare ten characters each.
    const std::string shownName = name->getText().c_str();
    EXPECT_EQ(shownName.substr(0, 10), "Saturday n");
    EXPECT_NE(shownName.find("..."), std::string::npos);
    // Must hold before the subtraction below: the size is unsigned, and a shorter text would wrap
    // round to a huge start position.
    ASSERT_GE(shownName.size(), 10u);
    EXPECT_EQ(shownName.substr(shownName.size() - 10), "(take two)");
    EXPECT_LE(zo::vekit::oneLineWidth(*name, name->getText()), name->getTextAreaSize().width);
}

// Two recordings of one day are named after it and told apart by their
// times at the end: the panel shows both times, whatever the room.
TEST_F(UIMediaPaneFocusPanelTest, TwoRecordingsOfOneDayShowTheirTimes)
{
    m_panel->setRecordingMode(true, false);
    auto* name = child<zo::vekit::UITextLabel>("rectrack");
    ASSERT_NE(name, nullptr);
    // The same panel is narrowed from 480 to 400 points, so the names are fitted again to less
    // room.
    for (const float width : { 480.0f, 400.0f }) {
        m_panel->setOriginAndSize(UIPoint(0, 0), Size<float>(width, 200));
        // This local array hides the fixture's shown() for the rest of the loop body.
        std::string shown[2];
        const char* times[2] = { "9:05", "23:40" };
        for (int i = 0; i < 2; ++i) {
            UIMessage message(kUIMsgTrackInfo);
            // Both names share everything up to the time, so a text shortened at its end would
            // lose the only part that differs.
            message.setString("trackname", (std::string("Wednesday 30th September 2026, ") + times[i]).c_str());
            AssetResID(5 + i, 10).writeToMessage(message);
            m_panel->handleEngineMessage(message);
            m_panel->layoutContents();
            shown[i] = name->getText().c_str();
            const std::string time = times[i];
            ASSERT_GE(shown[i].size(), time.size()) << width;
            EXPECT_EQ(shown[i].substr(shown[i].size() - time.size()), time) << width << " " << shown[i];
            EXPECT_EQ(shown[i].substr(0, 3), "Wed") << width;
            EXPECT_LE(zo::vekit::oneLineWidth(*name, name->getText()), name->getTextAreaSize().width) << width;
        }
        EXPECT_NE(shown[0], shown[1]) << width;
    }
}

// A track's title, artist and album too long for the panel each end in
// "..." on one line inside their own box: not wrapped onto the tempo, key
// and length row below, nor cut off at the box's edge.
TEST_F(UIMediaPaneFocusPanelTest, LongTrackTextsEndInAnEllipsisInsideTheirBoxes)
{
    UIMessage message(kUIMsgTrackInfo);
    message.setString("trackname", "Über den Wolken und noch viel weiter hinaus bis ans Ende der Nacht");
    message.setString("artist", "Marlowe & The Kettle Drummers featuring Ivy and the Long Night Orchestra");
    message.setString("album", "The Collected Recordings Of A Lifetime, Volume Two");
    // Tempo and length fill the row beneath the three texts.
    message.setFloat("bpm", 98.5f);
    message.setInt("seconds", 150);
    AssetResID(3, 1).writeToMessage(message);
    m_panel->handleEngineMessage(message);
    m_panel->layoutContents();
    for (const char* name : { "track", "artist", "album" }) {
        auto* label = child<zo::vekit::UITextLabel>(name);
        ASSERT_NE(label, nullptr) << name;
        const std::string shownText = label->getText().c_str();
        ASSERT_GE(shownText.size(), 3u) << name;
        // These texts lose their end, unlike a recording's name, which is shortened in the middle.
        EXPECT_EQ(shownText.substr(shownText.size() - 3), "...") << name;
        EXPECT_LE(zo::vekit::oneLineWidth(*label, label->getText()), label->getTextAreaSize().width) << name;
    }
}

// A panel whose layout cannot be found has no parts; every operation still runs.
TEST_F(UIMediaPaneFocusPanelTest, APanelWithoutItsLayoutIgnoresEverything)
{
    // From here on layouts are looked up in the test's home folder, which has none for the panel.
    // The fixture's own panel was built earlier and keeps its parts.
    zo::vekit::Bundle::setMain(
        std::make_shared<zo::vekit::Bundle>(zo::vekit::String(m_home.path()), zo::vekit::String("test")));
    UIMediaPaneFocusPanel bare;
    EXPECT_EQ(bare.childCount(), 0u);
    UIMessage message(kUIMsgTrackInfo);
    AssetResID(5, 11).writeToMessage(message);
    message.setInt("seconds", 100);
    message.setBool("trackisoffline", true);
    bare.handleEngineMessage(message);
    UIMessage blocked(kUIMsgLoadBlocked);
    blocked.setBool("enable", true);
    bare.handleEngineMessage(blocked);
    bare.setCoverArt(zo::kesk::CoverArt());
    bare.setRecordingMode(true, false);
    // There is no button whose look could change, so the call reports no change, while
    // setLoadTargets below still returns true without a slider.
    EXPECT_FALSE(bare.setUploadState(true, true));
    bare.updateLoadAvailability(0x7);
    EXPECT_TRUE(bare.setLoadTargets(true, false, true));
    bare.flashLoadTargets();
    bare.resetLoadSlider();
    bare.setOriginAndSize(UIPoint(0, 0), Size<float>(100, 100));
    EXPECT_FALSE(bare.isFavoriteActive());
}

TEST_F(UIMediaPaneFocusPanelTest, RegisteringTheTypeTwiceIsRefused)
{
    // The type must already be registered, or the call below would be a first registration and
    // have no reason to throw.
    EXPECT_TRUE(zo::vekit::UIItemFactory::isRegistered("uipanefocuspanel"));
    EXPECT_THROW(
        zo::vekit::UIItemFactory::registerType("uipanefocuspanel", []() -> zo::vekit::UIItem* { return nullptr; }),
        zo::vekit::UIItemRegisterException);
}

} // namespace
