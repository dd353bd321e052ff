/*
 * Gives a mixer component a session to talk to and keeps what it asked for. The control state is
 * handed out for writing, while the controller features are read-only to the component and set by
 * the test. Crossfader values and command types are kept in call order, and two other requests are
 * only counted.
 */
#pragma once

#include <memory>
#include <vector>

#include "core/session/ControlState.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/mixer/MixerSessionLink.h"
#include "vekit/base/Command.h"

namespace session_test {

// The session's other concerns as the mixer sees them: each call is recorded.
class FakeMixerLinks : public zo::kesk::MixerSessionLink {
public:
    ControlState state;
    ControllerFeatures features;
    int resyncs = 0;
    int keylockOverrides = 0;
    std::vector<float> crossfaders;
    std::vector<int> commands;

    ControlState& controlState() override { return state; }
    const ControllerFeatures& controllerFeatures() const override { return features; }
    void overrideKeylockControl() override { ++keylockOverrides; }
    void resyncLoneSyncedDeck() override { ++resyncs; }
    void postFxSlotState(uint32_t, int, bool) override { }
    void recordCrossfader(float value) override { crossfaders.push_back(value); }
    void addHardwareName(const zo::vekit::String&) override { }
    // Only the type is kept and the command is not run, so any effect the component expects from
    // it does not happen here.
    void runCommand(Command& command) override { commands.push_back(command.getType()); }
};

} // namespace session_test
