#include "app/shell/application/AudioDeviceChoice.h"

#include <SDL.h>

#include <cstdlib>

#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

// Opens and closes the default output as the engine would. Only SDL's audio
// subsystem is touched: the main thread's video start-up uses its own.
bool defaultOutputOpens()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    SDL_AudioSpec wanted {};
    wanted.freq = 44100;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 512;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device != 0) {
        SDL_CloseAudioDevice(device);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return device != 0;
}

} // namespace

AudioDeviceChoice::AudioDeviceChoice()
{
    if (std::getenv("SDL_AUDIODRIVER") != nullptr) {
        return;
    }
    m_lookup = std::thread([this] { m_usable = defaultOutputOpens(); });
}

AudioDeviceChoice::~AudioDeviceChoice()
{
    if (m_lookup.joinable()) {
        m_lookup.join();
    }
}

void AudioDeviceChoice::apply()
{
    if (m_applied) {
        return;
    }
    m_applied = true;
    if (m_lookup.joinable()) {
        m_lookup.join();
    }
    if (!m_usable) {
        zo::logger::Logger::instance().logf("audio device unavailable; using the silent dummy device\n");
        // On the main thread, after the look-up ended: no other thread reads
        // the environment meanwhile.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
}

} // namespace zo::kesk
