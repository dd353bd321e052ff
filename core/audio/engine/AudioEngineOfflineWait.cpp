// The pace of an offline render. A sound card gives the deck streamers'
// workers a buffer's time to read and stretch ahead; an offline render asks
// for the next buffer at once and, on a loaded machine, would play silence
// where a block has not arrived yet. So the rendering thread waits before
// each buffer until the streamers are idle and every sounding voice's next
// frames are in memory, holds the streamers' reads while it mixes the
// buffer, and after it lets them serve what the buffer asked for and waits
// until they are idle again. The workers thus run only while the rendering
// thread waits for them: what each buffer finds in memory, and what the
// session sees between buffers, follow from the reads asked for, however
// fast the machine is.
#include <thread>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

constexpr auto kPoll = std::chrono::microseconds(100);

// Polls until ready() holds, at most bound; otherwise logs what did not come.
template <typename Ready> bool pollUntil(std::chrono::milliseconds bound, const char* what, const Ready& ready)
{
    const auto start = std::chrono::steady_clock::now();
    while (!ready()) {
        if (std::chrono::steady_clock::now() - start >= bound) {
            zo::logger::Logger::instance().logf("AudioEngine: the deck streamers did not serve %s within %lld ms\n",
                what, static_cast<long long>(bound.count()));
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

} // namespace

bool AudioEngine::waitForOfflineBuffer(int frames)
{
    if (!m_synth)
        return true;
    StreamEngineMgr& streamers = StreamEngineMgr::Global();
    streamers.HoldDeckReads(false);
    // The streamers first: a voice's blocks are looked up once every read
    // asked so far has been served. A range still missing then was dropped
    // (a stretched read that came before the timed read of its rate) and is
    // asked for again, only now, so that the order of the reads does not
    // depend on how long the streamers took.
    if (!pollUntil(m_offlineWaitBound, "the next buffer",
            [&] { return streamers.DeckStreamersCaughtUp() && m_synth->HoldsStreamsAhead(frames, true); }))
        return false;
    streamers.HoldDeckReads(true);
    return true;
}

bool AudioEngine::finishOfflineBuffer()
{
    if (!m_synth)
        return true;
    StreamEngineMgr& streamers = StreamEngineMgr::Global();
    streamers.HoldDeckReads(false);
    return pollUntil(m_offlineWaitBound, "a buffer's reads", [&] { return streamers.DeckStreamersCaughtUp(); });
}

} // namespace zo::kesk
