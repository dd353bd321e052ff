// Preparing a recording for upload: the Ogg Vorbis copy in the caches
// folder, the request the shell's upload client performs, and the user's
// retry, cancel and dismiss.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/InsideFolder.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/recording/MixUpload.h"
#include "core/session_manager/recording/MixUploadLink.h"
#include "core/session_manager/recording/MixUploadState.h"
#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// Frames the client has to pick up a request before it is posted again.
constexpr int kUploadRetryFrames = 300;
} // namespace

// The copy lies beside the upload file under the same name: "mix.ogg" would give "mix.xml". An
// empty result means that the folders are not known, and callers test for it.
String MixUpload::mixUploadSideFilePath() const
{
    if (!m_session.folders())
        return String();
    return zo::vekit::replaceFileExtension(m_session.folders()->getTempUploadPath(), String("xml"));
}

namespace {

// A recording's track list is a few kilobytes; one far larger is not sent.
constexpr std::uintmax_t kLargestTrackList = 4u << 20;

// Checks the size before reading, so an oversized file is not loaded into memory. The limit is 4 x
// 1048576 = 4194304 bytes, and a file of exactly that size still passes. An empty file gives an
// empty string, which is a value and not a failure.
std::optional<std::string> readTrackList(const String& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path.toStdString(), error);
    if (error || size > kLargestTrackList)
        return std::nullopt;
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

} // namespace

// Starts the encode and returns; serviceMixUpload follows it and posts the request when it ends.
// Outside the idle state, without folders or for an unknown recording, only the pending mark is
// set, so a running encode is not disturbed.
void MixUpload::prepareMixUpload(const AssetResID& recording, const String& name)
{
    m_uploadPending = true;
    const auto& folders = m_session.folders();
    if (m_uploadState != kUploadIdle || !folders)
        return;
    AssetProperties properties(true);
    if (!m_assets.getAssetProperties(recording, properties))
        return;
    const String uploadPath = folders->getTempUploadPath();
    std::error_code error;
    // The caches folder may lack the parent folder, and the export needs it to create its file.
    // With an error_code a failure to create it does not throw.
    std::filesystem::create_directories(std::filesystem::path(uploadPath.toStdString()).parent_path(), error);
    const String wavPath = properties.getFilePath();
    m_session.engine().Sampler().StartMixExport(wavPath, uploadPath);
    // The recording's own track list sits next to its audio file, with the extension xml.
    const String side = zo::vekit::replaceFileExtension(wavPath, String("xml"));
    // The track list is optional: an upload without it still goes out. Its
    // copy is written, and an old one removed, on the session's file writer.
    removeSideFile();
    // Each branch is one reason to end: no track list, one outside the documents folder, one that
    // is unreadable or too large, then the copy itself. The empty first branch keeps the common
    // case of no track list out of the log.
    if (!zo::vekit::fileExists(side)) {
    } else if (!isInsideFolder(side.toStdString(), folders->getDocumentsPath().toStdString())) {
        zo::logger::Logger::instance().logf("Upload: the recording's track list is outside the documents folder and "
                                            "is not sent\n");
    } else if (const std::optional<std::string> bytes = readTrackList(side); !bytes) {
        zo::logger::Logger::instance().logf("Upload: the recording's track list could not be read\n");
    } else if (zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter()) {
        // Queued after the removal above, so the old copy goes first and the new one stays.
        writer->submit(mixUploadSideFilePath(), *bytes, "Upload");
    } else if (!zo::vekit::writeTextFileAtomically(mixUploadSideFilePath(), *bytes)) {
        zo::logger::Logger::instance().logf("Upload: the recording's track list could not be copied\n");
    }
    // From here serviceMixUpload polls the sampler, so the state may be set only once the export
    // has been started.
    m_uploadState = kUploadEncoding;
    if (SettingsMgr* settings = m_session.settings()) {
        // The name goes into the request's kText, with the recording's title standing in for an
        // empty one. The UID lets recordingDeleted and onMixUploadFinished recognise the recording
        // later, and the save keeps both across a restart.
        settings->setString("Latest Mixfile Name", name.isEmpty() ? properties.m_title : name, 0);
        settings->setString("Latest Mixfile UID", properties.getTurnovaIDString(), 0);
        settings->save();
    }
}

