#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "vekit/base/AlertService.h"

namespace zo::platform::ui {

// Shows alerts on an alert thread of its own, one at a time, first in first
// out, so the main loop keeps running while one is open. The answer (the
// pressed button's id, or AlertService::kClosed) is handed to the main loop
// as a task.
class ThreadedAlertService : public zo::vekit::AlertService {
public:
    // Shows the alert and blocks until answered; the pressed button's index,
    // or -1 when it was closed or could not be shown.
    using Presenter = std::function<int(const zo::vekit::Alert&)>;
    // Runs a task on the main loop (the shell's main-loop task queue).
    using MainLoopPoster = std::function<void(std::function<void()>)>;

    ThreadedAlertService(Presenter presenter, MainLoopPoster postToMainLoop);
    // Alerts not yet shown are dropped; the one on screen is waited for.
    ~ThreadedAlertService() override;

    void raise(const zo::vekit::Alert& alert, Answer answer) override;

    // SDL's message box without a parent window; a box SDL cannot show is
    // logged and answered as closed.
    static int presentWithSdl(const zo::vekit::Alert& alert);

private:
    void run();

    Presenter m_presenter;
    MainLoopPoster m_postToMainLoop;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<zo::vekit::Alert, Answer>> m_pending;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace zo::platform::ui
