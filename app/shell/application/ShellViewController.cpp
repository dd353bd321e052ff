/*
 * Joins the window's view to the core: it draws frames with their overlays, starts the session,
 * and carries out requests for volume, links, text entry, alerts, uploads and video. Each
 * frameTick() updates the frame loop, while drawFrame() draws through the view, which calls back
 * into drawOverlay() and frameDrawn(). Alerts, device reports, uploads, the hand-over and video
 * belong to helpers held as pointers that may be null; without its helper, a call falls back to
 * the INativeHost version, does nothing or answers false.
 */
#include "app/shell/application/ShellViewController.h"

#include <SDL.h>

#include <exception>
#include <string>

#include "app/alerts/AppAlerts.h"
#include "app/device_reports/DeviceStatusReporter.h"
#include "app/mix_upload/MixUploadBridge.h"
#include "app/recording_handover/RecordingHandOver.h"
#include "app/shell/delegate/CAppDelegate.h"
#include "app/shell/delegate/IShellSession.h"
#include "app/video_page/VideoPage.h"
#include "platform/audio/SilentDevicePace.h"
#include "platform/audio/SoftwareOutputGain.h"
#include "vekit/base/Device.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/base/UrlOpener.h"
#include "vekit/base/UserDefaults.h"
#include "vekit/base/UserLine.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/UIDisplayDemand.h"

