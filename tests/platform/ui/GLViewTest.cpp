#include <gtest/gtest.h>

#include "HeadlessController.h"

#include <sys/resource.h>
#include <thread>

#include <chrono>
#include <filesystem>

#include <SDL_events.h>
#include <SDL_touch.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/FrameCapture.h"
#include "platform/ui/FrameReadBack.h"
#include "platform/ui/GLViewController.h"
#include "platform/ui/HeadlessGLSurface.h"
#include "platform/ui/ViewSurfaceFactory.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/Destination.h"
#include "vekit/base/Logger.h"
#include "vekit/graphics/PngDecoder.h"
#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/TextRenderBudget.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UINavController.h"
#include "vekit/ui/UITextLabel.h"

using namespace zo::platform::ui;
using zo::vekit::UIPoint;

namespace {

class LogLines : public zo::logger::Destination {
public:
    static LogLines& instance()
    {
        static LogLines* lines = [] {
            auto owned = std::make_unique<LogLines>();
            LogLines* raw = owned.get();
            zo::logger::Logger::instance().addDestination(std::move(owned));
            zo::logger::Logger::instance().start();
            return raw;
        }();
        return *lines;
    }
    void start() override { }
    void stop() override { }
    void log(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }
    int count(const std::string& needle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto& line : m_lines) {
            n += line.find(needle) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Writes down what the navigation controller hands the top frame.
class RecordingFrame : public zo::vekit::UIBaseFrame {
public:
    int routeTouchBegan(const UIPoint& p) override
    {
        calls.push_back("began " + text(p));
        return 1;
    }
    int routeTouchMoved(const UIPoint& p, const UIPoint& previous) override
    {
        calls.push_back("moved " + text(p) + " from " + text(previous));
        return 1;
    }
    int routeTouchEnded(const UIPoint& p, const UIPoint& previous) override
    {
        calls.push_back("ended " + text(p) + " from " + text(previous));
        return 1;
    }
    void endAllTouches() override { calls.push_back("end all"); }
    void deactivate() override { calls.push_back("deactivate"); }

    static std::string text(const UIPoint& p)
    {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> calls;
};

class GLViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogLines::instance();
        auto surface = std::make_unique<HeadlessGLSurface>(375, 667, 2);
        if (!surface->isValid()) {
            GTEST_SKIP() << "no headless OpenGL ES context could be made (EGL surfaceless or pbuffer on Mesa)";
        }
        m_surface = surface.get();
        m_controller = std::make_unique<GLViewController>(std::move(surface));
        ASSERT_TRUE(m_controller->viewDidLoad());
    }
    void TearDown() override
    {
        m_controller.reset();
        delete m_frame;
        zo::vekit::ScreenMapper().setScaleFactor(1.0f);
    }

    void pushFrame()
    {
        m_frame = new RecordingFrame();
        m_controller->navController().pushFrame(m_frame, false);
        m_frame->take();
    }

    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y)
    {
        SDL_Event event {};
        event.type = type;
        event.tfinger.fingerId = id;
        event.tfinger.x = x / 375.0f;
        event.tfinger.y = y / 667.0f;
        return event;
    }
    static SDL_Event mouseButton(Uint32 type, Uint32 which, int x, int y)
    {
        SDL_Event event {};
        event.type = type;
        event.button.which = which;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        return event;
    }

    HeadlessGLSurface* m_surface = nullptr;
    std::unique_ptr<GLViewController> m_controller;
    RecordingFrame* m_frame = nullptr;
};

} // namespace

TEST_F(GLViewTest, ViewOfPointsAtScaleTwoHasADoubleSizedSurface)
{
    pushFrame();
    GLView& view = m_controller->view();
    EXPECT_EQ(m_surface->pixelWidth(), 750);
    EXPECT_EQ(m_surface->pixelHeight(), 1334);
    EXPECT_EQ(view.screenMapper()->m_pixelSize, zo::vekit::Size<float>(750, 1334));
    EXPECT_TRUE(view.drawnFirstFrame());
    view.setClearColor(zo::vekit::UIColor(0, 0, 1, 1));
    ASSERT_TRUE(view.drawFrame());
    EXPECT_FALSE(view.drawnFirstFrame());
    const float* projection = zo::vekit::g_glRenderer.projectionRect();
    EXPECT_EQ(std::vector<float>(projection, projection + 4), (std::vector<float> { 0, 375, 0, 667 }));
    // The frame paints its own background over the cleared screen.
    EXPECT_EQ(FrameCapture::readRgba(750, 1334).size(), 750u * 1334u * 4u);
}

