// The automatic player's mix, one step per frame: start the first track,
// wait on the next deck at its mix-in, fade over at the playing track's
// mix-out, stop the outgoing deck and load the following track onto it.

#include <algorithm>

#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

constexpr int64_t kCruiseFadeTicksPerSecond = 10000000;
// "Now Playing" is read again about once a second while nothing is queued.
constexpr int kCruiseRetryFrames = 60;
// How long before the playing track's mix-out the hand-over is handed to the
// engine's clock: a main thread held up to this long still starts the next
// track and moves the crossfader on time. 4 s.
constexpr int64_t kCruiseHandOverLead = 4 * kCruiseFadeTicksPerSecond;

// The crossfader value that leaves only that deck position heard.
float crossfaderSide(int32_t position)
{
    return position == 0 ? -1.0f : 1.0f;
}

} // namespace

void CruiseModePlayer::update()
{
    if (!m_enabled || !m_library || !m_deckState)
        return;
    switch (m_stage) {
    case Stage::kWaitingForTrack:
        tryFirstTrack();
        break;
    case Stage::kStarting:
        startOnAirDeck();
        break;
    case Stage::kOnAir:
        stepOnAir();
        break;
    case Stage::kFading:
        stepFade();
        break;
    case Stage::kOff:
        break;
    }
}

bool CruiseModePlayer::loadNextPlayable(int32_t position)
{
    // An entry whose track is gone leaves the list without a load.
    while (hasQueuedEntry()) {
        if (loadNextTrack(position))
            return true;
    }
    return false;
}

bool CruiseModePlayer::lastLoadFailed()
{
    CruiseDeckState deck;
    const bool present = m_deckState->state(m_lastLoad.position, deck);
    if (deck.loadPending || (deck.loaded && deck.assetIndex == m_lastLoad.assetIndex))
        return false;
    // A playing deck refuses loads while it is heard (the load block): that
    // is no fault of the track. A deck that took another track meanwhile
    // was loaded by hand, and that track goes on as the next.
    return !present || (!deck.playing && (!deck.loaded || deck.deckId == m_lastLoad.replacedDeckId));
}

bool CruiseModePlayer::skipFailedLoad()
{
    AssetProperties properties(true);
    const String title = m_library->getTrack(m_lastLoad.assetIndex, properties) ? properties.m_title : String();
    zo::logger::Logger::instance().logf("Automatic player: track %d (%s) could not be loaded onto deck %d; skipped\n",
        m_lastLoad.assetIndex, zo::vekit::loggableText(title.c_str()).c_str(), m_lastLoad.position);
    postSkipped(title);
    return loadNextPlayable(m_lastLoad.position);
}

bool CruiseModePlayer::retryDue()
{
    if (--m_framesToRetry > 0)
        return false;
    m_framesToRetry = kCruiseRetryFrames;
    refreshList();
    return true;
}

void CruiseModePlayer::tryFirstTrack()
{
    if (retryDue() && loadNextPlayable(m_onAir)) {
        m_stage = Stage::kStarting;
        postState(); // no longer waiting
    }
}

void CruiseModePlayer::startOnAirDeck()
{
    if (lastLoadFailed() && !skipFailedLoad()) {
        m_stage = Stage::kWaitingForTrack; // as when nothing was queued
        postState();
        return;
    }
    CruiseDeckState deck;
    if (!m_deckState->state(m_onAir, deck) || !deck.loaded) {
        m_stage = Stage::kWaitingForTrack; // the track was taken off the deck
        postState();
        return;
    }
    if (!deck.decoded)
        return;
    moveCrossfader(crossfaderSide(m_onAir), true);
    syncDeck(deck.deckId);
    Command play(kCmdPlay, deck.deckId);
    m_commands.handleCommand(play);
    m_incoming = otherDeck(m_onAir);
    m_incomingCued = false;
    m_incomingLoaded = loadNextPlayable(m_incoming);
    m_stage = Stage::kOnAir;
}

void CruiseModePlayer::cueIncoming()
{
    if (!m_incomingLoaded || m_incomingCued)
        return;
    CruiseDeckState incoming;
    if (!m_deckState->state(m_incoming, incoming) || !incoming.decoded)
        return;
    const CruiseDeck* record = findDeck(m_incoming);
    Command time(kCmdSetDeckTime, incoming.deckId);
    time.setParam(CommandKey::kTrackTime, record ? record->mixIn : int64_t { 0 });
    m_commands.handleCommand(time);
    syncDeck(incoming.deckId);
    m_incomingCued = true;
}

