#pragma once

#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

// The platform side of the native message pump: what the view controller
// and its overlays do for each message. The alerts, the video page, the
// "Open In" menu, the upload client and the network report belong to the
// shell's periphery; until it is installed they log "not available".
class INativeHost {
public:
    virtual ~INativeHost() = default;

    // `kStartSession`: CAppDelegate::Start.
    virtual void startSession() = 0;
    // `kDebugTouchInfo`: the layout-debugging overlay's text.
    virtual void setDebugOverlayText(const zo::vekit::String& text) = 0;
    // `kSetDeviceVolume` and `kQueryDeviceVolume`: the software output gain (1.0 = unity).
    virtual float outputVolume() const = 0;
    virtual void setOutputVolume(float volume) = 0;
    // `kSetIdleTimer`.
    virtual void setScreenSaverEnabled(bool enabled) = 0;
    // `kOpenUrl`: through the installed opener; false when nothing opened.
    virtual bool openUrl(const zo::vekit::String& address) = 0;
    // `kOpenVideo`: pauses the two decks (`kCmdPauseDecks`).
    virtual void pauseDecks() = 0;
    virtual bool isVideoPlaying() const = 0;

    // Text entry (`kShowTextEntry`, `kHideTextEntry`, `kReadTextEntry`, `kSearchClosed`, `kQueryTextEntry`).
    virtual void textEntryShow(const zo::vekit::UIMessage& message) = 0;
    virtual void textEntryHide(const zo::vekit::UIMessage& message) = 0;
    virtual void textEntryRead(const zo::vekit::UIMessage& message) = 0;
    virtual void textEntryClear() = 0;
    virtual void textEntryQuery() = 0;

    // The periphery.
    virtual void launchActivityViewController(const zo::vekit::UIMessage& message);
    virtual void showFirmwareNotice(int required, int installed, const zo::vekit::String& text);
    virtual void showConnectionLostAlert();
    virtual void showRateThisPopup();
    virtual void unsupportedAudiobusHWConnected(bool setByHardware, const zo::vekit::String& name);
    virtual void showLowMemoryRecordWarning();
    virtual void showRecordExitWarning();
    virtual void showVideo(const zo::vekit::String& url, bool showUnavailableAlert);
    virtual void beginMixcloudUploadTask(const zo::vekit::UIMessage& message);
    virtual void mixcloudLogin(bool login);
    virtual void sendReachabilityMessage();
    virtual void cancelMixUpload();
    virtual void refreshMixcloudUser(const zo::vekit::String& accessToken);
    virtual void cancelUploadTransitionTimer();
    virtual void showConnectionError(const zo::vekit::String& service);
    virtual void showSoundCloudLogoutWarning();
    virtual void showMediaPlayerAuthorizationNeeded();

protected:
    static void notAvailable(const char* what);
};

} // namespace zo::kesk
