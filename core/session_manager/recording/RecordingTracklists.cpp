// The track lists of recordings: the running one saved while a recording
// runs (what a killed program's recording gets at the next start), the one
// written beside a stored recording, and those tried again once there is
// space for them.

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/library/history/TracklistFile.h"
#include "core/library/records/AssetProperties.h"
#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/recording/RecordingLink.h"
#include "core/session_manager/recording/RecordingManager.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {
// Seconds between two tries of the track lists waiting for space.
constexpr double kTracklistRetrySeconds = 5.0;
} // namespace

std::string RecordingManager::runningTracklistPath() const
{
    return recordingsFolder().toStdString() + "/Recording.xml";
}

std::vector<MixRecordItem> RecordingManager::currentTracklist()
{
    std::vector<AssetResID> played;
    m_historyTracklist.getPlayedAssets(played);
    for (const AssetResID& track : played) {
        AssetProperties playedTrack(true);
        if (m_assets.getAssetProperties(track, playedTrack))
            m_historyTracklist.updateTrackInfo(playedTrack);
    }
    return m_historyTracklist.playedItems();
}

void RecordingManager::saveRunningTracklist()
{
    if (m_recordingState != kRecordingActive || !m_historyTracklist.hasChanged() || recordingsFolder().isEmpty())
        return;
    // Tried once per change: a failure is logged by the writer, and the
    // stored recording's own list is written (and retried) at its end.
    m_historyTracklist.clearChanged();
    writeTracklistFile(String(runningTracklistPath().c_str()), currentTracklist());
}

void RecordingManager::writeStoredTracklist(const String& path, std::vector<MixRecordItem> tracks)
{
    if (writeTracklistFile(path, tracks, false))
        return;
    const int error = errno != 0 ? errno : EIO;
    zo::logger::Logger::instance().logf(
        "Recording: the track list %s could not be written (%s); it is written once there is space\n", path.c_str(),
        std::strerror(error));
    m_link.postWriteFailure("recordingtracklistfailed", error);
    m_unwrittenTracklists.push_back({ path, std::move(tracks) });
    m_nextTracklistRetry = m_session.now() + kTracklistRetrySeconds;
}

void RecordingManager::retryUnwrittenTracklists()
{
    if (m_unwrittenTracklists.empty() || m_session.now() < m_nextTracklistRetry)
        return;
    m_nextTracklistRetry = m_session.now() + kTracklistRetrySeconds;
    for (auto list = m_unwrittenTracklists.begin(); list != m_unwrittenTracklists.end();) {
        if (!writeTracklistFile(list->path, list->tracks, false)) {
            ++list;
            continue;
        }
        zo::logger::Logger::instance().logf("Recording: the track list %s is written\n", list->path.c_str());
        list = m_unwrittenTracklists.erase(list);
    }
}

} // namespace zo::kesk
