// Master tempo and sync: the per-frame switch of the master clock and the
// synced decks to a requested tempo (plain decks at once, keylocked decks
// once their stretched audio is ready), deck rates, and the tempo commands.

#include <bit>
#include <cmath>

#include "core/analysis/TapTempo.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/StreamReadRequest.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// Tempo changes take effect this far ahead of the engine (samples).
constexpr int64_t kSwitchLeadSamples = 512;
// Stretched-stream requests are paced on known device classes (0.4 s).
constexpr int64_t kRequestPacingSamples = 17640;
} // namespace

// Position 1 reads the sampler's side 1 and any other value side 0. The reset and prefetch calls
// below use the same mapping, so a deck's request, status and reset meet on one side.
void SessionMgr::readStreamStatus(int position, StreamStatus& status)
{
    m_engine.Sampler().GetStreamStatus(position == 1 ? 1 : 0, &status);
}

// Stops at the first synced, keylocked deck with a track whose stretched stream still has reads
// outstanding. applyRequestedTempo waits on this, so no switch happens while one of two such decks
// is still being read.
bool SessionMgr::isStretchBusy()
{
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckPlayer* player = m_decks.get(i)->getPlayer();
        if (!player->IsSyncOn() || !player->IsKeylockOn() || player->GetAssetResID() == 0)
            continue;
        StreamStatus status;
        readStreamStatus(player->GetDeckIndex(), status);
        if (status.readsOutstanding)
            return true;
    }
    return false;
}

// Covers the synced decks whose first clip is analysed; a side without such a deck keeps the
// caller's defaults. The clip count is tested before GetClip(0), which needs a clip to exist.
void SessionMgr::collectStreamStatus(SideStatus& left, SideStatus& right, int& keylockCount, int& plainCount)
{
    keylockCount = 0;
    plainCount = 0;
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckPlayer* player = m_decks.get(i)->getPlayer();
        if (!player->IsSyncOn() || player->GetClipCount() == 0 || !player->GetClip(0)->IsAnalysed())
            continue;
        SideStatus& side = player->GetDeckIndex() == 0 ? left : right;
        side.keylock = player->IsKeylockOn();
        if (side.keylock)
            ++keylockCount;
        else
            ++plainCount;
        readStreamStatus(player->GetDeckIndex(), side.status);
        // The tag holds the tempo the stream was requested for, as the raw float bits stored by
        // requestStretchedStream: 120.0f travels as 0x42F00000 and comes back exactly. A zero tag
        // reads as 0.0f, which applyRequestedTempo takes as nothing prepared.
        side.tempo = std::bit_cast<float>(side.status.tag);
    }
}

