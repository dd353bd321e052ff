// The rest of start-up: the master clock and the restore once the music
// library is ready.

#include "core/audio/sampler/SynthEngine.h"
#include "core/library/records/PlaylistData.h"
#include "core/processing/SongLibMgr.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/library/CollectionSyncControl.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

namespace {
// The master clock starts this far ahead of the engine (samples at 44100 Hz).
constexpr int64_t kClockLeadSamples = 2048;
} // namespace

// While the clock is stopped this gives the tick it stopped at; while it runs, the tick is worked
// out from the engine's current sample position.
int64_t SessionMgr::getMasterTick() const
{
    if (!m_masterClockRunning)
        return m_masterStopTick;
    return m_masterClock.SampleToTick(m_engine.samplePosition.load(std::memory_order_acquire));
}

double SessionMgr::barLengthSamples(float bpm)
{
    // Written as a negation so that NaN is refused along with zero and negative tempos.
    if (!(bpm > 0.0f))
        return 0.0;
    // Four beats last 240 / bpm seconds. At 44100 Hz, 120 BPM gives 88200 samples, and 128 BPM
    // gives 82687.5, cut to 82687.
    return static_cast<double>(static_cast<int64_t>(240.0 / bpm * AudioEngine::kSampleRate));
}

void SessionMgr::startMasterClock()
{
    m_engine.Sampler().NoteOffAll(0, -1);
    m_masterClockRunning = true;
    // Sample and tick are set as a pair: the tick where the clock stopped falls 2048 samples ahead
    // of the engine, so the count resumes from there and not from 0.
    m_masterClock.SetSample(m_engine.samplePosition.load(std::memory_order_acquire) + kClockLeadSamples);
    m_masterClock.SetTick(m_masterStopTick);
    serviceFrame(true);
    const float bpm = m_masterTempo.GetBpm();
    const double samplesPerBar = barLengthSamples(bpm);
    if (samplesPerBar > 0.0) {
        // The grid starts at the sample of the clock's tick 0.
        BeatClock clock = m_masterClock;
        // The fallback tempo goes into the copy only, so working out the grid's start leaves the
        // master clock unchanged.
        if (clock.GetBpm() <= 0.0f)
            clock.SetBpm(bpm);
        m_engine.SetBeatGrid(clock.TickToSample(0), samplesPerBar);
    }
    Analytics::logEvent("Started All Playback", false);
}

void SessionMgr::restoreWhenLibraryReady()
{
    syncSongLibrary();
    transferSongItems();
    m_assetMgr.loadPlaylistFiles();
    m_cruisePlayer->selectPlaylistByName(zo::vekit::String("cruisetest"));
    postUIMessageId(kUIMsgLibraryReady);
    postLibraryNotices();
    postWhatsNew();
    UIMessage genres(kUIMsgLibraryHasGenres);
    genres.setBool("enable", m_assetMgr.hasGenres());
    postUIMessage(genres);
    restoreSession();
    m_accessories.checkConnectedDevices();
    if (m_syncControl->getCollectionSyncState() == 2 && m_settings->getInt("Graceful Shutdown", 1) == 0)
        m_syncControl->startFirstTimeSync(0);
    // Cleared only after the test above, which needs the value left by the run before. Unless it
    // is set again before the next start, that start finds 0.
    m_settings->setInt("Graceful Shutdown", 0);
}

} // namespace zo::kesk