TEST_F(GLViewTest, FingersBecomeTouchesInUIPoints)
{
    pushFrame();
    GLView& view = m_controller->view();
    view.handleEvent(finger(SDL_FINGERDOWN, 1, 10, 20));
    view.handleEvent(finger(SDL_FINGERDOWN, 2, 100, 100));
    view.handleEvent(finger(SDL_FINGERMOTION, 1, 12, 30));
    view.handleEvent(finger(SDL_FINGERUP, 1, 12, 30));
    EXPECT_EQ(m_frame->take(),
        (std::vector<std::string> {
            "began 10,647", "began 100,567", "moved 12,637 from 10,647", "ended 12,637 from 12,637" }));
    view.handleEvent(finger(SDL_FINGERUP, 2, 100, 100));
    EXPECT_EQ(m_frame->take(), (std::vector<std::string> { "ended 100,567 from 100,567", "end all" }));
}

TEST_F(GLViewTest, MouseIsOneTouchAndTouchMadeMouseEventsAreIgnored)
{
    pushFrame();
    GLView& view = m_controller->view();
    view.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_TOUCH_MOUSEID, 5, 5));
    EXPECT_TRUE(m_frame->take().empty());
    view.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 0, 10, 20));
    SDL_Event motion {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.state = SDL_BUTTON_LMASK;
    motion.motion.x = 15;
    motion.motion.y = 20;
    view.handleEvent(motion);
    view.handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 0, 15, 20));
    EXPECT_EQ(m_frame->take(),
        (std::vector<std::string> {
            "began 10,647", "moved 15,647 from 10,647", "ended 15,647 from 15,647", "end all" }));
}

TEST_F(GLViewTest, UnknownFingersAreIgnoredAndLostFocusEndsTouches)
{
    pushFrame();
    GLView& view = m_controller->view();
    const int before = LogLines::instance().count("unknown touch");
    view.handleEvent(finger(SDL_FINGERUP, 77, 1, 1));
    view.handleEvent(finger(SDL_FINGERMOTION, 78, 1, 1));
    EXPECT_TRUE(m_frame->take().empty());
    // Nothing a DJ can act on: standard error has them, the log does not.
    EXPECT_EQ(LogLines::instance().count("unknown touch") - before, 0);

    // A cancelled touch ends exactly like a lifted one.
    view.handleEvent(finger(SDL_FINGERDOWN, 3, 10, 20));
    SDL_Event focus {};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    view.handleEvent(focus);
    EXPECT_EQ(m_frame->take(), (std::vector<std::string> { "began 10,647", "ended 10,647 from 10,647", "end all" }));
}

TEST_F(GLViewTest, EmptyFrameStackDrawsNothingAndSaysSo)
{
    const int before = LogLines::instance().count("EAGLView: invalid drawFrame");
    const uint64_t draws = zo::vekit::GLCallCounter::draws;
    EXPECT_TRUE(m_controller->view().drawFrame());
    EXPECT_TRUE(m_controller->view().drawnFirstFrame());
    EXPECT_EQ(LogLines::instance().count("EAGLView: invalid drawFrame") - before, 1);
    EXPECT_EQ(zo::vekit::GLCallCounter::draws, draws);
}

TEST_F(GLViewTest, RenderingSwitchesOffOnceAndTicksGoOn)
{
    pushFrame();
    EXPECT_FALSE(m_controller->renderGL());
    m_controller->activateGlRendering();
    const uint64_t calls = zo::vekit::GLCallCounter::calls;
    m_controller->deactivateGlRendering();
    m_controller->deactivateGlRendering();
    EXPECT_EQ(m_frame->take(), (std::vector<std::string> { "deactivate" }));
    EXPECT_EQ(zo::vekit::GLCallCounter::calls - calls, 1u) << "one glFlush";
    EXPECT_EQ(m_controller->run(3), 3);
}

// The headless surface has no vsync swap: the run loop paces itself to
// 60 Hz rather than spinning a core.
TEST_F(GLViewTest, RunLoopSleepsToTheFrameIntervalWithoutVsync)
{
    pushFrame();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_controller->run(7), 7);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(95)) << "six intervals of 1/60 s between seven frames";
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}

// A slow machine's frame interval spaces the frames by that many refreshes;
// an interval below 1 leaves it as it was.
TEST_F(GLViewTest, TheFrameIntervalSpacesTheFrames)
{
    pushFrame();
    m_controller->setFrameInterval(3);
    m_controller->setFrameInterval(0);
    EXPECT_EQ(m_controller->frameInterval(), 3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_controller->run(4), 4);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(145)) << "three intervals of 3/60 s between four frames";
    EXPECT_LT(elapsed, std::chrono::seconds(3));
}