// A pass either asks for stretched streams and returns, switches decks and clock, or leaves things
// as they are. The request stays in m_masterTempo across the early returns, so later frames take
// it up again until the clock runs at it.
void SessionMgr::applyRequestedTempo()
{
    const int64_t now = m_engine.samplePosition.load(std::memory_order_acquire);
    // After a synced request, a known device class skips the whole pass for 17640 samples, which
    // also holds back the cue prefetch and the plain decks.
    if (isKnownDeviceClass() && now - m_lastSyncedRequestSample < kRequestPacingSamples)
        return;
    // switchAllSyncedDecks arms this flag. The cue points follow 0.2 s after the switch (8820
    // samples at 44.1 kHz), and clearing the flag limits them to one prefetch per switch.
    if (m_cuePrefetchPending && now - m_lastSwitchSample >= static_cast<int64_t>(0.2 * AudioEngine::kSampleRate)) {
        for (size_t i = 0; i < m_decks.count(); ++i)
            m_decks.get(i)->getPlayer()->PrefetchCuePoints();
        m_cuePrefetchPending = false;
    }
    // Zero stands for no request; it is the value written at the end of this method.
    const float requested = m_masterTempo.GetBpm();
    if (isStretchBusy())
        return;
    SideStatus left;
    SideStatus right;
    int keylocked = 0;
    int plain = 0;
    collectStreamStatus(left, right, keylocked, plain);
    // requestSyncedStretch sends one tempo to all the decks it asks for, so the first nonzero side
    // is enough. Zero on both sides means no stream is prepared.
    const float prepared = left.tempo != 0.0f ? left.tempo : right.tempo;
    // The switch point lies ahead of the engine, and its tick is taken from the old clock before
    // the new one replaces it, so both clocks are tied to the same point.
    const int64_t at = now + kSwitchLeadSamples;
    if (requested != 0.0f && prepared == 0.0f && keylocked == 1) {
        requestSyncedStretch(requested);
        return;
    }
    // Without a counted keylocked deck there is no stretched audio to wait for. If the clock
    // already runs at the requested tempo, no deck is touched and only the request is cleared
    // below.
    if (plain >= 1 && keylocked == 0 && requested != 0.0f) {
        if (m_masterClock.GetBpm() != requested) {
            const int64_t tick = m_masterClock.SampleToTick(at);
            switchPlainDecks(m_masterClock.WithBpm(at, requested), tick);
        }
    } else {
        if (prepared == 0.0f && requested == 0.0f)
            return;
        if (prepared == 0.0f && keylocked != 0 && requested != 0.0f) {
            requestSyncedStretch(requested);
            return;
        }
        // Also when the clock already runs at the target: a key-locked deck
        // synced since the last switch takes its prepared rate only here.
        const float target = keylocked != 0 ? prepared : requested;
        const int64_t tick = m_masterClock.SampleToTick(at);
        switchAllSyncedDecks(m_masterClock.WithBpm(at, target), tick, left.status.rate, right.status.rate);
    }
    if (m_masterClock.GetBpm() == requested)
        m_masterTempo.Set(0, 0, 0.0f);
}

// The decks receive the new clock as a parameter because m_masterClock keeps the old one until the
// loop is done. Keylocked decks are passed over; their rate has to come from a prepared stream.
void SessionMgr::switchPlainDecks(const BeatClock& clock, int64_t tick)
{
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckController* deck = m_decks.get(i);
        DeckPlayer* player = deck->getPlayer();
        if (!player->IsSyncOn() || player->IsKeylockOn() || player->GetAssetResID() == 0)
            continue;
        float rate = 1.0f;
        // A deck that has no rate for this tempo plays at 1.0, whatever the failed call may have
        // left in the variable.
        if (!player->GetRateForBpm(clock.GetBpm(), rate, 0))
            rate = 1.0f;
        player->SetTempo(rate, clock.GetBpm());
        // The new clock: the deck re-schedules its next beats at once, and
        // notes placed by the old clock would sound off the new beats.
        player->ApplyTempo(clock, MasterTempo { clock.GetBpm(), clock.TickToSample(tick), 1 }, tick);
        player->InvalidateStreamReads();
        if (deck->getTouchMode() == 9)
            player->PrefetchLoop(clock);
    }
    m_masterClock = clock;
    // The engine's grid starts at the sample where the new clock has tick 0. It has to change
    // together with the clock, or the engine's bars would drift from the decks' beats.
    m_engine.SetBeatGrid(m_masterClock.TickToSample(0), barLengthSamples(m_masterClock.GetBpm()));
}