// Replaces whatever the message held and fills it from the settings and the folders, so a repeated
// request carries the values of that moment, the access token included.
void MixUpload::buildMixUploadRequest(UIMessage& out)
{
    const SettingsMgr* settings = m_session.settings();
    out = UIMessage(kUIMsgMixUploadRequest);
    out.set(UIKey::kMixFileName, m_session.folders() ? m_session.folders()->getTempUploadPath() : String());
    const String side = mixUploadSideFilePath();
    const zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter();
    // The track list is named only if the setting allows it, which it does when absent. A copy
    // still queued on the file writer counts too: the file may not be on disk yet when the encode
    // ends.
    if (settings && settings->getInt("Record Mixfile MetaData", 1) != 0 && !side.isEmpty()
        && (zo::vekit::fileExists(side) || (writer && writer->isPending(side))))
        out.set(UIKey::kMetadataFileName, side);
    out.set(UIKey::kText, settings ? settings->getString("Latest Mixfile Name", String(), 0) : String());
    out.set(UIKey::kMixcloudAccessToken, m_link.getMixcloudAccessToken());
}

void MixUpload::postMixUploadRequest()
{
    UIMessage request(kUIMsgMixUploadRequest);
    buildMixUploadRequest(request);
    m_session.postUIMessage(request);
}

// Goes to waiting from whatever state it is called in. The request is posted at once and the
// countdown set to the full 300, so serviceMixUpload does not send a second one on the next frame.
void MixUpload::retryMixUpload()
{
    m_uploadState = kUploadWaiting;
    m_uploadCountdown = kUploadRetryFrames;
    postMixUploadRequest();
    setUploadStatus(true, kUploadWaiting, 0.0f);
}

// An encode is stopped here and both files are removed. The other states go through endMixUpload,
// which tells the client to stop if it is sending.
void MixUpload::cancelMixUpload()
{
    if (m_uploadState == kUploadEncoding) {
        m_session.engine().Sampler().CancelMixExport();
        deleteMixUploadFiles();
        finishMixUpload(true);
        return;
    }
    endMixUpload();
}

// Ends in the idle state from any other. Only a running upload needs the client told and only an
// encode has to be stopped; for the rest the reset is enough.
void MixUpload::endMixUpload()
{
    if (m_uploadState == kUploadRunning)
        m_session.postUIMessageId(kUIMsgCancelMixUpload);
    else if (m_uploadState == kUploadEncoding) {
        // The export removes its own output; the track list's copy would
        // otherwise stay behind, the recording's deletion included.
        m_session.engine().Sampler().CancelMixExport();
        removeSideFile();
    }
    finishMixUpload(true);
}

// Compares the deleted recording with the one last prepared, by the UID in the settings. The test
// for an empty UID matters because onMixUploadFinished clears the stored one, and two empty texts
// would otherwise match.
void MixUpload::recordingDeleted(const String& recordingUid)
{
    const SettingsMgr* settings = m_session.settings();
    if (!settings || recordingUid.isEmpty()
        || settings->getString("Latest Mixfile UID", String(), 0).toStdString() != recordingUid.toStdString())
        return;
    // A copy being sent is the upload client's until it ends.
    if (m_uploadState == kUploadRunning)
        return;
    // The export must stop before its files are removed, as it is still writing to them.
    if (m_uploadState == kUploadEncoding)
        m_session.engine().Sampler().CancelMixExport();
    deleteMixUploadFiles();
    // An idle upload may still have left files behind, and those are removed above. It has no
    // panel to hide and no end to announce.
    if (m_uploadState != kUploadIdle)
        finishMixUpload(true);
}

// Hides the panel as finishMixUpload(true) does, but without posting kUIMsgMixUploadEnded.
void MixUpload::dismissMixUploadStatus()
{
    m_uploadState = kUploadIdle;
    setUploadStatus(false, 0, 0.0f);
}

// The upload file is removed directly, while the track list's copy goes through removeSideFile,
// because a write of it may still be queued.
void MixUpload::deleteMixUploadFiles()
{
    if (!m_session.folders())
        return;
    zo::vekit::removeFile(m_session.folders()->getTempUploadPath());
    removeSideFile();
}

void MixUpload::removeSideFile()
{
    const String side = mixUploadSideFilePath();
    if (side.isEmpty())
        return;
    // After a copy still queued, which would otherwise bring it back.
    if (zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter())
        writer->submitRemoval(side);
    else
        zo::vekit::removeFile(side);
}

} // namespace zo::kesk
