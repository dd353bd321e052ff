/*
 * Collects callables under a mutex and runs them in batches.
 */
#include "app/shell/delegate/MainLoopTasks.h"

#include <utility>

namespace zo::kesk {

void MainLoopTasks::post(Task task)
{
    if (!task) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

void MainLoopTasks::runAll()
{
    std::vector<Task> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Emptying the queue first lets tasks run unlocked, so one may call post without deadlock.
        due.swap(m_tasks);
    }
    for (Task& task : due) {
        task();
    }
}

} // namespace zo::kesk
