// Deleting a recording and preparing its upload, sent as commands through
// the session's dispatch.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/AssetProperties.h"
#include "core/session_manager/SessionMessageIds.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/SettingsMgr.h"

namespace {

using namespace session_test;
using zo::kesk::AssetProperties;
using zo::kesk::SessionMgr;
namespace fs = std::filesystem;

// A session with recordings in its documents folder and one imported from
// the music folder.
struct RecordingCommandHome : SessionHome {
    RecordingCommandHome()
    {
        make();
        initialize();
        update();
        docs = fs::path(session->recording().recordingsFolder().toStdString());
        music = fs::path(home.path()) / "Music";
        fs::create_directories(docs);
        fs::create_directories(music);
    }
    static void makeFiles(const fs::path& wav)
    {
        testing_support::makeWav(wav.string(), 0.5, 440.0);
        fs::path side = wav;
        std::ofstream(side.replace_extension(".xml")) << "<tracklist/>";
    }
    AssetResID add(const fs::path& wav, const char* title)
    {
        makeFiles(wav);
        AssetProperties record(true);
        record.m_title = String(title);
        int32_t index = 0;
        EXPECT_TRUE(session->assetMgr().addRecording(record, String(wav.c_str()), index, String("")));
        return AssetResID(index, 10);
    }
    // A track of the library (not a recording) whose file lies in the
    // documents folder.
    AssetResID addTrack(const fs::path& wav)
    {
        makeFiles(wav);
        auto* item = new zo::kesk::AssetItem(true);
        item->m_properties.m_persistentID = 0x5151;
        item->m_properties.m_title = String("Track");
        item->m_properties.setFilePath(String(wav.c_str()));
        return AssetResID(session->assetMgr().database()->addAsset(item), kResTypeLocal);
    }
    // Sends the command naming the recording; true when the session
    // executed it.
    bool send(int id, const AssetResID& recording)
    {
        const unsigned before = session->unhandledCommands().count();
        Command command(id);
        recording.writeToCommand(command);
        session->handleCommand(command);
        return session->unhandledCommands().count() == before;
    }
    bool known(const AssetResID& recording)
    {
        AssetProperties properties(true);
        return session->assetMgr().getAssetProperties(recording, properties);
    }
    bool waitForExport()
    {
        for (int i = 0; i < 1000 && session->engine().Sampler().IsMixExportRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !session->engine().Sampler().IsMixExportRunning();
    }
    fs::path docs;
    fs::path music;
};

// Only a recording the library knows is deleted, and its files only inside
// the documents folder; each refusal says why in the log.
TEST(RecordingCommandsTest, DeleteRemovesAKnownRecordingAndItsFilesOnlyInsideTheDocumentsFolder)
{
    RecordingCommandHome h;
    const AssetResID mine = h.add(h.docs / "Mine.wav", "Mine");
    const AssetResID imported = h.add(h.music / "Imported.wav", "Imported");
    const AssetResID climbing = h.add(h.docs / ".." / "Music" / "Climb.wav", "Climb");
    const AssetResID keep = h.add(h.docs / "Keep.wav", "Keep");
    const AssetResID track = h.addTrack(h.docs / "Track.wav");
    h.update();

    struct Case {
        const char* what;
        AssetResID recording;
        fs::path wav; // the file it names
        bool forgotten; // the library drops it and the list is told
        bool filesRemain;
        const char* logged; // nullptr: nothing
    };
    const Case cases[] = {
        { "unknown id", AssetResID(999, 10), {}, false, true, "no recording 999/10 to delete" },
        // Tracks and recordings share one index space.
        { "a recording named as a track", AssetResID(mine.resid, kResTypeLocal), h.docs / "Mine.wav", false, true,
            "no recording" },
        { "a track named as a recording", AssetResID(track.resid, kResTypeRecording), h.docs / "Track.wav", false, true,
            "no recording" },
        { "outside the documents folder", imported, h.music / "Imported.wav", true, true,
            "outside the documents folder" },
        { "climbing out of it", climbing, h.music / "Climb.wav", true, true, "outside the documents folder" },
        { "inside", mine, h.docs / "Mine.wav", true, false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::LogCapture log;
        EXPECT_TRUE(h.send(kCmdDeleteRecording, c.recording));
        const auto types = h.update();
        if (!c.wav.empty()) {
            fs::path side = c.wav;
            side.replace_extension(".xml");
            EXPECT_EQ(fs::exists(c.wav), c.filesRemain);
            EXPECT_EQ(fs::exists(side), c.filesRemain);
        }
        if (c.forgotten)
            EXPECT_FALSE(h.known(c.recording));
        if (c.logged)
            EXPECT_EQ(log.count(c.logged), 1);
        else
            EXPECT_EQ(log.count("Recordings:"), 0);
        // The list is told whether recordings remain once one was forgotten.
        const auto posted = std::count(types.begin(), types.end(), kUIMsgRecordingsExist);
        EXPECT_EQ(posted, c.forgotten ? 1 : 0);
        for (const UIMessage& m : h.delivered) {
            bool remaining = false;
            if (m.getType() == kUIMsgRecordingsExist)
                EXPECT_TRUE(m.getBool("recordings", remaining) && remaining);
        }
    }
    for (const AssetResID& kept : { keep, track })
        EXPECT_TRUE(h.known(kept));
    for (const char* name : { "Keep.wav", "Keep.xml", "Track.wav", "Track.xml" })
        EXPECT_TRUE(fs::exists(h.docs / name)) << name;
}

// Preparing an upload by command starts encoding a known recording under its
// own title; an unknown one, or one while another is encoding, only marks the
// upload as asked for.
TEST(RecordingCommandsTest, PrepareUploadEncodesAKnownRecordingUnderItsTitle)
{
    RecordingCommandHome h;
    SessionMgr& session = *h.session;
    const AssetResID friday = h.add(h.docs / "Friday.wav", "Friday");
    const AssetResID saturday = h.add(h.docs / "Saturday.wav", "Saturday");

    struct Case {
        const char* what;
        AssetResID recording;
        int state;
        const char* latestName; // "" when none was stored
    };
    const Case cases[] = {
        { "unknown id", AssetResID(999, 10), 0, "" },
        { "known", friday, 1, "Friday" },
        { "another while encoding", saturday, 1, "Friday" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(h.send(kCmdPrepareMixUpload, c.recording));
        EXPECT_TRUE(session.mixUpload().isMixUploadPending());
        EXPECT_EQ(session.mixUpload().mixUploadState(), c.state);
        EXPECT_EQ(session.settings()->getString("Latest Mixfile Name", String(), 0).toStdString(), c.latestName);
    }
    AssetProperties properties(true);
    ASSERT_TRUE(session.assetMgr().getAssetProperties(friday, properties));
    EXPECT_EQ(session.settings()->getString("Latest Mixfile UID", String(), 0).toStdString(),
        properties.getTurnovaIDString().toStdString());
    ASSERT_TRUE(h.waitForExport());
    EXPECT_TRUE(fs::exists(fs::path(h.folders->getTempUploadPath().toStdString())));
}

} // namespace
