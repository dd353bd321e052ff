#pragma once

#include <cstdint>

namespace zo::vekit {

// The toolkit's frame counter: advanced once per displayed frame by the
// navigation controller, read by items to know when they were last drawn.
class UIFrameCounter {
public:
    static int32_t value();
    static void increment();
};

} // namespace zo::vekit