// The two rates are those the sides' streams were stretched for and serve the keylocked decks; a
// plain deck works out its own from the clock's tempo.
void SessionMgr::switchAllSyncedDecks(const BeatClock& clock, int64_t tick, float leftRate, float rightRate)
{
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckController* deck = m_decks.get(i);
        DeckPlayer* player = deck->getPlayer();
        if (!player->IsSyncOn() || player->GetAssetResID() == 0)
            continue;
        float rate = player->GetDeckIndex() == 0 ? leftRate : rightRate;
        // A zero rate means no stretched stream is ready for this deck, so it keeps its present
        // rate and its stream status.
        if (player->IsKeylockOn() && rate == 0.0f)
            continue;
        if (!player->IsKeylockOn() && !player->GetRateForBpm(clock.GetBpm(), rate, 0))
            rate = 1.0f;
        // A deck that already plays at this rate on this tempo keeps its notes:
        // restarting them would cut into the sound it is playing (the start
        // of a deck that has just taken the master's tempo).
        float current = 0.0f;
        // This compares old with new: m_masterClock is replaced only after the loop, and the
        // current rate is read before SetTempo. A deck at rate 1.05 on 120 BPM that gets 1.05 and
        // 120 again is unchanged; one at 1.0 that gets 1.05 is scheduled anew.
        const bool unchanged
            = clock.GetBpm() == m_masterClock.GetBpm() && player->GetTempoRate(current) && current == rate;
        player->SetTempo(rate, clock.GetBpm());
        // The new clock: the deck re-schedules its next beats at once, and
        // notes placed by the old clock would sound off the new beats.
        if (!unchanged)
            player->ApplyTempo(clock, MasterTempo { clock.GetBpm(), clock.TickToSample(tick), 1 }, tick);
        // The prepared stream is now used up. Were its status kept, the next pass would find the
        // same rate and tempo and switch once more.
        m_engine.Sampler().ResetStreamStatus(player->GetDeckIndex() == 1 ? 1 : 0);
        player->InvalidateStreamReads();
        if (deck->getTouchMode() == 9)
            player->PrefetchLoop(clock);
    }
    m_masterClock = clock;
    m_engine.SetBeatGrid(m_masterClock.TickToSample(0), barLengthSamples(m_masterClock.GetBpm()));
    m_lastSwitchSample = m_engine.samplePosition.load(std::memory_order_acquire);
    m_cuePrefetchPending = true;
    // Has to follow the clock assignment, since the decks held back by setSync were waiting for
    // exactly this new clock.
    resumeDeferredSync();
}

// Only sends requests: the clock and the playing rates stay as they are until applyRequestedTempo
// finds the streams complete.
void SessionMgr::requestSyncedStretch(float bpm)
{
    const int64_t now = m_engine.samplePosition.load(std::memory_order_acquire);
    if (isKnownDeviceClass()) {
        // The loop only finds out whether some deck is keylocked. If so, a call within 0.25 s of
        // the last request with hardware connected, or 0.15 s without, is dropped (11025 or 6615
        // samples at 44.1 kHz).
        for (size_t i = 0; i < m_decks.count(); ++i) {
            if (!m_decks.get(i)->getPlayer()->IsKeylockOn())
                continue;
            const double gap = m_hardwareConnected ? 0.25 : 0.15;
            if (now - m_lastTempoRequestSample <= static_cast<int64_t>(gap * AudioEngine::kSampleRate))
                return;
            break;
        }
    }
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckPlayer* player = m_decks.get(i)->getPlayer();
        if (!player->IsSyncOn() || !player->IsKeylockOn() || player->GetAssetResID() == 0)
            continue;
        // The call's result is not tested; a rate still at zero means the deck has none for this
        // tempo and gets no request.
        float rate = 0.0f;
        player->GetRateForBpm(bpm, rate, 0);
        if (rate != 0.0f)
            requestStretchedStream(rate, bpm, player->GetDeckId(), true);
    }
    // Both times are set even if no deck was asked. The first feeds the gap test above, the second
    // the pacing in applyRequestedTempo.
    m_lastTempoRequestSample = now;
    m_lastSyncedRequestSample = now;
}

