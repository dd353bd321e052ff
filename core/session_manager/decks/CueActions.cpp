// A deck's quantized jump or cue play: move, loop, align to the master and
// start; and the cue button's quantized start and release.

#include "core/session_manager/decks/CueActions.h"

#include <cmath>

#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/playback_players/TickMath.h"
#include "core/session_manager/CueActionRecord.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckAudibility.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckTransport.h"
#include "core/session_manager/decks/DecksSessionLink.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

namespace {
// Serves both as the modulus that finds a position's phase within the bar and as the quantize
// value that selects the bar-aligned start in executeCueAction().
constexpr int64_t kCueActionBar = 16384; // ticks

// A snap grid in ticks; 0 (none) for no number or one that does not fit.
int64_t cueBeatsToTicks(float beats)
{
    const double ticks = static_cast<double>(beats) * kTicksPerBeat;
    // Converting NaN, infinity or a value beyond the integer's range is undefined in C++, so the
    // test comes before the cast. The cast drops the fraction, and negative values pass through.
    return std::isfinite(ticks) && std::fabs(ticks) < 1e15 ? static_cast<int64_t>(ticks) : 0;
}

// A cue's loop in ticks, within the loop lengths a deck plays; 0 (no loop)
// for no number or one at or below zero (a damaged loop cue, a remote
// command), which would make the loop run backwards.
int64_t cueLoopTicks(float beats)
{
    // Written as a negated comparison so that NaN is caught as well. NaN also differs from 0 and
    // is logged, while a plain 0 is the ordinary "no loop" and stays silent.
    if (!(beats > 0.0f)) {
        if (beats != 0.0f)
            zo::logger::Logger::instance().logf(
                "Cue action: a loop of %g beats is no loop\n", static_cast<double>(beats));
        return 0;
    }
    return tick_math::clampLoopLength(static_cast<double>(beats) * kTicksPerBeat);
}
} // namespace

CueActions::CueActions(
    SessionServices& services, DecksSessionLink& link, DeckAudibility& audibility, DeckTransport& transport)
    : m_services(services)
    , m_link(link)
    , m_audibility(audibility)
    , m_transport(transport)
{
}

bool CueActions::handleCueActionCommand(Command& command)
{
    if (command.getType() != kCmdCueAction)
        return false;
    cueAction(command);
    return true;
}

// Turns the command into a record and runs it. The play flag is not read from the command, so the
// record's own initial value decides it.
void CueActions::cueAction(const Command& command)
{
    CueActionRecord action;
    int deckId = 0;
    command.getParam(Command::kKeyDeckId, deckId);
    action.deckId = static_cast<uint32_t>(deckId);
    command.getParam(CommandKey::kTrackTime, action.time);
    float beats = 0.0f;
    if (command.getParam(CommandKey::kGridBeats, beats))
        action.snapGrid = cueBeatsToTicks(beats);
    command.getParam(CommandKey::Cue::kSnapToNearest, action.snapToNearest);
    // The quantize step is the session's default, not something the command can choose.
    action.quantize = m_link.defaultBeatQuantize();
    command.getParam(CommandKey::Cue::kMomentary, action.momentary);
    beats = 0.0f;
    if (command.getParam(CommandKey::kLoopBeats, beats))
        action.loopLength = cueLoopTicks(beats);
    command.getParam(CommandKey::Cue::kPhaseToBar, action.phaseToBar);
    command.getParam(CommandKey::Cue::kPhaseToGrid, action.phaseToGrid);
    command.getParam(CommandKey::Cue::kKeepShadow, action.keepShadow);
    executeCueAction(action);
}

