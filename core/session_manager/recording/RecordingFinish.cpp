// A finished mix recording: named after the local time it ended, moved out of
// "Recording.wav", registered in the library with its track list beside it.
// A recording left unfinished by a killed program is recovered the same way.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

#include <boost/date_time/posix_time/conversion.hpp>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/WaveFile.h"
#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/recording/RecordingLink.h"
#include "core/session_manager/recording/RecordingManager.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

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

std::string RecordingManager::storeRecordingFile(std::time_t endTime, int64_t length)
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
    m_assets.addRecording(properties, String(path.c_str()), index, m_link.usageSessionId());
    return path;
}

void RecordingManager::recoverUnfinishedRecording()
{
    // A recording being written has this name; one found before any
    // recording started was left by a program that was killed.
    const std::string recorded = recordingsFolder().toStdString() + "/Recording.wav";
    struct stat info { };
    if (m_recordingState != 0 || recordingsFolder().isEmpty() || ::lstat(recorded.c_str(), &info) != 0
        || !S_ISREG(info.st_mode))
        return;
    int64_t frames = 0;
    if (!WaveFile::RepairHeader(String(recorded.c_str()), frames) || frames == 0) {
        zo::logger::Logger::instance().logf("Recording: %s holds no recording to recover\n", recorded.c_str());
        return;
    }
    const std::string path = storeRecordingFile(info.st_mtime, frames);
    zo::logger::Logger::instance().logf("Recording: an unfinished recording of %lld frames recovered as %s\n",
        static_cast<long long>(frames), path.c_str());
    postRecordingsExist();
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

    const std::string path = storeRecordingFile(static_cast<std::time_t>(m_session.now()), length);
    sampler.BuildRecordingPlot(String(path.c_str()));

    std::vector<AssetResID> played;
    m_historyTracklist.getPlayedAssets(played);
    for (const AssetResID& track : played) {
        AssetProperties playedTrack(true);
        if (m_assets.getAssetProperties(track, playedTrack))
            m_historyTracklist.updateTrackInfo(playedTrack);
    }
    m_historyTracklist.writeTracklist(zo::vekit::replaceFileExtension(String(path.c_str()), String("xml")));

    // A recording started after this one was stopped goes on.
    if (m_unfinishedRecordings > 0)
        --m_unfinishedRecordings;
    if (m_unfinishedRecordings == 0)
        m_recordingState = 0;
    Analytics::endTimedEvent(String("Recording Length"));
    UIMessage state(kUIMsgRecordingState);
    state.setBool("enable", false);
    m_session.postUIMessage(state);
    postRecordingsExist();
    m_session.postUIMessageId(kUIMsgRecordingStored);
}

} // namespace zo::kesk
