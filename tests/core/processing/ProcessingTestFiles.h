#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/AudioFixtures.h"
#include "tests/support/ScratchFolder.h"

// A stereo 44100 Hz tone WAV of the given whole seconds, made once per binary.
inline const std::string& toneWav(int seconds)
{
    static testing_support::ScratchFolder folder;
    static std::map<int, std::string> paths;
    auto found = paths.find(seconds);
    if (found == paths.end()) {
        const std::string path = folder / ("tone" + std::to_string(seconds) + ".wav");
        if (!testing_support::makeWav(path, seconds)) {
            throw std::runtime_error("could not write " + path);
        }
        found = paths.emplace(seconds, path).first;
    }
    return found->second;
}

// Polls every 5 ms until done() holds; false when the time ran out.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < limit) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