// Turns the deck's play position into a position in the stretched stream and has the sampler read
// from there. A missing deck, a zero rate, which is a divisor below, or a deck without a sample
// slot ends it without a request.
void SessionMgr::requestStretchedStream(float rate, float bpm, uint32_t deckId, bool ahead)
{
    const DeckController* deck = findDeck(deckId);
    if (!deck || rate == 0.0f)
        return;
    const DeckPlayer* player = deck->getPlayer();
    int32_t slot = 0;
    if (!player->GetClipSampleSlot(slot, 0))
        return;
    int64_t position = m_engine.Sampler().GetPlayPosition(static_cast<uint32_t>(slot), nullptr);
    // The deck plays on while the stream is prepared, so the start is moved ahead by what it
    // covers in the pacing time: at a current rate of 1.25, 22050 samples.
    if (ahead && isKnownDeviceClass()) {
        float current = 1.0f;
        player->GetTempoRate(current);
        position += static_cast<int64_t>(current * static_cast<float>(kRequestPacingSamples));
    }
    StreamPrefetch request;
    request.instrument = static_cast<uint32_t>(slot);
    request.rate = rate;
    // Copying the bits keeps fractions: 120.5 converted by value would come back as 120.
    request.tag = std::bit_cast<int32_t>(bpm);
    // A stretched stream is shorter at higher rates, hence the division: source sample 441000 at
    // rate 1.25 is stream sample 352800.
    request.position = static_cast<int64_t>(static_cast<double>(position) / rate);
    if (player->IsLoopActive()) {
        int64_t loopIn = 0;
        int64_t loopOut = 0;
        player->GetLoopTimes(m_masterClock, loopIn, loopOut);
        // The loop start comes in 100 ns units. At 44.1 kHz and rate 1.25, a loop-in of 20000000
        // is 2 s, so 70560 stream samples, and the read begins 512 earlier, at 70048.
        request.secondPosition
            = static_cast<int64_t>(static_cast<double>(loopIn) / 1e7 * AudioEngine::kSampleRate / rate) - 512;
    }
    m_engine.Sampler().PrefetchStream(player->GetDeckIndex() == 1 ? 1 : 0, request);
}

// Works over several frames: a rate left by setDeckTempoRate is sent as a request, and once its
// reads are done a later call applies it. Synced decks are left to applyRequestedTempo.
void SessionMgr::serviceUnsyncedStretch()
{
    const int64_t now = m_engine.samplePosition.load(std::memory_order_acquire);
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckController* deck = m_decks.get(i);
        DeckPlayer* player = deck->getPlayer();
        if (player->GetClipCount() == 0 || player->IsSyncOn())
            continue;
        StreamStatus status;
        readStreamStatus(player->GetDeckIndex(), status);
        // The pending rate is kept meanwhile, so the newest choice is sent after the current
        // stream has finished.
        if (status.readsOutstanding)
            continue;
        // A nonzero rate is a finished stream. If keylock was switched off in the meantime, the
        // result and any pending rate are dropped. The reset in both cases prevents it from being
        // taken twice.
        if (status.rate != 0.0f) {
            if (player->IsKeylockOn())
                player->ChangeRate(status.rate, m_masterClock);
            else
                deck->setPendingRate(0.0f);
            m_engine.Sampler().ResetStreamStatus(player->GetDeckIndex() == 1 ? 1 : 0);
        }
        // The time is shared by the decks, so on known device classes a request for one also
        // delays the other's; the delayed rate stays pending.
        if (isKnownDeviceClass() && now - m_lastUnsyncedRequestSample < kRequestPacingSamples)
            continue;
        const float rate = deck->getPendingRate();
        if (rate == 0.0f)
            continue;
        float bpm = 0.0f;
        player->GetBpmForRate(rate, bpm);
        requestStretchedStream(rate, bpm, player->GetDeckId(), false);
        deck->setPendingRate(0.0f);
        m_lastUnsyncedRequestSample = now;
    }
}

