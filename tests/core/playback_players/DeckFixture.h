#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/audio/sampler/SampleData.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/sampler/SynthVoice.h"
#include "core/audio/stream/StreamBlock.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "core/audio/stream/WaveFile.h"
#include "core/playback_players/DeckPlayer.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/TrackAnalysisInfo.h"

// An engine on the offline driver with a scratch folder for generated
// tracks, and the session manager's part: it owns the master clock and
// collects the deck's messages.
struct DeckFixture {
    DeckFixture()
    {
        engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory({}));
        engine.Initialize();
        engine.Start();
        // The generated tracks stay on disk when their sample is released.
        engine.Sampler().SetDeleteOnRelease(false);
        engine.SetTrackVolume(0, true, 1.0f, 1.0f);
        engine.SetTrackVolume(1, true, 1.0f, 1.0f);
    }
    ~DeckFixture() { engine.Shutdown(); }

    zo::platform::audio::OfflineAudioDriver& driver()
    {
        return *static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0));
    }
    zo::platform::audio::OfflineAudioDevice& device()
    {
        return *static_cast<zo::platform::audio::OfflineAudioDevice*>(engine.CurrentDevice());
    }
    int64_t now() const { return engine.samplePosition.load(); }

    // A 16-bit stereo WAV of `seconds` with a click (64 samples at 20000)
    // on every beat at bpm from sample `firstBeat` (none when bpm is 0).
    std::string clickTrack(const std::string& name, double seconds, double bpm, int64_t firstBeat = 0)
    {
        const auto frames = static_cast<int64_t>(seconds * 44100.0);
        std::vector<int16_t> samples(static_cast<size_t>(frames) * 2, 0);
        if (bpm > 0.0) {
            for (int k = 0;; ++k) {
                const auto at = firstBeat + static_cast<int64_t>(std::llround(k * 60.0 / bpm * 44100.0));
                if (at >= frames)
                    break;
                for (int64_t i = at; i < std::min(at + 64, frames); ++i)
                    samples[static_cast<size_t>(i) * 2] = samples[static_cast<size_t>(i) * 2 + 1] = 20000;
            }
        }
        const std::string path = folder / name;
        zo::kesk::WaveFile file;
        file.Create(zo::vekit::String(path), 2, false);
        file.WriteFrames(samples.data(), frames);
        return path;
    }

    static TrackAnalysisInfo analysis(float bpm, int64_t downbeat, int64_t sourceLength, int32_t index = 1)
    {
        TrackAnalysisInfo info;
        info.setLocalIndex(index);
        info.setAutoBPM(bpm);
        info.setAutoDownbeat(downbeat);
        info.setSourceLength(sourceLength);
        return info;
    }

    // A deck on deck A with one clip of the given track (keylock as asked).
    std::unique_ptr<zo::kesk::DeckPlayer> deckWith(
        const std::string& path, const TrackAnalysisInfo& info, bool synced, bool keylock = false, int32_t index = 1)
    {
        auto deck = std::make_unique<zo::kesk::DeckPlayer>(engine);
        deck->SetDeckIndex(0);
        deck->SetKeylock(master, keylock);
        deck->SetSyncMode(nullptr, 0, synced, false);
        const uint32_t id
            = deck->AddClip(AssetResID(index, kResTypeLocal), zo::vekit::String(path), 0, 77, info, nullptr, master, 0);
        EXPECT_NE(id, 0u);
        return deck;
    }

    // Renders buffers of 256 frames up to engine sample `until`, keeping the
    // left output, servicing the deck every 16 ms of audio as the session
    // does (the offline driver waits before each buffer until the deck
    // streamers hold what it plays).
    void renderUntil(int64_t until, zo::kesk::DeckPlayer* deck = nullptr)
    {
        int64_t sinceService = 0;
        while (now() < until) {
            ASSERT_TRUE(driver().render(1)) << "the deck streamers never served engine sample " << now();
            const float* channel = device().outputBlock().channel(0);
            for (uint32_t i = 0; i < device().outputBlock().numFrames(); ++i)
                output.push_back(channel[i]);
            sinceService += device().outputBlock().numFrames();
            if (deck && sinceService >= 706) {
                sinceService = 0;
                deck->Service(master, false, false);
                DeckPlayPosition position;
                deck->GetPlayPosition(master, position);
            }
        }
    }

    // Engine samples where a click begins: the first sample above the given
    // fraction of the loudest after at least 2000 quiet samples. The quiet
    // samples may lie before `from`, so a click already sounding at `from`
    // is not taken for one that begins there.
    std::vector<int64_t> onsets(int64_t from = 0, float fractionOfPeak = 0.25f) const
    {
        float peak = 0.0f;
        for (float v : output)
            peak = std::max(peak, std::fabs(v));
        std::vector<int64_t> found;
        const int64_t start = std::clamp<int64_t>(from, 0, static_cast<int64_t>(output.size()));
        int64_t quiet = 0;
        while (quiet < 2000 && start - quiet > 0
            && !(std::fabs(output[static_cast<size_t>(start - quiet - 1)]) > peak * fractionOfPeak))
            ++quiet;
        if (start - quiet == 0)
            quiet = 2000; // quiet since the first sample
        for (size_t i = static_cast<size_t>(start); i < output.size(); ++i) {
            if (std::fabs(output[i]) > peak * fractionOfPeak) {
                if (quiet >= 2000)
                    found.push_back(static_cast<int64_t>(i));
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        return found;
    }

    std::vector<zo::vekit::UIMessage> collect(zo::kesk::DeckPlayer& deck)
    {
        zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> list;
        deck.CollectUIMessages(list);
        std::vector<zo::vekit::UIMessage> copies;
        for (const zo::vekit::UIMessage* message : list)
            copies.push_back(*message);
        return copies;
    }

    // The first message of a type, or null.
    static const zo::vekit::UIMessage* find(const std::vector<zo::vekit::UIMessage>& messages, uint32_t type)
    {
        for (const zo::vekit::UIMessage& m : messages) {
            if (m.getType() == type)
                return &m;
        }
        return nullptr;
    }

    static std::vector<uint32_t> types(const std::vector<zo::vekit::UIMessage>& messages)
    {
        std::vector<uint32_t> t;
        for (const auto& m : messages)
            t.push_back(m.getType());
        return t;
    }

    // The start samples (pre-roll removed) of the sounding voices of an instrument.
    std::vector<int64_t> voiceStarts(int32_t instrument)
    {
        std::vector<int64_t> starts;
        for (int i = 0; i < zo::kesk::SynthEngine::kVoiceCount; ++i) {
            zo::kesk::SynthVoice* voice = engine.Sampler().GetVoice(i);
            if (voice && voice->IsActive() && voice->GetInstrument() == instrument)
                starts.push_back(voice->GetStartTime() + 255);
        }
        std::sort(starts.begin(), starts.end());
        return starts;
    }

    testing_support::ScratchFolder folder;
    zo::kesk::AudioEngine engine;
    zo::kesk::BeatClock master { 0, 0, 120.0f };
    std::vector<float> output;
};