namespace zo::kesk {

namespace {

using zo::platform::audio::SoftwareOutputGain;

} // namespace

// m_frameLoop and m_pump receive *this while the object is still being built, so their
// constructors must not call back into it.
ShellViewController::ShellViewController(std::unique_ptr<zo::platform::ui::GLSurface> surface, CAppDelegate& core,
    IShellSession& session, zo::vekit::UserDefaults& defaults)
    : GLViewController(std::move(surface), &core.NavController())
    , m_core(core)
    , m_session(session)
    , m_defaults(defaults)
    , m_frameLoop(session, core.NavController(), *this)
    , m_pump(core.NavController(), session, *this)
    , m_textEntry(session, m_textInput)
    , m_textFieldView(m_textEntry)
{
    // Both callbacks capture this, so the view must not call them once the controller's members
    // are gone.
    view().setOverlay([this](const zo::vekit::UIRect& bounds) { drawOverlay(bounds); });
    view().setFrameDrawn([this] { frameDrawn(); });
    // The dark grey behind the frames and around the launch picture.
    view().setClearColor(zo::vekit::UIColor(0.0625f, 0.0625f, 0.0664f, 1.0f));
    // Restores the gain that setOutputVolume() stored; with nothing stored it is 1.0.
    SoftwareOutputGain::instance().setTarget(static_cast<float>(m_defaults.getFloat(kOutputGainKey).value_or(1.0)));
}

// secondsToNextTimer returns a wait in seconds, or a negative value for no timer. As
// ShellApplication supplies it, a deadline of 12.5 at time 12.0 gives 0.5, one already passed
// gives 0, and an empty timer list gives -1.
void ShellViewController::setApplicationHooks(std::function<bool(const SDL_Event&)> events,
    std::function<double()> secondsToNextTimer, std::function<void()> runTimers, std::function<bool()> quit)
{
    m_eventHook = std::move(events);
    m_nextTimerHook = std::move(secondsToNextTimer);
    m_runTimersHook = std::move(runTimers);
    m_quitHook = std::move(quit);
}

void ShellViewController::frameTick()
{
    // Updated first, so isIdle() below is asked after this tick's work. The interval test allows
    // quiet only where idle ticks are really slower: an idle interval of 0.2 against a frame
    // interval of 0.02 passes, while equal intervals keep the device awake even when the loop is
    // idle.
    m_frameLoop.update();
    // The silent stand-in device (no sound card) rests while the ticks idle;
    // the first tick that does not wakes it.
    zo::platform::audio::SilentDevicePace::instance().setQuiet(
        idleFrameInterval() > frameInterval() && m_frameLoop.isIdle());
    if (m_frameTask) {
        m_frameTask();
    }
}

// The frame loop holds the rendering switch (the base's stays off: its
// frame callback is replaced by the frame loop's).
void ShellViewController::activateGlRendering()
{
    m_frameLoop.activateGlRendering();
}

void ShellViewController::deactivateGlRendering()
{
    m_frameLoop.deactivateGlRendering();
}

void ShellViewController::stopAnimation()
{
    // A repeated stop returns here and does not touch the tick pause again, which may have changed
    // in the meantime.
    if (!m_animating) {
        return;
    }
    setTicksPaused(true);
    m_animating = false;
}

void ShellViewController::drawFrame()
{
    // The first frame covers the launch picture.
    m_splash.hide();
    // Marks the span in which frameDrawn() may count a frame for the read-back; a call outside it
    // is ignored.
    m_drawingFrame = true;
    view().drawFrame();
    m_drawingFrame = false;
}

void ShellViewController::drawOverlay(const zo::vekit::UIRect& bounds)
{
    // The order sets what covers what: later items are drawn over earlier ones, so the quit notice
    // ends on top.
    m_splash.draw(bounds);
    m_textFieldView.draw(bounds);
    m_debugLabel.draw(bounds);
    m_quitNotice.draw(bounds);
}

// Has to come before the core terminates; ShellApplication::run() calls it right after the loop
// ends.
void ShellViewController::keepScreensForQuit()
{
    view().keepScreensUnderOverlay();
}

void ShellViewController::showQuitProgress(std::size_t filesLeft)
{
    // A count of 1 gives "1 file left to write"; 0 and 3 both take "files".
    m_quitNotice.setText("Saving before quitting:\n" + std::to_string(filesLeft)
        + (filesLeft == 1 ? " file left to write" : " files left to write"));
    m_quitNotice.show();
    // Presented directly, because no tick draws the notice once the main loop has ended.
    view().presentOverlay();
}

void ShellViewController::frameDrawn()
{
    if (m_drawingFrame) {
        m_readBack.frameDrawn(
            zo::vekit::GLRenderDest::currentViewportWidth(), zo::vekit::GLRenderDest::currentViewportHeight());
        if (m_readBack.isPending()) {
            // The captured frame is counted in drawn frames, changed or not.
            zo::vekit::UIDisplayDemand::request();
        }
    }
}

void ShellViewController::showSplashScreen()
{
    // The picture depends on the width in points and on the tablet idiom, so the device's screen
    // source has to be set before this runs, as ShellApplication does.
    const float width = view().screenMapper()->getBoundsInPoints().size.width;
    if (m_splash.show(zo::platform::ui::SplashScreen::imageName(width, zo::vekit::Device::instance().isPad()))) {
        view().presentOverlay();
    }
}

void ShellViewController::presentSplashScreen()
{
    // Once drawFrame() has hidden the picture, a late launch step presents nothing.
    if (m_splash.isShown()) {
        view().presentOverlay();
    }
}

void ShellViewController::flushGl()
{
    zo::vekit::g_glRenderer.flush();
}

void ShellViewController::startSession()
{
    // The flag is set only after Start() returns, so a call after a failed start tries again and
    // runs m_beforeSessionStart again too.
    if (m_sessionStarted) {
        return;
    }
    if (m_beforeSessionStart) {
        m_beforeSessionStart();
    }
    try {
        m_core.Start();
    } catch (const std::exception& error) {
        // The loop goes on without audio; the user can still quit cleanly.
        zo::vekit::userLine("the session did not start: %s\n", error.what());
        return;
    }
    m_sessionStarted = true;
    zo::vekit::userLine("audio engine running at 44100 Hz; close the window to stop\n");
}

float ShellViewController::outputVolume() const
{
    // This is the target held by the gain, the same value that setOutputVolume() stores.
    return SoftwareOutputGain::instance().target();
}

void ShellViewController::setOutputVolume(float volume)
{
    SoftwareOutputGain::instance().setTarget(volume);
    // Read back from the gain rather than copied from the argument, so the stored value matches
    // what the gain holds even if it adjusted the request.
    m_defaults.setFloat(kOutputGainKey, SoftwareOutputGain::instance().target());
}

void ShellViewController::setScreenSaverEnabled(bool enabled)
{
    if (enabled) {
        SDL_EnableScreenSaver();
    } else {
        SDL_DisableScreenSaver();
    }
}

bool ShellViewController::openUrl(const zo::vekit::String& address)
{
    // False covers both cases: no opener is installed, or the installed one reported failure.
    zo::vekit::UrlOpener* opener = zo::vekit::UrlOpener::installed();
    return opener != nullptr && opener->open(address);
}

void ShellViewController::pauseDecks()
{
    m_session.pauseDecks();
}

void ShellViewController::textEntryShow(const zo::vekit::UIMessage& message)
{
    // The field lies in the overlay, so opening it may change nothing in the frames beneath; the
    // request gets it drawn anyway. Hiding and clearing ask for the same reason.
    zo::vekit::UIDisplayDemand::request();
    m_textEntry.show(message, view().screenMapper()->getBoundsInPoints().size.height);
}

void ShellViewController::textEntryHide(const zo::vekit::UIMessage& message)
{
    zo::vekit::UIDisplayDemand::request();
    m_textEntry.hide(message);
}

void ShellViewController::textEntryRead(const zo::vekit::UIMessage& message)
{
    m_textEntry.read(message);
}

void ShellViewController::textEntryClear()
{
    zo::vekit::UIDisplayDemand::request();
    m_textEntry.clearText();
}

void ShellViewController::textEntryQuery()
{
    m_textEntry.query();
}

bool ShellViewController::handleTextEvent(const SDL_Event& event)
{
    // True makes ShellApplication::handleEvent() return at once, so a key used by the field does
    // not reach its own key handling.
    const bool used = handleTextFieldEvent(event);
    if (used) {
        // The text field is drawn over the frame.
        zo::vekit::UIDisplayDemand::request();
    }
    return used;
}

// The clear button is tested first, whether or not the field is being edited. Keys and text are
// taken only during editing; anything not used returns false and stays available to the caller.
bool ShellViewController::handleTextFieldEvent(const SDL_Event& event)
{
    // The clear button takes its taps before the frames see them.
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT
        && event.button.which != SDL_TOUCH_MOUSEID
        && m_textFieldView.hitsClearButton(static_cast<float>(event.button.x), static_cast<float>(event.button.y))) {
        // SDL can also report a touch as a mouse click, marked SDL_TOUCH_MOUSEID. The condition
        // leaves those to the finger branch below, so one tap clears once.
        m_textEntry.clearButton();
        return true;
    }
    if (event.type == SDL_FINGERDOWN) {
        // SDL gives finger positions as fractions of the window, while the hit test uses points:
        // 0.25 on a surface 1136 points wide gives 284.
        const float x = event.tfinger.x * view().surface().widthPoints();
        const float y = event.tfinger.y * view().surface().heightPoints();
        if (m_textFieldView.hitsClearButton(x, y)) {
            m_textEntry.clearButton();
            return true;
        }
    }
    if (!m_textEntry.isEditing()) {
        return false;
    }
    switch (event.type) {
    case SDL_TEXTINPUT:
        m_textEntry.typeText(event.text.text);
        return true;
    // This is the input method's unfinished composition, kept apart from typed text; the final
    // characters arrive as SDL_TEXTINPUT.
    case SDL_TEXTEDITING:
        m_textEntry.setPreedit(event.edit.text);
        return true;
    // Printable characters come as SDL_TEXTINPUT, so only editing keys are used here. Consuming
    // other keys would hide them from the application and the frames.
    case SDL_KEYDOWN:
        switch (event.key.keysym.sym) {
        case SDLK_BACKSPACE:
            m_textEntry.backspace();
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            m_textEntry.returnKey();
            return true;
        case SDLK_ESCAPE:
            m_textEntry.escape();
            return true;
        case SDLK_v:
            // A bare v is not used here, since its character arrives separately as text.
            if ((event.key.keysym.mod & KMOD_CTRL) != 0) {
                m_textEntry.paste();
                return true;
            }
            return false;
        default:
            return false;
        }
    default:
        return false;
    }
}

