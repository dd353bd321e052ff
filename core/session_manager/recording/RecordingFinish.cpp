// A finished mix recording: named after the local time it ended, moved out of
// "Recording.wav", registered in the library with its track list beside it.
// A recording left unfinished by a killed program is recovered the same way.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <boost/date_time/posix_time/conversion.hpp>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/WaveFile.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/history/TracklistFile.h"
#include "core/library/records/AssetItem.h"
#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/recording/RecordingLink.h"
#include "core/session_manager/recording/RecordingManager.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// How long an orderly end waits for the recorder and the waveform builder.
constexpr auto kExitWait = std::chrono::seconds(20);
constexpr auto kExitPoll = std::chrono::milliseconds(5);
} // namespace

String RecordingManager::recordingNameAt(std::time_t time)
{
    std::tm local {};
    if (!localtime_r(&time, &local))
        return String("Recording");
    // "%e" and "%k" keep their leading blank for one-digit values. The day's
    // suffix is put in by concatenation: a localised name could hold a "%".
    char day[128] = {};
    char rest[128] = {};
    std::strftime(day, sizeof day, "%A %e", &local);
    std::strftime(rest, sizeof rest, " %B %Y, %k:%M", &local);
    return String((std::string(day) + ::DateTime::ordinalSuffix(local.tm_mday) + rest).c_str());
}

std::string RecordingManager::storeRecordingFile(std::time_t endTime, int64_t length, const String& historyID)
{
    const String name = makeUniqueRecordingName(recordingNameAt(endTime));
    const std::string folder = recordingsFolder().toStdString();
    const std::string recorded = folder + "/Recording.wav";
    std::string path = folder + "/" + name.toStdString() + ".wav";
    if (!m_moveFile(recorded, path)) {
        // The library must point at the file that holds the recording.
        zo::logger::Logger::instance().logf(
            "Recording: cannot move %s to %s: %s\n", recorded.c_str(), path.c_str(), std::strerror(errno));
        path = recorded;
    }

    const float rate = m_session.engine().GetSampleRate();
    AssetProperties properties(true);
    properties.m_title = name;
    properties.setModificationTime(boost::posix_time::from_time_t(endTime));
    properties.setDurationSeconds(rate > 0.0f ? static_cast<int32_t>(static_cast<double>(length) / rate) : 0);
    int32_t index = 0;
    m_assets.addRecording(
        properties, String(path.c_str()), index, historyID.isEmpty() ? m_link.usageSessionId() : historyID);
    return path;
}

void RecordingManager::recoverUnfinishedRecording(const String& historyID)
{
    registerUnlistedRecordings(historyID);
    queueMissingWaveforms();
    // A recording being written has this name; one found before any
    // recording started was left by a program that was killed.
    const std::string recorded = recordingsFolder().toStdString() + "/Recording.wav";
    struct stat info { };
    if (m_recordingState != 0 || recordingsFolder().isEmpty() || ::lstat(recorded.c_str(), &info) != 0
        || !S_ISREG(info.st_mode))
        return;
    int64_t frames = 0;
    std::error_code error;
    if (!WaveFile::RepairHeader(String(recorded.c_str()), frames)) {
        if (info.st_size <= WaveFile::kWrittenDataOffset) {
            // No room for a single frame: what a press on a full disk left
            // (a header that never reached the disk).
            zo::logger::Logger::instance().logf("Recording: %s holds no audio and is removed\n", recorded.c_str());
            std::filesystem::remove(recorded, error);
            std::filesystem::remove(runningTracklistPath(), error);
            return;
        }
        zo::logger::Logger::instance().logf("Recording: %s holds no recording to recover\n", recorded.c_str());
        return;
    }
    if (frames == 0) {
        // A header without audio: nothing the user could miss.
        zo::logger::Logger::instance().logf("Recording: %s holds no audio and is removed\n", recorded.c_str());
        std::filesystem::remove(recorded, error);
        std::filesystem::remove(runningTracklistPath(), error);
        return;
    }
    const std::string path = storeRecordingFile(info.st_mtime, frames, historyID);
    zo::logger::Logger::instance().logf("Recording: an unfinished recording of %lld frames recovered as %s\n",
        static_cast<long long>(frames), path.c_str());
    // Its track list as the session saved it while it ran (none saved: no
    // track had played long enough, an empty list).
    const String tracklist = zo::vekit::replaceFileExtension(String(path.c_str()), String("xml"));
    std::vector<MixRecordItem> tracks;
    zo::vekit::SimplePtrArray<MixRecordItem*> saved;
    struct stat running { };
    const bool hasRunning = ::lstat(runningTracklistPath().c_str(), &running) == 0 && S_ISREG(running.st_mode);
    // An unreadable running list stays for the user to look at; the next
    // recording replaces it.
    const bool readable = hasRunning && readTracklistFile(String(runningTracklistPath().c_str()), saved);
    for (const MixRecordItem* item : saved)
        tracks.push_back(*item);
    writeStoredTracklist(tracklist, std::move(tracks));
    if (readable)
        std::filesystem::remove(runningTracklistPath(), error);
    buildRecoveredPlot(path, frames);
    postRecordingsExist();
}

