// Recording the master output, guarded by the free storage the shell
// reports.

#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/audio/sampler/SynthEngine.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// Starts and ends the recording of the master output and cuts it short when free space runs low or
// a write fails. toggleRecording serves both directions, and m_recordingState, where 2 means
// running, decides which one it takes. A start is judged by m_freeStorageMiB, the figure last
// stored by reportAvailableDiskSpace. m_lowSpaceWarned is shared by the start and the reports, so
// that a warning given at the start is not repeated by the next report.
constexpr int64_t kStartMinimumMiB = 451;
constexpr int64_t kLowWarningMiB = 499;
constexpr int64_t kStopBelowMiB = 450;
constexpr int64_t kWarnBelowMiB = 500;
constexpr int64_t kNoticeBelowMiB = 600;
constexpr int64_t kRecordingLimitFrames = 536870912; // about 3.4 hours at 44100 Hz
constexpr uint32_t kRecordingChannels = 2;
} // namespace

void SessionMgr::toggleRecording()
{
    // A running recording stops whatever the space: refusing would let it
    // grow on a full disk.
    if (m_recordingState == 2) {
        m_engine.Sampler().StopRecording();
        m_recordingState = 0;
        m_recordingStopped = true;
        bool playing = false;
        for (size_t i = 0; i < m_decks.count(); ++i)
            playing = playing || m_decks.get(i)->getPlayer()->IsPlaying();
        if (m_ratePopup && !playing)
            postUIMessageId(kUIMsgOfferRatePrompt);
        return;
    }
    // At 450 MiB a start is refused, while a running recording goes on until the space falls below
    // 450. From 451 to 499 the recording starts and the warning follows at once.
    if (m_freeStorageMiB < kStartMinimumMiB) {
        postUIMessageId(kUIMsgStorageFull);
        return;
    }
    startRecording();
    if (m_freeStorageMiB <= kLowWarningMiB) {
        postUIMessageId(kUIMsgStorageLow);
        m_lowSpaceWarned = true;
    }
}

void SessionMgr::stopRecordingOnWriteFailure()
{
    const int error = m_engine.Sampler().TakeRecordingWriteError();
    if (error == 0 || m_recordingState != 2)
        return;
    // What reached the disk stays a finished recording; the user is told why
    // it ended.
    zo::logger::Logger::instance().logf("Recording stopped: %s\n", std::strerror(error));
    // State 2 was checked above, so this toggle can only stop, never start.
    toggleRecording();
    postWriteFailure("recordingwritefailed", error);
}

void SessionMgr::startRecording()
{
    // A stopped recording not yet collected is named and moved first: the
    // new one starts by deleting "Recording.wav".
    finishRecording();
    const std::filesystem::path path = std::filesystem::path(recordingsFolder().toStdString()) / "Recording.wav";
    std::error_code error;
    std::filesystem::remove(path, error);
    uint32_t slot = 0;
    SynthEngine& sampler = m_engine.Sampler();
    if (sampler.StartRecordingSample(
            kRecordingLimitFrames, AssetResID(), String(path.c_str()), kRecordingChannels, slot)) {
        // One position is used for the recording and the tracklist, so both begin at the same
        // sample.
        const int64_t position = m_engine.samplePosition.load(std::memory_order_acquire);
        sampler.BeginRecording(position);
        ++m_unfinishedRecordings;
        m_historyTracklist.reset(static_cast<uint64_t>(position));
    }
    m_recordingState = 2;
    Analytics::logEvent(String("Recording Length"), true);
    onFeatureUsed(String("record"));
}

void SessionMgr::reportStorageWriteError(int error)
{
    // Only the change from 0 to an error is told. A different error right after the first is
    // stored silently; a report of 0 lets the next error be told again.
    if (error != 0 && m_storageWriteError == 0) {
        zo::logger::Logger::instance().logf("The data folder cannot be written: %s\n", std::strerror(error));
        postWriteFailure("readonlystorage", error);
    }
    m_storageWriteError = error;
}

void SessionMgr::reportAvailableDiskSpace(int64_t mebibytes)
{
    m_freeStorageMiB = mebibytes;
    UIMessage free(kUIMsgFreeStorage);
    free.setInt("ivalue", static_cast<int>(mebibytes));
    postUIMessage(free);
    const bool recording = m_recordingState == 1 || m_recordingState == 2;
    // The lowest limit is tested first, as 449 also lies below 500. At 470 a running recording
    // gets one warning; at exactly 500 the flag stays as it was, and 501 clears it for the next
    // shortage.
    if (mebibytes < kStopBelowMiB && recording) {
        m_engine.Sampler().StopRecording();
        m_recordingState = 0;
        postUIMessageId(kUIMsgStorageFull);
        m_lowSpaceWarned = true;
    } else if (mebibytes < kWarnBelowMiB && recording && !m_lowSpaceWarned) {
        postUIMessageId(kUIMsgStorageLow);
        m_lowSpaceWarned = true;
    } else if (mebibytes > kWarnBelowMiB) {
        m_lowSpaceWarned = false;
    }
    // Independent of any recording: a nonzero "lowmemory" setting silences the notice, and without
    // settings it is posted.
    if (mebibytes < kNoticeBelowMiB && (!m_settings || m_settings->getInt("lowmemory", 0) == 0)) {
        UIMessage notice(kUIMsgStorageNotice);
        notice.setString("textstring", String("lowmemory"));
        notice.setBool("enable", true);
        postUIMessage(notice);
    }
}

} // namespace zo::kesk