// The change takes one of three ways: a synced deck moves the master tempo and with it the other
// synced decks, a keylocked deck waits for stretched audio, and otherwise the rate applies at
// once. A bpm of zero asks for it to be derived from the rate.
void SessionMgr::setDeckTempoRate(uint32_t deckId, float rate, float bpm)
{
    DeckController* deck = findDeck(deckId);
    // NaN differs from every number, zero included, so it would slip through the zero tests that
    // follow.
    if (!deck || !std::isfinite(rate) || !std::isfinite(bpm))
        return;
    DeckPlayer* player = deck->getPlayer();
    if (bpm == 0.0f)
        player->GetBpmForRate(rate, bpm);
    if (player->IsSyncOn())
        setMasterTempo(bpm, 1);
    else if (player->IsKeylockOn() && rate != 1.0f)
        deck->setPendingRate(rate);
    else
        player->ChangeRate(rate, m_masterClock);
    UIMessage message(kUIMsgDeckBpm);
    message.setInt("deckID", static_cast<int>(deckId));
    message.setFloat("fvalue", bpm);
    postUIMessage(message);
}

// Options count from 1 and wrap at both ends: with four ranges, 5 becomes 1 and 0 becomes 4. The
// option is stored after wrapping, so the setting holds a usable number.
void SessionMgr::setTempoRangeOption(int option)
{
    const int count = static_cast<int>(m_tempoRanges.size());
    if (count == 0)
        return;
    if (option > count)
        option = 1;
    if (option < 1)
        option = count;
    if (m_settings)
        m_settings->setInt("Tempo Range Option", option);
    for (size_t i = 0; i < m_decks.count(); ++i)
        m_decks.get(i)->getPlayer()->SetTempoRange(m_tempoRanges[static_cast<size_t>(option - 1)]);
    UIMessage message(kUIMsgTempoRangeOption);
    message.setInt("ivalue", option);
    postUIMessage(message);
}

void SessionMgr::setSync(uint32_t deckId, bool on)
{
    // A keylocked deck at another tempo waits for the stretched stream of
    // the new clock (resumeDeferredSync) instead of jumping.
    if (on) {
        if (DeckController* deck = findDeck(deckId)) {
            DeckPlayer* player = deck->getPlayer();
            float bpm = player->GetCurrentBpm();
            float rate = 0.0f;
            // A deck that reports no current tempo is judged by the tempo its rate gives. If that
            // is zero too, it differs from the master's and the keylocked deck is deferred.
            if (bpm == 0.0f && player->GetTempoRate(rate))
                player->GetBpmForRate(rate, bpm);
            // The flag has to be set before setDeckSync below, so that it already stands when sync
            // is switched on.
            if (player->GetClipCount() > 0 && player->IsKeylockOn() && bpm != m_masterClock.GetBpm())
                player->SetSyncDeferred(true);
        }
    }
    setDeckSync(deckId, on);
}

