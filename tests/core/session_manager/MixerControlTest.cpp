/*
 * Runs MixerControl on fakes, with no session or engine behind it. Commands go straight to
 * handleMixerCommand; the fake services record the posted messages, and the fake links record
 * crossfader values and resyncs. A table pairs each command with the exact effects expected,
 * including none.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/session_manager/mixer/MixerControl.h"
#include "support/FakeMixerLinks.h"
#include "tests/support/session/FakeSessionServices.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/UIMessageType.h"

namespace mixer_control_test {

using session_test::FakeMixerLinks;
using testing_support::FakeSessionServices;
using zo::kesk::MixerControl;

// The mixer alone: what its commands post and ask of the other concerns.
struct LoneMixer {
    // Both fakes stand before mixer because members are built in declaration order and mixer is
    // constructed from them.
    FakeSessionServices services;
    FakeMixerLinks links;
    MixerControl mixer { services, links };
    // Keeps order and duplicates, so comparing the whole list also catches an extra or repeated
    // post.
    std::vector<uint32_t> postedTypes() const
    {
        std::vector<uint32_t> types;
        for (const auto& message : services.posted)
            types.push_back(message.getType());
        return types;
    }
};

TEST(MixerControlTest, MixerCommandsPostTheirStateAndCallTheOtherConcernsThroughTheLink)
{
    struct Case {
        const char* name;
        Command command;
        std::vector<uint32_t> posted;
        std::vector<float> crossfaders; // kept in the play history
        int resyncs; // each hand-over of the mix set to the engine
    };
    auto crossfade = [](float value) {
        Command command(kCmdSetCrossfader);
        command.setParam(CommandKey::kCrossfader, value);
        return command;
    };
    Command sharp(kCmdSetSharpCrossfade);
    sharp.setParam(CommandKey::kEnable, true);
    // Only the valid crossfader value causes a resync and a history entry; the sharp crossfade
    // just posts its message.
    const Case cases[] = {
        { "crossfader", crossfade(0.5f), { kUIMsgCrossfader }, { 0.5f }, 1 },
        { "crossfader not a number", crossfade(std::nanf("")), {}, {}, 0 },
        { "sharp crossfade", sharp, { kUIMsgSharpCrossfade }, {}, 0 },
        { "deck gain without a pre-selected deck", Command(kCmdSetDeckGain), {}, {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench per case starts the records and the resync count afresh.
        LoneMixer lone;
        Command command = c.command;
        // True means the command is the mixer's own, even when its value or missing deck leaves it
        // without effect.
        EXPECT_TRUE(lone.mixer.handleMixerCommand(command, 0, nullptr));
        EXPECT_EQ(lone.postedTypes(), c.posted);
        EXPECT_EQ(lone.links.crossfaders, c.crossfaders);
        EXPECT_EQ(lone.links.resyncs, c.resyncs);
    }
    LoneMixer lone;
    Command routing(kCmdSetMonitorVolume);
    // False leaves the command to another handler.
    EXPECT_FALSE(lone.mixer.handleMixerCommand(routing, 0, nullptr)); // the routing's
}

} // namespace mixer_control_test
