/*
 * Runs the main loop's tick in a fixed order: draw if a frame is wanted, measure how far the
 * engine moved since the last check, then update the core and pump messages. Sample positions tie
 * the entry points together: updateEngine records one, and heartbeat compares against it to step
 * in when ticks stop coming. Nothing is drawn until activateGlRendering turns rendering on.
 */
#include "app/shell/delegate/FrameLoop.h"

#include "app/shell/delegate/IShellSession.h"
#include "vekit/base/Logger.h"
#include "vekit/base/ThreadCpuClock.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UINavController.h"

namespace zo::kesk {

int64_t FrameLoop::s_uiStallReference = 0;

FrameLoop::FrameLoop(IShellSession& session, zo::vekit::UINavController& navController, IFrameLoopView& view)
    : m_session(session)
    , m_navController(navController)
    , m_view(view)
    , m_cpuReference(zo::vekit::ThreadCpuClock::now())
{
}

void FrameLoop::update()
{
    // The draw shows the previous tick's state; the core advances after it.
    if (m_renderGl && wantsFrame()) {
        m_view.drawFrame();
        if (++m_framesDrawn == 1) {
            zo::logger::Logger::instance().logf("first frame drawn\n");
        }
    }
    checkForUIStall();
    updateEngine();
    // Taken after the update, whose tick and message pump may have asked for a frame; the next
    // stall check reads it.
    m_lastTickIdle = isIdle();
}

bool FrameLoop::wantsFrame()
{
    // Taken before the draw: what the draw itself asks for (an image that
    // turns while it is drawn) is the next frame's.
    const bool demanded = zo::vekit::UIDisplayDemand::take();
    ++m_ticksSinceFrame;
    if (demanded || m_session.isAnyDeckPlaying()) {
        m_ticksSinceFrame = 0;
        return true;
    }
    return false;
}

bool FrameLoop::isIdle() const
{
    return m_renderGl && m_ticksSinceFrame >= kTicksBeforeIdle && !zo::vekit::UIDisplayDemand::pending()
        && !m_session.isAnyDeckPlaying() && !m_session.isRecording() && !m_session.needsRegularUpdates();
}

void FrameLoop::updateEngine()
{
    m_prevUpdateSamplePosition = m_session.samplePosition();
    m_navController.tick(m_renderGl ? 1 : 0);
    if (m_firstUpdate) {
        m_view.firstUpdateChecks();
        m_firstUpdate = false;
    }
    m_view.pumpNativeMessages();
    m_view.pollTextEntry();
}

void FrameLoop::checkForUIStall()
{
    const int64_t position = m_session.samplePosition();
    const int64_t jump = position - s_uiStallReference;
    const double cpu = zo::vekit::ThreadCpuClock::now();
    // After a normal tick the limit is 11025 samples; after an idle one it is 11025 + 44100 * 12 /
    // 60 = 19845.
    if (jump > kUIStallSamples + (m_lastTickIdle ? kIdleTickSamples : 0)) {
        m_stallReport.stall(
            position, static_cast<double>(static_cast<float>(jump) / kSampleRate), cpu - m_cpuReference);
    } else {
        m_stallReport.frame(position);
    }
    s_uiStallReference = position;
    m_cpuReference = cpu;
}

void FrameLoop::heartbeat()
{
    // With the last update at 100000, this acts from 122051 on; updateEngine then moves the
    // reference forward.
    if (m_session.samplePosition() - m_prevUpdateSamplePosition > kHeartbeatUpdateSamples) {
        updateEngine();
    }
}

void FrameLoop::updateHWInputs()
{
    if (!m_renderGl) {
        m_session.processCommands();
    }
}

void FrameLoop::activateGlRendering()
{
    m_renderGl = true;
    // The first frame replaces whatever the window showed.
    zo::vekit::UIDisplayDemand::request();
}

void FrameLoop::deactivateGlRendering()
{
    // A repeated call stops here, so the stall burst is closed and the top frame deactivated once
    // per activation.
    if (!m_renderGl) {
        return;
    }
    m_renderGl = false;
    m_stallReport.end();
    m_navController.deactivate();
    m_view.flushGl();
}

} // namespace zo::kesk
