/*
 * Exercises the naming, renaming and deleting of recordings against real files in a test's own
 * home folder. Each test builds a RecordingHome, adds library entries together with the files they
 * point to, performs one operation through session.recording() or a command, and then compares the
 * files on disk with what the library returns. Refusals are also checked through the captured log.
 * Posted messages are read through update(), which returns their types and leaves the messages in
 * delivered, so a test calls it after the operation whose messages it counts.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/AssetProperties.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
using zo::kesk::AssetProperties;
using zo::kesk::SessionMgr;
namespace fs = std::filesystem;

// A session whose documents folder holds recordings the test adds.
struct RecordingHome : SessionHome {
    RecordingHome()
    {
        make();
        initialize();
        update();
        // The session must exist before it can be asked for the folder, so this follows make() and
        // initialize(). The folder is then created because touch() opens files but makes no
        // directories.
        docs = fs::path(session->recording().recordingsFolder().toStdString());
        fs::create_directories(docs);
    }
    // A recording of the library whose WAV (and side files: track list and
    // waveform) exist at path.
    AssetResID add(const fs::path& path, const char* title, bool withSide = true)
    {
        // Paths outside docs, such as Music/Imported.wav, may name a folder that does not exist
        // yet, and the streams in touch() would then fail silently.
        fs::create_directories(path.parent_path());
        touch(path);
        if (withSide) {
            fs::path side = path;
            // replace_extension changes side in place, so the next call starts from the .xml name:
            // Mine.wav gives Mine.xml, then Mine.plot.
            touch(side.replace_extension(".xml"));
            touch(side.replace_extension(".plot"));
        }
        AssetProperties record(true);
        record.m_title = String(title);
        int32_t index = 0;
        // addRecording reports the new entry's index through index. A failure is recorded but does
        // not stop the test, and the returned id would then carry the initial 0.
        EXPECT_TRUE(session->assetMgr().addRecording(record, String(path.c_str()), index, String("")));
        return AssetResID(index, 10);
    }
    // A track of the library (not a recording) whose files lie at path.
    AssetResID addTrack(const fs::path& path)
    {
        touch(path);
        fs::path side = path;
        touch(side.replace_extension(".xml"));
        // The item goes into the database directly instead of through addRecording, which makes it
        // a track. Its files still lie beside the recordings, so a refusal to delete it must come
        // from its kind and not from its location.
        auto* item = new zo::kesk::AssetItem(true);
        item->m_properties.m_persistentID = 0x5151;
        item->m_properties.m_title = String("Track");
        item->m_properties.setFilePath(String(path.c_str()));
        return AssetResID(session->assetMgr().database()->addAsset(item), kResTypeLocal);
    }
    bool known(const AssetResID& id)
    {
        AssetProperties p(true);
        return session->assetMgr().getAssetProperties(id, p);
    }
    // Sends the command naming the asset; true when the session executed it.
    bool send(int id, const AssetResID& asset)
    {
        // The session counts commands it could not handle, so an unchanged count means this one
        // was executed. That says nothing about the outcome: deleting an unknown recording also
        // returns true here.
        const unsigned before = session->unhandledCommands().count();
        Command command(id);
        asset.writeToCommand(command);
        session->handleCommand(command);
        return session->unhandledCommands().count() == before;
    }
    // Four bytes are enough because these tests look at whether files exist and where, not at
    // their audio. An existing file is overwritten.
    static void touch(const fs::path& path) { std::ofstream(path) << "RIFF"; }
    // Uses EXPECT_TRUE because googletest's fatal assertions cannot be used in a function that
    // returns a value. When the lookup fails, the caller still gets an object, so its own
    // comparisons run too.
    AssetProperties properties(const AssetResID& id)
    {
        AssetProperties p(true);
        EXPECT_TRUE(session->assetMgr().getAssetProperties(id, p));
        return p;
    }
    fs::path docs;
};

TEST(RecordingFilesTest, UniqueNamesCountUpWhileTheWavFileExists)
{
    RecordingHome h;
    SessionMgr& session = *h.session;
    EXPECT_EQ(session.recording().makeUniqueRecordingName(String("Mix")).toStdString(), "Mix");
    // Asking for a name creates no file, so the test makes each one itself before asking again.
    RecordingHome::touch(h.docs / "Mix.wav");
    EXPECT_EQ(session.recording().makeUniqueRecordingName(String("Mix")).toStdString(), "Mix 1");
    RecordingHome::touch(h.docs / "Mix 1.wav");
    EXPECT_EQ(session.recording().makeUniqueRecordingName(String("Mix")).toStdString(), "Mix 2");
    RecordingHome::touch(h.docs / "Other.xml"); // only WAV files count
    EXPECT_EQ(session.recording().makeUniqueRecordingName(String("Other")).toStdString(), "Other");
}

TEST(RecordingFilesTest, RenamingMovesBothFilesThenTellsTheLibrary)
{
    RecordingHome h;
    SessionMgr& session = *h.session;
    const AssetResID id = h.add(h.docs / "Recording 3.wav", "Recording 3");
    // The slash and the dot are dropped from the title, so "A/b.c" becomes "Abc" for the title and
    // for the three files alike.
    ASSERT_TRUE(session.recording().renameRecording(id, String("A/b.c")));
    EXPECT_FALSE(fs::exists(h.docs / "Recording 3.wav"));
    EXPECT_FALSE(fs::exists(h.docs / "Recording 3.xml"));
    EXPECT_FALSE(fs::exists(h.docs / "Recording 3.plot"));
    EXPECT_TRUE(fs::exists(h.docs / "Abc.wav"));
    EXPECT_TRUE(fs::exists(h.docs / "Abc.xml"));
    EXPECT_TRUE(fs::exists(h.docs / "Abc.plot"));
    AssetProperties p = h.properties(id);
    EXPECT_EQ(p.m_title.toStdString(), "Abc");
    EXPECT_EQ(p.getFilePath().toStdString(), (h.docs / "Abc.wav").string());

    // The same title again changes nothing; a taken name gets a number.
    EXPECT_FALSE(session.recording().renameRecording(id, String("Abc")));
    // Added without side files, to show that a rename succeeds with the WAV alone. "Abc" is
    // already taken by the first recording's file, hence "Abc 1".
    const AssetResID other = h.add(h.docs / "Second.wav", "Second", false);
    ASSERT_TRUE(session.recording().renameRecording(other, String("Abc")));
    EXPECT_EQ(h.properties(other).m_title.toStdString(), "Abc 1");
    EXPECT_TRUE(fs::exists(h.docs / "Abc 1.wav"));
}

TEST(RecordingFilesTest, RefusedNamesAndFailedMovesLeaveTheLibraryAsItWas)
{
    RecordingHome h;
    SessionMgr& session = *h.session;
    const AssetResID id = h.add(h.docs / "Keep.wav", "Keep");
    testing_support::LogCapture log;
    // Three names that give no usable file name: one made up entirely of punctuation, one of
    // control characters, and one of 300 characters, too long for common file systems. Each must
    // leave one log entry, which makes the three counted below.
    for (const std::string& name : { std::string("./*\"'\\"), std::string("\x01\x02"), std::string(300, 'x') }) {
        SCOPED_TRACE(name.size());
        EXPECT_FALSE(session.recording().renameRecording(id, String(name.c_str())));
        EXPECT_EQ(h.properties(id).m_title.toStdString(), "Keep");
        EXPECT_TRUE(fs::exists(h.docs / "Keep.wav"));
    }
    EXPECT_EQ(log.count("Recordings:"), 3);
    // The WAV file is gone: the move fails and the library keeps the old path.
    fs::remove(h.docs / "Keep.wav");
    EXPECT_FALSE(session.recording().renameRecording(id, String("New")));
    AssetProperties p = h.properties(id);
    EXPECT_EQ(p.m_title.toStdString(), "Keep");
    EXPECT_EQ(p.getFilePath().toStdString(), (h.docs / "Keep.wav").string());
    // Keep.xml still exists at this point, so a missing New.xml shows that the side files stay put
    // when the WAV cannot be moved.
    EXPECT_FALSE(fs::exists(h.docs / "New.xml"));
}

TEST(RecordingFilesTest, DeletingRemovesOnlyFilesOfTheDocumentsFolder)
{
    RecordingHome h;
    SessionMgr& session = *h.session;
    const AssetResID mine = h.add(h.docs / "Mine.wav", "Mine");
    const fs::path outside = fs::path(h.home.path()) / "Music" / "Imported.wav";
    const AssetResID imported = h.add(outside, "Imported");
    // A path that climbs out of the documents folder.
    const AssetResID climbing = h.add(h.docs / ".." / "Music" / "Climb.wav", "Climb");
    // Runs a frame first so that messages posted while adding are not counted with those of the
    // deletion.
    h.update();

    session.recording().deleteRecording(mine);
    const auto types = h.update();
    // Fatal on purpose: without the message the loop below would check nothing and still pass.
    ASSERT_EQ(std::count(types.begin(), types.end(), kUIMsgRecordingsExist), 1);
    bool remaining = false;
    for (const UIMessage& m : h.delivered) {
        if (m.getType() == kUIMsgRecordingsExist) {
            EXPECT_TRUE(m.getBool("recordings", remaining));
        }
    }
    EXPECT_FALSE(fs::exists(h.docs / "Mine.wav"));
    EXPECT_FALSE(fs::exists(h.docs / "Mine.xml"));
    EXPECT_FALSE(fs::exists(h.docs / "Mine.plot"));
    AssetProperties gone(false);
    EXPECT_FALSE(session.assetMgr().getAssetProperties(mine, gone));

    // Capturing starts after the first deletion, so the count of two belongs to the imported and
    // the climbing recording.
    testing_support::LogCapture log;
    session.recording().deleteRecording(imported);
    session.recording().deleteRecording(climbing);
    h.update();
    EXPECT_EQ(log.count("outside the documents folder"), 2);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(fs::path(h.home.path()) / "Music" / "Imported.xml"));
    EXPECT_TRUE(fs::exists(fs::path(h.home.path()) / "Music" / "Imported.plot"));
    EXPECT_TRUE(fs::exists(fs::path(h.home.path()) / "Music" / "Climb.wav"));
    // The two outcomes are separate: the library forgets the recording even though its files were
    // left alone.
    EXPECT_FALSE(session.assetMgr().getAssetProperties(imported, gone));
}

// Only a recording the library knows is deleted, and its files only inside
// the documents folder; each refusal says why in the log.
TEST(RecordingFilesTest, TheDeleteCommandRemovesOnlyARecordingAndOnlyItsFilesInTheDocumentsFolder)
{
    RecordingHome h;
    const fs::path music = fs::path(h.home.path()) / "Music";
    const AssetResID mine = h.add(h.docs / "Mine.wav", "Mine");
    const AssetResID imported = h.add(music / "Imported.wav", "Imported");
    const AssetResID climbing = h.add(h.docs / ".." / "Music" / "Climb.wav", "Climb");
    // Never deleted, so at least one recording remains after every case. The check below that the
    // message says true depends on it.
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
    // The order matters: "inside" really deletes Mine.wav, so it must come after the case that
    // names the same index as a track and expects the file to remain.
    const Case cases[] = {
        { "unknown id", AssetResID(999, 10), {}, false, true, "no recording 999/10 to delete" },
        // Tracks and recordings share one index space.
        { "a recording named as a track", AssetResID(mine.resid, kResTypeLocal), h.docs / "Mine.wav", false, true,
            "no recording" },
        { "a track named as a recording", AssetResID(track.resid, kResTypeRecording), h.docs / "Track.wav", false, true,
            "no recording" },
        { "outside the documents folder", imported, music / "Imported.wav", true, true,
            "outside the documents folder" },
        { "climbing out of it", climbing, music / "Climb.wav", true, true, "outside the documents folder" },
        { "inside", mine, h.docs / "Mine.wav", true, false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case keeps the counts from including lines logged by earlier
        // ones.
        testing_support::LogCapture log;
        EXPECT_TRUE(h.send(kCmdDeleteRecording, c.recording));
        const auto types = h.update();
        // The unknown id has no file to look for, so its path is empty and the file checks are
        // skipped.
        if (!c.wav.empty()) {
            fs::path side = c.wav;
            side.replace_extension(".xml");
            EXPECT_EQ(fs::exists(c.wav), c.filesRemain);
            EXPECT_EQ(fs::exists(side), c.filesRemain);
        }
        if (c.forgotten) {
            EXPECT_FALSE(h.known(c.recording));
        }
        if (c.logged) {
            EXPECT_EQ(log.count(c.logged), 1);
        } else {
            // The refusals' log lines carry this prefix, so a count of zero means the successful
            // deletion logged no complaint.
            EXPECT_EQ(log.count("Recordings:"), 0);
        }
        // The list is told whether recordings remain once one was forgotten.
        const auto posted = std::count(types.begin(), types.end(), kUIMsgRecordingsExist);
        EXPECT_EQ(posted, c.forgotten ? 1 : 0);
        for (const UIMessage& m : h.delivered) {
            bool remaining = false;
            if (m.getType() == kUIMsgRecordingsExist) {
                // The field must be present and also true; the && keeps a missing field from
                // passing.
                EXPECT_TRUE(m.getBool("recordings", remaining) && remaining);
            }
        }
    }
    for (const AssetResID& kept : { keep, track })
        EXPECT_TRUE(h.known(kept));
    for (const char* name : { "Keep.wav", "Keep.xml", "Track.wav", "Track.xml" })
        EXPECT_TRUE(fs::exists(h.docs / name)) << name;
}

// Renaming moves files like deleting removes them: only those of the
// documents folder.
TEST(RecordingFilesTest, RenamingKeepsFilesOutsideTheDocumentsFolderWhereTheyAre)
{
    RecordingHome h;
    SessionMgr& session = *h.session;
    const fs::path music = fs::path(h.home.path()) / "Music";
    const AssetResID imported = h.add(music / "Imported.wav", "Imported");
    // As text this path begins with the documents folder, yet it resolves to Music/Climb.wav.
    // Comparing prefixes without resolving ".." would accept it.
    const AssetResID climbing = h.add(h.docs / ".." / "Music" / "Climb.wav", "Climb");
    h.update();
    testing_support::LogCapture log;
    EXPECT_FALSE(session.recording().renameRecording(imported, String("Taken")));
    EXPECT_FALSE(session.recording().renameRecording(climbing, String("Taken")));
    // The longer text is matched because deleting also logs "outside the documents folder"; the
    // ending is what marks a refused rename.
    EXPECT_EQ(log.count("outside the documents folder and keeps its name"), 2);
    for (const char* name : { "Imported.wav", "Imported.xml", "Climb.wav", "Climb.xml" })
        EXPECT_TRUE(fs::exists(music / name)) << name;
    // Rules out a rename that copies the file into the documents folder while leaving the source
    // in place, which the checks above would not notice.
    EXPECT_FALSE(fs::exists(h.docs / "Taken.wav"));
    EXPECT_EQ(h.properties(imported).m_title.toStdString(), "Imported");
}

} // namespace
