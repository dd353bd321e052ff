#include "platform/ui/ThreadedAlertService.h"

#include <SDL.h>
#include <string>
#include <vector>

#include "vekit/base/Logger.h"

namespace zo::platform::ui {

ThreadedAlertService::ThreadedAlertService(Presenter presenter, MainLoopPoster postToMainLoop)
    : m_state(std::make_shared<State>())
{
    m_state->presenter = std::move(presenter);
    m_state->postToMainLoop = std::move(postToMainLoop);
    m_thread = std::thread([state = m_state] { run(state); });
}

ThreadedAlertService::~ThreadedAlertService()
{
    bool finished = false;
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
        m_state->pending.clear();
        m_state->wake.notify_all();
        finished = m_state->wake.wait_for(lock, kCloseGrace, [this] { return m_state->finished; });
    }
    if (finished) {
        m_thread.join();
        return;
    }
    zo::logger::Logger::instance().logf("Alert still open at close: left unanswered\n");
    m_thread.detach();
}

void ThreadedAlertService::raise(const zo::vekit::Alert& alert, Answer answer)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->stopping)
            return;
        m_state->pending.emplace_back(alert, std::move(answer));
    }
    m_state->wake.notify_all();
}

void ThreadedAlertService::run(const std::shared_ptr<State>& state)
{
    // SDL frees its per-thread data (the error text a failed message box
    // leaves) only for threads it made itself.
    struct SdlThreadData {
        ~SdlThreadData() { SDL_TLSCleanup(); }
    } sdlThreadData;
    const auto finish = [&state] {
        state->finished = true;
        state->wake.notify_all();
    };
    for (;;) {
        std::pair<zo::vekit::Alert, Answer> next;
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->wake.wait(lock, [&state] { return state->stopping || !state->pending.empty(); });
            if (state->stopping)
                return finish();
            next = std::move(state->pending.front());
            state->pending.pop_front();
        }
        const zo::vekit::Alert& alert = next.first;
        const int index = state->presenter(alert);
        int buttonId = kClosed;
        if (index >= 0 && static_cast<size_t>(index) < alert.buttons.size())
            buttonId = alert.buttons[static_cast<size_t>(index)].id;
        // Posted under the lock: once closing has begun, the main loop may
        // be gone.
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->stopping)
            return finish();
        if (next.second)
            state->postToMainLoop([answer = std::move(next.second), buttonId] { answer(buttonId); });
    }
}

int ThreadedAlertService::presentInLog(const zo::vekit::Alert& alert)
{
    // Whole, not through the formatted line's limit: an alert's message
    // (a folder and the command that changes it) may run past it.
    zo::logger::Logger::instance().log("Alert (no display): " + alert.title + ": " + alert.message + "\n");
    return -1;
}

int ThreadedAlertService::presentWithSdl(const zo::vekit::Alert& alert)
{
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < alert.buttons.size(); ++i)
        buttons.push_back({ 0, static_cast<int>(i), alert.buttons[i].label.c_str() });
    SDL_MessageBoxData box {};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    box.title = alert.title.c_str();
    box.message = alert.message.c_str();
    box.numbuttons = static_cast<int>(buttons.size());
    box.buttons = buttons.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        // Whole, as presentInLog writes it: a formatted line stops at 254
        // characters, which would cut the message and its line end.
        zo::logger::Logger::instance().log(
            std::string("Alert not shown (") + SDL_GetError() + "): " + alert.title + ": " + alert.message + "\n");
        return -1;
    }
    return pressed;
}

} // namespace zo::platform::ui
