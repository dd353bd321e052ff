/*
 * Hands a requested video to the system browser through the owner's hooks. A request first pauses
 * the decks, then the network and the address are checked, and the end is reported by a UI message
 * within the same call.
 */
#include "app/video_page/VideoPage.h"

#include "vekit/base/CommandId.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

namespace {

// The comparison is case-sensitive, so a scheme in capitals is refused.
bool isWebAddress(const std::string& address)
{
    return address.starts_with("http://") || address.starts_with("https://");
}
} // namespace

VideoPage::VideoPage(AppAlerts& alerts, Hooks hooks)
    : m_alerts(alerts)
    , m_hooks(std::move(hooks))
{
}

void VideoPage::handleOpenVideo(const zo::vekit::UIMessage& request)
{
    // The flag is up only while showVideo runs, so this drops a request made from inside the
    // openAddress hook.
    if (m_videoIsPlaying)
        return;
    Command pause(kCmdPauseDecks);
    m_hooks.handleCommand(pause);
    zo::vekit::String address;
    readParam(request, UIKey::kStringTag, address);
    bool enable = false;
    readParam(request, UIKey::kEnable, enable);
    m_showVideoUnavailableAlert = enable;
    zo::logger::Logger::instance().logf(
        "We are about to open a full screen video: %s\n", zo::vekit::loggableText(address.c_str()).c_str());
    showVideo(address.c_str());
}

void VideoPage::showVideo(const std::string& address)
{
    // Offline, the finish message goes out only together with the alert; without the alert flag
    // the request ends silently.
    if (!m_hooks.networkReachable()) {
        if (m_showVideoUnavailableAlert) {
            m_showVideoUnavailableAlert = false;
            m_alerts.showVideoError("You must be connected to the internet to view these videos.");
            videoFinished();
        }
        return;
    }
    m_videoIsPlaying = true;
    // A refused or unopened address is only logged and still ends in videoFinished.
    if (!isWebAddress(address))
        zo::logger::Logger::instance().logf(
            "Video address refused (http and https only): %s\n", zo::vekit::loggableText(address.c_str()).c_str());
    else if (!m_hooks.openAddress(address))
        zo::logger::Logger::instance().logf(
            "Video address could not be opened: %s\n", zo::vekit::loggableText(address.c_str()).c_str());
    // The browser plays the video on its own: the page is over at once.
    videoFinished();
}

void VideoPage::videoFinished()
{
    // Cleared before posting, so a handler that requests another video at once passes the check in
    // handleOpenVideo.
    m_videoIsPlaying = false;
    m_hooks.postUIMessage(zo::vekit::UIMessage(kUIMsgVideoFinished));
}

} // namespace zo::kesk
