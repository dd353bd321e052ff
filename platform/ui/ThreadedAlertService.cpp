#include "platform/ui/ThreadedAlertService.h"

#include <SDL.h>
#include <vector>

#include "vekit/base/Logger.h"

namespace zo::platform::ui {

ThreadedAlertService::ThreadedAlertService(Presenter presenter, MainLoopPoster postToMainLoop)
    : m_presenter(std::move(presenter))
    , m_postToMainLoop(std::move(postToMainLoop))
    , m_thread([this] { run(); })
{
}

ThreadedAlertService::~ThreadedAlertService()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_pending.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void ThreadedAlertService::raise(const zo::vekit::Alert& alert, Answer answer)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        m_pending.emplace_back(alert, std::move(answer));
    }
    m_wake.notify_one();
}

void ThreadedAlertService::run()
{
    // SDL frees its per-thread data (the error text a failed message box
    // leaves) only for threads it made itself.
    struct SdlThreadData {
        ~SdlThreadData() { SDL_TLSCleanup(); }
    } sdlThreadData;
    for (;;) {
        std::pair<zo::vekit::Alert, Answer> next;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            if (m_stopping)
                return;
            next = std::move(m_pending.front());
            m_pending.pop_front();
        }
        const zo::vekit::Alert& alert = next.first;
        const int index = m_presenter(alert);
        int buttonId = kClosed;
        if (index >= 0 && static_cast<size_t>(index) < alert.buttons.size())
            buttonId = alert.buttons[static_cast<size_t>(index)].id;
        if (next.second)
            m_postToMainLoop([answer = std::move(next.second), buttonId] { answer(buttonId); });
    }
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
        zo::logger::Logger::instance().logf(
            "Alert not shown (%s): %s: %s\n", SDL_GetError(), alert.title.c_str(), alert.message.c_str());
        return -1;
    }
    return pressed;
}

} // namespace zo::platform::ui