namespace {

// A controller whose screen idles from its second tick on, until the test
// says otherwise.
class IdlingController : public GLViewController {
public:
    using GLViewController::GLViewController;
    bool isIdle() override { return idle; }
    // Polled once per turn of the loop.
    bool shouldQuit() override
    {
        ++turns;
        return false;
    }
    void frameTick() override
    {
        ticks.push_back(std::chrono::steady_clock::now());
        if (onTick) {
            onTick(static_cast<int>(ticks.size()));
        }
    }
    bool idle = true;
    int turns = 0;
    std::function<void(int)> onTick;
    std::vector<std::chrono::steady_clock::time_point> ticks;
};

std::unique_ptr<IdlingController> idlingController()
{
    return platform_ui_test::loadedHeadlessController<IdlingController>();
}

} // namespace

// An idle screen sleeps through the refreshes of the idle interval between
// ticks; an event brings the next tick back to the regular interval.
TEST(GLViewIdleTest, AnIdleLoopSleepsBetweenSlowerTicksUntilAnEventComes)
{
    auto controller = idlingController();
    if (!controller) {
        GTEST_SKIP() << "no headless OpenGL ES context could be made";
    }
    controller->setIdleFrameInterval(6);
    const auto runStart = std::chrono::steady_clock::now();
    EXPECT_EQ(controller->run(3), 3);
    // Ticks are due on a schedule, so a late tick shortens the gap to the
    // next one: the third tick is due two idle intervals after the first.
    EXPECT_GE(controller->ticks[2] - runStart, std::chrono::milliseconds(195)) << "twice six refreshes of 1/60 s";

    // The second tick pushes an event during the long wait that follows it.
    controller->setIdleFrameInterval(30);
    controller->ticks.clear();
    controller->onTick = [](int tick) {
        if (tick == 2) {
            SDL_Event event {};
            event.type = SDL_USEREVENT;
            SDL_PushEvent(&event);
        }
    };
    EXPECT_EQ(controller->run(3), 3);
    EXPECT_LT(controller->ticks[2] - controller->ticks[1], std::chrono::milliseconds(450))
        << "the event is answered at the regular interval of 1/60 s, not after half a second";

    controller->onTick = nullptr;
    controller->ticks.clear();
    controller->setIdleFrameInterval(0);
    EXPECT_EQ(controller->idleFrameInterval(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(controller->run(7), 7);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500))
        << "without an idle interval the ticks keep the display rate";
}

// Between two ticks the loop waits for the next one in one piece: the last
// fraction of a millisecond is waited for, not polled for in a spin.
TEST(GLViewIdleTest, TheLoopWaitsForEachTickInsteadOfSpinning)
{
    auto controller = idlingController();
    if (!controller) {
        GTEST_SKIP() << "no headless OpenGL ES context could be made";
    }
    controller->idle = false;
    EXPECT_EQ(controller->run(30), 30);
    // An event or an early return of the wait may add a turn now and then.
    EXPECT_LE(controller->turns, 30 * 3) << "turns of the loop for 30 ticks";
}

// Without a display SDL's wait polls every millisecond; the loop instead
// sleeps until its next idle tick, and an event pushed from another thread
// (a signal's quit, the heartbeat) still wakes it at once.
TEST(GLViewIdleTest, AHeadlessIdleLoopSleepsUntilItsNextTickOrAnEvent)
{
    auto controller = idlingController();
    if (!controller) {
        GTEST_SKIP() << "no headless OpenGL ES context could be made";
    }
    controller->setIdleFrameInterval(30);
    auto sleepsOfThisThread = [] {
        rusage usage {};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    };
    const long sleepsBefore = sleepsOfThisThread();
    EXPECT_EQ(controller->run(3), 3);
    // Two idle waits of half a second each: a millisecond poll would sleep
    // about a thousand times.
    EXPECT_LT(sleepsOfThisThread() - sleepsBefore, 40) << "sleeps of the loop's thread in about a second";

    controller->ticks.clear();
    std::thread pusher;
    std::chrono::steady_clock::time_point pushedAt;
    controller->onTick = [&pusher, &pushedAt](int tick) {
        if (tick == 2) {
            pusher = std::thread([&pushedAt] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                pushedAt = std::chrono::steady_clock::now();
                SDL_Event event {};
                event.type = SDL_USEREVENT;
                SDL_PushEvent(&event);
            });
        }
    };
    EXPECT_EQ(controller->run(3), 3);
    pusher.join();
    EXPECT_LT(controller->ticks[2] - pushedAt, std::chrono::milliseconds(400))
        << "the pushed event woke the loop well before the idle tick half a second away";
    controller->onTick = nullptr;
}