void RecordingManager::registerUnlistedRecordings(const String& historyID)
{
    const auto database = m_assets.database();
    const std::string folder = recordingsFolder().toStdString();
    if (!database || folder.empty())
        return;
    std::set<std::string> listed;
    for (const AssetItem* item : database->assets())
        if (item != nullptr)
            listed.insert(item->m_properties.getFilePath().toStdString());
    std::error_code error;
    bool registered = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path& path = entry.path();
        // The running recording's name is recovered above, or left for the
        // user when it could not be; a link is no file of ours.
        if (path.extension() != ".wav" || path.stem() == "Recording" || listed.count(path.string()) != 0
            || !entry.is_regular_file(error) || entry.is_symlink(error))
            continue;
        std::filesystem::path side = path;
        side.replace_extension(".xml");
        struct stat sideInfo { };
        zo::vekit::SimplePtrArray<MixRecordItem*> tracks;
        // Only a WAV with its track list is a recording; other WAV files
        // there are the user's own.
        if (::lstat(side.c_str(), &sideInfo) != 0 || !S_ISREG(sideInfo.st_mode)
            || !readTracklistFile(String(side.c_str()), tracks))
            continue;
        struct stat info { };
        WaveFile file;
        if (::lstat(path.c_str(), &info) != 0 || !file.Open(String(path.c_str())) || file.Frames() <= 0) {
            zo::logger::Logger::instance().logf(
                "Recording: %s is not in the library and holds no audio to register\n", path.c_str());
            continue;
        }
        const float rate = m_session.engine().GetSampleRate();
        AssetProperties properties(true);
        properties.m_title = String(path.stem().c_str());
        properties.setModificationTime(boost::posix_time::from_time_t(info.st_mtime));
        properties.setDurationSeconds(
            rate > 0.0f ? static_cast<int32_t>(static_cast<double>(file.Frames()) / rate) : 0);
        int32_t index = 0;
        m_assets.addRecording(properties, String(path.c_str()), index, historyID);
        registered = true;
        zo::logger::Logger::instance().logf(
            "Recording: %s was missing from the library and is registered again\n", path.c_str());
    }
    // The screens show the recordings' mode once there is one to show.
    if (registered)
        postRecordingsExist();
}

void RecordingManager::buildRecoveredPlot(const std::string& path, int64_t frames)
{
    if (!m_session.engine().Sampler().BuildRecordingPlotFromFile(String(path.c_str()), frames))
        zo::logger::Logger::instance().logf("Recording: no waveform built for %s\n", path.c_str());
}

void RecordingManager::discardEmptyRecording()
{
    m_session.engine().Sampler().DiscardFinishedRecording();
    std::error_code error;
    std::filesystem::remove(runningTracklistPath(), error);
    if (!m_recordingKeptNoAudio)
        zo::logger::Logger::instance().logf("Recording: stopped before any audio was recorded; no recording kept\n");
    m_recordingKeptNoAudio = false;
}

void RecordingManager::finishRecording()
{
    SynthEngine& sampler = m_session.engine().Sampler();
    AssetResID finished;
    if (!sampler.PollRecordingFinished(finished))
        return;
    const float rate = m_session.engine().GetSampleRate();
    const float bpm = m_link.masterClockBpm();
    const int64_t barLength = bpm == 0.0f ? 0 : static_cast<int64_t>(static_cast<double>(rate) * 240.0 / bpm);
    int64_t length = 0;
    sampler.FinishRecording(barLength, length);

    const bool empty = length == 0 || m_recordingKeptNoAudio;
    if (empty) {
        discardEmptyRecording();
    } else {
        const std::string path = storeRecordingFile(static_cast<std::time_t>(m_session.now()), length);
        sampler.BuildRecordingPlot(String(path.c_str()));
        writeStoredTracklist(zo::vekit::replaceFileExtension(String(path.c_str()), String("xml")), currentTracklist());
        std::error_code error;
        std::filesystem::remove(runningTracklistPath(), error);
    }

    // A recording started after this one was stopped goes on.
    if (m_unfinishedRecordings > 0)
        --m_unfinishedRecordings;
    if (m_unfinishedRecordings == 0)
        m_recordingState = 0;
    Analytics::endTimedEvent(String("Recording Length"));
    UIMessage state(kUIMsgRecordingState);
    state.set(UIKey::kEnable, false);
    m_session.postUIMessage(state);
    postRecordingsExist();
    if (!empty)
        m_session.postUIMessageId(kUIMsgRecordingStored);
}

void RecordingManager::finishRecordingAtExit()
{
    SynthEngine& sampler = m_session.engine().Sampler();
    if (m_recordingState == kRecordingActive || m_unfinishedRecordings > 0) {
        if (m_recordingState == kRecordingActive)
            toggleRecording();
        sampler.StopRecordingNow();
        finishRecording();
    }
    // Waveforms (this one's, a recovered one's) are read from their files on
    // the builder's thread.
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    while (sampler.IsBuildingRecordingPlot() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kExitPoll);
    if (sampler.IsBuildingRecordingPlot())
        zo::logger::Logger::instance().logf("Recording: the exit came before its waveform was built\n");
}

} // namespace zo::kesk
