/*
 * Takes recordings through the mix upload inside a complete session, from the request to the
 * removal of its files. Preparing stores the name and id, has the track list copied by the file
 * writer and starts an encode in the sampler; the update() after the encode then sends the request
 * message. The tests follow this by the state number: 0 idle, 1 encoding, 2 uploading, 3 failed, 4
 * waiting after a retry. Encode and copy run in the background, so waitForExport() comes before a
 * look at the encoded file and flushWriter() before a look at the copy.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/library/records/AssetProperties.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SettingsMgr.h"

namespace {

using namespace session_test;
using zo::kesk::AssetProperties;
using zo::kesk::SessionMgr;
namespace fs = std::filesystem;

// A session with one recording in its documents folder.
struct UploadRequestHome : SessionHome {
    // Writes Friday.wav and, if asked, a track list with the same stem beside it, then registers
    // the recording. The session is initialized first, since it names the recordings folder.
    // addRecording() hands back the index that, paired with 10, forms the id used by the tests.
    explicit UploadRequestHome(bool withSide = true)
    {
        make();
        initialize();
        update();
        const fs::path docs(session->recording().recordingsFolder().toStdString());
        fs::create_directories(docs);
        wav = docs / "Friday.wav";
        testing_support::makeWav(wav.string(), 1.0, 440.0);
        if (withSide)
            std::ofstream(docs / "Friday.xml") << "<tracklist/>";
        AssetProperties record(true);
        record.m_title = String("Friday");
        int32_t index = 0;
        EXPECT_TRUE(session->assetMgr().addRecording(record, String(wav.c_str()), index, String("")));
        recording = AssetResID(index, 10);
    }

    fs::path uploadPath() const { return fs::path(folders->getTempUploadPath().toStdString()); }
    fs::path sidePath() const { return fs::path(session->mixUpload().mixUploadSideFilePath().toStdString()); }

    // The track list's copy is written and removed on the session's file writer.
    void flushWriter() { session->fileWriter()->flush(testing_support::kGenerousWait); }

    // Polls up to 1000 times at 5 ms, so it gives up after about five seconds and returns false.
    // True says only that no export is running, not that one succeeded. No frame runs here, so the
    // request is not handed over until the next update().
    bool waitForExport()
    {
        for (int i = 0; i < 1000 && session->engine().Sampler().IsMixExportRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !session->engine().Sampler().IsMixExportRunning();
    }

    fs::path wav;
    AssetResID recording;
};

// Drops the result of getString(), so a missing field is not reported; where presence matters, ask
// the message itself.
String textOf(const UIMessage& message, const char* name)
{
    String value;
    message.getString(name, value);
    return value;
}

TEST(MixUploadRequestTest, PreparingEncodesTheRecordingAndRemembersItsNameAndId)
{
    UploadRequestHome h;
    SessionMgr& session = *h.session;
    session.mixUpload().prepareMixUpload(h.recording, String(""));
    EXPECT_TRUE(session.mixUpload().isMixUploadPending());
    EXPECT_EQ(session.mixUpload().mixUploadState(), 1);
    h.flushWriter();
    EXPECT_TRUE(fs::exists(h.sidePath()));
    EXPECT_EQ(session.settings()->getString("Latest Mixfile Name", String(), 0).toStdString(), "Friday");
    AssetProperties properties(true);
    ASSERT_TRUE(session.assetMgr().getAssetProperties(h.recording, properties));
    // The fallback "?" keeps an id that was never stored from passing as a match.
    EXPECT_EQ(session.settings()->getString("Latest Mixfile UID", String("?"), 0).toStdString(),
        properties.getTurnovaIDString().toStdString());
    EXPECT_FALSE(session.settings()->isDirty());

    ASSERT_TRUE(h.waitForExport());
    EXPECT_TRUE(fs::exists(h.uploadPath()));
    EXPECT_GT(fs::file_size(h.uploadPath()), 0u);
    // The frame hands the request over once the export ended.
    const auto types = h.update();
    // Exactly one request is counted first, because the loop below would also pass with none.
    EXPECT_EQ(std::count(types.begin(), types.end(), kUIMsgMixUploadRequest), 1);
    for (const UIMessage& message : h.delivered) {
        if (message.getType() != kUIMsgMixUploadRequest)
            continue;
        EXPECT_EQ(textOf(message, "mixfilename").toStdString(), h.uploadPath().string());
        EXPECT_EQ(textOf(message, "metadatafilename").toStdString(), h.sidePath().string());
        EXPECT_EQ(textOf(message, "textstring").toStdString(), "Friday");
    }
    EXPECT_EQ(session.mixUpload().mixUploadState(), 2);
    EXPECT_TRUE(session.mixUpload().isMixUploadRunning());

    // A second request while one runs only notes it.
    session.mixUpload().prepareMixUpload(h.recording, String("Other"));
    EXPECT_EQ(session.mixUpload().mixUploadState(), 2);
    EXPECT_EQ(session.settings()->getString("Latest Mixfile Name", String(), 0).toStdString(), "Friday");
}

// A recording imported from elsewhere: its neighbour named like a track list
// is not copied into the upload.
TEST(MixUploadRequestTest, ATrackListOutsideTheDocumentsFolderIsNotCopied)
{
    // No track list is made for Friday, so a copy found later could only come from the neighbour
    // of Notes.wav.
    UploadRequestHome h(false);
    SessionMgr& session = *h.session;
    const fs::path elsewhere = fs::path(h.home.path()) / "Private";
    fs::create_directories(elsewhere);
    const fs::path wav = elsewhere / "Notes.wav";
    testing_support::makeWav(wav.string(), 1.0, 440.0);
    std::ofstream(elsewhere / "Notes.xml") << "<private/>";
    AssetProperties record(true);
    record.m_title = String("Notes");
    int32_t index = 0;
    ASSERT_TRUE(session.assetMgr().addRecording(record, String(wav.c_str()), index, String("")));
    testing_support::LogCapture log;
    session.mixUpload().prepareMixUpload(AssetResID(index, 10), String(""));
    h.flushWriter();
    EXPECT_FALSE(fs::exists(h.sidePath()));
    EXPECT_EQ(log.count("track list is outside the documents folder"), 1);
    // The wait keeps the session from being torn down while an encode is still running.
    ASSERT_TRUE(h.waitForExport());
}

TEST(MixUploadRequestTest, AnUnknownRecordingOnlyMarksTheUploadAsAskedFor)
{
    UploadRequestHome h;
    SessionMgr& session = *h.session;
    session.mixUpload().prepareMixUpload(AssetResID(999, 10), String("x"));
    // Pending and state are separate: the request is marked as asked for although the id is
    // unknown, but no encode starts and no name is stored.
    EXPECT_TRUE(session.mixUpload().isMixUploadPending());
    EXPECT_EQ(session.mixUpload().mixUploadState(), 0);
    EXPECT_FALSE(session.settings()->exists("Latest Mixfile Name"));
}

// Preparing an upload by command starts encoding a known recording under its
// own title; an unknown one, or one while another is encoding, only marks the
// upload as asked for.
TEST(MixUploadRequestTest, ThePrepareCommandEncodesAKnownRecordingUnderItsTitle)
{
    UploadRequestHome h;
    SessionMgr& session = *h.session;
    const AssetResID friday = h.recording;
    AssetProperties record(true);
    record.m_title = String("Saturday");
    int32_t index = 0;
    // Saturday.wav is never written to disk. Registering the path is enough, because this
    // recording is requested only after Friday's encode has started and is not encoded itself.
    ASSERT_TRUE(session.assetMgr().addRecording(
        record, String((h.wav.parent_path() / "Saturday.wav").c_str()), index, String("")));
    const AssetResID saturday(index, 10);
    // Sends the recording's id with the prepare command and returns true if the session handled
    // the command, seen by its count of unhandled commands not growing.
    auto send = [&](const AssetResID& recording) {
        const unsigned before = session.unhandledCommands().count();
        Command command(kCmdPrepareMixUpload);
        recording.writeToCommand(command);
        session.handleCommand(command);
        return session.unhandledCommands().count() == before;
    };

    struct Case {
        const char* what;
        AssetResID recording;
        int state;
        const char* latestName; // "" when none was stored
    };
    // The cases share one session, so their order matters: the unknown id needs a session in which
    // no name was stored yet, and the third needs Friday's encode already started. No update()
    // runs between them, so no frame can move the state from 1 to 2.
    const Case cases[] = {
        { "unknown id", AssetResID(999, 10), 0, "" },
        { "known", friday, 1, "Friday" },
        { "another while encoding", saturday, 1, "Friday" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(send(c.recording));
        EXPECT_TRUE(session.mixUpload().isMixUploadPending());
        EXPECT_EQ(session.mixUpload().mixUploadState(), c.state);
        EXPECT_EQ(session.settings()->getString("Latest Mixfile Name", String(), 0).toStdString(), c.latestName);
    }
    AssetProperties properties(true);
    ASSERT_TRUE(session.assetMgr().getAssetProperties(friday, properties));
    EXPECT_EQ(session.settings()->getString("Latest Mixfile UID", String(), 0).toStdString(),
        properties.getTurnovaIDString().toStdString());
    ASSERT_TRUE(h.waitForExport());
    EXPECT_TRUE(fs::exists(h.uploadPath()));
}

TEST(MixUploadRequestTest, TheRequestCarriesTheTrackListOnlyWhenWantedAndPresent)
{
    struct Case {
        bool withSide;
        int metadata;
        bool listed;
    };
    for (const Case& c : { Case { true, 1, true }, Case { true, 0, false }, Case { false, 1, false } }) {
        UploadRequestHome h(c.withSide);
        SessionMgr& session = *h.session;
        session.settings()->setInt("Record Mixfile MetaData", c.metadata);
        session.streaming().setMixcloudAccessToken(String("mc-token"));
        session.mixUpload().prepareMixUpload(h.recording, String("Sunset set"));
        ASSERT_TRUE(h.waitForExport());
        // The type starts as 0 and is filled in by buildMixUploadRequest(), which is called
        // directly here instead of through a frame.
        UIMessage request(0);
        session.mixUpload().buildMixUploadRequest(request);
        EXPECT_EQ(request.getType(), kUIMsgMixUploadRequest);
        EXPECT_EQ(textOf(request, "mixfilename").toStdString(), h.uploadPath().string());
        String side;
        // The field must be absent, not merely empty, when no list goes along, so the return value
        // is what counts.
        EXPECT_EQ(request.getString("metadatafilename", side), c.listed) << c.withSide << c.metadata;
        if (c.listed) {
            EXPECT_EQ(side.toStdString(), h.sidePath().string());
        }
        EXPECT_EQ(textOf(request, "textstring").toStdString(), "Sunset set");
        EXPECT_EQ(textOf(request, "mixcloudaccesstoken").toStdString(), "mc-token");
    }
}

TEST(MixUploadRequestTest, TheUsersRetryCancelAndDismissMoveTheState)
{
    // Cancelling while encoding stops the export and removes both files.
    {
        UploadRequestHome h;
        SessionMgr& session = *h.session;
        session.mixUpload().prepareMixUpload(h.recording, String(""));
        ASSERT_EQ(session.mixUpload().mixUploadState(), 1);
        session.mixUpload().cancelMixUpload();
        // The state is idle at once, but the export may still be winding down; the files are
        // looked at only after it has ended and the writer is flushed.
        EXPECT_EQ(session.mixUpload().mixUploadState(), 0);
        ASSERT_TRUE(h.waitForExport());
        h.flushWriter();
        EXPECT_FALSE(fs::exists(h.uploadPath()));
        EXPECT_FALSE(fs::exists(h.sidePath()));
        const auto types = h.update();
        // No request had gone to the shell yet, so there is nothing for it to cancel and only the
        // end is announced.
        EXPECT_EQ(std::count(types.begin(), types.end(), kUIMsgCancelMixUpload), 0);
        EXPECT_EQ(std::count(types.begin(), types.end(), kUIMsgMixUploadEnded), 1);
    }
    // Cancelling a running upload tells the shell first.
    {
        UploadRequestHome h;
        SessionMgr& session = *h.session;
        // Brings the state to 2 by hand, without encoding anything: waiting first, then progress
        // of 40.
        session.mixUpload().setMixUploadWaiting(true);
        session.mixUpload().setMixUploadProgress(40.0f);
        ASSERT_EQ(session.mixUpload().mixUploadState(), 2);
        session.mixUpload().cancelMixUpload();
        EXPECT_EQ(session.mixUpload().mixUploadState(), 0);
        const auto types = h.update();
        const auto cancelled = std::find(types.begin(), types.end(), kUIMsgCancelMixUpload);
        const auto ended = std::find(types.begin(), types.end(), kUIMsgMixUploadEnded);
        ASSERT_NE(cancelled, types.end());
        // Iterators into the one list compare by position, so this checks the order of delivery.
        EXPECT_LT(cancelled, ended);
    }
    // Retry waits for progress; dismiss returns to idle.
    {
        UploadRequestHome h;
        SessionMgr& session = *h.session;
        session.mixUpload().setMixUploadWaiting(false);
        ASSERT_EQ(session.mixUpload().mixUploadState(), 3);
        session.mixUpload().retryMixUpload();
        EXPECT_EQ(session.mixUpload().mixUploadState(), 4);
        session.mixUpload().dismissMixUploadStatus();
        EXPECT_EQ(session.mixUpload().mixUploadState(), 0);
    }
}

// The upload's copies (the encoded mix and the track list's copy) do not
// outlive what it was for: the screens' end while encoding removes both, and
// deleting the recording removes those of an upload ended after its encoding
// (the shell, which removes them at its own cancel, is not here).
TEST(MixUploadRequestTest, TheUploadsFilesGoWithItsEndAndWithTheRecording)
{
    {
        SCOPED_TRACE("ended while encoding");
        UploadRequestHome h;
        SessionMgr& session = *h.session;
        session.mixUpload().prepareMixUpload(h.recording, String(""));
        // No wait or update() comes before this, so the upload has not moved on from encoding.
        session.mixUpload().endMixUpload();
        ASSERT_TRUE(h.waitForExport());
        h.flushWriter();
        EXPECT_FALSE(fs::exists(h.uploadPath()));
        EXPECT_FALSE(fs::exists(h.sidePath()));
    }
    {
        SCOPED_TRACE("ended after encoding, then the recording deleted");
        UploadRequestHome h;
        SessionMgr& session = *h.session;
        session.mixUpload().prepareMixUpload(h.recording, String(""));
        ASSERT_TRUE(h.waitForExport());
        // This frame sees the finished encode and moves the state from 1 to 2, so the end below
        // comes after encoding.
        h.update();
        ASSERT_EQ(session.mixUpload().mixUploadState(), 2);
        session.mixUpload().endMixUpload();
        h.flushWriter();
        // Ending alone leaves the copy in place here, which shows that the removal checked below
        // comes from deleting the recording.
        ASSERT_TRUE(fs::exists(h.sidePath()));
        Command remove(kCmdDeleteRecording);
        h.recording.writeToCommand(remove);
        session.handleCommand(remove);
        h.flushWriter();
        EXPECT_FALSE(fs::exists(h.wav));
        EXPECT_FALSE(fs::exists(h.uploadPath()));
        EXPECT_FALSE(fs::exists(h.sidePath()));
        // Looks for leftovers under other names as well: an entry in that folder with TempUpload
        // in its file name fails the test.
        for (const auto& entry : fs::directory_iterator(h.uploadPath().parent_path()))
            EXPECT_EQ(entry.path().filename().string().find("TempUpload"), std::string::npos) << entry.path();
    }
}

// An encode that fails (the upload's copy cannot be made) sends nothing: no
// request goes to the shell's client, the panel says the upload failed and
// the track list's copy is removed.
TEST(MixUploadRequestTest, NothingIsSentFromAFailedEncode)
{
    UploadRequestHome h;
    SessionMgr& session = *h.session;
    // A directory at the target path keeps the encoded file from being created there, which makes
    // the encode fail.
    fs::create_directories(h.uploadPath()); // a folder where the copy belongs
    testing_support::LogCapture log;
    session.mixUpload().prepareMixUpload(h.recording, String(""));
    // A failed encode also ends the export, so this returns true; the failure shows up in the
    // state after the frame.
    ASSERT_TRUE(h.waitForExport());
    const auto types = h.update();
    EXPECT_EQ(std::count(types.begin(), types.end(), kUIMsgMixUploadRequest), 0);
    EXPECT_EQ(session.mixUpload().mixUploadState(), 3);
    EXPECT_EQ(log.count("the recording could not be encoded"), 1);
    h.flushWriter();
    EXPECT_FALSE(fs::exists(h.sidePath()));
    EXPECT_TRUE(fs::is_directory(h.uploadPath())) << "only a file is removed";
    h.update();
    EXPECT_EQ(session.mixUpload().mixUploadState(), 3) << "and stays failed";
}

} // namespace
