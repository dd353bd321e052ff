/*
 * Tests a MasterClock by itself, joined to fake services and to a fake session that has no audible
 * deck. One test sets tempos and follows each accepted value to the clock, the mix set, the posted
 * UI message and the history, and checks that a refused one posts nothing and leaves no history.
 * The other sets the engine's sample position by hand before starting the clock, so the tick can
 * be checked without any audio running.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/library_manager/AssetMgr.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "core/session_manager/tempo/MasterClockSessionLink.h"
#include "support/FakeTempoLinks.h"
#include "tests/support/session/FakeSessionServices.h"
#include "vekit/base/UIMessageType.h"

namespace master_clock_test {

using testing_support::FakeSessionServices;
using zo::kesk::MasterClock;

// The session's other concerns as the master clock sees them, with no deck
// heard; the service passes and per-deck calls are counted.
class FakeClockSession : public zo::kesk::MasterClockSessionLink {
public:
    int servicePasses = 0;
    std::vector<uint32_t> rephased;

    bool isDeckAudible(const int&) override { return false; }
    unsigned countAudibleSyncedDecks() override { return 0; }
    const ControllerFeatures& controllerFeatures() const override { return features; }
    bool isHardwareConnected() const override { return false; }
    // Only passes flagged as initial are counted, so ordinary ones would not disturb the check for
    // one pass at the start.
    void serviceFrame(bool initial) override { servicePasses += initial ? 1 : 0; }
    void setDeckTempoRate(uint32_t, float, float) override { }
    void rephaseDeck(uint32_t deckId) override { rephased.push_back(deckId); }

private:
    ControllerFeatures features;
};

struct ClockAlone {
    FakeSessionServices services;
    zo::kesk::AssetMgr assets { nullptr };
    FakeClockSession session;
    // Declared last because it is given the three members above: they are built before it and
    // destroyed after it.
    MasterClock clock { services, assets, session };
};

TEST(MasterClockTest, TheMasterTempoIsClampedToItsRangeTellsTheScreensAndKeepsItsHistory)
{
    struct Case {
        float asked;
        float set; // 0: nothing changes
    };
    // The accepted range ends at 40 and 250: 20 is raised to 40 and 400 is lowered to 250. Zero,
    // NaN and infinity are not clamped but refused.
    const Case cases[] = {
        { 128.0f, 128.0f },
        { 20.0f, 40.0f },
        { 400.0f, 250.0f },
        { 0.0f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::infinity(), 0.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        ClockAlone a;
        a.clock.setMasterTempo(c.asked, 1);
        if (c.set == 0.0f) {
            // With no tempo set the two readers differ: the current tempo falls back to 120 while
            // the master tempo itself stays 0.
            EXPECT_FLOAT_EQ(a.clock.currentMasterBpm(), 120.0f);
            EXPECT_FLOAT_EQ(a.clock.masterTempo().GetBpm(), 0.0f);
            EXPECT_TRUE(a.services.posted.empty());
            EXPECT_TRUE(a.clock.tempoHistory().entries().empty());
            continue;
        }
        EXPECT_FLOAT_EQ(a.clock.currentMasterBpm(), c.set);
        EXPECT_FLOAT_EQ(a.clock.masterTempo().GetBpm(), c.set);
        EXPECT_EQ(a.clock.masterTempo().source, 1);
        EXPECT_FLOAT_EQ(a.services.mixSet().m_bpm, c.set);
        ASSERT_EQ(a.services.posted.size(), 1u);
        EXPECT_EQ(a.services.posted[0].getType(), static_cast<uint32_t>(kUIMsgMasterTempo));
        float shown = 0.0f;
        EXPECT_TRUE(a.services.posted[0].getFloat("fvalue", shown));
        EXPECT_FLOAT_EQ(shown, c.set);
        // The history keeps what was asked.
        ASSERT_EQ(a.clock.tempoHistory().entries().size(), 1u);
        EXPECT_FLOAT_EQ(a.clock.tempoHistory().entries()[0].value, c.asked);
    }
}

TEST(MasterClockTest, TheClockStandsAtItsStopTickUntilStartedAndStartsWithOneServicePass)
{
    ClockAlone a;
    EXPECT_FALSE(a.clock.isMasterClockRunning());
    EXPECT_EQ(a.clock.getMasterTick(), 0);
    a.services.engine().samplePosition.store(44100);
    a.clock.resetTempo(120.0f);
    EXPECT_EQ(a.clock.getMasterTick(), 0); // stopped: the engine's sample does not count
    a.clock.startMasterClock();
    EXPECT_TRUE(a.clock.isMasterClockRunning());
    EXPECT_EQ(a.session.servicePasses, 1);
    // With the engine at 44100 the anchor is 46148. The clock had stood at tick 0, so until the
    // engine has covered those 2048 samples the tick is negative.
    EXPECT_EQ(a.clock.masterClock().GetAnchorSample(), 44100 + 2048);
    EXPECT_LT(a.clock.getMasterTick(), 0); // the clock starts ahead of the engine
    // Sync on or off of a deck the session does not have changes nothing.
    a.clock.setDeckSync(99, true);
    EXPECT_TRUE(a.session.rephased.empty());
    EXPECT_FALSE(a.clock.isSyncReference(99));
}

} // namespace master_clock_test
