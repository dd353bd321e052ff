#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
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
    // or -1 when it was closed or could not be shown. It must stay callable
    // until it returns, also after the service is gone (see the destructor).
    using Presenter = std::function<int(const zo::vekit::Alert&)>;
    // Runs a task on the main loop (the shell's main-loop task queue).
    using MainLoopPoster = std::function<void(std::function<void()>)>;

    // How long closing waits for the alert on screen to be answered.
    static constexpr std::chrono::milliseconds kCloseGrace { 1000 };

    ThreadedAlertService(Presenter presenter, MainLoopPoster postToMainLoop);
    // Alerts not yet shown are dropped; the one on screen is waited for up
    // to kCloseGrace. A box still open then is left to the alert thread,
    // which ends when it returns and answers nothing, so closing never hangs
    // on a box nobody answers.
    ~ThreadedAlertService() override;

    void raise(const zo::vekit::Alert& alert, Answer answer) override;

    // SDL's message box without a parent window; a box SDL cannot show is
    // logged and answered as closed.
    static int presentWithSdl(const zo::vekit::Alert& alert);
    // Without a display: the alert is logged and answered as closed at once.
    static int presentInLog(const zo::vekit::Alert& alert);

private:
    // What the alert thread uses; it outlives the service while a box is open.
    struct State {
        Presenter presenter;
        MainLoopPoster postToMainLoop;
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::pair<zo::vekit::Alert, Answer>> pending;
        bool stopping = false;
        bool finished = false;
    };
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace zo::platform::ui
