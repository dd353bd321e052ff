#pragma once

#include <ctime>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

class AssetMgr;
class MixUploadLink;
class SessionServices;

// A recording on its way to the mix service: the Ogg Vorbis copy in the
// caches folder, the request the shell's upload client performs, the
// client's events, the status panel and the service's user shown on it.
class MixUpload {
public:
    MixUpload(SessionServices& session, AssetMgr& assets, MixUploadLink& link);

    // The upload client's events: waiting (ok) or failed; progress in
    // percent; finished (reset: back to idle).
    void setMixUploadWaiting(bool ok);
    void setMixUploadProgress(float percent);
    void finishMixUpload(bool reset);
    // Dates the uploaded recording (under its UUID text) and forgets it.
    void onMixUploadFinished();
    // "Monday 22nd December 2026, 14:05" in local time.
    static zo::vekit::String uploadDateText(std::time_t time);
    int mixUploadState() const { return m_uploadState; }
    // `kCmdPrepareMixUpload`: in the idle state, encodes the recording into the
    // temporary upload file; in any state marks an upload as asked for.
    void prepareMixUpload(const AssetResID& recording, const zo::vekit::String& name);
    // `kUIMsgMixUploadRequest` for the shell's upload client; it carries the access token, so
    // it is never logged.
    void buildMixUploadRequest(zo::vekit::UIMessage& out);
    void postMixUploadRequest();
    // `kCmdStartMixUpload`: (re)try, waiting for the client's progress.
    void retryMixUpload();
    // `kCmdEndMixUpload`: the user cancels.
    void cancelMixUpload();
    // The screens end the upload: a sending upload is told to stop, an
    // encoding one stops encoding and its files are removed.
    void endMixUpload();
    // A recording was deleted: the upload prepared from it (not one being
    // sent) ends and its files go with it.
    void recordingDeleted(const zo::vekit::String& recordingUid);
    // `kCmdCancelMixUpload`: the status goes away.
    void dismissMixUploadStatus();
    // The temporary upload file and its side file.
    void deleteMixUploadFiles();
    bool isMixUploadRunning() const;
    bool isMixUploadPending() const { return m_uploadPending; }
    // While encoding or sending the output keeps running in the background.
    bool isMixUploadBusy() const;
    // The status panel as last set, posted again.
    void repostMixUploadStatus();
    void setUploadStatus(bool enable, int state, float progress);
    zo::vekit::String mixUploadSideFilePath() const;
    // Each frame: the waiting request is posted again now and then, the
    // encoding's progress is shown and its end sends the request.
    void serviceMixUpload();

    void setMixcloudUserMetadata(
        const zo::vekit::String& name, const zo::vekit::String& userId, int mixes, int followers);
    void postMixcloudUserInfo();
    // The user's Mixcloud profile page (`kCmdOpenMixcloudProfile`); empty without a stored
    // user id.
    zo::vekit::String mixcloudProfileAddress() const;

private:
    // The track list's copy, removed on the file writer.
    void removeSideFile();

    SessionServices& m_session;
    AssetMgr& m_assets;
    MixUploadLink& m_link;
    int m_uploadState = 0;
    bool m_uploadPending = false;
    int m_uploadCountdown = 0;
    struct UploadStatus {
        bool enable = false;
        int state = 0;
        float progress = 0.0f;
    } m_uploadStatus;
    int m_uploadRepostCountdown = 0;
};

} // namespace zo::kesk
