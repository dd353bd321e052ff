#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/SetFile.h"
#include "core/library/sets/Snapshot.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingAnalytics.h"

namespace {

using namespace zo::kesk;
using library_test::readAll;
using library_test::str;
using zo::vekit::SimplePtrArray;
using zo::vekit::String;

TEST(SetFile, RoundTripsTheSetAndItsSnapshots)
{
    testing_support::RecordingAnalytics analytics;
    testing_support::ScratchFolder scratch;
    MixSet set;
    set.m_bpm = 124.0f;
    set.setCrossfader(false, true, 0.25f);
    SimplePtrArray<Snapshot*> snapshots;
    auto* snapshot = new Snapshot;
    SnapshotDeckState state;
    state.deckPosition = 1;
    state.looping = 1;
    state.effectSnapshotPresent = 1;
    state.loopIn = 4096;
    state.loopOut = 16384;
    snapshot->setDeckState(state);
    snapshot->m_gain = 0.5f;
    ClipData clip;
    clip.uid = 0xABCDEF;
    clip.gain = 0.75f;
    clip.asset.restype = 11;
    clip.name = String("Clip");
    snapshot->addClip(clip);
    ClipData unnamed;
    unnamed.asset.restype = 1;
    snapshot->addClip(unnamed);
    EffectSlot effect;
    effect.SetType(7);
    effect.Set(true, false, 0.1f, 0.2f, 0.3f);
    effect.SetLocked(true);
    effect.SetSlotIndex(2);
    snapshot->addEffect(&effect);
    snapshot->addEffect(nullptr);
    snapshots.add(snapshot);

    const String path = str(scratch / "session.xml");
    ASSERT_TRUE(writeSetFile(path, set, snapshots));
    const std::string text = readAll(path.c_str());
    EXPECT_NE(text.find("looping=\"1\""), std::string::npos) << text;
    EXPECT_NE(
        text.find("<clip uid=\"0000000000ABCDEF\" gain=\"0.75\" contplay=\"1\" name=\"Clip\" restype=\"soundcloud\""),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find("<clip uid=\"0000000000000000\" gain=\"0\" contplay=\"1\" restype=\"local\""), std::string::npos)
        << text;

    MixSet read;
    SimplePtrArray<Snapshot*> out;
    ASSERT_TRUE(readSetFile(path, read, out));
    EXPECT_EQ(read.m_bpm, 124.0f);
    EXPECT_EQ(read.getCrossfader(), 0.25f);
    EXPECT_FALSE(read.isPending());
    ASSERT_EQ(out.count(), 1u);
    SnapshotDeckState back;
    out[0]->getDeckState(back);
    EXPECT_EQ(back.deckPosition, 1);
    EXPECT_EQ(back.looping, 1);
    EXPECT_EQ(back.effectSnapshotPresent, 1);
    EXPECT_EQ(back.loopIn, 4096);
    EXPECT_EQ(back.loopOut, 16384);
    EXPECT_EQ(out[0]->m_gain, 0.5f);
    ClipData clipBack;
    ASSERT_TRUE(out[0]->getClip(0, clipBack));
    EXPECT_EQ(clipBack.uid, 0xABCDEFu);
    EXPECT_EQ(clipBack.asset.restype, 11);
    EXPECT_EQ(clipBack.name, String("Clip"));
    EXPECT_EQ(clipBack.key, 1000);
    ASSERT_TRUE(out[0]->getClip(1, clipBack));
    EXPECT_TRUE(clipBack.name.isEmpty());
    EXPECT_FALSE(out[0]->getClip(2, clipBack));
    EffectSlot effectBack;
    ASSERT_TRUE(out[0]->getEffect(0, effectBack));
    EXPECT_EQ(effectBack.GetType(), 7);
    EXPECT_TRUE(effectBack.IsOn());
    EXPECT_TRUE(effectBack.IsLocked());
    EXPECT_FLOAT_EQ(effectBack.GetParameters()[2], 0.3f);
    EXPECT_EQ(effectBack.GetSlotIndex(), 2);
    ASSERT_TRUE(out[0]->getEffect(1, effectBack));
    EXPECT_EQ(effectBack.GetType(), 0);
}

TEST(SetFile, ReadsMissingAndDamagedAttributesAsDefaults)
{
    testing_support::ScratchFolder scratch;
    const std::string path = scratch.write("session.xml",
        "<document><set sortid=\"x\" bpm=\"nan\" crossfader=\"1e400\"/><snapshotlist>"
        "<snapshot loopstartms=\"1e300\"><clip restype=\"\"/><clip/><efx effect=\"nan\" x=\"inf\"/></snapshot>"
        "<snapshot loopendms=\"8\" loopstartms=\"nan\" sync=\"258\"/><other/>"
        "</snapshotlist></document>");
    MixSet set;
    set.m_sortID = 3;
    SimplePtrArray<Snapshot*> snapshots;
    ASSERT_TRUE(readSetFile(str(path), set, snapshots));
    EXPECT_EQ(set.m_sortID, 3);
    EXPECT_EQ(set.m_bpm, 120.0f);
    EXPECT_EQ(set.getCrossfader(), 0.0f);
    ASSERT_EQ(snapshots.count(), 2u);
    SnapshotDeckState state;
    snapshots[0]->getDeckState(state);
    EXPECT_EQ(state.loopIn, 0);
    EXPECT_EQ(state.loopOut, 0) << "an absent loopendms reads as 0";
    ClipData clip;
    ASSERT_TRUE(snapshots[0]->getClip(0, clip));
    EXPECT_EQ(clip.asset.restype, 1);
    EXPECT_EQ(clip.continuousPlay, 1);
    ASSERT_TRUE(snapshots[0]->getClip(1, clip));
    EXPECT_EQ(clip.asset.restype, 1);
    snapshots[1]->getDeckState(state);
    EXPECT_EQ(state.loopOut, 32768);
    EXPECT_EQ(state.sync, 2) << "the low byte";

    SimplePtrArray<Snapshot*> none;
    for (const char* damaged : { "", "<document><set", "plain text" }) {
        EXPECT_FALSE(readSetFile(str(scratch.write("bad.xml", damaged)), set, none));
    }
    EXPECT_EQ(none.count(), 0u);
    EXPECT_FALSE(readSetFile(str(scratch / "missing.xml"), set, none));
}

TEST(MixSet, CrossfaderHoldCases)
{
    MixSet set;
    set.setCrossfader(false, false, 0.2f);
    EXPECT_EQ(set.getCrossfader(), 0.2f);
    EXPECT_TRUE(set.isPending());
    set.setCrossfader(true, true, 0.9f);
    EXPECT_EQ(set.getCrossfader(), 0.2f);
    set.applyPendingCrossfader();
    EXPECT_EQ(set.getCrossfader(), 0.9f);

    MixSet clear;
    clear.setCrossfader(true, false, 0.5f);
    EXPECT_EQ(clear.getCrossfader(), 0.5f);
    EXPECT_EQ(clear.getPendingCrossfader(), 0.5f);

    clear.setCrossfader(false, true, 3.0f);
    EXPECT_EQ(clear.getCrossfader(), 1.0f);
    EXPECT_EQ(clear.getCrossfaderGain(true), 0.0f);
    EXPECT_EQ(clear.getCrossfaderGain(false), 1.0f);
    clear.setCrossfader(false, true, NAN);
    EXPECT_EQ(clear.getCrossfader(), 1.0f);
    clear.setCrossfader(false, true, -7.0f);
    EXPECT_EQ(clear.getCrossfader(), -1.0f);
}

TEST(MixSet, TrackGainHoldCases)
{
    MixSet set;
    set.setTrackGain(0, 0.5f, false, false);
    EXPECT_EQ(set.getTrackGain(0), 0.5f);
    set.setTrackGain(0, 0.8f, true, true); // hold flag set: only the held gain
    EXPECT_EQ(set.getTrackGain(0), 0.5f);
    set.restoreTrackGain(0);
    EXPECT_EQ(set.getTrackGain(0), 0.8f);
    set.setTrackGain(1, 0.3f, true, true); // hold flag clear: both
    EXPECT_EQ(set.getTrackGain(1), 0.3f);
    set.setTrackGain(42, 0.1f, false, true);
    EXPECT_EQ(set.getTrackGain(42), 1.0f);
    Track* master = nullptr;
    ASSERT_TRUE(set.findTrack(Track::kMasterDeckID, master));
    std::vector<Track*> tracks;
    set.getTracks(tracks);
    EXPECT_EQ(tracks.size(), 3u);
}

} // namespace