// The order matters: an unwanted loop is removed, the deck is positioned, the start tick is
// derived from the position reached, and only then does the deck start.
void CueActions::executeCueAction(CueActionRecord& action)
{
    DeckController* deck = m_services.findDeck(action.deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    const BeatClock& master = m_link.masterClock();
    // A deck without sync starts unquantized; the branches below may also set this to 0 once they
    // have worked out the start tick themselves.
    int64_t quantize = player->IsSyncOn() ? action.quantize : 0;
    int64_t now = m_link.getMasterTick();

    bool reference = false;
    // With nothing audible and this deck stopped, there is no running beat to match, so this deck
    // gives the phase. The adopt request is cleared only when the tempo was really adopted;
    // otherwise it stays for a later play.
    if (m_audibility.noAudibleDeckPlaying() && !player->IsPlaying()) {
        reference = true;
        if (m_link.isAdoptOnPlaySet() && m_link.adoptTrackTempo(action.deckId))
            m_link.setAdoptOnPlay(false);
    }
    // A loop that is running is switched off at the current tick before its region is cleared.
    if (action.loopLength == 0) {
        if (player->IsLoopActive() && player->IsPlaying())
            player->EnableLoop(master, now, false);
        player->SetLoopRegion(false, 0, 0);
    }
    int64_t target = 0;
    // target receives the snapped position in ticks. The loop starts there and not at the
    // requested time: with target 8192 and length 4096 the region is 8192 to 12288.
    player->SetPositionSnapped(action.time, action.snapGrid, action.snapToNearest, target);
    if (action.loopLength != 0)
        player->SetLoopRegion(true, target, target + action.loopLength);

    const bool phased = action.phaseToBar || action.phaseToGrid;
    const bool phaseAlign = !player->IsPlaying() && player->IsMomentary() && phased;
    if (reference || phaseAlign || m_link.isIdleSyncReference(action.deckId)) {
        if (phased) {
            // Positions the deck again with no snap grid, so target is now taken from the
            // requested time itself, and the bar phase below carries the offset.
            if (player->IsSyncOn() && action.phaseToBar) {
                player->SetPositionSnapped(action.time, 0, true, target);
                quantize = 0;
            }
            // The master clock is moved to the deck's place in the bar, and now must follow
            // because the tick read earlier belongs to the old phase. A target of 20480 gives
            // phase 4096.
            const int64_t phase = target % kCueActionBar;
            m_link.rephaseMasterClock(phase);
            now = phase;
        }
    } else if (quantize == kCueActionBar && player->IsSyncOn() && phased) {
        // The start tick is worked out here against the bar, so quantize is cleared to keep
        // CuePlay() from quantizing it again.
        now = DeckTransport::alignToGrid(now, target, kCueActionBar);
        // Applies only when the snap grid is finer than the quantize step, such as 1024 against
        // 4096, since the target may then lie between two quantize lines.
        quantize = 0;
    } else if (action.snapGrid < quantize && action.phaseToGrid && action.momentary) {
        now = DeckTransport::alignToGrid(now, target, quantize);
        quantize = 0;
    }

    if (action.momentary) {
        // Read before CuePlay(), which may change the player's state; a deck that was already
        // playing is marked as playing again afterwards.
        const bool wasPlaying = player->IsPlaying();
        player->CuePlay(master, now, action.snapGrid, quantize, action.keepShadow);
        if (wasPlaying)
            player->MarkPlaying(master, now, action.keepShadow);
    } else {
        player->Play(master, now, action.playFlag, false);
    }
    // Skipped when this deck has just given the phase itself.
    if (!reference && m_link.isSyncReference(action.deckId) && !player->IsDriftModeOn())
        m_link.resyncDeck(action.deckId, false, true, false);
    m_link.postLoopLength(action.deckId);
}

// One press has one of three results: the floating cue is set, play starts from it, or the stopped
// deck goes back to it.
void CueActions::quantizedCueStart(uint32_t deckId, bool force)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    const BeatClock& master = m_link.masterClock();
    const DeckPlayer* other = nullptr;
    // Takes the first deck with another id; further decks are not looked at, and with a single
    // deck other stays null.
    for (const DeckController* candidate : m_services.deckControllers()) {
        if (candidate->getPlayer()->GetDeckId() != deckId) {
            other = candidate->getPlayer();
            break;
        }
    }
    SettingsMgr* settings = m_services.settings();
    const float beats = settings ? settings->getFloat("Default beat quantize", 0, 1.0f) : 1.0f;
    const int64_t beatGrid = static_cast<int64_t>(beats * static_cast<float>(kTicksPerBeat));
    // With force, an existing cue is replaced. This path returns without starting the deck.
    if (!player->IsFloatingCueSet() || force) {
        player->SetFloatingCue(master, beatGrid);
        UIMessage refresh(kUIMsgDeckRefresh);
        refresh.set(UIKey::kDeckId, static_cast<int>(deckId));
        m_services.postUIMessage(refresh);
        return;
    }
    const int64_t cueTime = player->GetFloatingCue().m_position;
    // The other deck counts only while it is synced and running, be it in normal or in momentary
    // play.
    const bool otherRuns = other && (other->IsPlaying() || other->IsMomentary()) && other->IsSyncOn();
    if (player->IsPlaying() || otherRuns) {
        // Grid 0 when there is no beat to meet: this deck is not synced or no audible deck plays.
        const int64_t grid = (!player->IsSyncOn() || m_audibility.noAudibleDeckPlaying()) ? 0 : beatGrid;
        int64_t cueTick = 0;
        player->SetPositionSnapped(cueTime, m_link.defaultBeatQuantize(), true, cueTick);
        const int64_t start = DeckTransport::alignToGrid(m_link.getMasterTick(), cueTick, grid);
        player->CuePlay(master, start, 0, 0, false);
        if (m_link.isSyncReference(deckId))
            m_link.resyncDeck(deckId, true, true, false);
        player->SetPlayFlag(false);
        return;
    }
    int64_t time = 0;
    int64_t ticks = 0;
    player->GetPosition(master, time, ticks);
    // Only an exact match starts play. From any other place the press just moves the deck to the
    // cue, and a further press from there can start it.
    if (time == cueTime) {
        // Only IsPlaying() has been ruled out by now; a momentary play may still be running.
        player->Stop(master, m_link.getMasterTick());
        // The momentary cue play from the cue point (the cue action's
        // reference case without snapping).
        player->CuePlay(master, m_link.getMasterTick(), 0, 0, false);
        return;
    }
    player->SetPosition(cueTime);
}

// The release acts on a momentary play only, so a deck in normal play runs on when the button is
// let go.
void CueActions::stopAtCue(uint32_t deckId)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck || !deck->getPlayer()->IsMomentary())
        return;
    DeckPlayer* player = deck->getPlayer();
    player->Stop(m_link.masterClock(), m_link.getMasterTick());
    // The player keeps where the momentary play began in ticks.
    player->SetPosition(player->TicksToTime(player->GetStartPosition()));
}

} // namespace zo::kesk