// What is laid over the frames is drawn after the top frame and before the
// picture is presented, so a read-back there sees both; without frames it
// is presented on the clear colour alone.
TEST_F(GLViewTest, TheOverlayIsDrawnOverTheFrameAndReadBackWithIt)
{
    pushFrame();
    testing_support::ScratchFolder folder;
    FrameReadBack readBack(folder / "frame.png", 2);
    int overlays = 0;
    m_controller->view().setClearColor(zo::vekit::UIColor(0.0f, 0.0f, 1.0f, 1.0f));
    m_controller->view().setOverlay([&](const zo::vekit::UIRect& bounds) {
        ++overlays;
        EXPECT_EQ(bounds.size.width, 375.0f);
        zo::vekit::g_glRenderer.fillRect(UIPoint(0, 0), 10, 10, 1, 0, 0, 1, 0, 0, 0, 0, 0);
        readBack.frameDrawn(
            zo::vekit::GLRenderDest::currentViewportWidth(), zo::vekit::GLRenderDest::currentViewportHeight());
    });
    m_controller->view().presentOverlay();
    EXPECT_TRUE(m_controller->view().drawnFirstFrame()) << "no frame drawn with the overlay alone";
    EXPECT_FALSE(readBack.isWritten());
    m_controller->view().drawFrame();
    EXPECT_EQ(overlays, 2);
    EXPECT_TRUE(readBack.isWritten()) << "the second frame counted";

    zo::vekit::graphics::RgbaBitmap picture;
    ASSERT_EQ(zo::vekit::graphics::PngDecoder::decodeFile(folder / "frame.png", 4096, picture),
        zo::vekit::graphics::PngDecoder::Result::kDecoded);
    ASSERT_EQ(picture.contentWidth, 750);
    ASSERT_EQ(picture.contentHeight, 1334);
    const auto at = [&picture](int x, int y) {
        const uint8_t* p = picture.pixels.data() + (static_cast<size_t>(y) * picture.width + x) * 4;
        return std::vector<int> { p[0], p[1], p[2] };
    };
    // The overlay's square sits in the bottom left corner (10 points, 20 pixels).
    EXPECT_EQ(at(5, 1334 - 5), (std::vector<int> { 255, 0, 0 }));
    EXPECT_EQ(at(400, 600), (std::vector<int> { 0, 0, 255 }));
    m_controller->view().setOverlay(nullptr);
}

// A picture read back while texts still wait for their turn would miss
// them: from its number on, the first frame in which none waited is taken.
TEST_F(GLViewTest, TheReadBackTakesAFrameInWhichNoTextWaited)
{
    pushFrame();
    m_controller->view().drawFrame();
    testing_support::ScratchFolder folder;
    FrameReadBack readBack(folder / "frame.png", 1);
    zo::vekit::UITextLabel first;
    zo::vekit::UITextLabel second;
    first.setText("Deck A");
    second.setText("Deck B");
    // Each text costs more than a frame's budget: one a frame.
    std::chrono::steady_clock::time_point now;
    const auto frame = [&] {
        const zo::vekit::TextRenderBudget::Frame budget([&now] { return now += std::chrono::milliseconds(10); });
        first.draw(zo::vekit::UIRect(0, 0, 375, 667));
        second.draw(zo::vekit::UIRect(0, 0, 375, 667));
        readBack.frameDrawn(
            zo::vekit::GLRenderDest::currentViewportWidth(), zo::vekit::GLRenderDest::currentViewportHeight());
    };
    frame();
    EXPECT_FALSE(readBack.isWritten()) << "the second text waited";
    frame();
    EXPECT_TRUE(readBack.isWritten());
    EXPECT_TRUE(std::filesystem::exists(folder / "frame.png"));
}

TEST(ViewSurfaceFactory, TheHeadlessSettingGivesTheEglSurface)
{
    setenv("TURNOVADJ_HEADLESS", "1", 1);
    EXPECT_TRUE(ViewSurfaceFactory::headlessRequested());
    std::unique_ptr<GLSurface> surface = ViewSurfaceFactory::create("test", 320, 200, 2);
    unsetenv("TURNOVADJ_HEADLESS");
    if (surface == nullptr) {
        GTEST_SKIP() << "no headless OpenGL ES context could be made";
    }
    auto* headless = dynamic_cast<HeadlessGLSurface*>(surface.get());
    ASSERT_NE(headless, nullptr);
    EXPECT_EQ(headless->pixelWidth(), 640);

    setenv("TURNOVADJ_HEADLESS", "0", 1);
    EXPECT_FALSE(ViewSurfaceFactory::headlessRequested() && std::getenv("SDL_VIDEODRIVER") == nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_TRUE(ViewSurfaceFactory::headlessRequested());
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("TURNOVADJ_HEADLESS");
}
