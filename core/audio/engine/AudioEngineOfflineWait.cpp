// The pace of an offline render. A sound card gives the deck streamers'
// workers a buffer's time to read and stretch ahead; an offline render asks
// for the next buffer at once and, on a loaded machine, would play silence
// where a block has not arrived yet. So the rendering thread waits before
// each buffer until the streamers are idle and every sounding voice's next
// frames are in memory: the output is the same however fast the machine is.
#include <thread>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

constexpr auto kPoll = std::chrono::microseconds(100);
// A read the streamer dropped (a stretched read that came before the timed
// read of its rate) is asked for again this often.
constexpr auto kAskAgain = std::chrono::milliseconds(50);

} // namespace

bool AudioEngine::waitForOfflineBuffer(int frames)
{
    if (!m_synth)
        return true;
    const auto start = std::chrono::steady_clock::now();
    auto lastAsked = start;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const bool askAgain = now - lastAsked >= kAskAgain;
        if (askAgain)
            lastAsked = now;
        // The streamers first: a voice's blocks are looked up once every
        // read asked so far has been served.
        if (StreamEngineMgr::Global().DeckStreamersCaughtUp() && m_synth->HoldsStreamsAhead(frames, askAgain))
            return true;
        if (now - start >= m_offlineWaitBound) {
            zo::logger::Logger::instance().logf(
                "AudioEngine: the deck streamers did not serve the next buffer within %lld ms\n",
                static_cast<long long>(m_offlineWaitBound.count()));
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

} // namespace zo::kesk
