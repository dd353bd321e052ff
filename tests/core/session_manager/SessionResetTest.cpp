#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "core/session_manager/persistence/SessionReset.h"
#include "support/FakePersistenceLinks.h"
#include "tests/support/HeldWriteGate.h"
#include "tests/support/session/FakeSessionServices.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/SettingItem.h"
#include "vekit/base/UIMessageType.h"

namespace {

using session_test::FakePersistenceLinks;
using testing_support::FakeSessionServices;
using testing_support::HeldWriteGate;
using zo::kesk::SessionFile;
using zo::kesk::SessionReset;
using zo::vekit::Bundle;
using zo::vekit::String;
using zo::vekit::UIMessage;

// A notification file installed as the program's resource while it lives
// (none when text is empty).
class NotificationResource {
public:
    explicit NotificationResource(const std::string& text)
    {
        if (text.empty())
            return;
        std::filesystem::create_directories(m_folder.path() + "/common/layout");
        std::ofstream(m_folder.path() + "/common/layout/NotificationFile.xml") << text;
        Bundle::setMain(std::make_shared<Bundle>(String(m_folder.path().c_str()), String("test")));
    }
    ~NotificationResource() { Bundle::setMain(nullptr); }

private:
    testing_support::ScratchFolder m_folder;
};

const char* const kNotices = "<document><sectionlist>"
                             "<section type=\"Undiscovered Features\"><item id=\"stripenavigate\"/>"
                             "<item id=\"newfeaturedriftmode\"/></section>"
                             "<section type=\"Newsfeed\"><item id=\"nosuchsetting\"/></section>"
                             "</sectionlist></document>";

std::set<std::string> privateTree(const std::string& root)
{
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        out.insert(entry.path().string().substr(root.size()));
    return out;
}

std::map<std::string, std::string> settingsOf(const zo::kesk::SettingsMgr& settings)
{
    std::map<std::string, std::string> out;
    for (const zo::kesk::SettingItem* item : settings.items())
        out[std::string(item->name.c_str()) + "/" + std::to_string(item->type)] = std::string(item->text.c_str()) + "|"
            + std::to_string(item->intValue) + "|" + std::to_string(item->floatValue);
    return out;
}

// The reset on a fake session, as SessionMgr wires it.
struct ResetBench {
    ResetBench() { assets.initialize(session.folders()); }

    std::string privatePath() const { return session.folders()->getPrivatePath().c_str(); }
    zo::kesk::SettingsMgr& settings() { return *session.settings(); }
    // The messages of that type.
    std::vector<UIMessage> messagesOf(uint32_t type) const
    {
        std::vector<UIMessage> out;
        for (const UIMessage& m : session.posted)
            if (m.getType() == type)
                out.push_back(m);
        return out;
    }

    FakeSessionServices session { FakeSessionServices::Home::kScratch };
    FakePersistenceLinks links;
    zo::kesk::AssetMgr assets { nullptr };
    SessionFile file { session, assets, links };
    SessionReset reset { session, assets, file, links };
};

} // namespace

// A reset leaves a first start's state; a second one changes nothing more.
TEST(SessionResetTest, ResetToDefaultsTwiceEqualsOnce)
{
    NotificationResource notices(kNotices);
    ResetBench bench;
    const std::string privatePath = bench.privatePath();
    bench.links.clock.SetBpm(130.0f);
    bench.session.mixSet().m_bpm = 130.0f;
    bench.session.mixSet().setCrossfader(false, false, 0.5f);
    bench.settings().setInt("Default loop size", 16);
    bench.settings().setString("Turnova Larkin", String("34"), 0);
    bench.settings().setInt("stripenavigate", 1);
    bench.settings().setInt("ChopGrid Enabled", 1);
    bench.settings().save();
    std::ofstream(bench.file.sessionFilePath().c_str()) << "<session/>";
    std::ofstream(privatePath + "/uistate.xml") << "<ui/>";
    ASSERT_TRUE(std::filesystem::exists(privatePath + "/session.xml"));
    // The preferences are read again from the emptied settings: every default.
    size_t settingsWhenRead = 1000;
    bench.links.onReadPreferences = [&] { settingsWhenRead = bench.settings().items().size(); };

    bench.reset.resetToDefaults();
    const std::set<std::string> treeOnce = privateTree(privatePath);
    const auto settingsOnce = settingsOf(bench.settings());
    EXPECT_FALSE(std::filesystem::exists(privatePath + "/session.xml"));
    EXPECT_FALSE(std::filesystem::exists(privatePath + "/uistate.xml"));
    EXPECT_EQ(settingsWhenRead, 0u);
    EXPECT_FALSE(bench.links.slicerSwitch);
    EXPECT_EQ(bench.settings().getString("Turnova Larkin", String(), 0), String("10"));
    EXPECT_EQ(bench.settings().getString("Turnova Vesper", String(), 1), String("12"));
    EXPECT_FALSE(bench.settings().exists("stripenavigate"));
    // Every deck dropped, two empty ones loaded; the output device is taken
    // for a new one before the hardware is refreshed.
    const std::vector<std::string> asked
        = { "resetMasterTempo", "applyMixSetToEngine", "dropDecks", "loadTrack", "loadTrack", "readPreferences",
              "postLibraryNotices", "postWhatsNew", "forgetOutputDevice", "refreshHardware", "postStartupHints" };
    EXPECT_EQ(bench.links.calls, asked);
    EXPECT_EQ(bench.links.loadedPositions, (std::vector<int> { 0, 1 }));
    EXPECT_FLOAT_EQ(bench.session.mixSet().m_bpm, 120.0f);
    auto tempo = bench.messagesOf(kUIMsgMasterTempo);
    ASSERT_FALSE(tempo.empty());
    float bpm = 0.0f;
    tempo.back().getFloat("fvalue", bpm);
    EXPECT_FLOAT_EQ(bpm, 120.0f);
    auto crossfader = bench.messagesOf(kUIMsgCrossfader);
    ASSERT_FALSE(crossfader.empty());
    float xfade = 1.0f;
    crossfader.back().getFloat("xfade", xfade);
    EXPECT_FLOAT_EQ(xfade, 0.0f);

    bench.reset.resetToDefaults();
    EXPECT_EQ(privateTree(privatePath), treeOnce);
    EXPECT_EQ(settingsOf(bench.settings()), settingsOnce);
}

