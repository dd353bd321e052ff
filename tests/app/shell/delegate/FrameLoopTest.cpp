#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/delegate/FrameLoop.h"
#include "tests/app/shell/support/FakeShellSession.h"
#include "tests/support/LogCapture.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UINavController.h"

namespace {

class FakeView : public zo::kesk::IFrameLoopView {
public:
    explicit FakeView(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    void drawFrame() override { m_log.push_back("draw"); }
    void flushGl() override { m_log.push_back("flush"); }
    void firstUpdateChecks() override { m_log.push_back("firstChecks"); }
    void pumpNativeMessages() override { m_log.push_back("pump"); }
    void pollTextEntry() override { m_log.push_back("poll"); }

private:
    std::vector<std::string>& m_log;
};

class RecordingFrame : public zo::vekit::UIBaseFrame {
public:
    explicit RecordingFrame(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    void updateTick(int drawing) override { m_log.push_back("tick" + std::to_string(drawing)); }
    void deactivate() override { m_log.push_back("deactivate"); }

private:
    std::vector<std::string>& m_log;
};

class FrameLoopTest : public testing::Test {
protected:
    void SetUp() override
    {
        navController.pushFrame(&frame, false);
        zo::kesk::FrameLoop::resetUIStallReference(0);
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(session.calls);
        return out;
    }

    shell_test::FakeShellSession session;
    RecordingFrame frame { session.calls };
    zo::vekit::UINavController navController;
    FakeView view { session.calls };
    zo::kesk::FrameLoop loop { session, navController, view };
};

TEST_F(FrameLoopTest, TickDrawsOnlyWhileRenderingThenUpdatesAndPumps)
{
    loop.update();
    EXPECT_EQ(take(), (std::vector<std::string> { "tick0", "firstChecks", "pump", "poll" }));
    loop.activateGlRendering();
    loop.update();
    EXPECT_EQ(take(), (std::vector<std::string> { "draw", "tick1", "pump", "poll" }))
        << "the device checks run on the first update only";
}

TEST_F(FrameLoopTest, UIStallIsLoggedAboveAQuarterSecond)
{
    struct Case {
        int64_t jump;
        int lines;
    };
    for (const Case& c : { Case { 11025, 0 }, Case { 11026, 1 }, Case { 0, 0 } }) {
        testing_support::LogCapture log;
        session.position += c.jump;
        loop.checkForUIStall();
        EXPECT_EQ(log.count("---------- UI Stall of 0.250 seconds -------------"), c.lines) << c.jump;
    }
}

TEST_F(FrameLoopTest, HeartbeatUpdatesOnlyAfterHalfASecondOfAudioWithoutTicks)
{
    session.position = 1000;
    loop.update();
    take();
    session.position = 1000 + 22050;
    loop.heartbeat();
    EXPECT_TRUE(take().empty());
    session.position = 1000 + 22051;
    loop.heartbeat();
    EXPECT_EQ(take(), (std::vector<std::string> { "tick0", "pump", "poll" }));
    loop.heartbeat();
    EXPECT_TRUE(take().empty()) << "the heartbeat's own update is the new reference";
}

TEST_F(FrameLoopTest, ControlTimerDrainsCommandsOnlyWhileNothingIsDrawn)
{
    loop.updateHWInputs();
    loop.activateGlRendering();
    loop.updateHWInputs();
    EXPECT_EQ(session.count("processCommands"), 1);
}

TEST_F(FrameLoopTest, DeactivatingTwiceDeactivatesAndFlushesOnce)
{
    loop.activateGlRendering();
    loop.deactivateGlRendering();
    loop.deactivateGlRendering();
    EXPECT_EQ(take(), (std::vector<std::string> { "deactivate", "flush" }));
    EXPECT_FALSE(loop.isGlRendering());
}

} // namespace
