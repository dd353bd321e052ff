// Preparing a recording for upload: the Ogg Vorbis copy in the caches
// folder, the request the shell's upload client performs, and the user's
// retry, cancel and dismiss.

#include <filesystem>
#include <system_error>

#include "core/audio/sampler/SynthEngine.h"
#include "core/session_manager/SessionMgr.h"

#include "core/session_manager/InsideFolder.h"
#include "core/session_manager/MixUploadState.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// Prepares one recording at a time and hands it over as a UI message. prepareMixUpload starts the
// export, places the track list beside the exported file and records name and id in the settings;
// buildMixUploadRequest later collects these into the request. m_uploadState guards the sequence:
// a new recording is accepted only from idle, to which cancel and dismiss return. The two frame
// counts are the start values of the retry and status repost countdowns.
constexpr int kUploadRetryFrames = 300;
constexpr int kUploadRepostFrames = 120;
} // namespace

// The track list shares the upload file's path and differs only in the extension, so the two can
// be found and deleted together. Empty without folders.
String SessionMgr::mixUploadSideFilePath() const
{
    if (!m_folders)
        return String();
    return zo::vekit::replaceFileExtension(m_folders->getTempUploadPath(), String("xml"));
}

void SessionMgr::prepareMixUpload(const AssetResID& recording, const String& name)
{
    // Raised ahead of the checks, so it stays set when one of them returns early.
    m_uploadPending = true;
    // A failed or finished upload isn't idle either; it has to be dismissed or cancelled before
    // another recording can be prepared.
    if (m_uploadState != kUploadIdle || !m_folders)
        return;
    AssetProperties properties(true);
    if (!m_assetMgr.getAssetProperties(recording, properties))
        return;
    const String uploadPath = m_folders->getTempUploadPath();
    std::error_code error;
    // The error_code form reports a failure without throwing, and an existing folder is no error.
    std::filesystem::create_directories(std::filesystem::path(uploadPath.toStdString()).parent_path(), error);
    const String wavPath = properties.getFilePath();
    m_engine.Sampler().StartMixExport(wavPath, uploadPath);
    const String side = zo::vekit::replaceFileExtension(wavPath, String("xml"));
    // The track list is optional: an upload without it still goes out.
    zo::vekit::removeFile(mixUploadSideFilePath());
    // The previous track list is already gone at this point. It has to be, because
    // buildMixUploadRequest checks only that the file exists and would otherwise send an earlier
    // recording's list when this one has none or it lies outside the recordings folder.
    if (!zo::vekit::fileExists(side)) {
    } else if (!isInsideFolder(side.toStdString(), recordingsFolder().toStdString())) {
        zo::logger::Logger::instance().logf("Upload: the recording's track list is outside the documents folder and "
                                            "is not sent\n");
    } else if (!zo::vekit::copyFile(side, mixUploadSideFilePath())) {
        zo::logger::Logger::instance().logf("Upload: the recording's track list could not be copied\n");
    }
    m_uploadState = kUploadEncoding;
    if (m_settings) {
        // An empty name falls back to the recording's title. The id is the key under which
        // onMixUploadFinished stores the date.
        m_settings->setString("Latest Mixfile Name", name.isEmpty() ? properties.m_title : name, 0);
        m_settings->setString("Latest Mixfile UID", properties.getTurnovaIDString(), 0);
        m_settings->save();
    }
}

// Replaces the whole message, so nothing set in it before survives. The track list is attached
// only if the setting allows it, which it does by default, and the file exists.
void SessionMgr::buildMixUploadRequest(UIMessage& out)
{
    out = UIMessage(kUIMsgMixUploadRequest);
    out.setString("mixfilename", m_folders ? m_folders->getTempUploadPath() : String());
    const String side = mixUploadSideFilePath();
    if (m_settings && m_settings->getInt("Record Mixfile MetaData", 1) != 0 && !side.isEmpty()
        && zo::vekit::fileExists(side))
        out.setString("metadatafilename", side);
    out.setString("textstring", m_settings ? m_settings->getString("Latest Mixfile Name", String(), 0) : String());
    out.setString("mixcloudaccesstoken", getMixcloudAccessToken());
}

void SessionMgr::postMixUploadRequest()
{
    UIMessage request(kUIMsgMixUploadRequest);
    buildMixUploadRequest(request);
    postUIMessage(request);
}

// Sends the request again from the files already exported, with no new encoding. The state goes
// back to waiting, so the next progress above 0 turns it to uploading.
void SessionMgr::retryMixUpload()
{
    m_uploadState = kUploadWaiting;
    m_uploadCountdown = kUploadRetryFrames;
    postMixUploadRequest();
    setUploadStatus(true, kUploadWaiting, 0.0f);
}

// What has to be stopped depends on the state: a running upload belongs to the client and is
// cancelled by message, while an export is stopped here and its files are deleted. In each state
// finishMixUpload then resets to idle.
void SessionMgr::cancelMixUpload()
{
    if (m_uploadState == kUploadRunning) {
        postUIMessageId(kUIMsgMixUploadCancelled);
    } else if (m_uploadState == kUploadEncoding) {
        m_engine.Sampler().CancelMixExport();
        deleteMixUploadFiles();
    }
    finishMixUpload(true);
}

// Unlike cancelMixUpload, this stops no work, deletes no files and posts no ended message.
void SessionMgr::dismissMixUploadStatus()
{
    m_uploadState = kUploadIdle;
    setUploadStatus(false, 0, 0.0f);
}

void SessionMgr::deleteMixUploadFiles()
{
    if (!m_folders)
        return;
    zo::vekit::removeFile(m_folders->getTempUploadPath());
    zo::vekit::removeFile(mixUploadSideFilePath());
}

// Sends the stored status unchanged and restarts the countdown at 120 frames.
void SessionMgr::repostMixUploadStatus()
{
    UIMessage message(kUIMsgUploadStatus);
    message.setBool("enable", m_uploadStatus.enable);
    message.setInt("ivalue", m_uploadStatus.state);
    message.setFloat("fvalue", m_uploadStatus.progress);
    postUIMessage(message);
    m_uploadRepostCountdown = kUploadRepostFrames;
}

} // namespace zo::kesk