// The notice reset removes the listed settings, posts `kUIMsgReloadNotifications` and `kUIMsgWhatsNewFlag` for
// the what's-new keys that existed; the discovered ones are posted as 133.
TEST(SessionResetTest, NoticeResetAndDiscoveredFeatures)
{
    struct Case {
        const char* name;
        const char* file;
        bool driftExisted;
        std::vector<uint32_t> reset; // types posted by the notice reset
        std::vector<uint32_t> discovered;
    };
    const Case cases[] = {
        { "drift key stored", kNotices, true, { 135, 179 }, { 133, 133 } },
        { "drift key absent", kNotices, false, { 135 }, { 133 } },
        { "no notification file", "", true, {}, {} },
        { "malformed file", "<document><sectionlist>", true, {}, {} },
    };
    for (const Case& c : cases) {
        NotificationResource notices(c.file);
        ResetBench bench;
        zo::kesk::SettingsMgr& settings = bench.settings();
        settings.setInt("stripenavigate", 1);
        settings.setInt("loadrecommend", 1); // not listed: kept
        if (c.driftExisted)
            settings.setInt("newfeaturedriftmode", 1);

        bench.reset.postDiscoveredFeatures();
        EXPECT_EQ(bench.session.postedIds(), c.discovered) << c.name;

        bench.session.posted.clear();
        bench.reset.resetDiscoveredFeatures();
        EXPECT_EQ(bench.session.postedIds(), c.reset) << c.name;
        const bool listed = c.file[0] != '\0' && std::string(c.file).find("</document>") != std::string::npos;
        EXPECT_EQ(settings.exists("stripenavigate"), !listed) << c.name;
        EXPECT_TRUE(settings.exists("loadrecommend")) << c.name;
    }
}

// The reset waits for no disk: with the session's writer held by a disk
// that does not answer, every removal is queued behind the write under way
// and lands in order once the disk answers, the history's removal after
// the history's own save queued before the reset.
TEST(SessionResetTest, ResetQueuesItsRemovalsBehindTheWritesBeforeIt)
{
    // Outlives the bench, whose settings hold it.
    zo::vekit::BackgroundFileWriter writer;
    ResetBench bench;
    bench.session.writer = &writer;
    bench.settings().setFileWriter(&writer);
    const std::string privatePath = bench.privatePath();
    const std::string historyPath = zo::kesk::UserHistory::filePath(*bench.session.folders()).c_str();
    std::ofstream(bench.file.sessionFilePath().c_str()) << "<session/>";
    std::ofstream(privatePath + "/uistate.xml") << "<ui/>";
    zo::kesk::UserHistory& history = bench.assets.history();
    history.onTrackLoaded(String("0000000000000001"), 0, 0);
    history.tick(0, 40);
    history.onTrackLoaded(String("0000000000000002"), 40, 1);
    history.tick(1, 80);
    {
        HeldWriteGate held;
        ASSERT_TRUE(history.save(*bench.session.folders(), &writer));
        ASSERT_TRUE(HeldWriteGate::writerWaits());

        const auto started = std::chrono::steady_clock::now();
        bench.reset.resetToDefaults();
        EXPECT_LT(std::chrono::steady_clock::now() - started, zo::vekit::BackgroundFileWriter::kFlushBound / 2)
            << "the reset waited for the disk";
        EXPECT_TRUE(history.loadedEntries().empty());
        EXPECT_TRUE(std::filesystem::exists(privatePath + "/uistate.xml")) << "removed ahead of the queued write";
    }
    ASSERT_TRUE(writer.flush());
    EXPECT_FALSE(std::filesystem::exists(historyPath)) << "the history's save landed after its removal";
    EXPECT_FALSE(std::filesystem::exists(privatePath + "/uistate.xml"));
    EXPECT_FALSE(std::filesystem::exists(bench.file.sessionFilePath().c_str()));
    EXPECT_EQ(writer.writesFailed(), 0u);
}