void ShellViewController::showFirmwareNotice(int required, int installed, const zo::vekit::String& text)
{
    // The base's version answers when no alerts object is set, and the return keeps both from
    // running. The alert takes only the text; the two numbers reach only the base. The other alert
    // methods below choose in the same way.
    if (m_alerts == nullptr) {
        INativeHost::showFirmwareNotice(required, installed, text);
        return;
    }
    m_alerts->showFirmwareNotice(text.toStdString());
}

void ShellViewController::showConnectionLostAlert()
{
    if (m_alerts == nullptr) {
        INativeHost::showConnectionLostAlert();
        return;
    }
    m_alerts->showConnectionLost();
}

void ShellViewController::showRateThisPopup()
{
    if (m_alerts == nullptr) {
        INativeHost::showRateThisPopup();
        return;
    }
    m_alerts->showRateThisPopup();
}

void ShellViewController::unsupportedAudiobusHWConnected(bool setByHardware, const zo::vekit::String& name)
{
    if (m_alerts == nullptr) {
        INativeHost::unsupportedAudiobusHWConnected(setByHardware, name);
        return;
    }
    // The flag passes through unchanged; only the name is converted for the alerts.
    m_alerts->unsupportedHardwareConnected(setByHardware, name.toStdString());
}

void ShellViewController::showLowMemoryRecordWarning()
{
    if (m_alerts == nullptr) {
        INativeHost::showLowMemoryRecordWarning();
        return;
    }
    m_alerts->showLowMemoryRecordWarning();
}

void ShellViewController::showRecordExitWarning()
{
    if (m_alerts == nullptr) {
        INativeHost::showRecordExitWarning();
        return;
    }
    m_alerts->showRecordExitWarning();
}

void ShellViewController::showConnectionError(const zo::vekit::String& service)
{
    if (m_alerts == nullptr) {
        INativeHost::showConnectionError(service);
        return;
    }
    m_alerts->showConnectionError(service.toStdString());
}

void ShellViewController::showSoundCloudLogoutWarning()
{
    if (m_alerts == nullptr) {
        INativeHost::showSoundCloudLogoutWarning();
        return;
    }
    m_alerts->showSoundCloudLogoutWarning();
}

