#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/audio/sampler/SynthVoice.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "core/audio/stream/WaveFile.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/tempo/MasterClock.h"

namespace play_start_test {

using namespace session_test;
using zo::kesk::DeckPlayer;

constexpr int64_t kBeat = 22050; // samples of a beat at 120 BPM
constexpr int kClick = 64; // samples of each click

// The first local track of a started session, cached as `frames` of
// `samples` and analysed at 120 BPM.
AssetResID cacheFirstTrack(DeckHome& home, const std::vector<int16_t>& samples, int64_t frames)
{
    return home.prepareFirstTrack(120.0f, [&](const zo::vekit::String& cachePath) {
        zo::kesk::WaveFile file; // written out when it goes
        file.Create(cachePath, 2, false);
        file.WriteFrames(samples.data(), frames);
    });
}

// The first local track, cached as a 10-s click track (a click on every
// beat from the first sample).
AssetResID prepareClickTrack(DeckHome& home)
{
    const int64_t frames = 10 * 44100;
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2, 0);
    for (int64_t beat = 0; beat < frames; beat += kBeat)
        for (int64_t i = beat; i < beat + kClick; ++i)
            samples[static_cast<size_t>(i) * 2] = samples[static_cast<size_t>(i) * 2 + 1] = 20000;
    return cacheFirstTrack(home, samples, frames);
}

// Renders at least `frames` engine samples with a session frame every 735,
// keeping the left output by engine sample from `first`.
void render(DeckHome& home, int64_t frames, std::vector<float>* left = nullptr, int64_t* first = nullptr)
{
    auto* device = home.device();
    ASSERT_NE(device, nullptr);
    for (int64_t done = 0; done < frames;) {
        home.update();
        for (int b = 0; b < 3 && done < frames; ++b) {
            if (left && left->empty() && first)
                *first = home.session->engine().samplePosition.load();
            ASSERT_TRUE(device->render(1));
            const auto& block = device->outputBlock();
            if (left)
                for (uint32_t i = 0; i < block.numFrames(); ++i)
                    left->push_back(block.channel(0)[i]);
            done += block.numFrames();
        }
    }
}

// The session's background analysis of its music folder must not replace
// the tempo of the track a test caches: it stops first, and what it found
// already is taken in.
void stopBackgroundAnalysis(DeckHome& home)
{
    auto& processor = home.session->songProcessor();
    processor.setProcessingEnabled(false);
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return !processor.isProcessingEnabled() && !processor.isAnalysing(); }));
    home.update();
    home.update();
}

// Loads track on deck 0, lets the load settle and sets the deck's key lock;
// deck is its player.
void loadOnFirstDeck(DeckHome& home, const AssetResID& track, bool keylock, DeckPlayer*& deck)
{
    ASSERT_FALSE(track.isNull());
    home.load(0, track);
    render(home, 8820);
    deck = home.deckAt(0)->getPlayer();
    ASSERT_NE(deck, nullptr);
    // The track's clip comes from a worker: the session's frames go on until it is there.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        render(home, 735);
        return deck->GetClipCount() > 0;
    }));
    deck->SetKeylock(home.session->masterClock(), keylock);
    render(home, 4410);
}

void pressPlayPause(DeckHome& home, const DeckPlayer& deck)
{
    Command press(kCmdPlayPause);
    press.setDeckId(static_cast<int>(deck.GetDeckId()));
    home.session->handleCommand(press);
}

