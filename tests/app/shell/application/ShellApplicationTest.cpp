/*
 * Drives a whole ShellApplication without a visible window: the base class launches it in SetUp,
 * and the tests then feed it SDL events, run its loop for a set number of frames, or advance its
 * timers by hand. What reaches the session is read back from FakeShellSession's record, mostly as
 * exact ordered lists of call names. Services such as alerts, device reports, uploads and pages
 * are installed on the view controller as pointers to objects local to a test, and are taken out
 * again before those objects go. Tests that need a second launch replace the application but keep
 * the same core, session and defaults.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HeadlessShellTest.h"
#include "app/alerts/AppAlerts.h"
#include "app/device_reports/DeviceStatusReporter.h"
#include "app/mix_upload/MixUploadBridge.h"
#include "app/recording_handover/RecordingHandOver.h"
#include "app/shell/application/ShellApplication.h"
#include "app/shell/application/ShellUploadTimers.h"
#include "app/shell/application/ShellViewController.h"
#include "app/shell/delegate/CAppDelegate.h"
#include "app/video_page/VideoPage.h"
#include "platform/audio/SoftwareOutputGain.h"
#include "platform/ui/BundleLocator.h"
#include "tests/app/shell/support/FakeShellSession.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/Device.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/UserDefaults.h"
#include "vekit/ui/UIBaseFrame.h"

namespace {

using State = zo::kesk::AppLifecycle::State;

// Only the type and the kind are filled in; the window id and the rest stay zero, so the tests
// rely on events being handled whichever window they name.
SDL_Event windowEvent(uint8_t kind)
{
    SDL_Event event {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    return event;
}

SDL_Event key(SDL_Keycode symbol)
{
    SDL_Event event {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = symbol;
    return event;
}

// The application object on a headless view with a recording session.
class ShellApplicationTest : public shell_test::HeadlessShellTest {
protected:
    // Hands over the recorded calls and leaves the record empty, so each comparison covers just
    // what happened since the previous take.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(session.calls);
        return out;
    }
};

TEST_F(ShellApplicationTest, LaunchBuildsTheCoreBeforeAnyFrame)
{
    // SetUp has already launched the application, so the record holds the launch. The list is
    // exact: an extra call or another order fails.
    EXPECT_EQ(
        take(), (std::vector<std::string> { "setVendorId", "setVersionString", "setWaveformReducers", "initialize" }));
    // Three reducers of their own: without them no waveform data is ever made.
    ASSERT_EQ(session.reducers.size(), 3u);
    EXPECT_NE(session.reducers[0], nullptr);
    // Inequality does not carry over from one pair to the next, so all three pairs are compared.
    EXPECT_NE(session.reducers[0], session.reducers[1]);
    EXPECT_NE(session.reducers[1], session.reducers[2]);
    EXPECT_NE(session.reducers[0], session.reducers[2]);
    EXPECT_TRUE(core.IsInitialized());
    EXPECT_EQ(core.NavController().frameCount(), 1u);
    EXPECT_FALSE(application->viewController().frameLoop().isGlRendering());
    // Battery, clock, disk space and the control timer.
    EXPECT_EQ(application->timers().count(), 4u);
}

TEST_F(ShellApplicationTest, OutputVolumeIsTheSoftwareGainAndIsKept)
{
    application->viewController().setOutputVolume(0.4f);
    EXPECT_FLOAT_EQ(zo::platform::audio::SoftwareOutputGain::instance().target(), 0.4f);
    // Falling back to -1 makes a key that was never written fail the comparison instead of passing
    // for a volume.
    EXPECT_NEAR(defaults.getFloat(zo::kesk::ShellViewController::kOutputGainKey).value_or(-1), 0.4, 1e-6);
    // The next launch starts from the kept value.
    zo::platform::audio::SoftwareOutputGain::instance().setTarget(1.0f);
    // The right side is evaluated first, so the new application is built while the old one still
    // exists, and the old one is destroyed by the assignment. With the process-wide gain set back
    // to 1 above, a volume of 0.4 has to come from the defaults.
    application = std::make_unique<zo::kesk::ShellApplication>(
        core, session, defaults, folders, zo::kesk::ShellApplication::Options {});
    ASSERT_TRUE(application->didFinishLaunching());
    EXPECT_FLOAT_EQ(application->viewController().outputVolume(), 0.4f);
    // The gain belongs to the process and not to this test, so full volume is put back for the
    // tests that follow.
    application->viewController().setOutputVolume(1.0f);
}

TEST_F(ShellApplicationTest, TheWindowSizeChoosesTheIdiomAndTheMachineTheClass)
{
    EXPECT_EQ(getDeviceClass(), 0) << "every Linux machine is class 0";
    EXPECT_FALSE(zo::vekit::Device::instance().isPad()) << "1136 x 640 is a phone";
    zo::kesk::ShellApplication::Options tablet;
    // The default options gave the phone size checked above; only the width and height differ
    // here, so the change of idiom comes from them alone.
    tablet.widthPoints = 1024;
    tablet.heightPoints = 768;
    application = std::make_unique<zo::kesk::ShellApplication>(core, session, defaults, folders, tablet);
    ASSERT_TRUE(application->didFinishLaunching());
    EXPECT_TRUE(zo::vekit::Device::instance().isPad());
    // Device is one instance for the whole process; taking its screen source away keeps this
    // test's tablet screen from being asked for a size later.
    zo::vekit::Device::instance().setScreenSource(nullptr);
}

TEST_F(ShellApplicationTest, WindowEventsDriveTheLifeCycle)
{
    application->run(1);
    take();
    // run ended the application; a fresh one for the events.
    application = std::make_unique<zo::kesk::ShellApplication>(
        core, session, defaults, folders, zo::kesk::ShellApplication::Options {});
    ASSERT_TRUE(application->didFinishLaunching());
    // The loop is not run again in this test, so the application is made active by hand. The
    // events below then start from Active, and the calls this causes are dropped by take.
    application->lifecycle().didBecomeActive();
    take();

    application->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_TRUE(take().empty()) << "losing the focus changes nothing";
    EXPECT_EQ(application->lifecycle().applicationState(), State::Active);

    // Minimizing may be reported as both events. The list below holds each call once, so the
    // second event must find the application already in the background and add nothing.
    application->handleEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    application->handleEvent(windowEvent(SDL_WINDOWEVENT_HIDDEN));
    EXPECT_EQ(take(), (std::vector<std::string> { "onWillResignActive", "saveSession", "enterBackground" }));
    EXPECT_EQ(application->lifecycle().applicationState(), State::Background);
    EXPECT_TRUE(application->lifecycle().isBackgroundCheckRunning());
    EXPECT_TRUE(application->viewController().ticksPaused());
    EXPECT_FALSE(application->viewController().frameLoop().isGlRendering());

    // Coming back reverses what was checked above: the background check stops, the ticks resume
    // and rendering is on again. The session enters the foreground before it is told that it
    // became active.
    application->handleEvent(windowEvent(SDL_WINDOWEVENT_RESTORED));
    EXPECT_EQ(take(), (std::vector<std::string> { "enterForeground", "repostMixUploadStatus", "onDidBecomeActive" }));
    EXPECT_EQ(application->lifecycle().applicationState(), State::Active);
    EXPECT_FALSE(application->lifecycle().isBackgroundCheckRunning());
    EXPECT_FALSE(application->viewController().ticksPaused());
    EXPECT_TRUE(application->viewController().frameLoop().isGlRendering());
}

TEST_F(ShellApplicationTest, QuitResignsAndTerminates)
{
    SDL_Event quit {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // With -1 no frame count ends the loop; the SDL_QUIT already in the queue does. Without that
    // event run would not return.
    application->run(-1);
    const std::vector<std::string> calls = take();
    ASSERT_GE(calls.size(), 3u);
    // Only the last two calls are compared, because the frames run before the quit may record
    // others. The size check above also keeps end() - 2 inside the vector.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
        (std::vector<std::string> { "onWillResignActive", "shutdown" }));
}

// A burst of UI stalls still open when the program quits, or when its
// window is hidden, is logged before the log stops.
TEST_F(ShellApplicationTest, AStallBurstOpenAtQuitOrHideIsLogged)
{
    for (const bool hidden : { false, true }) {
        SCOPED_TRACE(hidden ? "hidden" : "quit");
        // The old application is destroyed before the next one is built. On the second pass the
        // old one has already ended through run, so a fresh launch is needed to have a loop to
        // stall.
        application.reset();
        application = std::make_unique<zo::kesk::ShellApplication>(
            core, session, defaults, folders, zo::kesk::ShellApplication::Options {});
        ASSERT_TRUE(application->didFinishLaunching());
        application->lifecycle().didBecomeActive();
        testing_support::LogCapture log;
        zo::kesk::FrameLoop& loop = application->viewController().frameLoop();
        // The first check notes the playing position. The position then moves on by 44100 samples,
        // one second at 44.1 kHz, before the second check, which makes a stall of 1.000 seconds.
        // No third check follows, so the burst is still open when the quit or the hide arrives.
        loop.checkForUIStall();
        session.position += 44100;
        loop.checkForUIStall();
        if (hidden) {
            application->handleEvent(windowEvent(SDL_WINDOWEVENT_HIDDEN));
        } else {
            SDL_Event quit {};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            application->run(-1);
        }
        EXPECT_EQ(log.count("---------- UI Stall of 1.000 seconds"), 1);
    }
}

TEST_F(ShellApplicationTest, OnlyThePlayPauseKeyReachesTheSession)
{
    for (SDL_Keycode symbol : { SDLK_AUDIONEXT, SDLK_AUDIOPREV, SDLK_AUDIOSTOP, SDLK_SPACE }) {
        application->handleEvent(key(symbol));
    }
    // Everything recorded so far, the launch included, is dropped, so the comparison below covers
    // the play key alone.
    take();
    application->handleEvent(key(SDLK_AUDIOPLAY));
    EXPECT_EQ(take(), std::vector<std::string> { "onRemoteControlToggle" });
}

TEST_F(ShellApplicationTest, KeysEditTheTextFieldOnlyWhileItIsOpen)
{
    SDL_Event text {};
    text.type = SDL_TEXTINPUT;
    // The last two bytes are one character in UTF-8. Backspace must take both: the field goes from
    // five bytes to the three of "mix", not to four with half a character at the end.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "mix\xC3\xA9");
    EXPECT_FALSE(application->handleEvent(text)) << "no field open";

    zo::vekit::UIMessage show(70);
    show.setInt("texttype", 161);
    application->viewController().textEntryShow(show);
    EXPECT_TRUE(application->handleEvent(text));
    application->handleEvent(key(SDLK_BACKSPACE));
    EXPECT_EQ(application->viewController().textEntry().text(), "mix");
    application->handleEvent(key(SDLK_KP_ENTER));
    // Three messages have been posted by the time Enter closes the field. The one at index 1 has
    // type 80 and carries the finished text.
    ASSERT_EQ(session.posted.size(), 3u);
    zo::vekit::String typed;
    EXPECT_TRUE(session.posted[1].getString("textstring", typed));
    EXPECT_EQ(session.posted[1].getType(), 80u);
    EXPECT_EQ(typed, zo::vekit::String("mix"));
    EXPECT_FALSE(application->handleEvent(key(SDLK_RETURN))) << "closed again";
}

// The search's field is asked for at the tap and again once the screen has
// moved; letters typed in between reach the search.
TEST_F(ShellApplicationTest, LettersTypedWhileTheSearchScreenSettlesReachTheField)
{
    zo::vekit::UIMessage field(70);
    field.setInt("texttype", 154);
    field.setString("textstring", "");
    field.setFloat("xpos", 300);
    field.setFloat("ypos", 700);
    field.setFloat("xsize", 180);
    field.setFloat("ysize", 32);
    application->viewController().textEntryShow(field);
    for (const char* letters : { "l", "a" }) {
        SDL_Event text {};
        text.type = SDL_TEXTINPUT;
        std::snprintf(text.text.text, sizeof text.text.text, "%s", letters);
        EXPECT_TRUE(application->handleEvent(text));
    }
    // This second request still carries an empty textstring, as the first did. The open field must
    // keep "la" and not be filled again from the message.
    application->viewController().textEntryShow(field);
    EXPECT_EQ(application->viewController().textEntry().text(), "la");
    // The typed text goes out on a poll and not with each letter, and it arrives among the
    // deferred messages, of which the newest is read.
    application->viewController().pollTextEntry();
    ASSERT_FALSE(session.deferred.empty());
    zo::vekit::String typed;
    EXPECT_TRUE(session.deferred.back().message.getString("textstring", typed));
    EXPECT_EQ(typed, zo::vekit::String("la"));
}

TEST_F(ShellApplicationTest, TheVendorIdIsKeptAcrossLaunches)
{
    const auto first = defaults.getString("VendorId");
    ASSERT_TRUE(first.has_value());
    // A UUID written as text has 36 characters: 32 hexadecimal digits and 4 hyphens. Its letters
    // must be lower case, hence the search for A to F.
    EXPECT_EQ(first->size(), 36u);
    EXPECT_EQ(first->find_first_of("ABCDEF"), std::string::npos);
    application = std::make_unique<zo::kesk::ShellApplication>(
        core, session, defaults, folders, zo::kesk::ShellApplication::Options {});
    ASSERT_TRUE(application->didFinishLaunching());
    // Both launches share one defaults object, so an equal value means that the second launch read
    // the id and did not make a new one.
    EXPECT_EQ(defaults.getString("VendorId"), first);
}

// Alerts the view controller raised, unanswered.
struct RecordingAlertService : zo::vekit::AlertService {
    // Keeps a copy of the alert and drops the answer callback, so nothing that would follow a
    // button press happens in these tests.
    void raise(const zo::vekit::Alert& alert, Answer) override { raised.push_back(alert); }
    std::vector<zo::vekit::Alert> raised;
};

// AppAlerts needs a receiver for the answers. As no alert is answered here, these can stay empty.
struct NoAlertActions : zo::kesk::AlertActions {
    void handleRatePopup(bool) override { }
    void logoutSoundCloud() override { }
    void openAddress(const std::string&) override { }
};

TEST_F(ShellApplicationTest, ThePumpsAlertRequestsReachTheInstalledAlerts)
{
    RecordingAlertService service;
    NoAlertActions actions;
    zo::kesk::AppAlerts alerts(service, actions,
        { "https://store.example/app", "https://maker.example", "/home/dj/Music", "/home/dj/.turnovadj" }, &defaults);
    zo::kesk::ShellViewController& view = application->viewController();
    // Each entry pairs a name for the failure text with a request, so that the same seven requests
    // can be made twice, first with no alerts installed and then with them.
    const std::vector<std::pair<const char*, std::function<void()>>> requests {
        { "low disk", [&view] { view.showLowMemoryRecordWarning(); } },
        { "disk full", [&view] { view.showRecordExitWarning(); } },
        { "sign out", [&view] { view.showSoundCloudLogoutWarning(); } },
        { "library access", [&view] { view.showMediaPlayerAuthorizationNeeded(); } },
        { "connection lost", [&view] { view.showConnectionLostAlert(); } },
        { "firmware", [&view] { view.showFirmwareNotice(3, 1, zo::vekit::String("Orrin")); } },
        { "service error", [&view] { view.showConnectionError(zo::vekit::String("SoundCloud")); } },
    };
    for (const auto& [name, request] : requests) {
        request(); // nothing installed: only a log line
    }
    EXPECT_TRUE(service.raised.empty());
    view.installAlerts(&alerts);
    for (const auto& [name, request] : requests) {
        // Comparing the growth for each request, not the total at the end, shows which one raised
        // no alert or more than one.
        const size_t before = service.raised.size();
        request();
        EXPECT_EQ(service.raised.size(), before + 1) << name;
    }
    // Each request raised one alert in table order, so index 5 is the firmware notice. A new entry
    // placed before it would shift this index.
    EXPECT_NE(service.raised[5].message.find("your Orrin"), std::string::npos);
    // The alerts live on this test's stack while the view controller lasts until TearDown, so the
    // pointer must be cleared first or it would dangle. The other install calls in these tests are
    // undone for the same reason.
    view.installAlerts(nullptr);
}

// Records what the reporter sends on; messages are kept by type alone, which is enough to count
// them.
struct ReportCore : zo::kesk::DeviceStatusCore {
    void postUIMessage(const zo::vekit::UIMessage& message) override { messages.push_back(message.getType()); }
    void onBatteryState(bool allowed) override { battery.push_back(allowed); }
    void reportAvailableDiskSpace(int64_t mebibytes) override { disk.push_back(mebibytes); }
    void reportStorageWriteError(int) override { }
    void postUIMessage250() override { ++reachability; }
    void handleCommand(Command&) override { }
    int reachability = 0;
    std::vector<uint32_t> messages;
    std::vector<bool> battery;
    std::vector<int64_t> disk;
};

// Fixed readings in place of the machine's own, so the results do not depend on where the tests
// run. 3 shifted left by 30 is 3 GiB in bytes, which the reporter must turn into 3072 MiB.
struct SteadyProbe : zo::kesk::DeviceProbe {
    Battery battery() const override { return {}; }
    std::string shortTime() const override { return "9:41"; }
    std::variant<uint64_t, Failure> freeBytes(const std::string&) const override { return uint64_t { 3 } << 30; }
    int writeError(const std::string&) const override { return 0; }
};

TEST_F(ShellApplicationTest, TheViewTimersDriveTheInstalledDeviceReports)
{
    ReportCore reports;
    SteadyProbe probe;
    zo::kesk::DeviceStatusReporter reporter(reports, probe, home.path(), &defaults);
    application->viewController().installDeviceReporter(&reporter);
    // The timers are handed made-up times counted from now, so five minutes pass without waiting.
    // Each time lies half a second past a due point: at 1.5 the clock has fired but not the
    // six-second disk timer, at 6.5 the disk has reported once, and at 300.5 the battery has.
    const double start = application->now();
    application->timers().runDue(start + 1.5);
    EXPECT_FALSE(reports.messages.empty()) << "the clock each second";
    EXPECT_TRUE(reports.disk.empty());
    application->timers().runDue(start + 6.5);
    EXPECT_EQ(reports.disk, std::vector<int64_t> { 3072 }) << "free space every six seconds, in MiB";
    EXPECT_TRUE(reports.battery.empty());
    application->timers().runDue(start + 300.5);
    EXPECT_EQ(reports.battery.size(), 1u) << "the battery every five minutes";
    application->viewController().sendReachabilityMessage();
    EXPECT_EQ(reports.reachability, 1) << "the network state on request";
    application->viewController().installDeviceReporter(nullptr);
    const size_t clockReports = reports.messages.size();
    // This is 1.5 seconds after the previous run, so the one-second clock is due again. The
    // unchanged count shows that a timer firing with no reporter installed sends nothing.
    application->timers().runDue(start + 302.0);
    EXPECT_EQ(reports.messages.size(), clockReports);
}

TEST_F(ShellApplicationTest, TheFirstUpdateReportsBatteryClockAndStorageAtOnce)
{
    ReportCore reports;
    SteadyProbe probe;
    zo::kesk::DeviceStatusReporter reporter(reports, probe, home.path(), &defaults);
    application->viewController().installDeviceReporter(&reporter);
    // A single frame is run, far too short for the six-second disk timer, so these reports must
    // come from the first update itself.
    application->run(1);
    EXPECT_EQ(reports.disk, std::vector<int64_t> { 3072 }) << "no waiting six seconds for the first storage report";
    EXPECT_FALSE(reports.battery.empty());
    EXPECT_FALSE(reports.messages.empty()) << "the clock";
    application->viewController().installDeviceReporter(nullptr);
}

// Stands for the upload service. Each upload is kept as one string, file, name and token joined by
// bars, so one comparison checks all three.
struct UploadClientCalls : zo::kesk::MixUploadClient {
    void uploadSong(
        const std::string& mixFile, const std::string&, const std::string& name, const std::string& token) override
    {
        uploads.push_back(mixFile + "|" + name + "|" + token);
    }
    void startLogin() override { calls.push_back("login"); }
    void logout() override { calls.push_back("logout"); }
    void cancelRequest() override { calls.push_back("cancel"); }
    std::string accessToken() const override { return "tok"; }
    void startUserMetadata(const std::string&) override { }
    std::map<std::string, std::string> profileInfo() const override { return {}; }
    std::vector<std::string> uploads;
    std::vector<std::string> calls;
};

// The two flags are what the bridge can ask about the mix. The test sets them by hand to move an
// upload from asked for to ready.
struct UploadCoreState : zo::kesk::MixUploadCore {
    void setMixUploadWaiting(bool) override { }
    void setMixUploadProgress(float) override { }
    void onMixUploadFinished() override { }
    void finishMixUpload(bool) override { }
    void deleteMixUploadFiles() override { }
    void setMixcloudAccessToken(const std::string&) override { }
    void setMixcloudUserMetadata(const std::string&, const std::string&, int, int) override { }
    void postMixcloudUserInfo() override { }
    bool isMixUploadRunning() const override { return running; }
    bool isMixUploadPending() const override { return pending; }
    // The request the hand-over sends when its moment comes. It has no mixcloudaccesstoken, unlike
    // the one the test passes to the view directly.
    zo::vekit::UIMessage buildMixUploadRequest() override
    {
        zo::vekit::UIMessage request(245);
        request.setString("mixfilename", "/tmp/mix.ogg");
        request.setString("textstring", "Late set");
        return request;
    }
    void postUIMessage(const zo::vekit::UIMessage&) override { }
    void logEvent(const std::string&) override { }
    bool running = false;
    bool pending = false;
};

TEST_F(ShellApplicationTest, TheUploadMessagesAndTheBackgroundHandOverReachTheInstalledBridge)
{
    UploadClientCalls client;
    // This local hides the base class's member of the same name, so core means the upload state
    // from here to the end of the test.
    UploadCoreState core;
    zo::kesk::ShellUploadTimers timers(application->timers(), [this] { return application->now(); });
    // The last callback reads the life cycle's state when it is called, so the bridge follows the
    // window events below without being told of them.
    zo::kesk::MixUploadBridge bridge(
        core, &client, timers, [] { return true; },
        [this] { return application->lifecycle().applicationState() == State::Background; });
    zo::kesk::ShellViewController& view = application->viewController();
    view.installMixUpload(&bridge);

    zo::vekit::UIMessage request(245);
    request.setString("mixfilename", "/tmp/a.ogg");
    request.setString("textstring", "Sunset");
    request.setString("mixcloudaccesstoken", "abc");
    view.beginMixcloudUploadTask(request);
    EXPECT_EQ(client.uploads, std::vector<std::string> { "/tmp/a.ogg|Sunset|abc" });
    view.mixcloudLogin(true);
    view.mixcloudLogin(false);
    view.cancelMixUpload();
    EXPECT_EQ(client.calls, (std::vector<std::string> { "login", "logout", "cancel" }));

    // Asked for but not yet handed over when the window goes away: the
    // hand-over timer runs in the background and stops on return.
    session.uploadPending = true;
    // The session and the bridge's core each hold their own pending flag, and both are set so that
    // the two sides agree that an upload is waiting.
    core.pending = true;
    application->handleEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_TRUE(view.isUploadTransitionTimerValid());
    core.running = true; // the session is ready: the next tick hands it over
    // Half a second past the transition time makes the timer due. With running now set, this tick
    // sends the second upload and ends the timer.
    application->timers().runDue(application->now() + zo::kesk::MixUploadBridge::kTransitionSeconds + 0.5);
    EXPECT_EQ(client.uploads.size(), 2u);
    // Nothing follows the last bar because the built request has no token. The client's own "tok"
    // is not put in its place.
    EXPECT_EQ(client.uploads.back(), "/tmp/mix.ogg|Late set|");
    EXPECT_FALSE(view.isUploadTransitionTimerValid());

    // With running cleared no hand-over can happen, so the next round shows the other way the
    // timer ends. The window must come back first, or minimizing it again would be no new move to
    // the background.
    core.running = false;
    application->handleEvent(windowEvent(SDL_WINDOWEVENT_RESTORED));
    application->handleEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_TRUE(view.isUploadTransitionTimerValid());
    application->handleEvent(windowEvent(SDL_WINDOWEVENT_RESTORED));
    EXPECT_FALSE(view.isUploadTransitionTimerValid());
    view.installMixUpload(nullptr);
}

TEST_F(ShellApplicationTest, VideosAndOpenInGoThroughTheInstalledPages)
{
    RecordingAlertService service;
    NoAlertActions actions;
    zo::kesk::AppAlerts alerts(service, actions, {}, &defaults);
    std::vector<std::string> opened;
    std::vector<uint32_t> posted;
    std::vector<int> commands;
    // Both pages get callbacks that record and report success, so no browser is opened. They share
    // the lists of addresses and messages, which is why the video's entries are checked before the
    // hand-over is used.
    zo::kesk::VideoPage videoPage(alerts,
        { [&](Command& command) { commands.push_back(command.getType()); },
            [&](const zo::vekit::UIMessage& message) { posted.push_back(message.getType()); },
            [&](const std::string& address) {
                opened.push_back(address);
                return true;
            },
            [] { return true; } });
    zo::kesk::RecordingHandOver handOver(
        home / "HandOver", home / "Recordings", service,
        [&](const std::string& address) {
            opened.push_back(address);
            return true;
        },
        [&](const zo::vekit::UIMessage& message) { posted.push_back(message.getType()); });
    zo::kesk::ShellViewController& view = application->viewController();
    view.installVideoPage(&videoPage);
    view.installRecordingHandOver(&handOver);

    view.showVideo(zo::vekit::String("https://videos.example/intro"), true);
    EXPECT_FALSE(view.isVideoPlaying()) << "the browser plays it; the page is over at once";
    EXPECT_EQ(opened, std::vector<std::string> { "https://videos.example/intro" });
    EXPECT_EQ(posted, std::vector<uint32_t> { 231 });
    EXPECT_EQ(commands.size(), 1u) << "the decks pause";

    // A message with no recording in it leads to an alert instead of an opened address. The
    // service is shared with the video page's alerts, so a count of one also shows that the video
    // raised none.
    zo::vekit::UIMessage nothingToHand(50);
    view.launchActivityViewController(nothingToHand);
    ASSERT_EQ(service.raised.size(), 1u);
    EXPECT_EQ(service.raised[0].title, "Open In Unavailable");
    view.installVideoPage(nullptr);
    view.installRecordingHandOver(nullptr);
}

TEST_F(ShellApplicationTest, TheLoopEndedHookRunsBeforeTheSessionShutsDown)
{
    std::vector<std::string> seenAtLoopEnd;
    zo::kesk::ShellApplication::Options options;
    // Copies the record at the moment the hook runs, so a shutdown recorded later cannot show up
    // in the copy.
    options.loopEnded = [this, &seenAtLoopEnd] { seenAtLoopEnd = session.calls; };
    application.reset();
    application = std::make_unique<zo::kesk::ShellApplication>(core, session, defaults, folders, options);
    ASSERT_TRUE(application->didFinishLaunching());
    // Drops what the replaced application and the new launch recorded, so the count of one at the
    // end covers this run alone.
    take();
    application->run(1);
    EXPECT_EQ(std::count(seenAtLoopEnd.begin(), seenAtLoopEnd.end(), "shutdown"), 0);
    EXPECT_EQ(std::count(session.calls.begin(), session.calls.end(), "shutdown"), 1);
}

} // namespace
