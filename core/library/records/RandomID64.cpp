/*
 * Joins two 32-bit outputs of a shared generator into one id, under a lock.
 */
#include "core/library/records/RandomID64.h"

#include <memory>
#include <mutex>
#include <random>

namespace zo::kesk {

uint64_t generateRandomID64()
{
    static std::mutex mutex;
    static std::unique_ptr<std::mt19937> engine;
    std::lock_guard<std::mutex> lock(mutex);
    if (!engine) {
        std::random_device device("/dev/urandom");
        // Assigned only after device() succeeded, so a throw leaves engine null.
        engine = std::make_unique<std::mt19937>(device());
    }
    const uint64_t high = (*engine)();
    const uint64_t low = (*engine)();
    return (high << 32) | low;
}

} // namespace zo::kesk
