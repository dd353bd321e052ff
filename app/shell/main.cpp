// Process entry of the application: the process-wide services first (heap
// tuning, libcurl, the URL opener, the start-up of AppStartup, the sound
// device), then the shell: the application object launches the window and
// the core and runs the main loop until the window closes or SIGINT or
// SIGTERM arrives. After an orderly run the process ends once the core has
// shut down and saved; the rest is not torn down (ProcessEnd.h).
//
// Usage: turnovadj [--help | --version | URL]. A URL (a sign-in callback, as the desktop entry
// passes it) goes to the running instance when there is one, and this start
// ends; otherwise this start becomes the instance and routes it after launch.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/alerts/AppAlerts.h"
#include "app/device_reports/DeviceStatusReporter.h"
#include "app/device_reports/SessionMgrDeviceStatusCore.h"
#include "app/device_reports/SystemDeviceProbe.h"
#include "app/mix_upload/ApplicationMixUpload.h"
#include "app/mix_upload/MixUploadBridge.h"
#include "app/recording_handover/RecordingHandOver.h"
#include "app/shell/application/AudioDeviceChoice.h"
#include "app/shell/application/DisplayGoneNotice.h"
#include "app/shell/application/EndWatchdog.h"
#include "app/shell/application/QuitSignal.h"
#include "app/shell/application/ShellAccessories.h"
#include "app/shell/application/ShellApplication.h"
#include "app/shell/application/ShellUploadTimers.h"
#include "app/shell/application/ShellViewController.h"
#include "app/shell/application/UrlForwarder.h"
#include "app/shell/application/WindowAlertService.h"
#include "app/shell/application/WindowIdiom.h"
#include "app/shell/delegate/CAppDelegate.h"
#include "app/shell/delegate/LaunchArguments.h"
#include "app/shell/delegate/MainLoopTasks.h"
#include "app/shell/delegate/UrlCallbackRouter.h"
#include "app/shell/robot/NavControllerRobotGestures.h"
#include "app/shell/session/SessionMgrDeckFrameSession.h"
#include "app/shell/session/SessionMgrShellSession.h"
#include "app/shell/startup/AppStartup.h"
#include "app/shell/startup/ForkedChildGuard.h"
#include "app/shell/startup/ProcessEnd.h"
#include "app/ui/frames/DeckFrameForDevice.h"
#include "app/ui/frames/UIDeckFrameBase.h"
#include "app/ui/frames/UIHostFrame.h"
#include "app/video_page/VideoPage.h"
#include "core/audio/device/AudiobusManager.h"
#include "core/net/NetworkCheck.h"
#include "core/net/NetworkStatus.h"
#include "core/online/CurlNetworking.h"
#include "core/online/LOMA_MixCloudHTTPManager.h"
#include "core/online/MixcloudConfig.h"
#include "core/robot/RobotFrameworkSetup.h"
#include "core/robot_session/SessionMgrRobotSession.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/library/CollectionSyncControl.h"
#include "core/sync/BorrowedCloudContainer.h"
#include "core/sync/iCloudFileManager.h"
#include "platform/audio/SdlAudioDevice.h"
#include "platform/audio/SdlAudioDriver.h"
#include "platform/cloud/SyncFolderContainer.h"
#include "platform/interapp/JackInterAppSession.h"
#include "platform/net/NetlinkReachabilityMonitor.h"
#include "platform/robot/RobotAccess.h"
#include "platform/robot/XmlRpcTransport.h"
#include "platform/ui/DisplayCallGate.h"
#include "platform/ui/FrameReadBack.h"
#include "platform/ui/HeapTuning.h"
#include "platform/ui/SdlFileOpener.h"
#include "platform/ui/SdlGLSurface.h"
#include "platform/ui/SdlUrlOpener.h"
#include "platform/ui/ViewSurfaceFactory.h"
#include "platform/ui/XConnectionLoss.h"
#include "platform/ui/XDisplayWatch.h"
#include "platform/ui/XProtocolErrors.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/InstanceLock.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UserDefaults.h"
#include "vekit/base/UserLine.h"

