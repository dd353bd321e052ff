#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace zo::kesk {

// Work handed to the main thread by other threads (alert answers): post from
// any thread, run on the main loop's timer, oldest first.
class MainLoopTasks {
public:
    using Task = std::function<void()>;

    void post(Task task);
    // Main thread. Tasks posted while running wait for the next call.
    void runAll();

private:
    std::mutex m_mutex;
    std::vector<Task> m_tasks;
};

} // namespace zo::kesk