// Returns true for each type it knows, even when the values are ignored, and false for the rest,
// so the caller can tell that the command is not a tempo command.
bool SessionMgr::handleTempoCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    switch (command.getType()) {
    case kCmdSetMasterTempo: {
        float bpm = m_masterClock.GetBpm();
        command.getParam(CommandKey::kTempo, bpm);
        if (!std::isfinite(bpm)) {
            zo::logger::Logger::instance().logf("Tempo: a master tempo that is not a number is ignored\n");
            return true;
        }
        setMasterTempo(bpm, 1);
        onFeatureUsed(String("changetempo"));
        break;
    }
    case kCmdNudgeMasterTempo: {
        float delta = 0.5f;
        bool source = false;
        command.getParam(CommandKey::Tempo::kBpmDelta, delta);
        command.getParam(CommandKey::kFinalUpdate, source);
        // The delta is added to the mix set's tempo rather than the clock's, which can still be
        // the old one while a stretched stream is awaited. From 120, the default step leads to
        // 120.5.
        const float bpm = m_mixSet.m_bpm + delta;
        if (!std::isfinite(bpm)) {
            zo::logger::Logger::instance().logf("Tempo: a tempo nudge that is not a number is ignored\n");
            return true;
        }
        setMasterTempo(bpm, source ? 1 : 0);
        onFeatureUsed(String("changetempo"));
        // Unclamped: the per-frame switch corrects the ratio to the clamped tempo.
        for (size_t i = 0; i < m_decks.count(); ++i) {
            DeckPlayer* player = m_decks.get(i)->getPlayer();
            if (player->IsSyncOn())
                player->SetTempoFromBpm(bpm);
        }
        break;
    }
    case kCmdTempoFromDeck: {
        const DeckController* deck = findDeck(deckId);
        AssetProperties properties(true);
        if (!deck)
            return true;
        const uint64_t asset = deck->getPlayer()->GetAssetResID();
        // The 64-bit id holds two 32-bit parts: 0x0000000200000005 gives 5 from the low half and 2
        // from the high half.
        const AssetResID track(static_cast<int32_t>(asset & 0xFFFFFFFFu), static_cast<int32_t>(asset >> 32));
        // Written as a negated comparison so that a NaN tempo is turned away together with zero
        // and negative ones.
        if (!m_assetMgr.getAssetProperties(track, properties) || !(properties.getBPM() > 0.0f))
            return true;
        const float bpm = properties.getBPM();
        setMasterTempo(bpm, 1);
        for (size_t i = 0; i < m_decks.count(); ++i) {
            DeckPlayer* player = m_decks.get(i)->getPlayer();
            if (player->IsSyncOn())
                player->SetTempoFromBpm(bpm);
        }
        Analytics::logEvent("Set BPM from Deck", false);
        break;
    }
    case kCmdToggleKeylock: {
        bool clearTaps = false;
        command.getParam(CommandKey::Tempo::kClearTaps, clearTaps);
        toggleKeylock(deckId, clearTaps);
        break;
    }
    case kCmdTapTempo: {
        // Taps are timed by the engine's sample position in seconds, so the tempo follows audio
        // time and not the arrival of messages on a wall clock.
        m_tapTempo->addTap(static_cast<float>(
            static_cast<double>(m_engine.samplePosition.load(std::memory_order_acquire)) / AudioEngine::kSampleRate));
        // Three taps give two intervals; before that the tap is only collected and the tempo
        // stays.
        if (m_tapTempo->taps().size() < 3)
            return true;
        const float bpm = m_tapTempo->getBPM();
        setMasterTempo(bpm, 1);
        for (size_t i = 0; i < m_decks.count(); ++i) {
            DeckPlayer* player = m_decks.get(i)->getPlayer();
            if (player->IsSyncOn())
                player->SetTempoFromBpm(bpm);
        }
        break;
    }
    case kCmdSetSync: {
        bool on = false;
        command.getParam(CommandKey::kEnable, on);
        setSync(deckId, on);
        Analytics::logEvent(String("Press Sync Button"), String("enable"), String(on ? "ON" : "OFF"), false);
        break;
    }
    case kCmdToggleSync:
        if (preselected) {
            // On a playing deck that is out of phase, the button turns sync on even if it is on
            // already, which brings the deck back in line; otherwise it toggles.
            const bool on = (preselected->IsPlaying() && !preselected->IsInPhase()) ? true : !preselected->IsSyncOn();
            setSync(preselected->GetDeckId(), on);
        }
        break;
    case kCmdTempoFader: {
        bool released = false;
        bool toRate1 = false;
        float value = 0.0f;
        command.getParam(CommandKey::Tempo::kPickupOnly, released);
        command.getParam(CommandKey::Tempo::kFaderReset, toRate1);
        // A command without a fader value moves nothing, whatever its two flags say.
        if (command.getParam(CommandKey::Tempo::kFaderValue, value))
            setTempoFader(deckId, released, toRate1, value);
        break;
    }
    case kCmdToggleDriftMode:
        toggleDriftMode(deckId);
        break;
    case kCmdCycleTempoRange: {
        bool up = true;
        command.getParam(CommandKey::kUp, up);
        cycleTempoRange(up);
        break;
    }
    case kCmdSetTempoRangeOption: {
        int option = 1;
        command.getParam(CommandKey::Tempo::kRangeOption, option);
        setTempoRangeOption(option);
        break;
    }
    default:
        return false;
    }
    return true;
}

} // namespace zo::kesk
