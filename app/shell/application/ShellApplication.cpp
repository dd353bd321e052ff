#include "app/shell/application/ShellApplication.h"

#include <SDL.h>

#include "app/shell/application/HeartbeatThread.h"
#include "app/shell/application/ShellViewController.h"
#include "app/shell/delegate/CAppDelegate.h"
#include "app/shell/delegate/FrameLoop.h"
#include "app/shell/delegate/IShellSession.h"
#include "platform/ui/HeadlessScreen.h"
#include "platform/ui/SdlGLSurface.h"
#include "platform/ui/ViewSurfaceFactory.h"
#include "platform/ui/WindowScreen.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/Device.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/Guid.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UserDefaults.h"
#include "vekit/ui/TextureCache.h"

namespace zo::kesk {

namespace {

constexpr const char* kVendorIdKey = "VendorId";
constexpr float kHeadlessScale = 1.0f;

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

ShellApplication::ShellApplication(CAppDelegate& core, IShellSession& session, zo::vekit::UserDefaults& defaults,
    std::shared_ptr<DirectoryMap> folders, Options options)
    : m_core(core)
    , m_session(session)
    , m_defaults(defaults)
    , m_folders(std::move(folders))
    , m_options(std::move(options))
{
}

ShellApplication::~ShellApplication()
{
    // Joined before the event system goes.
    m_heartbeat.reset();
}

double ShellApplication::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

bool ShellApplication::didFinishLaunching()
{
    auto& logger = zo::logger::Logger::instance();
    SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER);
    m_heartbeatEvent = SDL_RegisterEvents(1);
    // Text input stays off until a text field asks for it.
    SDL_StopTextInput();
    if (m_heartbeatEvent != static_cast<uint32_t>(-1)) {
        const uint32_t type = m_heartbeatEvent;
        m_heartbeat = std::make_unique<HeartbeatThread>(
            [type] {
                SDL_Event event {};
                event.type = type;
                SDL_PushEvent(&event);
            },
            m_options.heartbeatInterval);
    }
    // The machine's class, fixed for the process (every desktop is class 0).
    setDeviceClassFromSystem();
    auto surface = zo::platform::ui::ViewSurfaceFactory::create(
        "Turnova DJ", m_options.widthPoints, m_options.heightPoints, kHeadlessScale);
    if (!surface) {
        logger.logf("no window for the application\n");
        return false;
    }
    // The idiom follows the window's size: tablet layouts from 768 points tall.
    if (auto* window = dynamic_cast<zo::platform::ui::SdlGLSurface*>(surface.get())) {
        zo::vekit::Device::instance().setScreenSource(
            std::make_shared<zo::platform::ui::WindowScreen>(window->window()));
        if (m_options.windowOpened) {
            m_options.windowOpened(window->window());
        }
    } else {
        auto screen = std::make_shared<zo::platform::ui::HeadlessScreen>();
        screen->setMetrics(zo::platform::ui::WindowScreen::metricsFor(
            m_options.widthPoints, m_options.heightPoints, m_options.widthPoints));
        zo::vekit::Device::instance().setScreenSource(screen);
    }
    m_viewController = std::make_unique<ShellViewController>(std::move(surface), m_core, m_session, m_defaults);
    m_viewController->setApplicationHooks([this](const SDL_Event& event) { return handleEvent(event); },
        [this] {
            const auto next = m_timers.nextDeadline();
            return next ? std::max(0.0, *next - now()) : -1.0;
        },
        [this] { m_timers.runDue(now()); }, [this] { return m_options.quitRequested && m_options.quitRequested(); });
    m_lifecycle
        = std::make_unique<AppLifecycle>(m_core, m_session, *m_viewController, m_timers, [this] { return now(); });
    if (!m_viewController->viewDidLoad()) {
        logger.logf("the application's view has no GL context\n");
        return false;
    }
    // The launch picture stays up while the core starts (the core lends the
    // textures the same folders again).
    zo::vekit::g_textureCache.setDirectoryMap(m_folders);
    m_viewController->showSplashScreen();
    // Slow machines tick at a half or a third of the display rate.
    m_viewController->setFrameInterval(displayFrameInterval());
    // An unchanged screen with no deck playing ticks slower, except under
    // the test driver, whose gestures and commands step with the ticks.
    if (!zo::vekit::FeatureToggle(kFeatureRobot)) {
        m_viewController->setIdleFrameInterval(FrameLoop::kIdleFrameInterval);
    }
    m_viewController->setFrameCapture(m_options.frameCapturePath);
    if (zo::vekit::FeatureToggle(kFeatureLayoutDebuggingOverlay)) {
        m_viewController->showLayoutDebuggingOverlay();
    }
    scheduleViewTimers();
    // The installation's id: made once, kept in the user defaults.
    std::string vendorId = m_defaults.getString(kVendorIdKey).value_or("");
    if (vendorId.empty()) {
        vendorId = lowerCase(zo::vekit::Guid::create().toString().toStdString());
        m_defaults.setString(kVendorIdKey, vendorId);
    }
    m_session.setVendorId(zo::vekit::String(vendorId.c_str()));
    // Building the host frame, laying it out and its first drawing each cost
    // a good part of a frame's CPU budget on a loaded machine: the launch
    // picture, presented again, ends a frame after each of the first two;
    // the loop's first tick draws.
    m_core.setLaunchStepHook([this] { m_viewController->presentSplashScreen(); });
    m_core.Initialize(m_folders, m_options.bundleVersion);
    m_core.setLaunchStepHook(nullptr);
    return true;
}

void ShellApplication::scheduleViewTimers()
{
    const double start = now();
    // Battery, clock and disk space are the periphery's reports; their
    // timers run here so it only has to fill them in.
    m_timers.schedule(start, FrameLoop::kBatteryCheckInterval, [this] { m_viewController->checkBattery(); });
    m_timers.schedule(start, FrameLoop::kTimeCheckInterval, [this] { m_viewController->checkTime(); });
    m_timers.schedule(
        start, FrameLoop::kDiskSpaceCheckInterval, [this] { m_viewController->checkAvailableDiskSpace(); });
    m_timers.schedule(start, FrameLoop::kControlInterval, [this] { m_viewController->frameLoop().updateHWInputs(); });
}

void ShellApplication::run(int maxFrames)
{
    m_lifecycle->didBecomeActive();
    m_viewController->run(maxFrames);
    if (m_options.windowShownAtEnd && m_options.windowShownAtEnd()) {
        m_viewController->keepScreensForQuit();
    }
    if (m_options.loopEnded) {
        m_options.loopEnded();
    }
    if (m_lifecycle->applicationState() != AppLifecycle::State::Background) {
        m_lifecycle->willResignActive();
    }
    m_lifecycle->willTerminate();
    m_terminated = true;
    m_heartbeat.reset();
}

bool ShellApplication::handleEvent(const SDL_Event& event)
{
    if (m_heartbeatEvent != 0 && event.type == m_heartbeatEvent) {
        heartbeat();
        return true;
    }
    if (m_viewController->handleTextEvent(event)) {
        return true;
    }
    switch (event.type) {
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            enterBackground();
            return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            enterForeground();
            return false;
        default:
            // Losing the keyboard focus changes nothing: the window keeps drawing.
            return false;
        }
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_AUDIOPLAY) {
            m_core.OnRemotePlayPause();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void ShellApplication::heartbeat()
{
    if (m_terminated || !m_core.IsInitialized()) {
        return;
    }
    m_viewController->heartbeat();
    m_core.Heartbeat();
}

void ShellApplication::enterBackground()
{
    if (m_lifecycle->applicationState() == AppLifecycle::State::Background) {
        return;
    }
    m_lifecycle->willResignActive();
    m_lifecycle->didEnterBackground();
    m_viewController->setTicksPaused(true);
}

void ShellApplication::enterForeground()
{
    if (m_lifecycle->applicationState() != AppLifecycle::State::Background) {
        return;
    }
    m_viewController->setTicksPaused(false);
    m_lifecycle->willEnterForeground();
    m_lifecycle->didBecomeActive();
}

} // namespace zo::kesk
