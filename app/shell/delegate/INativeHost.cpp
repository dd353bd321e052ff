/*
 * Gives default bodies to the host calls that a concrete host may leave out. Nearly all of them
 * ignore their arguments and hand a short label to notAvailable, which writes one log line, so a
 * message for an absent feature leaves a trace and the caller simply carries on. An override
 * replaces that log line.
 */
#include "app/shell/delegate/INativeHost.h"

#include "vekit/base/Logger.h"

namespace zo::kesk {

void INativeHost::notAvailable(const char* what)
{
    // The label is passed as an argument to a fixed format, so a percent sign in it is not read as
    // a conversion.
    zo::logger::Logger::instance().logf("%s: not available\n", what);
}

void INativeHost::launchActivityViewController(const zo::vekit::UIMessage&)
{
    notAvailable("Open In menu");
}

void INativeHost::showFirmwareNotice(int, int, const zo::vekit::String&)
{
    notAvailable("firmware alert");
}

void INativeHost::showConnectionLostAlert()
{
    notAvailable("connection lost alert");
}

void INativeHost::showRateThisPopup()
{
    notAvailable("rating alert");
}

void INativeHost::unsupportedAudiobusHWConnected(bool, const zo::vekit::String&)
{
    notAvailable("hardware conflict alert");
}

void INativeHost::showLowMemoryRecordWarning()
{
    notAvailable("low disk alert");
}

void INativeHost::showRecordExitWarning()
{
    notAvailable("disk full alert");
}

void INativeHost::showVideo(const zo::vekit::String&, bool)
{
    notAvailable("video page");
}

void INativeHost::beginMixcloudUploadTask(const zo::vekit::UIMessage&)
{
    notAvailable("mix upload");
}

void INativeHost::mixcloudLogin(bool)
{
    notAvailable("upload service sign-in");
}

void INativeHost::sendReachabilityMessage()
{
    notAvailable("network status report");
}

void INativeHost::cancelMixUpload()
{
    notAvailable("mix upload cancel");
}

void INativeHost::refreshMixcloudUser(const zo::vekit::String&)
{
    notAvailable("upload service user");
}

// Silent, unlike its neighbours: this class holds no timer, so there is nothing to stop or report.
void INativeHost::cancelUploadTransitionTimer() { }

void INativeHost::showConnectionError(const zo::vekit::String&)
{
    notAvailable("connection error alert");
}

void INativeHost::showSoundCloudLogoutWarning()
{
    notAvailable("sign-out alert");
}

void INativeHost::showMediaPlayerAuthorizationNeeded()
{
    notAvailable("music library alert");
}

} // namespace zo::kesk
