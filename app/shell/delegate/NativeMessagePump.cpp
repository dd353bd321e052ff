#include "app/shell/delegate/NativeMessagePump.h"

#include <map>
#include <sstream>

#include "app/shell/delegate/INativeHost.h"
#include "app/ui/frames/IHostFrameSession.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/ui/UINavController.h"

namespace zo::kesk {

namespace {

using zo::vekit::boolParam;
using zo::vekit::intParam;
using zo::vekit::String;
using zo::vekit::stringParam;
using zo::vekit::UIMessage;

// The ids this pump handles.
enum NativeMessage : uint32_t {
    kDebugTouchInfo = 12,
    kStartSession = 14,
    kOpenInMenu = 50,
    kShowTextEntry = 70,
    kHideTextEntry = 71,
    kReadTextEntry = 72,
    kFirmwareNotice = 73,
    kSearchClosed = 83,
    kSetDeviceVolume = 112,
    kQueryDeviceVolume = 113,
    kMasterVolume = 115,
    kQueryTextEntry = 124,
    kConnectionLost = 130,
    kShowRatePopup = 131,
    kInterAppHardwareConflict = 153,
    kLowDiskRecordWarning = 168,
    kRecordStoppedDiskFull = 169,
    kOpenVideo = 203,
    kOpenUrl = 204,
    kSetIdleTimer = 217,
    kMixUploadRequest = 245,
    kMixcloudLogin = 247,
    kQueryNetworkStatus = 251,
    kCancelMixUpload = 253,
    kPrefsPageShown = 255,
    kMixUploadEnded = 258,
    kSoundCloudConnectionError = 283,
    kConfirmSoundCloudLogout = 285,
    kMusicLibraryAccessNeeded = 288,
};

void logLine(const char* format, const char* text)
{
    zo::logger::Logger::instance().logf(format, text);
}

} // namespace

NativeMessagePump::NativeMessagePump(
    zo::vekit::UINavController& navController, IHostFrameSession& session, INativeHost& host)
    : m_navController(navController)
    , m_session(session)
    , m_host(host)
{
}

void NativeMessagePump::pump()
{
    UIMessage message;
    while (m_navController.popMessage(message)) {
        handle(message);
    }
}

void NativeMessagePump::handle(const UIMessage& message)
{
    switch (message.getType()) {
    case kDebugTouchInfo:
        m_host.setDebugOverlayText(String(debugTouchText(message).c_str()));
        break;
    case kStartSession:
        m_host.startSession();
        break;
    case kOpenInMenu:
        m_host.launchActivityViewController(message);
        break;
    case kShowTextEntry:
        m_host.textEntryShow(message);
        break;
    case kHideTextEntry:
        m_host.textEntryHide(message);
        break;
    case kReadTextEntry:
        m_host.textEntryRead(message);
        break;
    case kFirmwareNotice: {
        const int installed = intParam(message, "ivalue", 0);
        const int required = intParam(message, "id", 0);
        if (installed < required) {
            m_host.showFirmwareNotice(required, installed, stringParam(message, "textstring"));
        }
        break;
    }
    case kSearchClosed:
        m_host.textEntryClear();
        break;
    case kSetDeviceVolume: {
        float volume = 0;
        if (message.getFloat(String("fvalue"), volume)) {
            m_host.setOutputVolume(volume);
        }
        answerVolume();
        break;
    }
    case kQueryDeviceVolume:
        answerVolume();
        break;
    case kQueryTextEntry:
        m_host.textEntryQuery();
        break;
    case kConnectionLost:
        m_host.showConnectionLostAlert();
        break;
    case kShowRatePopup:
        m_host.showRateThisPopup();
        break;
    case kInterAppHardwareConflict:
        hardwareConflict(message);
        break;
    case kLowDiskRecordWarning:
        m_host.showLowMemoryRecordWarning();
        break;
    case kRecordStoppedDiskFull:
        m_host.showRecordExitWarning();
        break;
    case kOpenVideo:
        openVideo(message);
        break;
    case kOpenUrl:
        openUrl(message);
        break;
    case kSetIdleTimer:
        // The idle timer off is the screensaver off.
        m_host.setScreenSaverEnabled(boolParam(message, "enable", false));
        break;
    case kMixUploadRequest:
        m_host.beginMixcloudUploadTask(message);
        break;
    case kMixcloudLogin:
        m_host.mixcloudLogin(boolParam(message, "enable", false));
        break;
    case kQueryNetworkStatus:
        m_host.sendReachabilityMessage();
        break;
    case kCancelMixUpload:
        m_host.cancelMixUpload();
        break;
    case kPrefsPageShown:
        m_host.refreshMixcloudUser(stringParam(message, "mixcloudaccesstoken"));
        break;
    case kMixUploadEnded:
        m_host.cancelUploadTransitionTimer();
        break;
    case kSoundCloudConnectionError:
        m_host.showConnectionError(String("SoundCloud"));
        break;
    case kConfirmSoundCloudLogout:
        m_host.showSoundCloudLogoutWarning();
        break;
    case kMusicLibraryAccessNeeded:
        m_host.showMediaPlayerAuthorizationNeeded();
        break;
    default:
        break;
    }
}

void NativeMessagePump::answerVolume()
{
    UIMessage answer(kMasterVolume);
    answer.setFloat(String("fvalue"), m_host.outputVolume());
    m_session.postUIMessage(answer);
}

void NativeMessagePump::openVideo(const UIMessage& message)
{
    if (m_host.isVideoPlaying()) {
        return;
    }
    m_host.pauseDecks();
    const String url = stringParam(message, "stringTag");
    // The video page logs the address it opens.
    m_host.showVideo(url, boolParam(message, "enable", false));
}

void NativeMessagePump::openUrl(const UIMessage& message)
{
    const String address = stringParam(message, "stringTag");
    if (!isWebAddress(address.toStdString())) {
        logLine("Not opening \"%s\": not an http or https address\n", address.c_str());
        return;
    }
    m_host.openUrl(address);
    logLine("We are about to open %s in the system browser\n", address.c_str());
}

void NativeMessagePump::hardwareConflict(const UIMessage& message)
{
    const String name = stringParam(message, "textstring");
    const bool interApp = boolParam(message, "enable", false);
    const bool setByHardware = boolParam(message, "setbyhw", false);
    m_host.unsupportedAudiobusHWConnected(setByHardware, name);
    if (setByHardware) {
        const std::map<String, String> parameters {
            { String("Hardware Type"), name },
            { String("Connection Type"), String(interApp ? "Inter-App Audio" : "Audiobus") },
        };
        Analytics::logEvent(String("Audiobus/IAA And Hardware"), parameters, false);
    }
}

bool NativeMessagePump::isWebAddress(const std::string& text)
{
    std::string scheme;
    std::size_t hostStart = 0;
    const std::size_t colon = text.find("://");
    if (colon == std::string::npos) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    hostStart = colon + 3;
    if (hostStart >= text.size() || text[hostStart] == '/' || text[hostStart] == '?' || text[hostStart] == '#') {
        return false;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

std::string NativeMessagePump::debugTouchText(const UIMessage& message)
{
    float first = 0;
    float second = 0;
    message.getFloat(String("fvalue"), first);
    message.getFloat2(String("fvalue2"), second);
    std::ostringstream text;
    text << stringParam(message, "textstring").c_str() << "\nID: " << intParam(message, "id", 0)
         << "\nTAG: " << intParam(message, "tag", 0) << "\n"
         << first << ", " << second;
    return text.str();
}

} // namespace zo::kesk