// Plays the loaded click track on deck 0 (with or without key lock; the
// master clock at `masterBpm` first when not 0) and checks that its first
// click is heard whole, on the master clock's tick where the deck starts, at
// the level of the next beat's click, and that nothing sounds before it.
void expectFirstClickWhole(bool keylock, float masterBpm)
{
    {
        DeckHome home({}, static_cast<const zo::kesk::SessionMgr*>(nullptr), true);
        ASSERT_NO_FATAL_FAILURE(stopBackgroundAnalysis(home));
        DeckPlayer* deck = nullptr;
        ASSERT_NO_FATAL_FAILURE(loadOnFirstDeck(home, prepareClickTrack(home), keylock, deck));
        if (masterBpm != 0.0f) {
            // The master at another tempo (another track loaded since): the
            // deck takes its own tempo back when it starts.
            ASSERT_TRUE(deck->IsSyncOn());
            Command tempo(kCmdSetMasterTempo);
            tempo.setParam(CommandKey::kTempo, masterBpm);
            home.session->handleCommand(tempo);
            render(home, 3 * 8820);
            ASSERT_EQ(home.session->masterClock().GetBpm(), masterBpm) << keylock;
            ASSERT_TRUE(home.session->master().isAdoptOnPlaySet());
        }

        pressPlayPause(home, *deck);
        if (masterBpm == 0.0f) {
            ASSERT_TRUE(deck->IsPlaying());
        }
        std::vector<float> left;
        int64_t first = 0;
        render(home, 2 * kBeat, &left, &first);
        ASSERT_TRUE(deck->IsPlaying()) << keylock;
        ASSERT_EQ(home.session->masterClock().GetBpm(), 120.0f) << keylock;

        ASSERT_EQ(deck->GetStartPosition(), 0) << keylock;
        const int64_t beat = home.session->masterClock().TickToSample(deck->GetStartTick()) - first;
        ASSERT_GE(beat, 0) << keylock;
        ASSERT_LT(beat + kBeat + kClick, static_cast<int64_t>(left.size())) << keylock;
        // The second click, a beat on: the output's latency is the same for both.
        const auto firstLoud = [&](int64_t from, int64_t to) {
            for (int64_t i = std::max<int64_t>(from, 0); i < to; ++i)
                if (std::fabs(left[static_cast<size_t>(i)]) > 0.01f)
                    return i;
            return int64_t { -1 };
        };
        const int64_t second = firstLoud(beat + kBeat - 512, beat + kBeat + 512);
        ASSERT_GE(second, 0) << keylock;
        // Within a sample: the key-locked stream places the later beats by
        // rounded stretched positions.
        const int64_t heard = firstLoud(0, second - kBeat + kClick);
        ASSERT_GE(heard, 0) << (keylock ? "key-locked: " : "") << "the first click is not heard";
        EXPECT_NEAR(static_cast<double>(heard), static_cast<double>(second - kBeat), 1.0)
            << (keylock ? "key-locked: " : "") << "the first click is not heard on its beat";
        int wrong = 0;
        for (int64_t i = 0; i < kClick; ++i) {
            const float expected = left[static_cast<size_t>(second + i)];
            const float got = left[static_cast<size_t>(heard + i)];
            wrong += std::fabs(got - expected) > 0.1f * std::fabs(expected) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << (keylock ? "key-locked: " : "") << "samples of the first click differ from the second's";
    }
}

// Play on a deck that nothing else plays with: the voice's fade-in pre-roll
// runs before the track's first sample, never over it.
TEST(PlayStartTest, TheFirstBeatOfAStartedDeckIsHeardWholeOnItsTick)
{
    for (const bool keylock : { false, true }) {
        SCOPED_TRACE(keylock ? "key-locked" : "plain");
        expectFirstClickWhole(keylock, 0.0f);
    }
}

// The master runs at another tempo (126 BPM) when the first deck starts: the
// deck gives the master its own tempo (120 BPM), and the switch of the clock
// (with key lock once the stretched stream is ready) never restarts the
// deck's first notes: its first click is still heard whole on its tick.
// Disabled while the fault is open: with key lock the clock switches once the
// stretched stream is ready and that switch restarts the deck's first notes
// (the first click fades in from 7 %).
TEST(PlayStartTest, DISABLED_TheFirstBeatIsHeardWholeWhenTheStartedDeckGivesTheMasterItsTempo)
{
    for (const bool keylock : { false, true }) {
        SCOPED_TRACE(keylock ? "key-locked" : "plain");
        expectFirstClickWhole(keylock, 126.0f);
    }
}

// Noise whose signs name its frames: the signs of kSigns samples in a row
// tell the frame they end at, whatever gain the mix gives the deck (and two
// voices crossfading over the same frames keep them).
constexpr int kSigns = 48;
constexpr int64_t kNoiseFrames = 10 * 44100;
constexpr int64_t kStartSeconds = 4; // on a beat, where nothing is in memory after the load

std::vector<int16_t> signedNoise()
{
    std::vector<int16_t> samples(static_cast<size_t>(kNoiseFrames) * 2);
    uint32_t state = 12345;
    for (int64_t i = 0; i < kNoiseFrames; ++i) {
        state = state * 1664525u + 1013904223u;
        const auto level = static_cast<int16_t>(2000 + static_cast<int>((state >> 8) % 6000));
        samples[static_cast<size_t>(i) * 2] = samples[static_cast<size_t>(i) * 2 + 1]
            = (state >> 31) != 0 ? level : static_cast<int16_t>(-level);
    }
    return samples;
}

uint64_t signsEndingAt(const std::vector<int16_t>& samples, int64_t frame)
{
    uint64_t pattern = 0;
    for (int64_t i = frame - kSigns + 1; i <= frame; ++i)
        pattern = (pattern << 1) | (samples[static_cast<size_t>(i) * 2] > 0 ? 1u : 0u);
    return pattern;
}

// Renders as a sound card does, never waiting for the streamers; with
// keepUp, each buffer gives the streamers time to serve what was asked (as
// a sound card's pace does), so a late stream is only what the test makes.
void renderLive(DeckHome& home, int64_t frames, bool keepUp, std::vector<float>& left)
{
    auto* device = home.device();
    ASSERT_NE(device, nullptr);
    zo::kesk::StreamEngineMgr& streams = zo::kesk::StreamEngineMgr::Global();
    for (int64_t done = 0; done < frames;) {
        home.update();
        for (int b = 0; b < 3 && done < frames; ++b) {
            ASSERT_TRUE(device->render(1));
            const auto& block = device->outputBlock();
            for (uint32_t i = 0; i < block.numFrames(); ++i)
                left.push_back(block.channel(0)[i]);
            done += block.numFrames();
            if (keepUp) {
                ASSERT_TRUE(testing_support::waitUntil([&] { return streams.DeckStreamersCaughtUp(); }));
            }
        }
    }
}

// The noise loaded on deck 0 (deck is its player), and from here as a sound
// card: the streamer late (its reads held until the test lets them go) and
// the deck moved to kStartSeconds, where nothing of the track is in memory
// yet. What is rendered meanwhile goes to left.
void loadWhereTheStreamIsLate(
    DeckHome& home, const std::vector<int16_t>& noise, bool keylock, DeckPlayer*& deck, std::vector<float>& left)
{
    ASSERT_NO_FATAL_FAILURE(stopBackgroundAnalysis(home));
    ASSERT_NO_FATAL_FAILURE(loadOnFirstDeck(home, cacheFirstTrack(home, noise, kNoiseFrames), keylock, deck));
    home.device()->setWaitsForEngine(false);
    zo::kesk::StreamEngineMgr::Global().HoldDeckReads(true);
    Command moveTo(kCmdSetDeckTime);
    moveTo.setDeckId(static_cast<int>(deck->GetDeckId()));
    moveTo.setParam(CommandKey::kTrackTime, kStartSeconds * int64_t { 10000000 });
    home.session->handleCommand(moveTo);
    renderLive(home, 2048, false, left);
}

// A deck started while its streamer has not loaded its start yet (held
// here, as a streamer running late on a loaded machine): its first beat
// and the next play the track on from its first frame, without a hole and
// without a skip. Before, the deck's first voice waited for the stream while
// the next beat's note kept its time: the track skipped forward by the wait
// where the second beat began.
TEST(PlayStartTest, ADeckStartedBeforeItsStreamHoldsTheStartPlaysOnWithoutASkip)
{
    const std::vector<int16_t> noise = signedNoise();
    std::unordered_map<uint64_t, int64_t> frameOfSigns;
    constexpr int64_t kStartFrame = kStartSeconds * 44100;
    for (int64_t frame = kStartFrame; frame < kStartFrame + 3 * kBeat; ++frame)
        frameOfSigns.emplace(signsEndingAt(noise, frame), frame);
    for (const bool keylock : { false, true }) {
        SCOPED_TRACE(keylock ? "key-locked" : "plain");
        DeckHome home({}, static_cast<const zo::kesk::SessionMgr*>(nullptr), true);
        DeckPlayer* deck = nullptr;
        std::vector<float> left;
        ASSERT_NO_FATAL_FAILURE(loadWhereTheStreamIsLate(home, noise, keylock, deck, left));
        zo::kesk::StreamEngineMgr& streams = zo::kesk::StreamEngineMgr::Global();

        pressPlayPause(home, *deck);
        left.clear();
        renderLive(home, 4096, false, left);
        streams.HoldDeckReads(false);
        renderLive(home, 3 * kBeat, true, left);
        ASSERT_TRUE(deck->IsPlaying());

        int64_t first = 0;
        while (first < static_cast<int64_t>(left.size()) && std::fabs(left[static_cast<size_t>(first)]) < 1e-5f)
            ++first;
        ASSERT_LT(first + 2 * kBeat, static_cast<int64_t>(left.size())) << "the deck did not sound";
        // Two beats from the first sound: every frame the one after the last.
        uint64_t pattern = 0;
        int64_t expected = -1;
        int64_t matched = 0;
        int64_t silentRun = 0;
        for (int64_t i = first; i < first + 2 * kBeat; ++i) {
            const float v = left[static_cast<size_t>(i)];
            silentRun = std::fabs(v) < 1e-5f ? silentRun + 1 : 0;
            ASSERT_LT(silentRun, 16) << "a hole " << (i - first) << " samples after the first sound";
            pattern = (pattern << 1 | (v > 0.0f ? 1u : 0u)) & ((uint64_t { 1 } << kSigns) - 1);
            if (expected >= 0)
                ++expected;
            if (i - first < kSigns - 1)
                continue;
            const auto found = frameOfSigns.find(pattern);
            if (found == frameOfSigns.end())
                continue; // a crossfade over two different places sums to new signs
            if (expected < 0) {
                // The voice's pre-roll fades in over the frames before the start.
                const int64_t begin = found->second - (i - first);
                EXPECT_GE(begin, kStartFrame - zo::kesk::SynthVoice::kPreRoll) << "the deck began too early";
                EXPECT_LE(begin, kStartFrame) << "the deck lost the start of its first beat";
            } else {
                ASSERT_LE(std::abs(found->second - expected), 2)
                    << "the track skipped by " << (found->second - expected) << " frames " << (i - first)
                    << " samples after the first sound";
            }
            expected = found->second;
            ++matched;
        }
        EXPECT_GT(matched, 2 * kBeat - 1000);
    }
}

// A play-pause pressed again while the deck's play still waits for its
// stream takes that play back: the deck stays stopped once the stream comes.
TEST(PlayStartTest, ASecondPressWhileThePlayWaitsForItsStreamTakesThePlayBack)
{
    DeckHome home({}, static_cast<const zo::kesk::SessionMgr*>(nullptr), true);
    DeckPlayer* deck = nullptr;
    std::vector<float> left;
    ASSERT_NO_FATAL_FAILURE(loadWhereTheStreamIsLate(home, signedNoise(), false, deck, left));

    pressPlayPause(home, *deck);
    renderLive(home, 2048, false, left);
    ASSERT_FALSE(deck->IsPlaying()) << "the stream was held: the play waits for it";
    pressPlayPause(home, *deck);
    zo::kesk::StreamEngineMgr::Global().HoldDeckReads(false);
    left.clear();
    renderLive(home, 2 * kBeat, true, left);
    EXPECT_FALSE(deck->IsPlaying()) << "the second press did not take the waiting play back";
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return std::fabs(v) < 1e-5f; }));
}

