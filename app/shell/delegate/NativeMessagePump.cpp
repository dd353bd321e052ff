/*
 * Turns messages popped from the navigation controller into calls on the platform host. pump
 * drains the queue, and handle picks the action by message type; handle can also be called
 * directly with one message. Simple cases call the host on the spot, longer ones go through a
 * private method. The only answer posted from here to the session is the output volume. The class
 * keeps no state besides its three references.
 */
#include "app/shell/delegate/NativeMessagePump.h"

#include <map>
#include <sstream>

#include "app/shell/delegate/INativeHost.h"
#include "app/ui/frames/IHostFrameSession.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UINavController.h"

namespace zo::kesk {

namespace {

using zo::vekit::boolParam;
using zo::vekit::intParam;
using zo::vekit::String;
using zo::vekit::stringParam;
using zo::vekit::UIMessage;

// The format must hold exactly one %s. The text goes in as an argument, so percent signs in an
// address are not read as format.
void logLine(const char* format, const char* text)
{
    zo::logger::Logger::instance().logf(format, text);
}

} // namespace

// Keeps references only, so all three objects must outlive the pump.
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
    case kUIMsgDebugTouchInfo:
        m_host.setDebugOverlayText(String(debugTouchText(message).c_str()));
        break;
    case kUIMsgStartSession:
        m_host.startSession();
        break;
    case kUIMsgOpenInMenu:
        m_host.launchActivityViewController(message);
        break;
    case kUIMsgShowTextEntry:
        m_host.textEntryShow(message);
        break;
    case kUIMsgHideTextEntry:
        m_host.textEntryHide(message);
        break;
    case kUIMsgReadTextEntry:
        m_host.textEntryRead(message);
        break;
    case kUIMsgFirmwareNotice: {
        // Both numbers fall back to 0, so a message without them shows nothing (0 < 0 is false).
        // Installed 12 and required 15 shows the notice, equal numbers do not. The host takes the
        // required one first.
        const int installed = intParam(message, UIKey::kIntValue, 0);
        const int required = intParam(message, UIKey::kId, 0);
        if (installed < required) {
            m_host.showFirmwareNotice(required, installed, stringParam(message, UIKey::kText));
        }
        break;
    }
    case kUIMsgSearchClosed:
        m_host.textEntryClear();
        break;
    case kUIMsgSetDeviceVolume: {
        float volume = 0;
        // Without a volume in the message nothing is set, but the answer still goes out.
        if (readParam(message, UIKey::kFloatValue, volume)) {
            m_host.setOutputVolume(volume);
        }
        answerVolume();
        break;
    }
    case kUIMsgQueryDeviceVolume:
        answerVolume();
        break;
    case kUIMsgQueryTextEntry:
        m_host.textEntryQuery();
        break;
    case kUIMsgStreamStalled:
        m_host.showConnectionLostAlert();
        break;
    case kUIMsgShowRatePopup:
        m_host.showRateThisPopup();
        break;
    case kUIMsgInterAppHardwareConflict:
        hardwareConflict(message);
        break;
    case kUIMsgLowDiskRecordWarning:
        m_host.showLowMemoryRecordWarning();
        break;
    case kUIMsgRecordStoppedDiskFull:
        m_host.showRecordExitWarning();
        break;
    case kUIMsgOpenVideo:
        openVideo(message);
        break;
    case kUIMsgOpenUrl:
        openUrl(message);
        break;
    case kUIMsgSetIdleTimer:
        // The idle timer off is the screensaver off.
        m_host.setScreenSaverEnabled(boolParam(message, UIKey::kEnable, false));
        break;
    case kUIMsgMixUploadRequest:
        m_host.beginMixcloudUploadTask(message);
        break;
    case kUIMsgMixcloudLogin:
        m_host.mixcloudLogin(boolParam(message, UIKey::kEnable, false));
        break;
    case kUIMsgQueryNetworkStatus:
        m_host.sendReachabilityMessage();
        break;
    case kUIMsgCancelMixUpload:
        m_host.cancelMixUpload();
        break;
    case kUIMsgPrefsPageShown:
        m_host.refreshMixcloudUser(stringParam(message, UIKey::kMixcloudAccessToken));
        break;
    case kUIMsgMixUploadEnded:
        m_host.cancelUploadTransitionTimer();
        break;
    case kUIMsgSoundCloudConnectionError:
        m_host.showConnectionError(String("SoundCloud"));
        break;
    case kUIMsgConfirmSoundCloudLogout:
        m_host.showSoundCloudLogoutWarning();
        break;
    case kUIMsgMusicLibraryAccessNeeded:
        m_host.showMediaPlayerAuthorizationNeeded();
        break;
    default:
        break;
    }
}

// Asks the host for the volume instead of echoing the one requested, so after a set the session
// hears what the host reports.
void NativeMessagePump::answerVolume()
{
    UIMessage answer(kUIMsgMasterVolume);
    answer.set(UIKey::kFloatValue, m_host.outputVolume());
    m_session.postUIMessage(answer);
}

void NativeMessagePump::openVideo(const UIMessage& message)
{
    // Left before the decks are paused, so a second request during a video changes nothing.
    if (m_host.isVideoPlaying()) {
        return;
    }
    m_host.pauseDecks();
    const String url = stringParam(message, UIKey::kStringTag);
    // The video page logs the address it opens.
    m_host.showVideo(url, boolParam(message, UIKey::kEnable, false));
}

void NativeMessagePump::openUrl(const UIMessage& message)
{
    const String address = stringParam(message, UIKey::kStringTag);
    if (!isWebAddress(address.toStdString())) {
        logLine("Not opening \"%s\": not an http or https address\n", address.c_str());
        return;
    }
    m_host.openUrl(address);
    logLine("We are about to open %s in the system browser\n", address.c_str());
}

// The host is told of the conflict either way; the analytics event is logged only when
// kSetByHardware is true, and a message without it counts as false.
void NativeMessagePump::hardwareConflict(const UIMessage& message)
{
    const String name = stringParam(message, UIKey::kText);
    const bool interApp = boolParam(message, UIKey::kEnable, false);
    const bool setByHardware = boolParam(message, UIKey::kSetByHardware, false);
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
        // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative,
        // count as <= 0x20 and be refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

std::string NativeMessagePump::debugTouchText(const UIMessage& message)
{
    // Initialised because readParam's result is ignored here. Values 1.5 and 2.0 print as "1.5, 2"
    // on the last line, after the text, ID and TAG lines.
    float first = 0;
    float second = 0;
    readParam(message, UIKey::kFloatValue, first);
    readParam(message, UIKey::kSecondFloatValue, second);
    std::ostringstream text;
    text << stringParam(message, UIKey::kText).c_str() << "\nID: " << intParam(message, UIKey::kId, 0)
         << "\nTAG: " << intParam(message, UIKey::kTag, 0) << "\n"
         << first << ", " << second;
    return text.str();
}

} // namespace zo::kesk
