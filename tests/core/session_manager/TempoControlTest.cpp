/*
 * Tests the tempo commands without a session: a `Command` goes straight into `handleTempoCommand`,
 * and the fakes around the component record what comes out. Tempos sent to the clock and feature
 * reports land in the links, UI messages in `services.posted`. The return value tells whether the
 * command belongs to the component, apart from whether it had an effect.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "support/FakeTempoLinks.h"
#include "tests/support/session/FakeSessionServices.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/UIMessageType.h"

namespace tempo_control_test {

using session_test::FakeTempoLinks;
using testing_support::FakeSessionServices;
using zo::kesk::TempoControl;

// The tempo component alone: its commands reach the master clock's link.
struct LoneTempo {
    FakeSessionServices services;
    FakeTempoLinks links;
    zo::kesk::AssetMgr assets { nullptr };
    // One object is passed for both link parameters, so calls through either are recorded
    // together. `tempo` comes last because members are built in the order they are declared.
    TempoControl tempo { services, assets, links, links };
};

TEST(TempoControlTest, MasterTempoCommandsReachTheClockAndNaNsDoNot)
{
    struct Case {
        const char* name;
        int id;
        float value; // kTempo for `kCmdSetMasterTempo`, the nudge for the other
        bool final;
        bool applied;
        float bpm;
        int32_t source;
    };
    // The nudges start from 120: 120 + 0.5 gives 120.5 and 120 - 2 gives 118. A set tempo has
    // source 1 even when it is not final, a nudge 0 until its last update. In the NaN rows `bpm`
    // and `source` are not looked at.
    const Case cases[] = {
        { "set", kCmdSetMasterTempo, 128.0f, false, true, 128.0f, 1 },
        { "set NaN", kCmdSetMasterTempo, std::nanf(""), false, false, 0.0f, 0 },
        { "nudge while moving", kCmdNudgeMasterTempo, 0.5f, false, true, 120.5f, 0 },
        { "nudge, last update", kCmdNudgeMasterTempo, -2.0f, true, true, 118.0f, 1 },
        { "nudge NaN", kCmdNudgeMasterTempo, std::nanf(""), true, false, 0.0f, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoneTempo lone;
        Command command(c.id);
        command.setParam(c.id == kCmdSetMasterTempo ? CommandKey::kTempo : CommandKey::Tempo::kBpmDelta, c.value);
        command.setParam(CommandKey::kFinalUpdate, c.final);
        // A NaN also returns true: the command is taken, then dropped.
        EXPECT_TRUE(lone.tempo.handleTempoCommand(command, 0, nullptr));
        if (!c.applied) {
            EXPECT_TRUE(lone.links.masterTempos.empty());
            EXPECT_TRUE(lone.links.features.empty());
            continue;
        }
        ASSERT_EQ(lone.links.masterTempos.size(), 1u);
        EXPECT_FLOAT_EQ(lone.links.masterTempos[0].bpm, c.bpm);
        EXPECT_EQ(lone.links.masterTempos[0].source, c.source);
        EXPECT_EQ(lone.links.features, std::vector<std::string> { "changetempo" });
    }
}

TEST(TempoControlTest, TheTempoRangeOptionWrapsAndIdsOfOtherFamiliesAreLeft)
{
    LoneTempo lone;
    // Options run from 1 to 4, so 5 wraps to 1 and 0 to 4.
    for (const auto& [asked, shown] : { std::pair { 5, 1 }, std::pair { 0, 4 }, std::pair { 3, 3 } }) {
        lone.services.posted.clear();
        Command option(kCmdSetTempoRangeOption);
        option.setParam(CommandKey::Tempo::kRangeOption, asked);
        EXPECT_TRUE(lone.tempo.handleTempoCommand(option, 0, nullptr));
        ASSERT_EQ(lone.services.posted.size(), 1u) << asked;
        int value = 0;
        EXPECT_EQ(lone.services.posted[0].getType(), static_cast<uint32_t>(kUIMsgTempoRangeOption));
        EXPECT_TRUE(lone.services.posted[0].getInt("ivalue", value));
        EXPECT_EQ(value, shown) << asked;
    }
    Command other(kCmdSetCrossfader);
    EXPECT_FALSE(lone.tempo.handleTempoCommand(other, 0, nullptr));
}

} // namespace tempo_control_test