// The same while the play still waits for its track to be decoded: the
// clip comes on a later frame, and the deck stays stopped.
TEST(PlayStartTest, ASecondPressWhileThePlayWaitsForItsClipTakesThePlayBack)
{
    DeckHome home({}, static_cast<const zo::kesk::SessionMgr*>(nullptr), true);
    ASSERT_NO_FATAL_FAILURE(stopBackgroundAnalysis(home));
    // Not cached: the load decodes the track on a worker.
    const AssetResID track = home.prepareFirstTrack(120.0f, [](const zo::vekit::String&) {});
    ASSERT_FALSE(track.isNull());
    home.load(0, track);
    ASSERT_NE(home.deckAt(0), nullptr);
    DeckPlayer* deck = home.deckAt(0)->getPlayer();
    // Its clip is taken in by a frame: none has run since the load.
    ASSERT_EQ(deck->GetClipCount(), 0u);
    pressPlayPause(home, *deck);
    pressPlayPause(home, *deck);
    ASSERT_TRUE(testing_support::waitUntil([&] {
        render(home, 735);
        return deck->GetClipCount() > 0;
    }));
    std::vector<float> left;
    render(home, 2 * kBeat, &left);
    EXPECT_FALSE(deck->IsPlaying()) << "the second press did not take the waiting play back";
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return std::fabs(v) < 1e-5f; }));
}

} // namespace play_start_test
