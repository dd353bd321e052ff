#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/effects/EffectSlot.h"
#include "core/effects/EfxLimiter.h"
#include "core/library/sets/Track.h"
#include "core/processing/SongLibMgr.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/RecordingAnalytics.h"

namespace {

using namespace session_test;
using zo::kesk::AudioEngine;
using zo::kesk::SessionMgr;
using zo::kesk::SettingsMgr;
using zo::platform::audio::OfflineAudioDriver;

bool waitForLibrary(SessionMgr& session)
{
    for (int i = 0; i < 1000 && !session.songLibMgr()->isLibraryReady(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return session.songLibMgr()->isLibraryReady();
}

struct StartedSession : SessionHome {
    explicit StartedSession(const std::function<void(SettingsMgr&)>& fill = {})
    {
        if (fill)
            store(fill);
        SessionMgr& s = make();
        s.engine().setDriverFactory(OfflineAudioDriver::factory());
        s.setVersionString("1.2.3");
        initialize();
        update();
        update();
        EXPECT_TRUE(waitForLibrary(s));
    }
    OfflineAudioDriver& driver() { return *static_cast<OfflineAudioDriver*>(session->engine().driver(0)); }
};

TEST(SessionStartTest, StartsTheEngineWithLimitersAndPostsTheStartMessages)
{
    testing_support::RecordingAnalytics analytics;
    StartedSession s([](SettingsMgr& settings) {
        settings.setInt("UsedNewEffect_28", 1);
        settings.setInt("UsedNewEffect_27", 1);
    });
    SessionMgr& session = *s.session;
    session.start();

    const int64_t before = session.engine().samplePosition.load();
    EXPECT_TRUE(s.driver().render(4));
    EXPECT_GT(session.engine().samplePosition.load(), before);
    EXPECT_TRUE(session.engine().recordOutput.load());

    std::vector<int> cueIds;
    session.engine().GetEffectIds(AudioEngine::kCueBusTrackId, cueIds);
    ASSERT_FALSE(cueIds.empty());
    EXPECT_NE(cueIds[0], -1);
    // The rendered buffers took the inserted effect into the track's slot 0.
    EXPECT_NE(dynamic_cast<zo::kesk::EfxLimiter*>(session.engine().Track(AudioEngine::kCueBusTrackId).SlotEffect(0)),
        nullptr);
    zo::kesk::Track* master = nullptr;
    ASSERT_TRUE(session.mixSet().findTrack(AudioEngine::kMasterTrackId, master));
    zo::kesk::EffectSlot slot;
    ASSERT_TRUE(master->getEffect(0, slot));
    EXPECT_EQ(slot.GetType(), 24);

    EXPECT_EQ(session.settings()->getInt("Record Mixfile MetaData", 0), 1);
    EXPECT_EQ(session.settings()->getInt("Graceful Shutdown", -1), 0);
    EXPECT_TRUE(session.master().isMasterClockRunning());
    EXPECT_FALSE(session.sessionRestore().isRestorePending());
    // Besides the equalisers each restored deck switches on and locks.
    std::vector<std::string> names = analytics.names();
    std::erase_if(names, [](const std::string& n) { return n == "Select an Effect" || n == "Lock Effect"; });
    EXPECT_EQ(names, std::vector<std::string> { "Started All Playback" });

    // The processing thread's progress (128, 129) may come at any frame.
    auto withoutProgress = [](std::vector<uint32_t> types) {
        std::erase_if(types, [](uint32_t t) { return t == 128 || t == 129; });
        return types;
    };
    std::vector<uint32_t> first = withoutProgress(s.update());
    // The restore's two empty decks announce themselves (tempo, decks,
    // deck state, slicer state, loop texts, effect slots, notices and hints
    // and their players' messages), the hardware detection its
    // routing and interface state; the order of the rest holds.
    std::erase_if(first, [](uint32_t t) {
        return t == 39 || t == 15 || t == 111 || t == 150 || t == 225 || t == 215 || t == 205 || t == 272 || t == 273
            || t == 200 || t == 22 || t == 91 || t == 110 || t == 152 || t == 153 || t == 236 || t == 23 || t == 60
            || t == 182 || t == 224 || t == 274 || t == 145;
    });
    // The interface volumes (116, 117), library ready (172, 220), the
    // restore (the empty decks' track information, crossfader, session
    // loaded), recordings, version, session started, effects used (27
    // before 28), session playlist, then the detection's master volume
    // (113: the built-in output has none of its own) and interface volumes.
    // Each loaded deck tells whether the controller drives key lock (226).
    EXPECT_EQ(first,
        (std::vector<uint32_t> {
            116, 117, 120, 174, 172, 220, 48, 226, 48, 226, 34, 123, 233, 242, 242, 261, 113, 116, 117 }));
    std::vector<int> effects;
    for (const UIMessage& m : s.delivered) {
        int type = 0;
        if (m.getType() == 242 && m.getInt("fxtype", type))
            effects.push_back(type);
        String text;
        if (m.getType() == 174 && m.getString("textstring", text)) {
            EXPECT_EQ(text.toStdString(), "Version 1.2.3");
        }
    }
    EXPECT_EQ(effects, (std::vector<int> { 27, 28 }));
    EXPECT_EQ(withoutProgress(s.update()), (std::vector<uint32_t> { 176, 177 }));
    EXPECT_TRUE(withoutProgress(s.update()).empty());
}

TEST(SessionStartTest, WithoutADriverStartThrowsAndStopsThere)
{
    SessionHome home;
    SessionMgr& session = home.make();
    session.engine().setDriverFactory(
        [](ZO::RDV::AudioEngine&) -> std::unique_ptr<ZO::RDV::BaseDriver> { return nullptr; });
    home.initialize();
    home.update();
    home.update();
    try {
        session.start();
        FAIL() << "start did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "failed to init audio engine");
    }
    EXPECT_FALSE(session.master().isMasterClockRunning());
    EXPECT_FALSE(session.settings()->exists("Record Mixfile MetaData"));
    // Only the processing thread (started before the engine) may speak.
    for (uint32_t type : home.update())
        EXPECT_TRUE(type == 128 || type == 129) << type;
}

TEST(SessionStartTest, BarLengthOfTheEngineGrid)
{
    EXPECT_EQ(zo::kesk::MasterClock::barLengthSamples(120.0f), 88200.0);
    EXPECT_EQ(zo::kesk::MasterClock::barLengthSamples(0.0f), 0.0);
    EXPECT_EQ(zo::kesk::MasterClock::barLengthSamples(128.0f), 82687.0);
}

TEST(SessionStartTest, TheMasterClockStartsAheadOfTheEngineAtTheStopTick)
{
    StartedSession s;
    SessionMgr& session = *s.session;
    session.start();
    const zo::kesk::BeatClock& clock = session.masterClock();
    EXPECT_EQ(clock.GetAnchorTick(), 0);
    EXPECT_GE(clock.GetAnchorSample(), 2048);
    EXPECT_LE(clock.GetAnchorSample(), session.engine().samplePosition.load() + 2048);
}

} // namespace

namespace {

TEST(SessionStartTest, ALibraryReadyLaterIsRestoredOnTheFirstFrameThatFindsItReady)
{
    // The music library becomes ready when the test says so.
    bool ready = false;
    SessionHome home;
    SessionMgr& session = home.make([&ready] { return ready; });
    session.engine().setDriverFactory(OfflineAudioDriver::factory());
    home.initialize();
    home.update();
    home.update();
    session.start();
    EXPECT_TRUE(session.sessionRestore().isRestorePending());
    EXPECT_FALSE(session.settings()->exists("Graceful Shutdown"));

    auto count = [](const std::vector<uint32_t>& types, uint32_t type) {
        return std::count(types.begin(), types.end(), type);
    };
    std::vector<uint32_t> types = home.update();
    EXPECT_EQ(count(types, 220), 0);
    ready = true;
    types = home.update();
    EXPECT_EQ(count(types, 172), 1);
    EXPECT_EQ(count(types, 220), 1);
    EXPECT_FALSE(session.sessionRestore().isRestorePending());
    EXPECT_EQ(session.settings()->getInt("Graceful Shutdown", -1), 0);
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_EQ(count(home.update(), 220), 0);
}

} // namespace
