#pragma once

#include "core/robot/RobotTestContext.h"
#include "core/robot/Server.h"

namespace zo::kesk {

// A set of keywords the robot server offers; each keyword keeps a copy of the context.
class RobotModule {
public:
    virtual ~RobotModule() = default;
    virtual void setupKeywords(zo::robot::server& server, const RobotTestContext& context) = 0;
};

} // namespace zo::kesk

namespace zo::kesk::test {

class DecksModule : public RobotModule {
public:
    void setupKeywords(zo::robot::server& server, const RobotTestContext& context) override;
};

class MixerModule : public RobotModule {
public:
    void setupKeywords(zo::robot::server& server, const RobotTestContext& context) override;
};

class UIModule : public RobotModule {
public:
    void setupKeywords(zo::robot::server& server, const RobotTestContext& context) override;
};

class BrowserModule : public RobotModule {
public:
    void setupKeywords(zo::robot::server& server, const RobotTestContext& context) override;
};

} // namespace zo::kesk::test
