// Recordings as files in the documents folder: unique names, renaming and
// deleting, with the library following the files.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/InsideFolder.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/recording/RecordingLink.h"
#include "core/session_manager/recording/RecordingManager.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

using zo::vekit::String;

namespace fs = std::filesystem;

namespace {
// Enough for every copy a user keeps of one name.
constexpr int kRecordingMaxNameSuffix = 100000;

fs::path recordingSideFile(const fs::path& recording)
{
    fs::path side = recording;
    side.replace_extension(".xml");
    return side;
}

// The waveform the sampler built beside the recording.
fs::path recordingPlotFile(const fs::path& recording)
{
    fs::path plot = recording;
    plot.replace_extension(".plot");
    return plot;
}

// The name without the characters that cannot stand in a file name or
// would change its extension or folder, and without control characters.
std::string sanitizedRecordingName(const std::string& name)
{
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::strchr("\\/.*\"'", c) != nullptr || byte < 0x20 || byte == 0x7f)
            continue;
        out.push_back(c);
    }
    return out;
}

} // namespace

String RecordingManager::recordingsFolder() const
{
    return m_session.folders() ? m_session.folders()->getDocumentsPath() : String();
}

String RecordingManager::makeUniqueRecordingName(const String& name)
{
    const fs::path folder(recordingsFolder().toStdString());
    String candidate = name;
    std::error_code error;
    for (int n = 1; n <= kRecordingMaxNameSuffix && fs::exists(folder / (candidate.toStdString() + ".wav"), error); ++n)
        candidate = String::format("%s %d", name.c_str(), n);
    return candidate;
}

bool RecordingManager::renameRecording(const AssetResID& recording, const String& newName)
{
    AssetProperties properties(true);
    if (!m_assets.getAssetProperties(recording, properties))
        return false;
    if (newName == properties.m_title)
        return false;
    auto& log = zo::logger::Logger::instance();
    const std::string sanitized = sanitizedRecordingName(newName.toStdString());
    if (sanitized.empty()) {
        log.logf("Recordings: a name without usable characters is refused\n");
        return false;
    }
    const String base = makeUniqueRecordingName(String(sanitized.c_str()));
    const std::string fileName = base.toStdString() + ".wav";
    if (fileName.size() > NAME_MAX) {
        log.logf("Recordings: a name of %zu bytes is longer than a file name may be\n", fileName.size());
        return false;
    }
    const fs::path oldPath(properties.getFilePath().toStdString());
    const fs::path newPath = fs::path(recordingsFolder().toStdString()) / fileName;
    if (!isInsideFolder(oldPath, fs::path(recordingsFolder().toStdString()))) {
        log.logf("Recordings: %s is outside the documents folder and keeps its name\n", oldPath.filename().c_str());
        return false;
    }
    if (std::rename(oldPath.c_str(), newPath.c_str()) != 0) {
        log.logf("Recordings: renaming %s failed (%s); the recording keeps its name\n", oldPath.filename().c_str(),
            std::strerror(errno));
        return false;
    }
    // The side file only carries the track list; a recording without one
    // still plays.
    std::error_code error;
    if (fs::exists(recordingSideFile(oldPath), error))
        std::rename(recordingSideFile(oldPath).c_str(), recordingSideFile(newPath).c_str());
    // Its waveform follows, or it would lie about as a file of no recording.
    if (fs::exists(recordingPlotFile(oldPath), error))
        std::rename(recordingPlotFile(oldPath).c_str(), recordingPlotFile(newPath).c_str());
    for (UnwrittenTracklist& list : m_unwrittenTracklists)
        if (list.path == String(recordingSideFile(oldPath).c_str()))
            list.path = String(recordingSideFile(newPath).c_str());
    m_session.engine().Sampler().FollowRecordingFile(String(oldPath.c_str()), String(newPath.c_str()));
    m_assets.setRecordingInfo(recording, base, String(newPath.c_str()));
    return true;
}

void RecordingManager::deleteRecording(const AssetResID& recording)
{
    // Tracks share the recordings' index space: only an asset the library
    // holds as a recording may lose its files here.
    const auto database = m_assets.database();
    const bool isRecording
        = recording.restype == kResTypeRecording && database && database->isRecording(recording.resid);
    AssetProperties properties(true);
    if (!isRecording || !m_assets.getAssetProperties(recording, properties)) {
        zo::logger::Logger::instance().logf(
            "Recordings: no recording %d/%d to delete\n", recording.resid, recording.restype);
        return;
    }
    const fs::path path(properties.getFilePath().toStdString());
    if (isInsideFolder(path, fs::path(recordingsFolder().toStdString()))) {
        std::error_code error;
        fs::remove(path, error);
        fs::remove(recordingSideFile(path), error);
        fs::remove(recordingPlotFile(path), error);
        m_session.engine().Sampler().FollowRecordingFile(String(path.c_str()), String());
        const String side(recordingSideFile(path).c_str());
        std::erase_if(m_unwrittenTracklists, [&side](const UnwrittenTracklist& list) { return list.path == side; });
    } else {
        zo::logger::Logger::instance().logf(
            "Recordings: %s is outside the documents folder and is kept\n", path.filename().c_str());
    }
    m_upload.recordingDeleted(properties.getTurnovaIDString());
    m_assets.deleteRecording(recording);
    postRecordingsExist();
}

} // namespace zo::kesk
