#pragma once

#include "vekit/base/CurrentTime.h"
#include "vekit/ui/UIAnimationClock.h"

namespace testing_support {

// A clock the test steps by hand, installed behind both zo::vekit::currentTime
// (deadlines, time stamps and speeds of the views) and UIAnimationClock
// (item animations), so both advance together. One at a time; the real
// clocks come back when it goes.
class TestClock {
public:
    explicit TestClock(double start = 1000.0)
    {
        seconds() = start;
        zo::vekit::setCurrentTimeSource(&read);
        zo::vekit::UIAnimationClock::setSource(&read);
    }
    ~TestClock()
    {
        zo::vekit::setCurrentTimeSource(nullptr);
        zo::vekit::UIAnimationClock::setSource(nullptr);
    }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void advance(double by) { seconds() += by; }
    void set(double to) { seconds() = to; }
    double now() const { return seconds(); }

private:
    static double& seconds()
    {
        static double value = 0;
        return value;
    }
    static double read() { return seconds(); }
};

} // namespace testing_support
