/*
 * Joins the mix upload bridge to the real application on both sides. SessionMgrMixUploadCore turns
 * the bridge's core calls into calls on parts of the SessionMgr, converting std::string to the
 * library's String on the way. MixCloudUploadClient passes requests to the HTTP manager and
 * returns the manager's delegate callbacks to the bridge. Callbacks that arrive while no bridge is
 * connected are dropped.
 */
#include "app/mix_upload/ApplicationMixUpload.h"

#include "app/mix_upload/MixUploadBridge.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/Analytics.h"

namespace zo::kesk {

void SessionMgrMixUploadCore::setMixUploadWaiting(bool waiting)
{
    m_session.mixUpload().setMixUploadWaiting(waiting);
}
void SessionMgrMixUploadCore::setMixUploadProgress(float progress)
{
    m_session.mixUpload().setMixUploadProgress(progress);
}
void SessionMgrMixUploadCore::onMixUploadFinished()
{
    m_session.mixUpload().onMixUploadFinished();
}
void SessionMgrMixUploadCore::finishMixUpload(bool reset)
{
    m_session.mixUpload().finishMixUpload(reset);
}
void SessionMgrMixUploadCore::deleteMixUploadFiles()
{
    m_session.mixUpload().deleteMixUploadFiles();
}
void SessionMgrMixUploadCore::setMixcloudAccessToken(const std::string& token)
{
    // The token belongs to the streaming part of the session, unlike the other upload calls, which
    // go to mixUpload().
    m_session.streaming().setMixcloudAccessToken(zo::vekit::String(token));
}
void SessionMgrMixUploadCore::setMixcloudUserMetadata(
    const std::string& name, const std::string& username, int mixes, int followers)
{
    m_session.mixUpload().setMixcloudUserMetadata(
        zo::vekit::String(name), zo::vekit::String(username), mixes, followers);
}
void SessionMgrMixUploadCore::postMixcloudUserInfo()
{
    m_session.mixUpload().postMixcloudUserInfo();
}
bool SessionMgrMixUploadCore::isMixUploadRunning() const
{
    return m_session.mixUpload().isMixUploadRunning();
}
bool SessionMgrMixUploadCore::isMixUploadPending() const
{
    return m_session.mixUpload().isMixUploadPending();
}
zo::vekit::UIMessage SessionMgrMixUploadCore::buildMixUploadRequest()
{
    // The session fills a message passed by reference; it is returned by value, so the caller owns
    // its own request.
    zo::vekit::UIMessage request;
    m_session.mixUpload().buildMixUploadRequest(request);
    return request;
}
void SessionMgrMixUploadCore::postUIMessage(const zo::vekit::UIMessage& message)
{
    m_session.postUIMessage(message);
}
void SessionMgrMixUploadCore::logEvent(const std::string& name)
{
    Analytics::logEvent(zo::vekit::String(name), false);
}

MixCloudUploadClient::MixCloudUploadClient(LOMA_MixCloudHTTPManager& manager)
    : m_manager(manager)
{
    // The manager is given this object's address, so the client must stay alive and in place for
    // as long as the manager may call back.
    m_manager.setDelegate(this);
}

void MixCloudUploadClient::uploadSong(
    const std::string& mixFile, const std::string& metadataFile, const std::string& name, const std::string& token)
{
    // The progress and error delegates are set ahead of the request, so that its first report
    // already has a receiver. Login and user metadata results come through the delegate set in the
    // constructor.
    m_manager.setProgressDelegate(this);
    m_manager.setErrorDelegate(this);
    m_manager.uploadSong(
        zo::vekit::String(mixFile), zo::vekit::String(metadataFile), zo::vekit::String(name), zo::vekit::String(token));
}

void MixCloudUploadClient::startUserMetadata(const std::string& token)
{
    m_manager.startMixcloudUserMetadataWorkflow(zo::vekit::String(token));
}

void MixCloudUploadClient::loginFinishedWithStatus(int64_t status, const zo::vekit::String&)
{
    // Only the status goes on to the bridge, here and in the two callbacks below; the accompanying
    // text is dropped. The null test covers the time before connect() is called.
    if (m_bridge)
        m_bridge->loginFinished(status);
}

void MixCloudUploadClient::userMetadataFinishedWithStatus(int64_t status, const zo::vekit::String&)
{
    if (m_bridge)
        m_bridge->userMetadataFinished(status);
}

void MixCloudUploadClient::uploadFinishedWithStatus(int64_t status, const zo::vekit::String&)
{
    if (m_bridge)
        m_bridge->uploadFinished(status);
}

// The time estimate is not passed on: the core takes the progress only.
void MixCloudUploadClient::updateUploadProgressTo(double progress, uint32_t)
{
    if (m_bridge)
        m_bridge->uploadProgress(progress);
}

void MixCloudUploadClient::uploadFailed()
{
    if (m_bridge)
        m_bridge->uploadFailed();
}

} // namespace zo::kesk
