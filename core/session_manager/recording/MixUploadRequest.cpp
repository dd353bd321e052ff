// Preparing a recording for upload: the Ogg Vorbis copy in the caches
// folder, the request the shell's upload client performs, and the user's
// retry, cancel and dismiss.

#include <filesystem>
#include <system_error>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/InsideFolder.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/recording/MixUpload.h"
#include "core/session_manager/recording/MixUploadLink.h"
#include "core/session_manager/recording/MixUploadState.h"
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

String MixUpload::mixUploadSideFilePath() const
{
    if (!m_session.folders())
        return String();
    return zo::vekit::replaceFileExtension(m_session.folders()->getTempUploadPath(), String("xml"));
}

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
    std::filesystem::create_directories(std::filesystem::path(uploadPath.toStdString()).parent_path(), error);
    const String wavPath = properties.getFilePath();
    m_session.engine().Sampler().StartMixExport(wavPath, uploadPath);
    const String side = zo::vekit::replaceFileExtension(wavPath, String("xml"));
    // The track list is optional: an upload without it still goes out.
    zo::vekit::removeFile(mixUploadSideFilePath());
    if (!zo::vekit::fileExists(side)) {
    } else if (!isInsideFolder(side.toStdString(), folders->getDocumentsPath().toStdString())) {
        zo::logger::Logger::instance().logf("Upload: the recording's track list is outside the documents folder and "
                                            "is not sent\n");
    } else if (!zo::vekit::copyFile(side, mixUploadSideFilePath())) {
        zo::logger::Logger::instance().logf("Upload: the recording's track list could not be copied\n");
    }
    m_uploadState = kUploadEncoding;
    if (SettingsMgr* settings = m_session.settings()) {
        settings->setString("Latest Mixfile Name", name.isEmpty() ? properties.m_title : name, 0);
        settings->setString("Latest Mixfile UID", properties.getTurnovaIDString(), 0);
        settings->save();
    }
}

void MixUpload::buildMixUploadRequest(UIMessage& out)
{
    const SettingsMgr* settings = m_session.settings();
    out = UIMessage(kUIMsgMixUploadRequest);
    out.set(UIKey::kMixFileName, m_session.folders() ? m_session.folders()->getTempUploadPath() : String());
    const String side = mixUploadSideFilePath();
    if (settings && settings->getInt("Record Mixfile MetaData", 1) != 0 && !side.isEmpty()
        && zo::vekit::fileExists(side))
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

void MixUpload::retryMixUpload()
{
    m_uploadState = kUploadWaiting;
    m_uploadCountdown = kUploadRetryFrames;
    postMixUploadRequest();
    setUploadStatus(true, kUploadWaiting, 0.0f);
}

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

void MixUpload::endMixUpload()
{
    if (m_uploadState == kUploadRunning)
        m_session.postUIMessageId(kUIMsgCancelMixUpload);
    else if (m_uploadState == kUploadEncoding)
        m_session.engine().Sampler().CancelMixExport();
    finishMixUpload(true);
}

void MixUpload::dismissMixUploadStatus()
{
    m_uploadState = kUploadIdle;
    setUploadStatus(false, 0, 0.0f);
}

void MixUpload::deleteMixUploadFiles()
{
    if (!m_session.folders())
        return;
    zo::vekit::removeFile(m_session.folders()->getTempUploadPath());
    zo::vekit::removeFile(mixUploadSideFilePath());
}

} // namespace zo::kesk
