/*
 * Checks a slot's identity and parameters, and the analytics events it sends as its type, on state
 * and lock change. A recorder is created before the slot and collects the events without being
 * passed to it. Switching on reports a selection once until the next flush, while each switch-on
 * is counted; a flush, asked for directly or caused by a type change, sends the statistics and
 * starts the count again. Tests look at both the order of the events and their parameters.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/effects/EffectSlot.h"
#include "tests/support/RecordingAnalytics.h"

using namespace zo::kesk;
using testing_support::RecordingAnalytics;
using Names = std::vector<std::string>;

TEST(EffectSlot, IdsAndAssignment)
{
    EffectSlot a;
    EffectSlot b;
    // Ids come from a counter shared by the slots, so these must be constructed back to back.
    EXPECT_EQ(b.GetId(), a.GetId() + 1);
    int32_t id = 0;
    // Writes the next id into its argument and uses it up, which is why the slot built afterwards
    // gets id + 1.
    EffectSlot::NextId(id);
    EXPECT_EQ(id, b.GetId() + 1);
    EffectSlot c;
    EXPECT_EQ(c.GetId(), id + 1);
    // A copy keeps the id of its source instead of drawing a new one.
    const EffectSlot copy = c;
    EXPECT_EQ(copy.GetId(), c.GetId());

    EXPECT_EQ(a.GetType(), 0);
    EXPECT_EQ(a.GetSlotIndex(), -1);
    EXPECT_FALSE(a.IsAssigned());
    a.SetType(14);
    EXPECT_FALSE(a.IsAssigned()); // not placed yet
    a.SetSlotIndex(2);
    EXPECT_TRUE(a.IsAssigned());
    // A slot counts as assigned only with a type, a slot index and a valid id together; losing the
    // id is enough to undo it.
    a.SetId(-1);
    EXPECT_FALSE(a.IsAssigned());

    a.Set(true, false, 0.1f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(a.GetParameters()[2], 0.3f);
    a.SetLockedParameters(true, 0.7f, 0.8f, 0.9f);
    EXPECT_TRUE(a.IsLocked());
    EXPECT_FLOAT_EQ(a.GetLockedParameters()[0], 0.7f);
    // Locked values are stored apart, so the live parameters keep what Set gave them.
    EXPECT_FLOAT_EQ(a.GetParameters()[0], 0.1f);
    a.SetFlag(true);
    EXPECT_TRUE(a.GetFlag());
}

TEST(EffectSlot, SelectIsReportedOncePerFlushAndStatsCountSwitchOns)
{
    RecordingAnalytics analytics;
    EffectSlot slot;
    slot.SetType(22);
    slot.SetOn(true);
    slot.SetOn(false);
    slot.SetOn(true);
    // Two switch-ons give one selection event, but both are counted, hence the "2" in the
    // statistics below.
    ASSERT_EQ(analytics.names(), Names { "Select an Effect" });
    EXPECT_EQ(analytics.events[0].parameters, (std::map<std::string, std::string> { { "effectType", "Delay" } }));
    EXPECT_FALSE(analytics.events[0].timed);

    slot.FlushStats();
    ASSERT_EQ(analytics.names(), (Names { "Select an Effect", "Effect Stats" }));
    const auto& stats = analytics.events[1].parameters;
    EXPECT_EQ(stats.at("EffectType"), "Delay");
    EXPECT_EQ(stats.at("CumulativeEvents"), "2");
    // The time depends on how fast the test runs, so just its format is checked: digits, a point
    // and three decimals.
    EXPECT_TRUE(std::regex_match(stats.at("CumulativeTime"), std::regex("[0-9]+\\.[0-9]{3}")));
    EXPECT_EQ(slot.GetCumulativeEvents(), 0);

    // After a flush the next switch-on selects again.
    slot.SetOn(false);
    slot.SetOn(true);
    EXPECT_EQ(analytics.names().back(), "Select an Effect");
}

TEST(EffectSlot, LockIsReportedAtTheFirstMomentLockedAndOn)
{
    RecordingAnalytics analytics;
    EffectSlot slot;
    slot.SetType(14);
    slot.SetLocked(true); // off: nothing
    EXPECT_TRUE(analytics.events.empty());
    slot.SetOn(true);
    EXPECT_EQ(analytics.names(), (Names { "Select an Effect", "Lock Effect" }));
    EXPECT_EQ(analytics.events[1].parameters.at("effectType"), "Reverb");
    slot.SetOn(false);
    slot.SetOn(true);
    // Going off and on again while still locked repeats neither event, as nothing was flushed in
    // between.
    EXPECT_EQ(analytics.events.size(), 2u);

    // Locking a slot that is on reports at once.
    RecordingAnalytics second;
    EffectSlot on;
    on.SetType(5);
    on.SetOn(true);
    on.SetLocked(true);
    EXPECT_EQ(second.names(), (Names { "Select an Effect", "Lock Effect" }));
    EXPECT_EQ(second.events[1].parameters.at("effectType"), "Gater");
}

TEST(EffectSlot, StatsOnlyForNamedTypesThatWereSwitchedOn)
{
    struct Case {
        int32_t type;
        bool switchOn;
        const char* name; // null: no "Effect Stats"
    };
    const Case cases[] = {
        { 22, true, "Delay" },
        { 25, true, "ZFilter" },
        { 15, true, nullptr }, // Pan has no list name
        { 18, true, nullptr }, // EQ
        { 14, false, nullptr }, // never on
        { 0, true, nullptr },
    };
    for (const Case& c : cases) {
        RecordingAnalytics analytics;
        EffectSlot slot;
        slot.SetType(c.type);
        if (c.switchOn)
            slot.SetOn(true);
        // Drops the selection event, so that whatever is recorded next comes from the type
        // changes.
        analytics.events.clear();
        slot.SetType(c.type); // the same type does not flush
        EXPECT_TRUE(analytics.events.empty()) << c.type;
        // The new type must differ from the old one to cause a flush, hence 2 for a case of type
        // 1. The statistics carry the name of the type being left.
        slot.SetType(c.type == 1 ? 2 : 1); // a change flushes the old type
        if (c.name) {
            ASSERT_EQ(analytics.names(), Names { "Effect Stats" }) << c.type;
            EXPECT_EQ(analytics.events[0].parameters.at("EffectType"), c.name);
            EXPECT_EQ(analytics.events[0].parameters.at("CumulativeEvents"), "1");
        } else {
            EXPECT_TRUE(analytics.events.empty()) << c.type;
        }
    }
}
