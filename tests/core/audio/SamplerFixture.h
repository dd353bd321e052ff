#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StreamTestFiles.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/sampler/SynthInstrument.h"
#include "core/audio/sampler/SynthVoice.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/ScratchFolder.h"

// An initialised and started engine on the offline driver, with a scratch
// folder for its files, for the sampler, recorder and capture tests.
struct SamplerFixture {
    explicit SamplerFixture(zo::platform::audio::OfflineDeviceConfig config = {})
    {
        engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory(config));
        engine.Initialize();
        engine.Start();
    }
    ~SamplerFixture() { engine.Shutdown(); }

    zo::platform::audio::OfflineAudioDriver& driver()
    {
        return *static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0));
    }
    zo::platform::audio::OfflineAudioDevice& device()
    {
        return *static_cast<zo::platform::audio::OfflineAudioDevice*>(engine.CurrentDevice());
    }
    zo::kesk::SynthEngine& sampler() { return engine.Sampler(); }
    int64_t now() const { return engine.samplePosition.load(); }

    // Renders buffers one by one, keeping the device's left output (8.24),
    // with a pause between them so the streamer keeps ahead.
    void render(int buffers, std::vector<int64_t>* left = nullptr, int pauseMs = 0)
    {
        for (int b = 0; b < buffers; ++b) {
            ASSERT_TRUE(driver().render(1));
            if (left) {
                const float* channel = device().outputBlock().channel(0);
                for (uint32_t i = 0; i < device().outputBlock().numFrames(); ++i)
                    left->push_back(std::llround(static_cast<double>(channel[i]) * 16777216.0));
            }
            if (pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    }

    // A WAV in the scratch folder loaded into a sample slot.
    uint32_t load(const std::string& name, const std::vector<int16_t>& frames, bool streamed, AssetResID id = {})
    {
        const std::string path = folder / name;
        if (!std::filesystem::exists(path))
            stream_test::writeWave(path, frames);
        zo::kesk::SampleLoadRequest request;
        request.path = zo::vekit::String(path);
        request.streamed = streamed;
        request.id = id;
        EXPECT_TRUE(sampler().LoadSample(request)) << name;
        return request.outSlot;
    }

    // An instrument of one patch and one zone per sample slot given.
    uint32_t addInstrument(std::vector<int32_t> slots, const zo::kesk::SynthPatch& patch = zo::kesk::SynthPatch())
    {
        auto instrument = std::make_unique<zo::kesk::SynthInstrument>();
        instrument->AddPatch(std::make_unique<zo::kesk::SynthPatch>(patch));
        for (int32_t slot : slots)
            instrument->AddZone(zo::kesk::SynthZone(), slot);
        uint32_t index = 0;
        EXPECT_TRUE(sampler().FindFreeInstrumentSlot(index));
        sampler().AddInstrument(index, std::move(instrument));
        return index;
    }

    std::vector<zo::kesk::SynthVoice*> activeVoices()
    {
        std::vector<zo::kesk::SynthVoice*> voices;
        for (int i = 0; i < sampler().VoicesMade(); ++i) {
            if (sampler().GetVoice(i)->IsActive())
                voices.push_back(sampler().GetVoice(i));
        }
        return voices;
    }

    // A recording whose file the capture streamer has created.
    uint32_t startRecording(const std::string& name, int64_t limit, AssetResID id)
    {
        uint32_t slot = 0;
        EXPECT_TRUE(sampler().StartRecordingSample(limit, id, zo::vekit::String(folder / name), 2, slot));
        EXPECT_TRUE(stream_test::waitFor([&] { return std::filesystem::exists(folder / name); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return slot;
    }

    testing_support::ScratchFolder folder;
    zo::kesk::AudioEngine engine;
};
