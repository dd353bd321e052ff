// Runs the audio engine on a chosen backend for a number of seconds and
// prints the final sample position.
//
//   turnova_audio_engine_run [--backend sdl|dummy|offline] [--seconds N]
//                            [--outputs 1|2|3|4] [--raw FILE] [--jack]
//
// sdl plays through the default output device, dummy through SDL's dummy
// driver (paced in real time, no sound card), offline renders as fast as it
// can; offline with --raw writes the device's output channels, interleaved,
// as raw 32-bit floats at 44100 Hz. --jack also sends the mix to a running
// JACK server.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "core/audio/AudioEngine.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "platform/audio/SdlAudioDriver.h"
#include "platform/interapp/JackInterAppSession.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/Logger.h"

namespace {

int usage(const char* program)
{
    std::fprintf(stderr,
        "usage: %s [--backend sdl|dummy|offline] [--seconds N] [--outputs 1-4] [--raw FILE] [--jack]\n", program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string backend = "sdl";
    double seconds = 1.0;
    int outputs = 2;
    std::string rawPath;
    bool jack = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--backend" && hasValue)
            backend = argv[++i];
        else if (arg == "--seconds" && hasValue)
            seconds = std::atof(argv[++i]);
        else if (arg == "--outputs" && hasValue)
            outputs = std::atoi(argv[++i]);
        else if (arg == "--raw" && hasValue)
            rawPath = argv[++i];
        else if (arg == "--jack")
            jack = true;
        else
            return usage(argv[0]);
    }
    if ((backend != "sdl" && backend != "dummy" && backend != "offline") || !(seconds >= 0.0) || outputs < 1
        || outputs > 4)
        return usage(argv[0]);

    zo::logger::Logger::instance().addDestination(std::make_unique<zo::logger::ConsoleDestination>());
    zo::logger::Logger::instance().start();

    if (jack)
        zo::kesk::AudiobusManager::setSessionFactory(zo::platform::interapp::JackInterAppSession::factory());
    zo::kesk::AudioEngine engine;
    if (backend == "offline") {
        zo::platform::audio::OfflineDeviceConfig config;
        config.outputChannels = outputs;
        engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory(config));
    } else {
        if (backend == "dummy")
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine.setDriverFactory(zo::platform::audio::SdlAudioDriver::factory());
    }

    try {
        engine.Initialize();
        engine.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    if (backend == "offline") {
        auto* driver = static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0));
        zo::platform::audio::OfflineAudioDevice* device = driver->device();
        FILE* raw = rawPath.empty() ? nullptr : std::fopen(rawPath.c_str(), "wb");
        if (!rawPath.empty() && !raw) {
            std::fprintf(stderr, "cannot write %s\n", rawPath.c_str());
            return 1;
        }
        const int frames = device->config().bufferFrames;
        const int64_t total = static_cast<int64_t>(std::llround(seconds * 44100.0));
        std::vector<float> interleaved(static_cast<size_t>(frames) * outputs);
        for (int64_t done = 0; done < total; done += frames) {
            const int n = static_cast<int>(std::min<int64_t>(frames, total - done));
            device->renderFrames(n);
            if (raw) {
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < outputs; ++c)
                        interleaved[static_cast<size_t>(i) * outputs + c] = device->outputBlock().channel(c)[i];
                std::fwrite(interleaved.data(), sizeof(float), static_cast<size_t>(n) * outputs, raw);
            }
        }
        if (raw)
            std::fclose(raw);
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }

    std::printf("sample position: %lld\n", static_cast<long long>(engine.samplePosition.load()));
    engine.Shutdown();
    zo::logger::Logger::instance().stop();
    return 0;
}
