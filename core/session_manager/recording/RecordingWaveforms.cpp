// The waveforms of stored recordings that a full disk kept from their plot
// files (in this run, or until the last quit): built again from the
// recording's audio once the disk has room for the plot, so that every
// recording is drawn like any other track.

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/WaveFile.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/AssetItem.h"
#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/recording/RecordingManager.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

// Seconds between two tries of the waveforms waiting for space.
constexpr double kWaveformRetrySeconds = 5.0;
// A plot file holds 512 bytes for each 2048 frames.
constexpr int64_t kPlotFramesPerBlock = 2048;
constexpr int64_t kPlotBytesPerBlock = 512;

std::string plotPathOf(const std::string& recording)
{
    const std::size_t dot = recording.find_last_of('.');
    const std::size_t slash = recording.find_last_of('/');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (extension ? recording.substr(0, dot) : recording) + ".plot";
}

// Whether the disk takes a plot file of that many bytes now: it is reserved
// and given back, so that a recording's audio is not read again for a plot
// that would fail as the last one did.
bool roomForPlot(const std::string& plotPath, int64_t bytes)
{
    const int fd = ::open(plotPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST; // the builder's own file: it truncates it
    const bool room = ::posix_fallocate(fd, 0, bytes) == 0;
    ::close(fd);
    ::unlink(plotPath.c_str());
    return room;
}

} // namespace

void RecordingManager::queueMissingWaveforms()
{
    const auto database = m_assets.database();
    if (!database)
        return;
    for (const AssetItem* item : database->assets()) {
        if (item == nullptr || !item->isRecording())
            continue;
        const std::string path = item->m_properties.getFilePath().toStdString();
        struct stat info { };
        if (path.empty() || ::stat(plotPathOf(path).c_str(), &info) == 0 || ::stat(path.c_str(), &info) != 0)
            continue;
        WaveFile file;
        if (!file.Open(zo::vekit::String(path.c_str())) || file.Frames() <= 0)
            continue;
        zo::logger::Logger::instance().logf(
            "Recording: %s has no waveform file; it is built once there is space\n", path.c_str());
        m_unwrittenWaveforms.push_back({ path, file.Frames() });
    }
}

void RecordingManager::retryUnwrittenWaveforms()
{
    SynthEngine& sampler = m_session.engine().Sampler();
    for (const SynthEngine::UnwrittenRecordingPlot& plot : sampler.TakeUnwrittenRecordingPlots()) {
        const std::string path = plot.path.toStdString();
        zo::logger::Logger::instance().logf(
            "Recording: the waveform of %s could not be written; it is written once there is space\n", path.c_str());
        m_unwrittenWaveforms.push_back({ path, plot.frames });
        m_nextWaveformRetry = m_session.now() + kWaveformRetrySeconds;
    }
    if (m_unwrittenWaveforms.empty() || m_session.now() < m_nextWaveformRetry || sampler.IsBuildingRecordingPlot())
        return;
    m_nextWaveformRetry = m_session.now() + kWaveformRetrySeconds;
    for (auto waveform = m_unwrittenWaveforms.begin(); waveform != m_unwrittenWaveforms.end();) {
        const int64_t bytes = (waveform->frames + kPlotFramesPerBlock - 1) / kPlotFramesPerBlock * kPlotBytesPerBlock;
        if (!roomForPlot(plotPathOf(waveform->path), bytes)) {
            ++waveform;
            continue;
        }
        // Without a free slot it waits for the next try; a build that fails
        // again is reported again and comes back to the list.
        if (!sampler.RebuildRecordingPlot(zo::vekit::String(waveform->path.c_str()), waveform->frames)) {
            ++waveform;
            continue;
        }
        zo::logger::Logger::instance().logf(
            "Recording: the waveform of %s is being built again\n", waveform->path.c_str());
        waveform = m_unwrittenWaveforms.erase(waveform);
    }
}

} // namespace zo::kesk