TEST(SetFile, LoopPointsPlaybackCannotTakeGiveANewDecksLoopWithOneLine)
{
    testing_support::ScratchFolder scratch;
    testing_support::LogCapture log;
    // Beats that fit 64-bit ticks but no track: 2.2e15 beats, -1e12 beats.
    const std::string path = scratch.write("session.xml",
        "<document><set/><snapshotlist>"
        "<snapshot loopstartms=\"2.2e15\" loopendms=\"2.2e15\"/>"
        "<snapshot loopstartms=\"-1e12\" loopendms=\"8\"/>"
        "<snapshot loopstartms=\"4\" loopendms=\"8\"/>"
        "</snapshotlist></document>");
    MixSet set;
    SimplePtrArray<Snapshot*> snapshots;
    ASSERT_TRUE(readSetFile(str(path), set, snapshots));
    ASSERT_EQ(snapshots.count(), 3u);
    const int64_t expected[3][2] = { { 0, 32768 }, { 0, 32768 }, { 16384, 32768 } };
    for (size_t i = 0; i < 3; ++i) {
        SnapshotDeckState state;
        snapshots[i]->getDeckState(state);
        EXPECT_EQ(state.loopIn, expected[i][0]) << i;
        EXPECT_EQ(state.loopOut, expected[i][1]) << i;
    }
    EXPECT_EQ(log.count("loop points out of range in 2 snapshots read as absent"), 1);
}

