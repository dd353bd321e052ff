#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/session_manager/LoopLengthText.h"
#include "core/session_manager/library/AnalysisResults.h"
#include "core/session_manager/preferences/StorageReports.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/FileAside.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/UnreadableFile.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

constexpr uint64_t kAnalysedLater = 0x0000000100000ABC;

std::vector<uint32_t> typesOf(const std::vector<UIMessage>& messages, uint32_t only)
{
    std::vector<uint32_t> out;
    for (const UIMessage& m : messages)
        if (m.getType() == only)
            out.push_back(only);
    return out;
}

} // namespace

TEST(TrackMessagesTest, LoopLengthTexts)
{
    const std::pair<int64_t, const char*> cases[] = {
        { 2048, "1/2" },
        { 1024, "1/4" },
        { 6144, "2" },
        { 16384, "4" },
        { 4096, "1" },
        { 0, "" },
    };
    for (const auto& [ticks, text] : cases)
        EXPECT_EQ(zo::kesk::loopLengthText(ticks).toStdString(), text) << ticks;
}

// The screens show a deck's loop length beside its loop button, with or
// without a controller: each load posts the text of the deck's loop.
TEST(TrackMessagesTest, TheLoopLengthTextFollowsTheDeckWithoutAController)
{
    constexpr uint64_t kFirst = 0xE1;
    constexpr uint64_t kSecond = 0xE2;
    DeckHome home({ { kFirst, 120.0f, true, 30 }, { kSecond, 100.0f, true, 30 } });
    ASSERT_EQ(home.session->controllerFeatures().getBits(), 0u);
    auto lastText = [&home]() {
        home.update();
        const std::vector<UIMessage> texts = home.messagesOf(kUIMsgLoopText);
        String text("none");
        if (!texts.empty())
            texts.back().getString("textstring", text);
        return text.toStdString();
    };
    home.load(0, home.idOf(kFirst));
    EXPECT_EQ(lastText(), "4") << "the default loop size";
    home.deckAt(0)->getPlayer()->SetNextLoopLength(8 * 4096);
    home.load(0, home.idOf(kSecond)); // the new deck keeps the old deck's loop
    EXPECT_EQ(lastText(), "8");
}

// The first use of a feature is announced once; the table's event is
// logged every time. Low storage is noticed below 500 MB only when known.
TEST(TrackMessagesTest, FeatureUseAndLowStorage)
{
    DeckHome home({});
    home.update();
    home.session->onFeatureUsed(String("stripenavigate"));
    home.update();
    EXPECT_EQ(typesOf(home.delivered, kUIMsgFeatureDiscovered).size(), 1u);
    home.session->onFeatureUsed(String("stripenavigate"));
    home.update();
    EXPECT_TRUE(typesOf(home.delivered, kUIMsgFeatureDiscovered).empty());
    EXPECT_EQ(home.session->settings()->getInt("stripenavigate", 0), 1);

    for (const auto& [free, notice] : { std::pair<int64_t, bool> { -1, false }, { 500, false }, { 499, true } }) {
        home.session->reportAvailableDiskSpace(free);
        home.update();
        home.session->storage().checkLowStorage();
        home.update();
        EXPECT_EQ(typesOf(home.delivered, kUIMsgShowDialog).size(), notice ? 1u : 0u) << free;
    }
}

// Damaged files kept aside (on the main thread or a worker) are told on the
// next frame in one notice naming each file and its copy, and only once.
TEST(TrackMessagesTest, DamagedFilesKeptAsideAreToldOnceInOneNotice)
{
    const zo::vekit::FileAsideTime fixed(1800000000);
    DeckHome home({});
    home.update();
    testing_support::ScratchFolder scratch;
    const std::string playlist = scratch.write("Mine.xml", "<document><playlist");
    const std::string catalog = scratch.write("catalog.xml", "");
    zo::vekit::keepUnreadableFile(playlist, "Test", "cut short");
    std::thread([&] { zo::vekit::keepUnreadableFile(catalog, "Test", "empty"); }).join();
    home.update();
    ASSERT_EQ(typesOf(home.delivered, kUIMsgShowDialog).size(), 1u);
    for (const UIMessage& m : home.delivered) {
        if (m.getType() != kUIMsgShowDialog)
            continue;
        String name;
        String detail;
        m.getString(String("textstring"), name);
        m.getString(String("detail"), detail);
        EXPECT_EQ(name.toStdString(), "fileunreadable");
        const std::string aside = ".unreadable-2027-01-15T08:00:00";
        EXPECT_EQ(detail.toStdString(),
            playlist + " is kept as " + playlist + aside + "\n" + catalog + " is kept as " + catalog + aside);
    }
    home.update();
    EXPECT_TRUE(typesOf(home.delivered, kUIMsgShowDialog).empty());
}

// An analysis arriving for a loaded track is merged under the user's own
// values and names the deck's transient file.
TEST(TrackMessagesTest, AnArrivingAnalysisKeepsTheUsersValuesAndNamesTheTransientFile)
{
    DeckHome home({ { kAnalysedLater, 0.0f } });
    const AssetResID track = home.idOf(kAnalysedLater);
    ASSERT_FALSE(track.isNull());
    TrackAnalysisInfo user;
    user.setResID(track);
    user.setUserBPM(99.0f);
    home.session->assetMgr().setAnalysisInfo(user, 0);
    home.load(0, track);
    home.update();

    TrackAnalysisInfo analysed;
    analysed.setAutoBPM(128.0f);
    analysed.setAutoKey(5);
    analysed.setAutoDownbeat(1000);
    const std::string profiles = home.folders->getProfilesPath().c_str();
    std::filesystem::create_directories(profiles);
    const String base("0000000100000ABC");
    ASSERT_TRUE(zo::kesk::writeAssetAnalysisFile(
        zo::vekit::joinPath(String(profiles.c_str()), zo::kesk::assetMetadataFileName(base)), analysed));

    home.session->analysisResults().onTrackAnalysed(track);
    home.update();
    zo::kesk::AssetProperties properties(true);
    ASSERT_TRUE(home.session->assetMgr().getAssetProperties(track, properties));
    const TrackAnalysisInfo merged = properties.getAnalysisInfo();
    EXPECT_FLOAT_EQ(merged.getAutoBPM(), 128.0f);
    EXPECT_FLOAT_EQ(merged.getUserBPM(), 99.0f);
    EXPECT_EQ(properties.getAuthorType(), 2u);
    EXPECT_EQ(typesOf(home.delivered, kUIMsgTrackInfo).size(), 1u);
    const auto files = home.messagesOf(kUIMsgDeckTransientsFile);
    ASSERT_EQ(files.size(), 1u);
    String path;
    files.front().getString("textstring", path);
    EXPECT_EQ(path, zo::vekit::joinPath(String(profiles.c_str()), zo::kesk::assetTransientsFileName(base)));
}