void CruiseModePlayer::stepOnAir()
{
    if (!m_incomingLoaded && retryDue())
        m_incomingLoaded = loadNextPlayable(m_incoming);
    else if (m_incomingLoaded && !m_incomingCued && lastLoadFailed())
        m_incomingLoaded = skipFailedLoad();
    cueIncoming();
    CruiseDeckState onAir;
    const bool present = m_deckState->state(m_onAir, onAir);
    if (!present || !onAir.playing) {
        // The track has ended (or was stopped): the next one comes in at
        // once, or the mix is over. One still being decoded comes once it is
        // (a machine too busy to decode it in the track's time).
        if (m_incomingCued)
            beginFade(onAir);
        else if (!m_incomingLoaded)
            finish();
        else if (m_decodeWaitStart < 0)
            m_decodeWaitStart = m_deckState->outputTime();
        return;
    }
    const CruiseDeck* record = findDeck(m_onAir);
    if (!m_incomingCued || !record)
        return;
    if (onAir.time >= record->mixOut) {
        beginFade(onAir);
        return;
    }
    const float rate = onAir.rate > 0.0f ? onAir.rate : 1.0f;
    const auto untilMixOut = static_cast<int64_t>(static_cast<double>(record->mixOut - onAir.time) / rate);
    if (untilMixOut <= kCruiseHandOverLead)
        scheduleHandOver(onAir, untilMixOut);
}

void CruiseModePlayer::scheduleHandOver(const CruiseDeckState& outgoing, int64_t untilMixOut)
{
    const int64_t start = m_deckState->outputTime() + untilMixOut;
    // A deck that cannot start ahead starts at the mix-out, from a frame.
    if (!m_deckState->playAt(m_incoming, start))
        return;
    const int64_t mixLength = static_cast<int64_t>(m_mixSeconds) * kCruiseFadeTicksPerSecond;
    m_fadeStart = start;
    m_fadeLength = std::clamp(outgoing.timeLeft - untilMixOut, int64_t { 0 }, mixLength);
    m_deckState->moveCrossfaderAt(m_fadeStart, m_fadeLength, crossfaderSide(m_onAir), crossfaderSide(m_incoming));
    m_fadeOnEngineClock = true;
    m_stage = Stage::kFading;
}

void CruiseModePlayer::beginFade(const CruiseDeckState& outgoing)
{
    CruiseDeckState incoming;
    m_deckState->state(m_incoming, incoming);
    if (m_decodeWaitStart >= 0) {
        zo::logger::Logger::instance().logf("Automatic mode: the next track came %.3f s after the last one ended: "
                                            "its decoding was late (a busy machine)\n",
            static_cast<double>(m_deckState->outputTime() - m_decodeWaitStart) / 1e7);
        m_decodeWaitStart = -1;
    }
    Command play(kCmdPlay, incoming.deckId);
    m_commands.handleCommand(play);
    const int64_t mixLength = static_cast<int64_t>(m_mixSeconds) * kCruiseFadeTicksPerSecond;
    m_fadeLength = outgoing.playing ? std::clamp(outgoing.timeLeft, int64_t { 0 }, mixLength) : 0;
    m_fadeStart = m_deckState->outputTime();
    m_stage = Stage::kFading;
    stepFade();
}

void CruiseModePlayer::stepFade()
{
    CruiseDeckState outgoing;
    const bool present = m_deckState->state(m_onAir, outgoing);
    const int64_t elapsed = m_deckState->outputTime() - m_fadeStart;
    if (!present || !outgoing.playing || elapsed >= m_fadeLength) {
        completeFade();
        m_incomingLoaded = loadNextPlayable(m_incoming);
        m_stage = Stage::kOnAir;
        return;
    }
    // Before a scheduled fade's start the crossfader stays where it is.
    const double progress = std::max(0.0, static_cast<double>(elapsed) / static_cast<double>(m_fadeLength));
    const float from = crossfaderSide(m_onAir);
    const float to = crossfaderSide(m_incoming);
    moveCrossfader(static_cast<float>(from + (to - from) * progress), false);
}

void CruiseModePlayer::completeFade()
{
    moveCrossfader(crossfaderSide(m_incoming), true);
    if (m_fadeOnEngineClock) {
        m_deckState->endCrossfaderMove();
        m_fadeOnEngineClock = false;
    }
    CruiseDeckState outgoing;
    if (m_deckState->state(m_onAir, outgoing) && outgoing.playing)
        m_deckState->pause(m_onAir);
    std::swap(m_onAir, m_incoming);
    m_incomingCued = false;
    m_incomingLoaded = false;
    m_framesToRetry = kCruiseRetryFrames;
}

void CruiseModePlayer::finish()
{
    m_enabled = false;
    m_stage = Stage::kOff;
    postState();
}

void CruiseModePlayer::moveCrossfader(float value, bool final)
{
    Command crossfader(kCmdSetCrossfader);
    crossfader.setParam(CommandKey::kCrossfader, value);
    crossfader.setParam(CommandKey::kFinalUpdate, final);
    m_commands.handleCommand(crossfader);
}

void CruiseModePlayer::syncDeck(int32_t deckId)
{
    Command sync(kCmdSetSync, deckId);
    sync.setParam(CommandKey::kEnable, true);
    m_commands.handleCommand(sync);
}

} // namespace zo::kesk
