// Recording the master output, guarded by the free storage the shell
// reports, and the recording family of commands.

#include "core/session_manager/recording/RecordingManager.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/recording/MixUpload.h"
#include "core/session_manager/recording/RecordingLink.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// The four limits leave deliberate gaps. With 451 to 499 MiB free a recording starts but warns at
// once, and from 500 up it starts silently. A running one goes on at exactly 450 and stops at 449,
// so a start at the minimum is not cut off by the next unchanged report.
constexpr int64_t kRecordingStartMinimumMiB = 451;
constexpr int64_t kRecordingLowWarningMiB = 499;
constexpr int64_t kRecordingStopBelowMiB = 450;
constexpr int64_t kRecordingWarnBelowMiB = 500;
constexpr int64_t kRecordingLimitFrames = 536870912; // about 3.4 hours at 44100 Hz
constexpr uint32_t kRecordingChannels = 2;
} // namespace

// The move is held as a function so that it can be replaced. A replacement must return false on
// failure and leave the cause in errno, because storeRecordingFile logs errno and then registers
// the recording under its old path.
RecordingManager::RecordingManager(SessionServices& session, AssetMgr& assets, MixUpload& upload, RecordingLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_upload(upload)
    , m_link(link)
    , m_moveFile(
          [](const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; })
{
}

// Stopping only asks the sampler to stop. The file is named, moved and registered later, when
// finishRecording finds that the sampler is done, so m_unfinishedRecordings stays raised although
// the state is already 0.
void RecordingManager::toggleRecording()
{
    // A running recording stops whatever the space: refusing would let it
    // grow on a full disk.
    if (m_recordingState == kRecordingActive) {
        m_session.engine().Sampler().StopRecording();
        m_recordingState = 0;
        bool playing = false;
        const auto& decks = m_session.deckControllers();
        for (size_t i = 0; i < decks.count(); ++i)
            playing = playing || decks.get(i)->getPlayer()->IsPlaying();
        // The rate prompt waits for silence: one playing deck is enough to hold it back.
        if (m_link.isRatePopupAllowed() && !playing)
            m_session.postUIMessageId(kUIMsgShowRatePopup);
        return;
    }
    const int64_t free = m_link.freeStorageMiB();
    // Before the shell's first report the value is -1, which falls below the minimum, so a press
    // that early is refused with the disk-full message too.
    if (free < kRecordingStartMinimumMiB) {
        m_session.postUIMessageId(kUIMsgRecordStoppedDiskFull);
        return;
    }
    startRecording();
    // Setting the flag here keeps the next storage report from repeating the same warning.
    if (free <= kRecordingLowWarningMiB) {
        m_session.postUIMessageId(kUIMsgLowDiskRecordWarning);
        m_lowSpaceWarned = true;
    }
}

void RecordingManager::stopRecordingOnWriteFailure()
{
    int64_t framesKept = 0;
    const int error = m_session.engine().Sampler().TakeRecordingWriteError(&framesKept);
    if (error == 0 || m_recordingState != kRecordingActive)
        return;
    // What reached the disk stays a finished recording; the user is told why
    // it ended. A file that holds no audio is no recording at all.
    m_recordingKeptNoAudio = framesKept <= 0;
    zo::logger::Logger::instance().logf("Recording stopped: %s%s\n", std::strerror(error),
        m_recordingKeptNoAudio ? "; no audio was written, no recording is kept" : "");
    // The check above has established that a recording is active, so the toggle can only stop
    // here. The flag has to be set by now, since finishRecording reads it to discard the file
    // instead of storing it.
    toggleRecording();
    m_link.postWriteFailure(m_recordingKeptNoAudio ? "recordingempty" : "recordingwritefailed", error);
}

void RecordingManager::startRecording()
{
    // A stopped recording not yet collected is named and moved first: the
    // new one starts by deleting "Recording.wav".
    finishRecording();
    const std::filesystem::path path = std::filesystem::path(recordingsFolder().toStdString()) / "Recording.wav";
    std::error_code error;
    // The error_code overload does not throw, and a missing file is the normal case.
    std::filesystem::remove(path, error);
    std::filesystem::remove(runningTracklistPath(), error);
    m_recordingKeptNoAudio = false;
    uint32_t slot = 0;
    AudioEngine& engine = m_session.engine();
    SynthEngine& sampler = engine.Sampler();
    if (sampler.StartRecordingSample(
            kRecordingLimitFrames, AssetResID(), String(path.c_str()), kRecordingChannels, slot)) {
        // One reading serves both calls, so the track list counts from the same sample at which
        // the recording begins.
        const int64_t position = engine.samplePosition.load(std::memory_order_acquire);
        sampler.BeginRecording(position);
        // One count per recording begun, taken back by finishRecording. When an older recording is
        // collected while a newer one runs, the count stays above zero and the state is left
        // alone.
        ++m_unfinishedRecordings;
        m_historyTracklist.reset(static_cast<uint64_t>(position));
    }
    // Must come after finishRecording above, which may set the state to 0.
    m_recordingState = kRecordingActive;
    // finishRecording ends this event by the same name; change both together.
    Analytics::logEvent(String("Recording Length"), true);
    m_link.onFeatureUsed(String("record"));
}

// Warns once per shortage. Reports of 499, 480, 500 and 470 during a recording give a single
// warning, because only a value above 500 rearms it; 449 then stops the recording.
void RecordingManager::onFreeStorage(int64_t mebibytes)
{
    const bool recording = m_recordingState == 1 || m_recordingState == kRecordingActive;
    if (mebibytes < kRecordingStopBelowMiB && recording) {
        // Stopped directly and not through toggleRecording, so the disk-full message is not joined
        // by a rate prompt.
        m_session.engine().Sampler().StopRecording();
        m_recordingState = 0;
        m_session.postUIMessageId(kUIMsgRecordStoppedDiskFull);
        m_lowSpaceWarned = true;
    } else if (mebibytes < kRecordingWarnBelowMiB && recording && !m_lowSpaceWarned) {
        m_session.postUIMessageId(kUIMsgLowDiskRecordWarning);
        m_lowSpaceWarned = true;
    } else if (mebibytes > kRecordingWarnBelowMiB) {
        m_lowSpaceWarned = false;
    }
}

// Once the state leaves active, deck movements no longer change the list, even if the stopped
// recording is still waiting to be collected.
void RecordingManager::followDeck(int64_t position, const AssetResID& track, int32_t deckId, bool audible)
{
    if (m_recordingState == kRecordingActive)
        m_historyTracklist.update(position, track, deckId, audible);
}

void RecordingManager::postRecordingsExist()
{
    // Without a database the answer sent is false, so the screens still get a reply.
    UIMessage exists(kUIMsgRecordingsExist);
    const auto database = m_assets.database();
    exists.set(UIKey::kRecordings, database && database->hasExistingRecording());
    m_session.postUIMessage(exists);
}

// Returns false only for a command outside this family; a refused or fruitless one still counts as
// handled.
bool RecordingManager::handleRecordingCommand(Command& command, uint32_t, DeckPlayer*)
{
    switch (command.getType()) {
    case kCmdToggleRecording: {
        toggleRecording();
        UIMessage state(kUIMsgRecordingState);
        // Reports the state reached, not the one asked for: a start refused for lack of space
        // sends false.
        state.set(UIKey::kEnable, m_recordingState == kRecordingActive);
        m_session.postUIMessage(state);
        break;
    }
    case kCmdDeleteRecording: {
        AssetResID recording;
        recording.readFromCommand(command);
        deleteRecording(recording);
        break;
    }
    case kCmdQueryRecordingsExist:
        postRecordingsExist();
        break;
    case kCmdPrepareMixUpload: {
        // The screens name the mix later; the recording's title stands in.
        AssetResID recording;
        recording.readFromCommand(command);
        m_upload.prepareMixUpload(recording, String());
        break;
    }
    case kCmdStartMixUpload:
        m_upload.retryMixUpload();
        break;
    case kCmdEndMixUpload:
        m_upload.endMixUpload();
        break;
    case kCmdSetRecordMixMetadata: {
        bool on = false;
        command.getParam(CommandKey::kEnable, on);
        // Without a settings store the choice is not saved, but the screens are still told of it.
        if (SettingsMgr* settings = m_session.settings()) {
            settings->setInt("Record Mixfile MetaData", on ? 1 : 0);
            settings->save();
        }
        UIMessage metadata(kUIMsgRecordMixMetadata);
        metadata.set(UIKey::kEnable, on);
        m_session.postUIMessage(metadata);
        break;
    }
    case kCmdOpenMixcloudProfile: {
        const String address = m_upload.mixcloudProfileAddress();
        if (address.isEmpty())
            break;
        UIMessage open(kUIMsgOpenUrl);
        open.set(UIKey::kStringTag, address);
        m_session.postUIMessage(open);
        break;
    }
    case kCmdCancelMixUpload:
        m_upload.dismissMixUploadStatus();
        break;
    case kCmdQueryRecordingDate: {
        int row = 0;
        command.getParam(CommandKey::kRowId, row);
        UIMessage date(kUIMsgRecordingDate);
        int64_t seconds = 0;
        // For a row without a time the message still goes out, only without its text.
        if (m_assets.getPlaylistGlobalTime(row, seconds))
            date.set(UIKey::kText, DateTime(static_cast<time_t>(seconds)).getLongDateText());
        m_session.postUIMessage(date);
        break;
    }
    default:
        return false;
    }
    return true;
}

} // namespace zo::kesk
