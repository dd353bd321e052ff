/*
 * Plays one track through the real engine and deck player without a sound card, pulling audio from
 * the offline driver buffer by buffer into a WAV file. The engine is started first, then the deck
 * is loaded, given its tempo and position, and told to play on a master beat. From there the
 * render loop is the only clock: the deck's periodic service is paced by the frames rendered, not
 * by real time. A buffer whose stream data is late ends the run as a failure.
 */
#include "DeckRun.h"
#include "DecodedInput.h"
#include "RenderToWave.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/WaveFile.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/playback_players/DeckPlayer.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "vekit/base/BeatTicks.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/TrackAnalysisInfo.h"
#include "vekit/base/UIMessage.h"

namespace {

// Counted in rendered frames, so the deck is serviced at the same points however fast the
// rendering runs.
constexpr int64_t kServiceFrames = 706; // 16 ms at 44100 Hz
using zo::vekit::kTicksPerBeat;
// Taken off the replay gain below to cancel what the clip adds: a gainDb of 0 is passed as -6 dB
// and plays at 0 dB.
constexpr float kClipHeadroomDb = 6.0f; // a clip's patch gain over its replay gain

} // namespace

int runDeck(const DeckRunOptions& options)
{
    using namespace zo::kesk;
    DecodedInput input;
    if (!input.open(options.in)) {
        return 1;
    }
    // Opened just for the track's length in frames, which the code below counts as 44100 Hz
    // samples.
    WaveFile header;
    if (!header.Open(zo::vekit::String(input.path()))) {
        std::fprintf(stderr, "cannot read %s as a PCM WAV file\n", input.path().c_str());
        return 1;
    }
    const int64_t trackFrames = header.Frames();

    AudioEngine engine;
    engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory({}));
    try {
        engine.Initialize();
        engine.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The input file is the user's: it stays when its sample is released.
    engine.Sampler().SetDeleteOnRelease(false);
    // The cast holds because the factory set above makes offline drivers; the factory has to be in
    // place before Initialize.
    auto* device = static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0))->device();
    engine.SetTrackVolume(0, true, 1.0f, 1.0f);
    // As the session does at start: key-locked streams use the time-shifter.
    engine.SetTimeshifterMode(!isKnownDeviceClass());

    WaveFile output;
    if (!output.Create(zo::vekit::String(options.out), 2, false)) {
        std::fprintf(stderr, "cannot write %s\n", options.out.c_str());
        engine.Shutdown();
        return 1;
    }
    // Frame k of the output is engine sample k.
    std::vector<int16_t> interleaved;
    auto renderBuffer = [&](int64_t limit) { return renderToWave(*device, limit, interleaved, output); };
    // INT64_MAX sets no limit on a buffer. These four buffers are part of the output too, so the
    // loop below counts from the engine's sample position and not from 0.
    for (int i = 0; i < 4; ++i)
        renderBuffer(INT64_MAX);

    BeatClock master(0, 0, options.masterBpm);
    bool stalled = false;
    {
        // The inner block ends the deck's life before the engine it was built on is shut down at
        // the end of the run.
        DeckPlayer deck(engine);
        deck.SetDeckIndex(0);
        deck.SetKeylock(master, options.keylock);
        deck.SetSyncMode(nullptr, 0, options.sync, false);
        TrackAnalysisInfo analysis;
        // The same local index as in the AssetResID given to AddClip. Without a track BPM the
        // tempo, downbeat and source length stay unset, and the track counts as unanalysed.
        analysis.setLocalIndex(1);
        if (options.trackBpm > 0.0f) {
            analysis.setAutoBPM(options.trackBpm);
            analysis.setAutoDownbeat(options.firstBeat);
            analysis.setSourceLength(trackFrames);
        }
        // The clip plays at its replay gain + 6 dB: this replay gain plays
        // the track at the level asked for, at the deck's starting gain.
        analysis.setReplayGain(options.gainDb - kClipHeadroomDb);
        if (deck.AddClip(
                AssetResID(1, kResTypeLocal), zo::vekit::String(input.path()), 0, 0, analysis, nullptr, master, 0)
            == 0) {
            std::fprintf(stderr, "cannot load %s onto the deck\n", options.in.c_str());
            engine.Shutdown();
            return 1;
        }
        // Synced, the deck's rate is the master's tempo over the track's.
        const float trackBpm = options.trackBpm > 0.0f ? options.trackBpm : 120.0f;
        // A track at 120 BPM under a master at 126 plays at 1.05; without sync the master's tempo
        // leaves the rate at 1.
        const float rate = options.sync ? options.masterBpm / trackBpm : 1.0f;
        deck.SetTempo(rate, 0.0f);
        int32_t slot = 0;
        if (options.keylock && deck.GetClipSampleSlot(slot, 0)) {
            // As the session does: a timed read announces the key-locked rate
            // to the deck streamer, whose time-shifter then reads ahead at it.
            StreamPrefetch timed;
            timed.instrument = static_cast<uint32_t>(slot);
            timed.rate = rate;
            timed.position = 1;
            engine.Sampler().PrefetchStream(0, timed);
        }
        // The position is given in units of 100 ns: 1.5 s becomes 15000000.
        deck.SetPosition(static_cast<int64_t>(options.fromSeconds * 1e7));

        // 4410 samples are 0.1 s at 44100 Hz, counted from what has been rendered so far.
        const int64_t pressAt = master.SampleToTick(engine.samplePosition.load() + 4410);
        // Rounds up to a whole beat: 1.2 beats become 2, while a press exactly on beat 2 stays
        // there. The integer division rounds this way for ticks that are not negative.
        const int64_t tick = (pressAt + kTicksPerBeat - 1) / kTicksPerBeat * kTicksPerBeat;
        deck.Play(master, tick, false, false);
        std::printf("play pressed at master tick %lld; the deck starts at master tick %lld (engine sample %lld) "
                    "from clip tick %lld\n",
            static_cast<long long>(tick), static_cast<long long>(deck.GetStartTick()),
            static_cast<long long>(master.TickToSample(deck.GetStartTick())),
            static_cast<long long>(deck.GetStartPosition()));
        std::printf("master beat: %.3f samples\n", options.masterBpm > 0.0f ? 60.0 / options.masterBpm * 44100.0 : 0.0);

        // The length counts from engine sample 0, so a given number of seconds includes the
        // buffers rendered before the deck was loaded and the wait for the beat. Otherwise the
        // rest of the track is divided by the rate: 441000 frames from 2 s at 1.05 leave 352800 /
        // 1.05 = 336000. The floor of 0.01 prevents a division by zero.
        const int64_t total = options.seconds > 0.0 ? static_cast<int64_t>(options.seconds * 44100.0)
                                                    : engine.samplePosition.load() + 4410
                + static_cast<int64_t>(
                    (trackFrames - options.fromSeconds * 44100.0) / std::max(static_cast<double>(rate), 0.01));
        int64_t sinceService = 0;
        zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> messages;
        for (int64_t done = engine.samplePosition.load(); done < total;) {
            const int n = renderBuffer(total - done);
            // A negative count means that stream data was missing. Leaving the loop rather than
            // returning lets the deck and the engine still be shut down in order.
            if (n < 0) {
                std::fprintf(
                    stderr, "the deck's stream did not arrive in time at frame %lld\n", static_cast<long long>(done));
                stalled = true;
                break;
            }
            done += n;
            sinceService += n;
            // Checked between buffers, so the interval is rounded up to whole ones: buffers of 512
            // frames would give a service every 1024 frames.
            if (sinceService >= kServiceFrames) {
                sinceService = 0;
                deck.Service(master, false, false);
                // The position and the messages are fetched and dropped, so these calls run along
                // with Service as the track plays; clearing the array keeps messages from piling
                // up over a long run.
                DeckPlayPosition position;
                deck.GetPlayPosition(master, position);
                deck.CollectUIMessages(messages);
                messages.clear();
            }
        }
        if (!stalled)
            std::printf("wrote %lld frames to %s\n", static_cast<long long>(total), options.out.c_str());
    }
    engine.Shutdown();
    return stalled ? 1 : 0;
}