void ShellViewController::showMediaPlayerAuthorizationNeeded()
{
    if (m_alerts == nullptr) {
        INativeHost::showMediaPlayerAuthorizationNeeded();
        return;
    }
    m_alerts->showMediaPlayerAuthorizationNeeded();
}

void ShellViewController::postAppLaunchCountNotification()
{
    // Without a reporter the call is dropped, with no fallback to the base, and the three checks
    // below do the same.
    if (m_deviceReporter != nullptr) {
        m_deviceReporter->postAppLaunchCountNotification();
    }
}

// Called from ShellApplication's repeating timer and from firstUpdateChecks(). A tick that finds
// no reporter is skipped, and a later one asks again.
void ShellViewController::checkBattery()
{
    if (m_deviceReporter != nullptr) {
        m_deviceReporter->checkBattery();
    }
}

void ShellViewController::checkTime()
{
    if (m_deviceReporter != nullptr) {
        m_deviceReporter->checkTime();
    }
}

void ShellViewController::checkAvailableDiskSpace()
{
    if (m_deviceReporter != nullptr) {
        m_deviceReporter->checkAvailableDiskSpace();
    }
}

// Makes all three reports at once instead of leaving each to its own timer.
void ShellViewController::firstUpdateChecks()
{
    checkBattery();
    checkTime();
    checkAvailableDiskSpace();
}

void ShellViewController::startUploadTransitionTimer()
{
    // The timer belongs to the upload bridge. Without a bridge, starting and cancelling do nothing
    // and isUploadTransitionTimerValid() is false.
    if (m_mixUpload != nullptr) {
        m_mixUpload->startTransitionTimer();
    }
}

void ShellViewController::cancelUploadTransitionTimer()
{
    if (m_mixUpload != nullptr) {
        m_mixUpload->cancelTransitionTimer();
    }
}

bool ShellViewController::isUploadTransitionTimerValid() const
{
    return m_mixUpload != nullptr && m_mixUpload->transitionTimerRunning();
}

void ShellViewController::beginMixcloudUploadTask(const zo::vekit::UIMessage& message)
{
    if (m_mixUpload == nullptr) {
        INativeHost::beginMixcloudUploadTask(message);
        return;
    }
    m_mixUpload->beginUpload(message);
}

void ShellViewController::mixcloudLogin(bool login)
{
    if (m_mixUpload == nullptr) {
        INativeHost::mixcloudLogin(login);
        return;
    }
    // The bridge's login() takes a message, so the flag is packed into one: false, for a logout,
    // travels as kEnable false.
    zo::vekit::UIMessage message(kUIMsgMixcloudLogin);
    message.set(UIKey::kEnable, login);
    m_mixUpload->login(message);
}

void ShellViewController::cancelMixUpload()
{
    if (m_mixUpload == nullptr) {
        INativeHost::cancelMixUpload();
        return;
    }
    m_mixUpload->cancelUpload();
}

void ShellViewController::refreshMixcloudUser(const zo::vekit::String& accessToken)
{
    if (m_mixUpload == nullptr) {
        INativeHost::refreshMixcloudUser(accessToken);
        return;
    }
    // The refresh goes through the bridge's entry for a shown preferences page, with the token
    // carried in the message.
    zo::vekit::UIMessage message(kUIMsgPrefsPageShown);
    message.set(UIKey::kMixcloudAccessToken, accessToken);
    m_mixUpload->preferencesShown(message);
}

void ShellViewController::sendReachabilityMessage()
{
    if (m_deviceReporter == nullptr) {
        INativeHost::sendReachabilityMessage();
        return;
    }
    // The stored state is the network check's; the report re-sends it.
    m_deviceReporter->onNetworkStatusChanged(0);
}

bool ShellViewController::isVideoPlaying() const
{
    // With no video page the answer is false, so callers need no check of their own.
    return m_videoPage != nullptr && m_videoPage->isVideoPlaying();
}

void ShellViewController::launchActivityViewController(const zo::vekit::UIMessage& message)
{
    if (m_handOver == nullptr) {
        INativeHost::launchActivityViewController(message);
        return;
    }
    // The message goes on whole, as it does to the base; no key is read or changed here.
    m_handOver->handle(message);
}

void ShellViewController::showVideo(const zo::vekit::String& url, bool showUnavailableAlert)
{
    if (m_videoPage == nullptr) {
        INativeHost::showVideo(url, showUnavailableAlert);
        return;
    }
    // Both arguments travel in one message: the address under kStringTag and the choice about the
    // alert under kEnable.
    zo::vekit::UIMessage request(kUIMsgOpenVideo);
    request.set(UIKey::kStringTag, url);
    request.set(UIKey::kEnable, showUnavailableAlert);
    m_videoPage->handleOpenVideo(request);
}

} // namespace zo::kesk
