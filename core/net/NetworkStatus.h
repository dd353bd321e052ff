#pragma once

#include <atomic>
#include <cstdint>

namespace zo::kesk {

// Whether the internet can be reached, and how, for the whole process: the
// SoundCloud rows, the sign-in and upload buttons and the stream loading of
// track processing test it. Written on the main thread by the network check,
// read there and on the track-processing thread.
class NetworkStatus {
public:
    static constexpr int32_t kNotReachable = 0;
    static constexpr int32_t kReachableViaWiFi = 1;
    // A cellular (WWAN) connection: reachable, but not over Wi-Fi.
    static constexpr int32_t kReachableViaWWAN = 2;

    static void setStatus(int32_t status);
    static int32_t status();
    static bool isReachable();
    static bool isReachableViaWiFi();

private:
    static std::atomic<int32_t> s_status;
};

} // namespace zo::kesk
