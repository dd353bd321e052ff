/*
 * Counts threads that appear while a JACK session is told round after round to keep connected, by
 * comparing the ids in /proc/self/task with those already seen.
 */
#include "JackLookRun.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "platform/interapp/JackInterAppSession.h"

namespace {

// Adds the threads /proc lists now; returns how many were new.
int addThreads(std::set<std::string>& known)
{
    int added = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            // Skips "." and ".."; insert reports true only for an id not yet in the set.
            if (entry->d_name[0] != '.' && known.insert(entry->d_name).second)
                ++added;
        }
        closedir(tasks);
    }
    return added;
}

} // namespace

int runJackLook(int rounds)
{
    using zo::platform::interapp::JackInterAppSession;
    auto session = JackInterAppSession::lookFor("Turnova DJ", std::chrono::milliseconds(10));
    session->addSenderPort("Mix", "Mix Output", 44100, 2);
    std::set<std::string> threads;
    // The baseline: threads running by now, the session's included, are not counted as started.
    addThreads(threads);
    int started = 0;
    for (int round = 0; round < rounds; ++round) {
        session->keepConnected();
        started += addThreads(threads);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("rounds %d, threads started %d, server %s\n", rounds, started,
        session->isHostApplicationRunning() ? "found" : "none");
    return 0;
}
