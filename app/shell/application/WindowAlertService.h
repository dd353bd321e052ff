#pragma once

#include <deque>
#include <functional>
#include <utility>

#include "vekit/base/AlertService.h"

namespace zo::kesk {

class UIHostFrame;

// Shows alerts inside the application's window, in the root screen's alert
// box, one at a time, first in first out; the main loop keeps running while
// one is open and nothing outside the process is asked to show it. The
// pressed button's id is handed to the main loop as a task. Without a root
// screen (no display) each alert goes to the log and is answered as closed.
// Main thread only.
class WindowAlertService : public zo::vekit::AlertService {
public:
    // Runs a task on the main loop (the shell's main-loop task queue).
    using MainLoopPoster = std::function<void(std::function<void()>)>;

    // host: the root screen, or null for the log alone; it must outlive
    // this service.
    WindowAlertService(UIHostFrame* host, MainLoopPoster postToMainLoop);
    // Takes the alert on screen away unanswered and drops those waiting.
    ~WindowAlertService() override;
    WindowAlertService(const WindowAlertService&) = delete;
    WindowAlertService& operator=(const WindowAlertService&) = delete;

    void raise(const zo::vekit::Alert& alert, Answer answer) override;

    // Alerts raised and not yet answered, the one on screen included.
    std::size_t openCount() const { return m_queue.size(); }

private:
    void showFront();
    void answered(int buttonId);

    UIHostFrame* m_host;
    MainLoopPoster m_post;
    // The front is on screen.
    std::deque<std::pair<zo::vekit::Alert, Answer>> m_queue;
};

} // namespace zo::kesk
