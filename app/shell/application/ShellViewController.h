#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "app/shell/application/DebugLabelView.h"
#include "app/shell/application/SdlTextInput.h"
#include "app/shell/delegate/FrameLoop.h"
#include "app/shell/delegate/INativeHost.h"
#include "app/shell/delegate/IShellViewController.h"
#include "app/shell/delegate/NativeMessagePump.h"
#include "app/shell/text_field/TextEntry.h"
#include "app/shell/text_field/TextFieldView.h"
#include "platform/ui/FrameReadBack.h"
#include "platform/ui/GLViewController.h"
#include "platform/ui/SplashScreen.h"
#include "vekit/ui/UIDisplayDemand.h"

namespace zo::vekit {
class UserDefaults;
}

namespace zo::kesk {

class AppAlerts;
class CAppDelegate;
class DeviceStatusReporter;
class MixUploadBridge;
class RecordingHandOver;
class VideoPage;
class IShellSession;

// The one view controller of the application: the GL view on the core's
// navigation controller, the frame loop, the native message pump and the
// platform actions it calls (output gain, screensaver, system browser).
// The alerts, device reports, mix upload, "Open In" and video page come
// from the installed periphery; without it they answer "not available".
// Main thread only.
class ShellViewController : public zo::platform::ui::GLViewController,
                            public IShellViewController,
                            public IFrameLoopView,
                            public INativeHost {
public:
    // The user defaults key of the output gain.
    static constexpr const char* kOutputGainKey = "OutputGain";

    ShellViewController(std::unique_ptr<zo::platform::ui::GLSurface> surface, CAppDelegate& core,
        IShellSession& session, zo::vekit::UserDefaults& defaults);

    FrameLoop& frameLoop() { return m_frameLoop; }
    // The heartbeat's share: the core update when ticks stall.
    void heartbeat() { m_frameLoop.heartbeat(); }
    bool isAnimating() const { return m_animating; }
    const zo::vekit::String& debugOverlayText() const { return m_debugText; }
    bool sessionStarted() const { return m_sessionStarted; }
    TextEntry& textEntry() { return m_textEntry; }
    // The platform alerts the pump asks for; null for "not available".
    void installAlerts(AppAlerts* alerts) { m_alerts = alerts; }
    // Battery, clock, disk space and launch count reports; null for none.
    void installDeviceReporter(DeviceStatusReporter* reporter) { m_deviceReporter = reporter; }
    // The mix upload messages and the background hand-over; null for none.
    void installMixUpload(MixUploadBridge* bridge) { m_mixUpload = bridge; }
    // "Open In" for recordings (`kOpenInMenu`) and the video page (`kOpenVideo`); null for none.
    void installRecordingHandOver(RecordingHandOver* handOver) { m_handOver = handOver; }
    void installVideoPage(VideoPage* videoPage) { m_videoPage = videoPage; }
    // The clock and disk space timers' shares.
    void checkTime();
    void checkAvailableDiskSpace();
    // Keys and text for the text field while it is edited, and taps on its
    // clear button while it is shown; true when used.
    bool handleTextEvent(const SDL_Event& event);
    // The launch picture, shown at once until the first frame is drawn.
    void showSplashScreen();
    // The launch picture presented again while it is up: a frame that shows
    // nothing new, which ends the work done before it.
    void presentSplashScreen();
    void hideSplashScreen() { m_splash.hide(); }
    bool isSplashShown() const { return m_splash.isShown(); }
    // The layout-debugging label over the frame (`kUIMsgDebugTouchInfo` fills it).
    void showLayoutDebuggingOverlay() { m_debugLabel.show(); }
    // While a quit waits for the disk: the files still to write, in a box
    // presented at once (the frame loop has ended), over the screens kept
    // as the loop ended (keepScreensForQuit), dimmed.
    void showQuitProgress(std::size_t filesLeft);
    // As the loop ends, while the frames and the session are whole.
    void keepScreensForQuit();
    const DebugLabelView& debugLabel() const { return m_debugLabel; }
    // One drawn frame to a PNG file (see FrameReadBack); empty for none.
    void setFrameCapture(const std::string& path, int frame = zo::platform::ui::FrameReadBack::kDefaultFrame)
    {
        m_readBack = zo::platform::ui::FrameReadBack(path, frame);
    }

    // Run after every frame tick (paused with the ticks while minimized):
    // the services that follow the frames, such as the sync folder's pump.
    void setFrameTask(std::function<void()> task) { m_frameTask = std::move(task); }
    // Run once before the core starts (`kUIMsgStartSession`): what the engine's
    // start waits for, such as the choice of sound device.
    void setBeforeSessionStart(std::function<void()> task) { m_beforeSessionStart = std::move(task); }

    // The application's share of the main loop: its events first, its
    // timers, and when to end.
    void setApplicationHooks(std::function<bool(const SDL_Event&)> events, std::function<double()> secondsToNextTimer,
        std::function<void()> runTimers, std::function<bool()> quit);

    // GLViewController
    void frameTick() override;
    bool handleApplicationEvent(const SDL_Event& event) override { return m_eventHook && m_eventHook(event); }
    double secondsToNextTimer() override { return m_nextTimerHook ? m_nextTimerHook() : -1.0; }
    void runDueTimers() override
    {
        if (m_runTimersHook) {
            m_runTimersHook();
        }
    }
    bool shouldQuit() override { return m_quitHook && m_quitHook(); }
    bool isIdle() override { return m_frameLoop.isIdle(); }

    // IShellViewController
    void activateGlRendering() override;
    void deactivateGlRendering() override;
    void startUploadTransitionTimer() override;
    void cancelUploadTransitionTimer() override;
    bool isUploadTransitionTimerValid() const override;
    void postAppLaunchCountNotification() override;
    void checkBattery() override;
    void stopAnimation() override;

    // IFrameLoopView
    void drawFrame() override;
    void flushGl() override;
    // The first update reports battery, clock and free storage at once, so a
    // load that needs decoding is not refused until the first periodic check.
    void firstUpdateChecks() override;
    void pumpNativeMessages() override { m_pump.pump(); }
    void pollTextEntry() override { m_textEntry.poll(); }

    // INativeHost
    void startSession() override;
    void setDebugOverlayText(const zo::vekit::String& text) override
    {
        m_debugText = text;
        m_debugLabel.setText(text.toStdString());
        zo::vekit::UIDisplayDemand::request();
    }
    float outputVolume() const override;
    void setOutputVolume(float volume) override;
    void setScreenSaverEnabled(bool enabled) override;
    bool openUrl(const zo::vekit::String& address) override;
    void pauseDecks() override;
    bool isVideoPlaying() const override;
    void textEntryShow(const zo::vekit::UIMessage& message) override;
    void textEntryHide(const zo::vekit::UIMessage& message) override;
    void textEntryRead(const zo::vekit::UIMessage& message) override;
    void textEntryClear() override;
    void textEntryQuery() override;
    void showFirmwareNotice(int required, int installed, const zo::vekit::String& text) override;
    void showConnectionLostAlert() override;
    void showRateThisPopup() override;
    void unsupportedAudiobusHWConnected(bool setByHardware, const zo::vekit::String& name) override;
    void showLowMemoryRecordWarning() override;
    void showRecordExitWarning() override;
    void showConnectionError(const zo::vekit::String& service) override;
    void showSoundCloudLogoutWarning() override;
    void showMediaPlayerAuthorizationNeeded() override;
    void beginMixcloudUploadTask(const zo::vekit::UIMessage& message) override;
    void mixcloudLogin(bool login) override;
    void cancelMixUpload() override;
    void refreshMixcloudUser(const zo::vekit::String& accessToken) override;
    void sendReachabilityMessage() override;
    void launchActivityViewController(const zo::vekit::UIMessage& message) override;
    void showVideo(const zo::vekit::String& url, bool showUnavailableAlert) override;

private:
    bool handleTextFieldEvent(const SDL_Event& event);
    // What is drawn over the top frame, last the read-back.
    void drawOverlay(const zo::vekit::UIRect& bounds);
    // Once a frame is on the screen whole: the read-back takes it.
    void frameDrawn();

    CAppDelegate& m_core;
    IShellSession& m_session;
    zo::vekit::UserDefaults& m_defaults;
    FrameLoop m_frameLoop;
    NativeMessagePump m_pump;
    SdlTextInput m_textInput;
    TextEntry m_textEntry;
    TextFieldView m_textFieldView;
    DebugLabelView m_debugLabel;
    // The same box for the quit's wait for the disk.
    DebugLabelView m_quitNotice;
    zo::platform::ui::SplashScreen m_splash;
    zo::platform::ui::FrameReadBack m_readBack { "" };
    bool m_drawingFrame = false;
    AppAlerts* m_alerts = nullptr;
    DeviceStatusReporter* m_deviceReporter = nullptr;
    MixUploadBridge* m_mixUpload = nullptr;
    RecordingHandOver* m_handOver = nullptr;
    VideoPage* m_videoPage = nullptr;
    bool m_animating = true;
    bool m_sessionStarted = false;
    zo::vekit::String m_debugText;
    std::function<bool(const SDL_Event&)> m_eventHook;
    std::function<double()> m_nextTimerHook;
    std::function<void()> m_runTimersHook;
    std::function<bool()> m_quitHook;
    std::function<void()> m_frameTask;
    std::function<void()> m_beforeSessionStart;
};

} // namespace zo::kesk
