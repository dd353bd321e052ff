// The per-frame switch of the master clock and the synced decks to a
// requested tempo (plain decks at once, keylocked decks once their
// stretched audio is ready) and the stretched-stream requests.

#include "core/session_manager/tempo/TempoSwitch.h"

#include <bit>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/audio/engine/MasterTempo.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/tempo/MasterClockLink.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "core/session_manager/tempo/TempoSessionLink.h"
#include "vekit/base/DeviceClass.h"

namespace zo::kesk {

namespace {
// Tempo changes take effect this far ahead of the engine (samples).
constexpr int64_t kTempoSwitchLeadSamples = 512;
// Stretched-stream requests are paced on known device classes (0.4 s).
constexpr int64_t kStretchRequestPacingSamples = 17640;
} // namespace

// Moves the master clock and the synced decks to a requested tempo, and orders stretched audio for
// keylocked decks beforehand. Each applyRequestedTempo pass reads the request and the stream
// status, then waits, orders audio, or builds a new clock, moves the decks to it and adopts it.
// The BPM travels as the tag of a stream request and comes back in the status, which tells a later
// pass what tempo the finished audio is for. Unsynced keylocked decks take a separate path, fed by
// their pending rates. Stored sample positions pace both paths.
TempoSwitch::TempoSwitch(
    SessionServices& services, MasterClockLink& clock, TempoSessionLink& session, TempoControl& tempo)
    : m_services(services)
    , m_clock(clock)
    , m_session(session)
    , m_tempo(tempo)
{
}

// Position 1 reads streamer 1; any other position reads streamer 0.
void TempoSwitch::readStreamStatus(int position, StreamStatus& status)
{
    m_services.engine().Sampler().GetStreamStatus(position == 1 ? 1 : 0, &status);
}

// Counts only synced, keylocked decks with a track. One deck with reads outstanding holds up the
// whole switch, so decks are not moved while part of the audio is still being read.
bool TempoSwitch::isStretchBusy()
{
    for (size_t i = 0; i < m_services.deckControllers().count(); ++i) {
        const DeckPlayer* player = m_services.deckControllers().get(i)->getPlayer();
        if (!player->IsSyncOn() || !player->IsKeylockOn() || player->GetAssetResID() == 0)
            continue;
        StreamStatus status;
        m_reader->readStreamStatus(player->GetDeckIndex(), status);
        if (status.readsOutstanding)
            return true;
    }
    return false;
}

// The counts are reset here but the two sides are not, so the caller passes in fresh ones. A side
// without a synced, analysed deck keeps its initial values.
void TempoSwitch::collectStreamStatus(SideStatus& left, SideStatus& right, int& keylockCount, int& plainCount)
{
    keylockCount = 0;
    plainCount = 0;
    for (size_t i = 0; i < m_services.deckControllers().count(); ++i) {
        const DeckPlayer* player = m_services.deckControllers().get(i)->getPlayer();
        if (!player->IsSyncOn() || player->GetClipCount() == 0 || !player->GetClip(0)->IsAnalysed())
            continue;
        SideStatus& side = player->GetDeckIndex() == 0 ? left : right;
        side.keylock = player->IsKeylockOn();
        if (side.keylock)
            ++keylockCount;
        else
            ++plainCount;
        m_reader->readStreamStatus(player->GetDeckIndex(), side.status);
        // The tag holds the bits of a float BPM, so the tempo comes back exactly. A tag of 0 reads
        // as 0.0, which callers take as nothing prepared.
        side.tempo = std::bit_cast<float>(side.status.tag);
    }
}

void TempoSwitch::applyRequestedTempo()
{
    const int64_t now = m_services.engine().samplePosition.load(std::memory_order_acquire);
    // On known device classes the whole pass is skipped until 17640 samples, 0.4 s, after the last
    // synced request.
    if (isKnownDeviceClass() && now - m_lastSyncedRequestSample < kStretchRequestPacingSamples)
        return;
    // Cue points are fetched again 0.2 s after a switch, 8820 samples at 44100 Hz, and the flag
    // limits this to once per switch.
    if (m_cuePrefetchPending && now - m_lastSwitchSample >= static_cast<int64_t>(0.2 * AudioEngine::kSampleRate)) {
        for (size_t i = 0; i < m_services.deckControllers().count(); ++i)
            m_services.deckControllers().get(i)->getPlayer()->PrefetchCuePoints();
        m_cuePrefetchPending = false;
    }
    const float requested = m_clock.masterTempo().GetBpm();
    // The request stays in the master tempo, so a later pass tries again.
    if (isStretchBusy())
        return;
    SideStatus left;
    SideStatus right;
    int keylocked = 0;
    int plain = 0;
    collectStreamStatus(left, right, keylocked, plain);
    const float prepared = left.tempo != 0.0f ? left.tempo : right.tempo;
    const int64_t at = now + kTempoSwitchLeadSamples;
    // Nothing can switch yet: the keylocked deck has no audio for the new tempo, and any plain
    // decks wait with it so that they change together.
    if (requested != 0.0f && prepared == 0.0f && keylocked == 1) {
        requestSyncedStretch(requested);
        return;
    }
    if (plain >= 1 && keylocked == 0 && requested != 0.0f) {
        if (m_clock.masterClock().GetBpm() != requested) {
            // The tick is read from the old clock at the same sample from which the new clock is
            // built, a little ahead of the engine.
            const int64_t tick = m_clock.masterClock().SampleToTick(at);
            switchPlainDecks(m_clock.masterClock().WithBpm(at, requested), tick);
        }
    } else {
        // This branch also runs with no synced deck at all: a request for 128 then has nothing
        // prepared and no deck to wait for, and simply moves the clock to 128.
        if (prepared == 0.0f && requested == 0.0f)
            return;
        if (prepared == 0.0f && keylocked != 0 && requested != 0.0f) {
            requestSyncedStretch(requested);
            return;
        }
        // Also when the clock already runs at the target: a key-locked deck
        // synced since the last switch takes its prepared rate only here.
        const float target = keylocked != 0 ? prepared : requested;
        const int64_t tick = m_clock.masterClock().SampleToTick(at);
        switchAllSyncedDecks(m_clock.masterClock().WithBpm(at, target), tick, left.status.rate, right.status.rate);
    }
    // The request is cleared only once the clock has reached it. If 127 is asked while audio for
    // 126 is being prepared, the clock goes to 126 first, the request for 127 stays, and a later
    // pass orders audio for it.
    if (m_clock.masterClock().GetBpm() == requested)
        m_clock.masterTempo().Set(0, 0, 0.0f);
}

// Used when no synced deck is keylocked, so the decks need no stretched audio and can change at
// once.
void TempoSwitch::switchPlainDecks(const BeatClock& clock, int64_t tick)
{
    for (size_t i = 0; i < m_services.deckControllers().count(); ++i) {
        DeckController* deck = m_services.deckControllers().get(i);
        DeckPlayer* player = deck->getPlayer();
        if (!player->IsSyncOn() || player->IsKeylockOn() || player->GetAssetResID() == 0)
            continue;
        float rate = 1.0f;
        // A deck for which no rate can be worked out plays at its original speed.
        if (!player->GetRateForBpm(clock.GetBpm(), rate, 0))
            rate = 1.0f;
        player->SetTempo(rate, clock.GetBpm());
        // The new clock: the deck re-schedules its next beats at once, and
        // notes placed by the old clock would sound off the new beats.
        player->ApplyTempo(clock, MasterTempo { clock.GetBpm(), clock.TickToSample(tick), 1 }, tick);
        player->InvalidateStreamReads();
        // A slicer deck has its loop fetched for the new clock, passed in directly because the
        // master has not adopted it yet.
        if (deck->getTouchMode() == kDeckModeSlicer)
            player->PrefetchLoop(clock);
    }
    m_clock.adoptMasterClock(clock);
}

void TempoSwitch::switchAllSyncedDecks(const BeatClock& clock, int64_t tick, float leftRate, float rightRate)
{
    for (size_t i = 0; i < m_services.deckControllers().count(); ++i) {
        DeckController* deck = m_services.deckControllers().get(i);
        DeckPlayer* player = deck->getPlayer();
        if (!player->IsSyncOn() || player->GetAssetResID() == 0)
            continue;
        // A keylocked deck must play at exactly the rate its audio was stretched for. A plain deck
        // has its rate worked out from the new tempo below.
        float rate = player->GetDeckIndex() == 0 ? leftRate : rightRate;
        // A zero rate means that no stretched audio came back for this side, so the deck is left
        // as it is.
        if (player->IsKeylockOn() && rate == 0.0f)
            continue;
        if (!player->IsKeylockOn() && !player->GetRateForBpm(clock.GetBpm(), rate, 0))
            rate = 1.0f;
        // A deck that already plays at this rate on this tempo keeps its notes:
        // restarting them would cut into the sound it is playing (the start
        // of a deck that has just taken the master's tempo).
        float current = 0.0f;
        // Read before SetTempo hands the deck its new rate, since afterwards the old one could not
        // be compared. Both tests are exact.
        const bool unchanged
            = clock.GetBpm() == m_clock.masterClock().GetBpm() && player->GetTempoRate(current) && current == rate;
        player->SetTempo(rate, clock.GetBpm());
        // The new clock: the deck re-schedules its next beats at once, and
        // notes placed by the old clock would sound off the new beats.
        if (!unchanged)
            player->ApplyTempo(clock, MasterTempo { clock.GetBpm(), clock.TickToSample(tick), 1 }, tick);
        // The prepared stream has now been used. Left in place, its status would make the next
        // pass see the same tempo as freshly prepared and switch again.
        m_services.engine().Sampler().ResetStreamStatus(player->GetDeckIndex() == 1 ? 1 : 0);
        player->InvalidateStreamReads();
        if (deck->getTouchMode() == kDeckModeSlicer)
            player->PrefetchLoop(clock);
    }
    // Adopted after the loop because the unchanged test compares the new tempo with the clock
    // still in force.
    m_clock.adoptMasterClock(clock);
    // Starts the 0.2 s wait before applyRequestedTempo fetches the cue points again.
    m_lastSwitchSample = m_services.engine().samplePosition.load(std::memory_order_acquire);
    m_cuePrefetchPending = true;
    // Comes after the clock is adopted, so decks whose sync was deferred join the new tempo and
    // not the old one.
    m_tempo.resumeDeferredSync();
}

void TempoSwitch::requestSyncedStretch(float bpm)
{
    const int64_t now = m_services.engine().samplePosition.load(std::memory_order_acquire);
    if (isKnownDeviceClass()) {
        for (size_t i = 0; i < m_services.deckControllers().count(); ++i) {
            if (!m_services.deckControllers().get(i)->getPlayer()->IsKeylockOn())
                continue;
            const double gap = m_session.isHardwareConnected() ? 0.25 : 0.15;
            // With hardware connected requests are at least 0.25 s apart, 11025 samples, otherwise
            // 0.15 s, 6615 samples. Returning here leaves the times below untouched, so the wait
            // is not extended. One keylocked deck is enough to apply the limit, hence the break.
            if (now - m_lastTempoRequestSample <= static_cast<int64_t>(gap * AudioEngine::kSampleRate))
                return;
            break;
        }
    }
    for (size_t i = 0; i < m_services.deckControllers().count(); ++i) {
        const DeckPlayer* player = m_services.deckControllers().get(i)->getPlayer();
        if (!player->IsSyncOn() || !player->IsKeylockOn() || player->GetAssetResID() == 0)
            continue;
        float rate = 0.0f;
        player->GetRateForBpm(bpm, rate, 0);
        // A rate still at 0 means that none could be worked out for this deck, and there is
        // nothing to stretch to.
        if (rate != 0.0f)
            requestStretchedStream(rate, bpm, player->GetDeckId(), true);
    }
    m_lastTempoRequestSample = now;
    // This is the time that applyRequestedTempo checks before it does any work.
    m_lastSyncedRequestSample = now;
}

void TempoSwitch::requestStretchedStream(float rate, float bpm, uint32_t deckId, bool ahead)
{
    const DeckController* deck = m_services.findDeck(deckId);
    if (!deck || rate == 0.0f)
        return;
    const DeckPlayer* player = deck->getPlayer();
    int32_t slot = 0;
    // Without a sample slot for its first clip the deck has no play position to start from.
    if (!player->GetClipSampleSlot(slot, 0))
        return;
    int64_t position = m_services.engine().Sampler().GetPlayPosition(static_cast<uint32_t>(slot), nullptr);
    if (ahead && isKnownDeviceClass()) {
        float current = 1.0f;
        player->GetTempoRate(current);
        // The deck plays on while the audio is prepared, so the start is moved ahead by what it
        // covers in 0.4 s: at rate 1.05 that is 18522 samples.
        position += static_cast<int64_t>(current * static_cast<float>(kStretchRequestPacingSamples));
    }
    StreamPrefetch request;
    request.instrument = static_cast<uint32_t>(slot);
    request.rate = rate;
    request.tag = std::bit_cast<int32_t>(bpm);
    // Positions in the stretched stream shrink as the rate grows: sample 441000 of the track at
    // rate 1.05 is sample 420000 of the stream.
    request.position = static_cast<int64_t>(static_cast<double>(position) / rate);
    if (player->IsLoopActive()) {
        int64_t loopIn = 0;
        int64_t loopOut = 0;
        player->GetLoopTimes(m_clock.masterClock(), loopIn, loopOut);
        // Loop times count in units of 100 ns. A loop start of 20000000 is 2 s or 88200 samples,
        // which at rate 1.05 becomes 84000, and the second read begins 512 samples earlier at
        // 83488.
        request.secondPosition
            = static_cast<int64_t>(static_cast<double>(loopIn) / 1e7 * AudioEngine::kSampleRate / rate) - 512;
    }
    m_services.engine().Sampler().PrefetchStream(player->GetDeckIndex() == 1 ? 1 : 0, request);
}

// Works in two steps per deck, usually on different passes: it takes up audio that has arrived,
// then orders audio for a pending rate.
void TempoSwitch::serviceUnsyncedStretch()
{
    const int64_t now = m_services.engine().samplePosition.load(std::memory_order_acquire);
    for (size_t i = 0; i < m_services.deckControllers().count(); ++i) {
        DeckController* deck = m_services.deckControllers().get(i);
        DeckPlayer* player = deck->getPlayer();
        if (player->GetClipCount() == 0 || player->IsSyncOn())
            continue;
        StreamStatus status;
        m_reader->readStreamStatus(player->GetDeckIndex(), status);
        if (status.readsOutstanding)
            continue;
        if (status.rate != 0.0f) {
            // If key lock went off while the audio was being prepared, the stretched rate is no
            // longer wanted and the pending one is dropped with it.
            if (player->IsKeylockOn())
                player->ChangeRate(status.rate, m_clock.masterClock());
            else
                deck->setPendingRate(0.0f);
            // Clears the finished status so that the same rate is not applied again on the next
            // pass.
            m_services.engine().Sampler().ResetStreamStatus(player->GetDeckIndex() == 1 ? 1 : 0);
        }
        // The decks share one request time: after one deck has ordered audio, another waits 0.4 s
        // with its pending rate kept.
        if (isKnownDeviceClass() && now - m_lastUnsyncedRequestSample < kStretchRequestPacingSamples)
            continue;
        const float rate = deck->getPendingRate();
        if (rate == 0.0f)
            continue;
        float bpm = 0.0f;
        player->GetBpmForRate(rate, bpm);
        requestStretchedStream(rate, bpm, player->GetDeckId(), false);
        // Cleared once ordered, so the same rate is not requested on every pass.
        deck->setPendingRate(0.0f);
        m_lastUnsyncedRequestSample = now;
    }
}

} // namespace zo::kesk