namespace {

// The folder the collection is synced through (any file-sync tool's).
constexpr const char* kSyncFolderSetting = "Sync Folder";

// The sign-in callbacks' receivers: the streaming service's client of the
// session and the mix service's upload client.
class SessionUrlTargets : public zo::kesk::IUrlCallbackTargets {
public:
    SessionUrlTargets(zo::kesk::SessionMgr& session, zo::kesk::LOMA_MixCloudHTTPManager& mixService)
        : m_session(session)
        , m_mixService(mixService)
    {
    }
    void mixcloudCallback(const zo::vekit::String& url) override
    {
        m_mixService.startMixcloudAccessTokenGenerationWithURL(url);
    }
    void soundCloudCallback(const zo::vekit::String& url) override
    {
        m_session.soundCloudWeb().queueRequestWithId(2, url, true, 0);
    }

private:
    zo::kesk::SessionMgr& m_session;
    zo::kesk::LOMA_MixCloudHTTPManager& m_mixService;
};

// What the alerts' buttons do: the rating offer and the streaming service's
// sign-out go to the session, addresses to the system browser.
class SessionAlertActions : public zo::kesk::AlertActions {
public:
    explicit SessionAlertActions(zo::kesk::SessionMgr& session)
        : m_session(session)
    {
    }
    void handleRatePopup(bool later) override { m_session.notices().handleRatePopup(later); }
    void logoutSoundCloud() override { m_session.streaming().logoutSoundCloud(); }
    void openAddress(const std::string& address) override
    {
        zo::vekit::UrlOpener* opener = zo::vekit::UrlOpener::installed();
        if (opener == nullptr || !opener->open(zo::vekit::String(address.c_str()))) {
            zo::logger::Logger::instance().logf(
                "could not open %s\n", zo::vekit::loggableText(address.c_str()).c_str());
        }
    }

private:
    zo::kesk::SessionMgr& m_session;
};

std::string settingText(zo::kesk::SessionMgr& session, const char* key)
{
    if (session.settings() == nullptr) {
        return std::string();
    }
    return session.settings()->getString(zo::vekit::String(key), zo::vekit::String(), 0).toStdString();
}

constexpr const char* kAnotherInstanceText
    = "Turnova DJ is already running for this home folder. Use the open window; this one closes and changes nothing.";

// Starts the robot server (feature toggle "robot" only) with a fresh secret
// and writes its address, secret included, to "robot-address" in the home
// folder (mode 0600), where test scripts read it.
void publishRobotAddress(std::unique_ptr<zo::kesk::RobotServer>& robot, const zo::kesk::RobotTestContext& context,
    zo::kesk::SessionMgr& session, const std::string& home)
{
    try {
        const std::string secret = zo::platform::robot::makeRobotSecret();
        robot = zo::kesk::setupRobotFramework(context, std::make_unique<zo::platform::robot::XmlRpcTransport>(secret),
            settingText(session, "Robot Server Address"));
        if (robot) {
            zo::platform::robot::writeRobotAddressFile(home + "/" + zo::platform::robot::kRobotAddressFileName,
                zo::platform::robot::robotAddress(robot->boundAddress(), secret));
        }
    } catch (const std::exception& error) {
        zo::logger::Logger::instance().logf("Robot server not started: %s\n", error.what());
        robot.reset();
    }
}

// Ends the process when an asked end does not come from the main thread in
// time (it sits in a driver that never returns); made first in main, before
// the quit signal's handlers, and never destroyed.
zo::kesk::EndWatchdog* g_endWatchdog = nullptr;

// What the end on a lost display can still save: the session file, once
// the core runs. Main thread only, set while the loop runs.
std::function<void()> g_saveOnLostDisplay;

// The display went away for the window (its server, its connection, or the
// window itself): said once, whoever sees it first, before the loop ends on it.
zo::kesk::DisplayGoneNotice g_displayGone { zo::kesk::DisplayGoneNotice::toUser() };

void sayDisplayGone(zo::platform::ui::XDisplayWatch::Loss loss)
{
    g_displayGone.say(loss == zo::platform::ui::XDisplayWatch::Loss::kConnection
            ? "The connection to the display was lost"
            : "The window was destroyed by another program");
}

// The X server went away: nothing more can be drawn, and the loop cannot be
// left in order from inside the X library. The session is saved when it can
// be (no window system call), the log ended and the process ends without
// its teardown, as after an orderly run (status 1: the run did not end as
// asked). Should the end watchdog have taken the main thread's state over
// already (this handler can run inside a frame's swap), it ends the process.
[[noreturn]] void endOnLostDisplay()
{
    if (!zo::platform::ui::DisplayCallGate::process().keepOnMainThread()) {
        for (;;)
            pause();
    }
    g_endWatchdog->mainThreadEnds();
    // The end's bound counts from here when the display watch's thread has
    // not seen the loss yet: a save that stalls does not hold the end.
    g_endWatchdog->ask(zo::kesk::EndWatchdog::Cause::kDisplayGone);
    sayDisplayGone(zo::platform::ui::XDisplayWatch::Loss::kConnection);
    auto& logger = zo::logger::Logger::instance();
    if (g_saveOnLostDisplay) {
        g_saveOnLostDisplay();
        logger.logf("session saved\n");
    }
    logger.stop();
    std::fflush(nullptr);
    std::_Exit(1);
}

// Another thread saw the display go (the display watch): the main loop is
// asked to end, and the watchdog ends the process should it not.
void onDisplayGone(zo::platform::ui::XDisplayWatch::Loss loss)
{
    sayDisplayGone(loss);
    g_endWatchdog->ask(zo::kesk::EndWatchdog::Cause::kDisplayGone);
    SDL_Event quit {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// The X library met an error about the window (main thread, inside the X
// library): the loop sees the flag at its next turn.
void onWindowGoneError()
{
    sayDisplayGone(zo::platform::ui::XDisplayWatch::Loss::kWindow);
    g_endWatchdog->ask(zo::kesk::EndWatchdog::Cause::kDisplayGone);
}

// Whether SDL's event queue takes events: a quit signal's wake-up pushes
// one only then (before, the start looks at the request itself).
std::atomic<bool> g_eventsReady { false };

void routeUrl(const std::string& url, zo::kesk::IUrlCallbackTargets& targets)
{
    zo::kesk::UrlCallbackRouter::accept(url, targets, bool(zo::vekit::FeatureToggle(zo::kesk::kFeatureSoundcloud)));
}

} // namespace

int main(int argc, char** argv)
{
    // The command line first: --help, --version and anything the
    // application does not take never start a run.
    const zo::kesk::LaunchArguments arguments = zo::kesk::LaunchArguments::parse(argc, argv);
    switch (arguments.action) {
    case zo::kesk::LaunchArguments::Action::PrintUsage:
        std::fputs(zo::kesk::LaunchArguments::usage("turnovadj").c_str(), stdout);
        return 0;
    case zo::kesk::LaunchArguments::Action::PrintVersion:
        std::printf("turnovadj %s\n", TURNOVA_VERSION);
        return 0;
    case zo::kesk::LaunchArguments::Action::Refuse:
        std::fprintf(stderr, "turnovadj: %s (see --help)\n", arguments.error.c_str());
        return 2;
    case zo::kesk::LaunchArguments::Action::Run:
        break;
    }
    // First, before anything draws: keeps Mesa's per-frame buffers in the heap.
    zo::platform::ui::HeapTuning::applyForDrawing();
    // libcurl's process-wide state, before any thread starts.
    zo::kesk::CurlNetworking::initializeGlobalState();
    // SIGINT and SIGTERM end the run as closing the window does, at once
    // also while the loop idles. Installed before anything that a signal's
    // default action would lose (the log, the home's claims); a request
    // that arrives before the window is looked at by the start itself.
    // Whatever holds the main thread, an asked end comes within bounds.
    zo::kesk::EndWatchdog endWatchdog(
        zo::platform::ui::DisplayCallGate::process(), &zo::kesk::EndWatchdog::endProcessNow);
    g_endWatchdog = &endWatchdog;
    zo::kesk::QuitSignal quitSignal([] {
        g_endWatchdog->ask(zo::kesk::EndWatchdog::Cause::kQuitSignal);
        if (!g_eventsReady.load()) {
            return;
        }
        SDL_Event quit {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    // Sign-in pages open in the system browser.
    zo::platform::ui::SdlUrlOpener urlOpener;
    zo::vekit::UrlOpener::install(&urlOpener);
    zo::kesk::AppStartup startup;
    if (!startup.start()) {
        return 1;
    }
    const std::string& launchUrl = arguments.url;
    const std::string socketPath = zo::kesk::UrlForwarder::socketPath(startup.home().toStdString());
    if (!launchUrl.empty() && !socketPath.empty() && zo::kesk::UrlForwarder::forward(socketPath, launchUrl)) {
        zo::vekit::userLine("URL handed to the running instance\n");
        startup.finish();
        zo::vekit::UrlOpener::install(nullptr);
        return 0;
    }
    // One instance per home folder: a second would save over the first's
    // files, and would take its URL socket. It changes nothing and says why,
    // in the log only: there is no window yet to hold an alert, and SDL's
    // message box on X11 is drawn by a forked copy of this process, which a
    // quit or a lost display can leave running.
    if (startup.anotherInstanceRuns()) {
        // A tool that writes the home holds the same claim while it writes.
        const std::string holder = startup.instanceHolder();
        if (holder.rfind(zo::kesk::InstanceLock::kApplicationName, 0) == 0)
            zo::vekit::userLine("%s (home folder %s)\n", kAnotherInstanceText, startup.home().c_str());
        else
            zo::vekit::userLine("%s is writing to this home folder (%s). Start Turnova DJ again when it has ended; "
                                "this one closes and changes nothing.\n",
                holder.c_str(), startup.home().c_str());
        startup.finish();
        zo::vekit::UrlOpener::install(nullptr);
        return 1;
    }
    // A copy of the process forked to show a box ends with it and holds
    // none of its claims.
    zo::kesk::ForkedChildGuard::install();
    zo::kesk::UrlForwarder forwarder;
    if (!socketPath.empty()) {
        forwarder.listen(socketPath);
    }
    // Asked to end before anything was loaded: nothing to save.
    if (zo::kesk::QuitSignal::requested()) {
        zo::vekit::userLine("Quit requested during the start; Turnova DJ ends\n");
        forwarder.close();
        startup.finish();
        zo::vekit::UrlOpener::install(nullptr);
        zo::kesk::endProcessAfterShutdown(0);
    }
    zo::platform::ui::SdlGLSurface::preferEgl();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        zo::vekit::userLine("SDL could not start: %s\n", SDL_GetError());
        forwarder.close();
        startup.finish();
        zo::vekit::UrlOpener::install(nullptr);
        zo::kesk::endProcessAfterShutdown(1);
    }
    g_eventsReady.store(true);
    // On X11: a lost display ends the process without the teardown; a
    // protocol error is logged and the run goes on.
    zo::platform::ui::XConnectionLoss::install(&endOnLostDisplay);
    zo::platform::ui::XProtocolErrors::install();
    zo::platform::audio::SdlAudioDriver::installAsDefault();

    int status = 0;
    {
        // Without a sound device, SDL's dummy device keeps real-time pace
        // silently; the look for one runs beside the start-up and is waited
        // for only when the engine starts, after the first frame.
        zo::kesk::AudioDeviceChoice audioDevice;
        // One user defaults object per process, lent to every user.
        zo::vekit::UserDefaults defaults(
            zo::vekit::joinPath(startup.home(), zo::vekit::String(zo::vekit::UserDefaults::kFileName)).toStdString());
        // The collection sync's container: the folder of the setting
        // "Sync Folder" (none while unset), kept here for the whole run and
        // pumped after every frame tick; the session gets a stand-in that
        // calls it.
        zo::platform::cloud::SyncFolderContainer syncFolder(
            std::string(), defaults, zo::kesk::iCloudFileManager::kFilePattern);
        // The inter-app output: a JACK port pair while a JACK server runs,
        // looked for off the main thread (also when it starts after us).
        zo::kesk::AudiobusManager::SetSessionFactory(zo::platform::interapp::JackInterAppSession::lookingFactory());
        zo::kesk::SessionMgr session;
        // Every change of the user defaults is queued on the session's file
        // writer from here on.
        defaults.setFileWriter(session.fileWriter());
        zo::kesk::SessionMgrShellSession shellSession(session);
        zo::kesk::SessionMgrDeckFrameSession deckFrameSession(session);
        zo::kesk::CAppDelegate core(shellSession, [&shellSession, &deckFrameSession] {
            return std::make_unique<zo::kesk::UIHostFrame>(
                shellSession, [&deckFrameSession] { return zo::kesk::makeDeckFrame(deckFrameSession); });
        });
        zo::kesk::ShellApplication::Options options;
        options.bundleVersion = zo::vekit::String(TURNOVA_VERSION);
        options.quitRequested = [] { return zo::kesk::QuitSignal::requested() || g_displayGone.gone(); };
        // The display's end is watched off the main thread from the window's start.
        std::unique_ptr<zo::platform::ui::XDisplayWatch> displayWatch;
        options.windowOpened = [&displayWatch](SDL_Window* window) {
            displayWatch = std::make_unique<zo::platform::ui::XDisplayWatch>(window, &onDisplayGone);
            zo::platform::ui::XProtocolErrors::watchWindow(displayWatch->window(), &onWindowGoneError);
        };
        const zo::kesk::WindowIdiom::Size windowSize = zo::kesk::WindowIdiom::windowSize(
            zo::kesk::WindowIdiom::chosen(std::getenv(zo::kesk::WindowIdiom::kEnvironmentVariable), defaults));
        options.widthPoints = windowSize.widthPoints;
        if (const char* capture = std::getenv(zo::platform::ui::FrameReadBack::kEnvironmentVariable)) {
            options.frameCapturePath = capture;
        }
        options.heightPoints = windowSize.heightPoints;
        // The robot test server (feature toggle "robot" only); stopped when
        // the loop ends, before the session closes its command queue.
        std::unique_ptr<zo::kesk::SessionMgrRobotSession> robotSession;
        std::unique_ptr<zo::kesk::NavControllerRobotGestures> robotGestures;
        zo::kesk::RobotTestContext robotContext;
        std::unique_ptr<zo::kesk::RobotServer> robot;
        // Once the loop has ended the process ends after the core's shutdown:
        // the sound device is only paused, and the process's end closes it.
        options.windowShownAtEnd
            = [] { return !g_displayGone.gone() && !zo::platform::ui::ViewSurfaceFactory::headlessRequested(); };
        options.loopEnded = [&robot] {
            g_endWatchdog->mainThreadEnds();
            robot.reset();
            zo::platform::audio::SdlAudioDevice::setProcessEnding(true);
        };
        zo::kesk::ShellApplication application(core, shellSession, defaults, startup.folders(), options);
        if (application.didFinishLaunching()) {
            application.viewController().setBeforeSessionStart([&audioDevice] { audioDevice.apply(); });
            if (session.settings() != nullptr) {
                startup.addWebSocketLog(*session.settings());
            }
            // Installed before the session starts its collection sync.
            syncFolder.setFolder(settingText(session, kSyncFolderSetting));
            session.syncControl().setCloudContainer(std::make_unique<zo::kesk::BorrowedCloudContainer>(syncFolder));
            application.viewController().setFrameTask([&syncFolder] { syncFolder.pump(); });
            // Controllers appear as sockets in the accessories folder.
            zo::kesk::ShellAccessories accessories(session.accessories(),
                zo::kesk::ShellAccessories::folderFor(
                    settingText(session, zo::kesk::ShellAccessories::kFolderSetting), startup.home().toStdString()),
                [&session](const zo::vekit::UIMessage& message) { session.postUIMessage(message); });
            // Alert answers come back from the alert thread as main-loop tasks.
            robotSession = std::make_unique<zo::kesk::SessionMgrRobotSession>(session);
            robotGestures = std::make_unique<zo::kesk::NavControllerRobotGestures>(core.NavController());
            robotContext = { robotSession.get(), session.getCommandQueue(), robotGestures.get() };
            publishRobotAddress(robot, robotContext, session, startup.home().toStdString());
            zo::kesk::MainLoopTasks mainLoopTasks;
            application.timers().schedule(application.now(), 0.05, [&mainLoopTasks] { mainLoopTasks.runAll(); });
            // Alerts show in the window's own alert box, drawn by the
            // application: no second process is made for them. Without a
            // display they go to the log.
            zo::kesk::WindowAlertService alertService(zo::platform::ui::ViewSurfaceFactory::headlessRequested()
                    ? nullptr
                    : dynamic_cast<zo::kesk::UIHostFrame*>(core.HostFrame()),
                [&mainLoopTasks](std::function<void()> task) { mainLoopTasks.post(std::move(task)); });
            SessionAlertActions alertActions(session);
            zo::kesk::AppAlerts alerts(alertService, alertActions,
                { settingText(session, "Store URL"), settingText(session, "Firmware Update URL"), session.musicFolder(),
                    startup.home().toStdString() },
                &defaults);
            application.viewController().installAlerts(&alerts);
            zo::kesk::RecordingHandOver handOver(
                zo::vekit::joinPath(startup.home(), zo::vekit::String("HandOver")).toStdString(),
                session.recording().recordingsFolder().toStdString(), alertService,
                &zo::platform::ui::openFileWithDefaultApplication,
                [&session](const zo::vekit::UIMessage& message) { session.postUIMessage(message); });
            application.viewController().installRecordingHandOver(&handOver);
            zo::kesk::VideoPage videoPage(alerts,
                { [&session](Command& command) { session.handleCommand(command); },
                    [&session](const zo::vekit::UIMessage& message) { session.postUIMessage(message); },
                    [&urlOpener](
                        const std::string& address) { return urlOpener.open(zo::vekit::String(address.c_str())); },
                    &zo::kesk::NetworkStatus::isReachable });
            application.viewController().installVideoPage(&videoPage);
            zo::kesk::SessionMgrDeviceStatusCore deviceCore(session);
            zo::kesk::SystemDeviceProbe deviceProbe;
            zo::kesk::DeviceStatusReporter deviceReporter(
                deviceCore, deviceProbe, session.recording().recordingsFolder().toStdString(), &defaults);
            application.viewController().installDeviceReporter(&deviceReporter);
            zo::platform::net::NetlinkReachabilityMonitor reachability;
            zo::kesk::NetworkCheck network(reachability, [&deviceReporter](int32_t networkStatus) {
                // A debug print: nothing here a DJ acts on.
                zo::vekit::logMessage("network status %d\n", static_cast<int>(networkStatus));
                deviceReporter.onNetworkStatusChanged(networkStatus);
            });
            application.timers().schedule(application.now(), 0.1, [&network] { network.check(); });
            // The mix upload: the core's requests to the service's client and
            // its answers back; the client's reports arrive on the main loop.
            zo::kesk::LOMA_MixCloudHTTPManager mixService(session.settings() != nullptr
                    ? zo::kesk::MixcloudConfig::fromSettings(*session.settings())
                    : zo::kesk::MixcloudConfig {},
                startup.folders());
            zo::kesk::MixCloudUploadClient uploadClient(mixService);
            zo::kesk::SessionMgrMixUploadCore uploadCore(session);
            zo::kesk::ShellUploadTimers uploadTimers(
                application.timers(), [&application] { return application.now(); });
            zo::kesk::MixUploadBridge uploadBridge(
                uploadCore, &uploadClient, uploadTimers, &zo::kesk::NetworkStatus::isReachable, [&application] {
                    return application.lifecycle().applicationState() == zo::kesk::AppLifecycle::State::Background;
                });
            uploadClient.connect(&uploadBridge);
            application.viewController().installMixUpload(&uploadBridge);
            const int uploadPoll
                = application.timers().schedule(application.now(), 0.1, [&mixService] { mixService.poll(); });
            SessionUrlTargets urlTargets(session, mixService);
            if (!launchUrl.empty()) {
                routeUrl(launchUrl, urlTargets);
            }
            application.timers().schedule(application.now(), 0.1, [&forwarder, &urlTargets] {
                forwarder.poll([&urlTargets](const std::string& url) { routeUrl(url, urlTargets); });
            });
            g_saveOnLostDisplay = [&core, &shellSession] {
                if (core.IsInitialized())
                    shellSession.saveSession();
            };
            // A quit that waits for the disk says so on screen after a
            // second (the end watchdog sees the writes themselves).
            session.setQuitSaveProgress([&application](std::size_t filesLeft) {
                if (!zo::platform::ui::ViewSurfaceFactory::headlessRequested())
                    application.viewController().showQuitProgress(filesLeft);
            });
            endWatchdog.setSave(g_saveOnLostDisplay);
            application.run();
            endWatchdog.setSave(nullptr);
            g_saveOnLostDisplay = nullptr;
            session.setQuitSaveProgress(nullptr);
            // The writer has written everything: what changes now is written at once.
            defaults.setFileWriter(nullptr);
            // A window that went away ends the run as a lost display does.
            if (g_displayGone.gone())
                status = 1;
            application.viewController().installAlerts(nullptr);
            application.viewController().installDeviceReporter(nullptr);
            application.viewController().installMixUpload(nullptr);
            application.viewController().installVideoPage(nullptr);
            application.viewController().installRecordingHandOver(nullptr);
            application.timers().cancel(uploadPoll);
            application.viewController().setFrameTask(nullptr);
            // The core has shut down: everything that outlives the process
            // is saved. The URL socket goes with its file and the log ends;
            // the rest is only memory, and the process ends without
            // handing it back piece by piece.
            forwarder.close();
            startup.finish();
            zo::vekit::UrlOpener::install(nullptr);
            zo::kesk::endProcessAfterShutdown(status);
        } else {
            status = 1;
        }
        defaults.setFileWriter(nullptr);
        // The heartbeat thread is joined with the application, before SDL_Quit.
    }
    forwarder.close();
    startup.finish();
    zo::vekit::UrlOpener::install(nullptr);
    SDL_Quit();
    // Every end of a run that got this far goes here: no static destructor
    // runs, whatever thread a library may still run.
    zo::kesk::endProcessAfterShutdown(status);
}
