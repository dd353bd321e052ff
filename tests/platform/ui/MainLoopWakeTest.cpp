#include <gtest/gtest.h>

#include "HeadlessController.h"

#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ui/GLViewController.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandQueue.h"
#include "vekit/base/ControlBridge.h"
#include "vekit/base/MainLoopWake.h"

using namespace zo::platform::ui;

namespace {

// A screen that idles from its second tick on; each tick does what the
// session's update does with other threads' work: it drains the
// controllers' commands and the commands posted to the main thread.
class WorkingController : public GLViewController {
public:
    explicit WorkingController(std::unique_ptr<GLSurface> surface)
        : GLViewController(std::move(surface))
    {
    }
    bool isIdle() override { return ticks.size() >= 2; }
    void frameTick() override
    {
        ticks.push_back(std::chrono::steady_clock::now());
        Command command;
        while (ControlBridge::instance().popCommand(command)) {
            ++controllerCommands;
        }
        queue.processPending();
        if (onTick) {
            onTick(static_cast<int>(ticks.size()));
        }
    }
    zo::kesk::CommandQueue queue { nullptr };
    int controllerCommands = 0;
    std::function<void(int)> onTick;
    std::vector<std::chrono::steady_clock::time_point> ticks;
};

std::unique_ptr<WorkingController> workingController()
{
    return platform_ui_test::loadedHeadlessController<WorkingController>();
}

} // namespace

// An idle loop's next tick is half a minute away here; work that another
// thread hands the main thread (a controller's command, a command posted
// and waited for as the robot's keywords are, an engine thread's request)
// wakes it, and the next tick runs the work at once.
TEST(MainLoopWakeTest, WorkFromAnotherThreadWakesAnIdlingLoop)
{
    auto controller = workingController();
    if (!controller) {
        GTEST_SKIP() << "no headless OpenGL ES context could be made";
    }
    controller->setIdleFrameInterval(30 * 60);
    struct Case {
        const char* what;
        std::function<void(WorkingController&)> post;
    };
    const std::vector<Case> cases {
        { "a controller's command",
            [](WorkingController&) {
                Command play(kCmdPlayPause);
                play.setParam(Command::kKeyDeckPosition, 0);
                ControlBridge::instance().pushCommand(play);
            } },
        { "a command posted and waited for", [](WorkingController& c) { EXPECT_TRUE(c.queue.postAndWait([] {})); } },
        { "an engine thread's request", [](WorkingController&) { zo::vekit::MainLoopWake::request(); } },
    };
    for (const Case& c : cases) {
        controller->ticks.clear();
        controller->controllerCommands = 0;
        std::thread poster;
        std::chrono::steady_clock::time_point postedAt;
        controller->onTick = [&](int tick) {
            if (tick == 2) {
                poster = std::thread([&] {
                    postedAt = std::chrono::steady_clock::now();
                    c.post(*controller);
                });
            }
        };
        EXPECT_EQ(controller->run(3), 3) << c.what;
        poster.join();
        ASSERT_EQ(controller->ticks.size(), 3u) << c.what;
        EXPECT_LT(controller->ticks[2] - postedAt, std::chrono::seconds(10))
            << c.what << ": the idle tick was due 30 s after the second";
        EXPECT_LT(controller->ticks[1] - controller->ticks[0], std::chrono::seconds(10)) << "not yet idle";
    }
    controller->onTick = nullptr;
    EXPECT_FALSE(zo::vekit::MainLoopWake::isPending()) << "the loop took its last wake";
}

// A burst of requests made before the loop takes the first wakes it once:
// the waker posts one event, not one per command of a turning jog wheel.
TEST(MainLoopWakeTest, RequestsBeforeTheLoopTakesTheFirstAddNothing)
{
    auto controller = workingController();
    if (!controller) {
        GTEST_SKIP() << "no headless OpenGL ES context could be made";
    }
    controller->setIdleFrameInterval(30 * 60);
    int wakeEvents = 0;
    SDL_EventFilter countWakes = [](void* count, SDL_Event* event) {
        if (event->type >= SDL_USEREVENT) {
            ++*static_cast<int*>(count);
        }
        return 1;
    };
    controller->onTick = [&](int tick) {
        if (tick == 1) {
            SDL_AddEventWatch(countWakes, &wakeEvents);
            for (int i = 0; i < 200; ++i) {
                zo::vekit::MainLoopWake::request();
            }
        }
    };
    EXPECT_EQ(controller->run(2), 2);
    SDL_DelEventWatch(countWakes, &wakeEvents);
    // One, or two where a post of an earlier loop was still counted.
    EXPECT_LE(wakeEvents, 2) << "events the waker pushed for 200 requests";
    controller->onTick = nullptr;
}
