#pragma once

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/processing/SongLibMgr.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/WaitUntil.h"

namespace session_test {

// A started session on an offline device described by config, once the
// library is ready (up to 5 s).
struct OfflineDeviceSession : SessionHome {
    explicit OfflineDeviceSession(const zo::platform::audio::OfflineDeviceConfig& config)
    {
        zo::kesk::SessionMgr& s = make();
        s.engine().setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory(config));
        initialize();
        update();
        update();
        EXPECT_TRUE(testing_support::waitUntil([&s] { return s.songLibMgr()->isLibraryReady(); }));
        s.start();
        update();
        update();
    }
    // The messages of the last update of this type.
    std::vector<UIMessage> of(uint32_t type) const
    {
        std::vector<UIMessage> out;
        for (const UIMessage& m : delivered)
            if (m.getType() == type)
                out.push_back(m);
        return out;
    }
};

} // namespace session_test
