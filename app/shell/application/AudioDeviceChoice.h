#pragma once

#include <thread>

namespace zo::kesk {

// Whether the machine has a sound device SDL can open, or SDL's silent dummy
// device must stand in. Looking can take seconds (each audio server SDL
// knows is tried and may time out), so it runs on its own thread from the
// start of the process and the first frame does not wait for it; apply()
// waits for the answer before the audio engine opens its device. An
// SDL_AUDIODRIVER set by the user is kept and nothing is looked for.
class AudioDeviceChoice {
public:
    AudioDeviceChoice();
    ~AudioDeviceChoice();
    AudioDeviceChoice(const AudioDeviceChoice&) = delete;
    AudioDeviceChoice& operator=(const AudioDeviceChoice&) = delete;

    // Main thread, before the engine starts: waits for the look-up and
    // chooses the dummy device when no device opened. Once; later calls do nothing.
    void apply();

private:
    std::thread m_lookup;
    bool m_usable = true;
    bool m_applied = false;
};

} // namespace zo::kesk
