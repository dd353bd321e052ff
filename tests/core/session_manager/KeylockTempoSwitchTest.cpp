#include <bit>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"

namespace keylock_switch_test {

using namespace session_test;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;
using zo::kesk::StreamStatus;

constexpr uint64_t kA = 0x5A1;
constexpr uint64_t kB = 0x5B2;

// A session whose stretched-stream status is set by the test.
class PreparedStreamSession : public SessionMgr {
public:
    StreamStatus statuses[2];
    void prepare(int position, float rate, float bpm)
    {
        statuses[position].rate = rate;
        statuses[position].tag = std::bit_cast<int32_t>(bpm);
    }

protected:
    void readStreamStatus(int position, StreamStatus& status) override { status = statuses[position == 1 ? 1 : 0]; }
};

TEST(KeylockTempoSwitchTest, ADeckSyncedAfterTheClockReachedItsTempoTakesItsPreparedRate)
{
    // A (120 BPM) and B (100 BPM), both key-locked; only A is synced and
    // the master clock already runs at 120.
    DeckHome home({ { kA, 120.0f }, { kB, 100.0f } }, static_cast<const PreparedStreamSession*>(nullptr));
    auto& session = static_cast<PreparedStreamSession&>(*home.session);
    home.load(0, home.idOf(kA));
    home.load(1, home.idOf(kB));
    home.update();
    DeckPlayer* a = home.deckAt(0)->getPlayer();
    DeckPlayer* b = home.deckAt(1)->getPlayer();
    a->SetKeylock(session.masterClock(), true);
    b->SetKeylock(session.masterClock(), true);
    session.setDeckSync(a->GetDeckId(), true);
    session.setDeckSync(b->GetDeckId(), false);
    session.setMasterTempo(120.0f, 1);
    session.prepare(0, 1.0f, 120.0f);
    home.update();
    home.update();
    ASSERT_FLOAT_EQ(session.masterClock().GetBpm(), 120.0f);

    // B is synced; its streamer prepares 120 BPM (rate 1.2) for the request.
    session.setDeckSync(b->GetDeckId(), true);
    session.setMasterTempo(120.0f, 1);
    session.prepare(0, 1.0f, 120.0f);
    session.prepare(1, 1.2f, 120.0f);
    home.update();
    EXPECT_NEAR(b->GetCurrentBpm(), 120.0f, 0.01f);
    EXPECT_NEAR(a->GetCurrentBpm(), 120.0f, 0.01f);
    EXPECT_FLOAT_EQ(session.masterClock().GetBpm(), 120.0f);
}

} // namespace keylock_switch_test