// A snapshot keeps where its deck stood; files without the position, or with
// one no track can have, read as having none.
TEST(SetFile, ThePlayPositionIsKeptWhenThereIsOne)
{
    testing_support::ScratchFolder scratch;
    SimplePtrArray<Snapshot*> written;
    written.add(new Snapshot);
    written[0]->m_playTime = 1234567000; // 123.4567 s
    written.add(new Snapshot);
    const String path = str(scratch / "session.xml");
    ASSERT_TRUE(writeSetFile(path, MixSet(), written));
    const std::string text = readAll(path.c_str());
    EXPECT_NE(text.find("gain=\"1\" playtime=\"123.457\""), std::string::npos) << text;
    EXPECT_EQ(text.find("playtime"), text.rfind("playtime")) << "only the snapshot with a position has one";
    MixSet set;
    SimplePtrArray<Snapshot*> back;
    ASSERT_TRUE(readSetFile(path, set, back));
    ASSERT_EQ(back.count(), 2u);
    ASSERT_TRUE(back[0]->m_playTime.has_value());
    EXPECT_NEAR(static_cast<double>(*back[0]->m_playTime), 1234570000.0, 1.0) << "six significant digits";
    EXPECT_FALSE(back[1]->m_playTime.has_value());

    struct Case {
        const char* attribute;
        std::optional<int64_t> playTime;
    };
    const Case cases[] = {
        { "playtime=\"-0.5\"", -5000000 }, // before the first beat of a trimmed file
        { "playtime=\"nan\"", std::nullopt },
        { "playtime=\"1e300\"", std::nullopt },
        { "playtime=\"1e6\"", std::nullopt }, // more than 13.5 hours
        { "playtime=\"later\"", std::nullopt },
    };
    for (const Case& c : cases) {
        const std::string file = scratch.write("odd.xml",
            std::string("<document><snapshotlist><snapshot ") + c.attribute + "/></snapshotlist></document>");
        SimplePtrArray<Snapshot*> snapshots;
        ASSERT_TRUE(readSetFile(str(file), set, snapshots)) << c.attribute;
        ASSERT_EQ(snapshots.count(), 1u) << c.attribute;
        EXPECT_EQ(snapshots[0]->m_playTime, c.playTime) << c.attribute;
    }
}
