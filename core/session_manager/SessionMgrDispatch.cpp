// Command dispatch: resolves the addressed deck, hands deck-touch commands to
// the deck's controller and executes its reply, and sends every other id to
// the family that executes it.

#include <array>
#include <optional>

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/decks/CueActions.h"
#include "core/session_manager/decks/DeckTransport.h"
#include "core/session_manager/effects/EffectControl.h"
#include "core/session_manager/library/LibraryCommands.h"
#include "core/session_manager/tempo/BeatGridTools.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandQueue.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

namespace {

// Takes each command the session receives to the code that executes it. handleCommand looks up the
// id's family in a table built once from commandRoutes, resolves the addressed deck, and then
// calls a component directly or picks a SessionMgr method from a second table. Deck-touch commands
// reach the deck's controller through forwardToDeck, and executeReply turns the controller's reply
// into session work such as a resync, a cue action or a UI message. While the library loads, most
// families are held in m_commandsAwaitingLibrary, which processCommands replays later. A handler
// that returns false gets its id reported in m_unhandledCommands.
constexpr int kLastCommandId = 211;

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Every id here must lie between 0 and kLastCommandId, because familyOf uses it as an
// array index without checking; a higher id needs that constant raised in the same change. Order
// has no effect unless an id is listed twice, in which case the later line wins.
const std::vector<SessionMgr::CommandRoute>& SessionMgr::commandRoutes()
{
    using F = CommandFamily;
    // Adding a command: one line here, and its case in the family's handler.
    static const std::vector<CommandRoute> routes = {
        { kCmdDeckSetTouchBeats, F::kForward },
        { kCmdPlayPause, F::kForward },
        { kCmdDeckJogTouchAlt, F::kForward },
        { kCmdJogTouch, F::kForward },
        { kCmdZoomWaveform, F::kForward },
        { kCmdStepWaveformZoom, F::kForward },
        { kCmdLoopIn, F::kForward },
        { kCmdLoopInRelease, F::kForward },
        { kCmdLoopOut, F::kForward },
        { kCmdLoopOutRelease, F::kForward },
        { kCmdRestartTrack, F::kForward },
        { kCmdDeckJumpPosition, F::kForward },
        { kCmdDeckAction65, F::kForward },
        { kCmdLoopSizeStep, F::kForward },
        { kCmdGridOffsetCommit, F::kForward },
        { kCmdPlotTouchDown, F::kForward },
        { kCmdPlotScratchStart, F::kForward },
        { kCmdPlotSecondTouchDown, F::kForward },
        { kCmdPlotHold, F::kForward },
        { kCmdPlotTouchMove, F::kForward },
        { kCmdPlotScratchMove, F::kForward },
        { kCmdPlotTouchMoveRange, F::kForward },
        { kCmdPlotPinch, F::kForward },
        { kCmdPlotTouchUp, F::kForward },
        { kCmdPlotTapRange, F::kForward },
        { kCmdPlotTouchUpAt, F::kForward },
        { kCmdPlotTouchEnd, F::kForward },
        { kCmdPlotQuickLoop, F::kForward },
        { kCmdPlotPinchStep, F::kForward },
        { kCmdPlotTwoFingerSwipe, F::kForward },
        { kCmdPlotReleaseAt, F::kForward },
        { kCmdStripeTouchDown, F::kForward },
        { kCmdStripeTouchMove, F::kForward },
        { kCmdStripeTouchUp, F::kForward },
        { kCmdFreezeToggle, F::kForward },
        { kCmdDeckPadModeRefresh, F::kForward },
        { kCmdBeatgridEditDone, F::kForward },
        { kCmdStripeGesture, F::kForward },
        { kCmdPlotScrollTo, F::kForward },
        { kCmdPlotSwipe, F::kForward },
        { kCmdHotCuePadDown, F::kForward },
        { kCmdHotCuePadHeld, F::kForward },
        { kCmdHotCuePadUp, F::kForward },
        { kCmdHotCueSetCancel, F::kForward },
        { kCmdHotCuePadCancel, F::kForward },
        { kCmdHotCueButtonDown, F::kForward },
        { kCmdDeleteHotCue, F::kForward },
        { kCmdFreezeButtonDown, F::kForward },
        { kCmdFreezeButtonUp, F::kForward },
        { kCmdFreezeOnLoad, F::kForward },
        { kCmdJogTopTouch, F::kForward },
        { kCmdJogTurn, F::kForward },
        { kCmdJogPlatterRelease, F::kForward },
        { kCmdSlicerPadDown, F::kForward },
        { kCmdSlicerPadMove, F::kForward },
        { kCmdSlicerPadUp, F::kForward },
        { kCmdSlicerPadCancel, F::kForward },
        { kCmdSlicerReleaseAll, F::kForward },
        { kCmdSlicerRowMode, F::kForward },
        { kCmdBeatLoop, F::kBeatLoop },
        { kCmdPauseDecks, F::kTransport },
        { kCmdSetDeckTime, F::kTransport },
        { kCmdPrefetchDeckRange, F::kTransport },
        { kCmdCueAction, F::kTransport },
        { kCmdPlay, F::kTransport },
        { kCmdResyncDeck, F::kTransport },
        { kCmdSetMasterTempo, F::kTempo },
        { kCmdNudgeMasterTempo, F::kTempo },
        { kCmdTapTempo, F::kTempo },
        { kCmdTempoFromDeck, F::kTempo },
        { kCmdToggleDriftMode, F::kTempo },
        { kCmdTempoFader, F::kTempo },
        { kCmdSetSync, F::kTempo },
        { kCmdToggleSync, F::kTempo },
        { kCmdSetTempoRangeOption, F::kTempo },
        { kCmdCycleTempoRange, F::kTempo },
        { kCmdToggleKeylock, F::kTempo },
        { kCmdFixBeatgridTempoA, F::kBeatGrid },
        { kCmdSetTrackBpm, F::kBeatGrid },
        { kCmdFixBeatgrid, F::kBeatGrid },
        { kCmdQueryDeckTap, F::kBeatGrid },
        { kCmdFixBeat, F::kBeatGrid },
        { kCmdClearTapTempo, F::kBeatGrid },
        { kCmdSetGridAnchor, F::kBeatGrid },
        { kCmdLockBeatgrid, F::kBeatGrid },
        { kCmdSetBeatQuantize, F::kBeatGrid },
        { kCmdSetTempoDetectionRange, F::kBeatGrid },
        { kCmdStepBeatQuantize, F::kBeatGrid },
        { kCmdSetInterfaceMasterVolume, F::kMixer },
        { kCmdQueryInterfaceMasterVolume, F::kMixer },
        { kCmdSetLiveInputVolume, F::kMixer },
        { kCmdToggleSplitOutput, F::kMixer },
        { kCmdSetSplitOutput, F::kMixer },
        { kCmdSetDeckGain, F::kMixer },
        { kCmdStepDeckGain, F::kMixer },
        { kCmdSetDeckMixValue, F::kMixer },
        { kCmdSetCrossfader, F::kMixer },
        { kCmdToggleDeckCue, F::kMixer },
        { kCmdSetMonitorVolume, F::kMixer },
        { kCmdSetCueMix, F::kMixer },
        { kCmdSetSharpCrossfade, F::kMixer },
        { kCmdRerouteAudioOutputs, F::kMixer },
        { kCmdToggleMixerFxMode, F::kEffects },
        { kCmdSelectDeckFx, F::kEffects },
        { kCmdChangeFxType, F::kEffects },
        { kCmdToggleFxSlot, F::kEffects },
        { kCmdStoreFxSnapshot, F::kEffects },
        { kCmdRecallFxSnapshot, F::kEffects },
        { kCmdMarkEffectUsed, F::kEffects },
        { kCmdRemoveListItem, F::kLibrary },
        { kCmdRemoveFromPrepList, F::kLibrary },
        { kCmdMoveListItems, F::kLibrary },
        { kCmdQueryListFlag, F::kLibrary },
        { kCmdQueryDataSetCount, F::kLibrary },
        { kCmdQueryTableAsset, F::kLibrary },
        { kCmdBrowserBack, F::kLibrary },
        { kCmdBrowserScroll, F::kLibrary },
        { kCmdSelectDeckForLoad, F::kLibrary },
        { kCmdDuplicateDeck, F::kLibrary },
        { kCmdQueryBrowserFocus, F::kLibrary },
        { kCmdQuerySearchHistory, F::kLibrary },
        { kCmdShowTrackInfo, F::kLibrary },
        { kCmdQueryListState, F::kLibrary },
        { kCmdLoadTrack, F::kLibrary },
        { kCmdShowTrackTooltip, F::kLibrary },
        { kCmdSoundCloudTrackAction, F::kLibrary },
        { kCmdAssetMgrRefresh, F::kLibrary },
        { kCmdPostFlag198Off, F::kPreferences },
        { kCmdSetControlFlagA, F::kController },
        { kCmdSetControlFlagB, F::kController },
        { kCmdSetControllerFeatures, F::kController },
        { kCmdSetPanelFlag, F::kController },
        { kCmdSetDefaultLoopSize, F::kPreferences },
        { kCmdSetDefaultZoom, F::kPreferences },
        { kCmdSetDriftModeNewFlag, F::kPreferences },
        { kCmdResetToDefaults, F::kPreferences },
        { kCmdSetCruiseMode, F::kPreferences },
        { kCmdToggleLoadBlock, F::kPreferences },
        { kCmdToggleShowMissingTracks, F::kPreferences },
        { kCmdSetShowMissingTracks, F::kPreferences },
        { kCmdSetFreezeOnLoad, F::kPreferences },
        { kCmdSetShowNotifications, F::kPreferences },
        { kCmdResetNotifications, F::kPreferences },
        { kCmdSetSlicerQuantized, F::kPreferences },
        { kCmdSetNumberOfHotCues, F::kPreferences },
        { kCmdEnableCollectionSync, F::kPreferences },
        { kCmdUserFoundDrawer, F::kPreferences },
        { kCmdSetHardwareConnected, F::kController },
        { kCmdControllerConnection, F::kController },
        { kCmdShowFxPanel, F::kController },
        { kCmdShowDeckPanel, F::kController },
        { kCmdToggleShowTransients, F::kPreferences },
        { kCmdSetHotCueDrawerState, F::kPreferences },
        { kCmdSetSoundCloudIntroShown, F::kPreferences },
        { kCmdSoundCloudLogin, F::kPreferences },
        { kCmdEchoValue282, F::kPreferences },
        { kCmdToggleRecording, F::kRecording },
        { kCmdDeleteRecording, F::kRecording },
        { kCmdQueryRecordingsExist, F::kRecording },
        { kCmdPrepareMixUpload, F::kRecording },
        { kCmdStartMixUpload, F::kRecording },
        { kCmdEndMixUpload, F::kRecording },
        { kCmdSetRecordMixMetadata, F::kRecording },
        { kCmdOpenMixcloudProfile, F::kRecording },
        { kCmdCancelMixUpload, F::kRecording },
        { kCmdQueryRecordingDate, F::kRecording },
        { kCmdSetSlicerEnabled, F::kSlicer },
        { kCmdSetSlicerRows, F::kSlicer },
        { kCmdSetHotCueAt, F::kSlicer },
        { kCmdAppLaunchCount, F::kLaunch },
    };
    return routes;
}

// Answers in constant time from an array indexed by the id itself, so it is cheap enough to be
// asked twice per command.
SessionMgr::CommandFamily SessionMgr::familyOf(int id)
{
    // One element more than the highest id lets an id serve directly as the index: id 211 reads
    // the last of 212 entries. The lambda runs once, on the first call, and later calls only read
    // the result.
    static const std::array<CommandFamily, kLastCommandId + 1> table = [] {
        std::array<CommandFamily, kLastCommandId + 1> t {};
        // Value initialisation leaves the entries at the enumerator with value zero, whichever
        // family that is. Filling with kNone makes sure an id without a route is treated as
        // unknown instead of landing in a real family.
        t.fill(CommandFamily::kNone);
        for (const CommandRoute& route : commandRoutes())
            t[static_cast<size_t>(route.id)] = route.family;
        return t;
    }();
    // The range test has to come before the cast, since -1 as size_t would be an enormous index.
    // Ids 0 and 212 give kNone here, while 1 and 211 go on to the table.
    if (id < 1 || id > kLastCommandId)
        return CommandFamily::kNone;
    return table[static_cast<size_t>(id)];
}

bool SessionMgr::routeTransportCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    // The cue component gets the first offer, and the transport sees the command only if that
    // returned false. An id that both accept is therefore executed by the cue component alone,
    // which is not given the resolved deck.
    return m_cueActions->handleCueActionCommand(command)
        || m_transport->handleTransportCommand(command, deckId, preselected);
}

// An adapter: the table in handleCommand holds pointers to SessionMgr methods of one signature, so
// a component's own handler can't be entered there directly. The beat grid and effect routes exist
// for the same reason.
bool SessionMgr::routeTempoCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    return m_tempo->handleTempoCommand(command, deckId, preselected);
}

bool SessionMgr::routeBeatGridCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    return m_beatGrid->handleBeatGridCommand(command, deckId, preselected);
}

bool SessionMgr::routeEffectCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    return m_effects->handleEffectCommand(command, deckId, preselected);
}

// Works on the caller's own object, which forwardToDeck extends with a parameter, so a caller that
// reuses the command afterwards sees it changed. Besides processCommands, serviceDeckControllers
// calls it with the replies that decks give while being serviced.
void SessionMgr::handleCommand(Command& command)
{
    // The mixer and effects families reach only the engine and the settings
    // (the hardware refresh and the launch count come as the window opens,
    // before the first frame), and an id no family takes reaches nothing:
    // those do not wait for the library; every other command does, in a
    // queue that the first commands' run after the load empties.
    const CommandFamily commandFamily = familyOf(command.getType());
    // An unknown id passes this test on purpose and is reported at once instead of waiting. Order
    // is kept only among the held commands: a crossfader move sent after a play runs before it
    // while the library is pending.
    if (commandFamily != CommandFamily::kNone && commandFamily != CommandFamily::kMixer
        && commandFamily != CommandFamily::kEffects && commandFamily != CommandFamily::kLaunch && m_libraryPending) {
        // The list needs its own copy, because the loop in processCommands reuses one Command
        // object for everything it takes from the bridge.
        m_commandsAwaitingLibrary.push_back(command);
        return;
    }
    using Handler = bool (SessionMgr::*)(Command&, uint32_t, DeckPlayer*);
    // Pairs a family with the method that executes it; the method's bool tells whether the command
    // was taken.
    struct FamilyHandler {
        CommandFamily family;
        Handler handler;
    };
    // Only families whose handler is a SessionMgr method belong here. Those that the switch below
    // passes to a component are absent, and a family in neither place ends in the report at the
    // bottom.
    static constexpr FamilyHandler handlers[] = {
        { CommandFamily::kForward, &SessionMgr::forwardToDeck },
        { CommandFamily::kBeatLoop, &SessionMgr::forwardBeatLoop },
        { CommandFamily::kTransport, &SessionMgr::routeTransportCommand },
        { CommandFamily::kTempo, &SessionMgr::routeTempoCommand },
        { CommandFamily::kBeatGrid, &SessionMgr::routeBeatGridCommand },
        { CommandFamily::kMixer, &SessionMgr::routeMixerCommand },
        { CommandFamily::kEffects, &SessionMgr::routeEffectCommand },
    };

    const int id = command.getType();
    uint32_t deckId = 0;
    DeckPlayer* preselected = nullptr;
    int key = 0;
    // A deck id takes precedence over a position, and the position is not even read when both are
    // given. In that case preselected stays null, so a handler that needs the player has to look
    // it up from deckId.
    if (command.getParam(CommandKey::kDeckId, key)) {
        deckId = static_cast<uint32_t>(key);
    } else if (command.getParam(CommandKey::kDeckPosition, key)) {
        // A position is translated into the id of the deck now standing there: position 1 holding
        // deck 7 gives deckId 7 and that deck's player. If the position is empty, deckId stays 0
        // and preselected null, exactly as if the command had named no deck.
        if (DeckController* deck = findDeckAtPosition(key)) {
            preselected = deck->getPlayer();
            deckId = preselected->GetDeckId();
        }
    }

    const CommandFamily family = familyOf(id);
    // The families a component executes.
    std::optional<bool> handled;
    // Each case fills handled with the component's answer. Families left to the default keep it
    // empty, which sends them on to the handler table.
    switch (family) {
    case CommandFamily::kRecording:
        handled = m_recording->handleRecordingCommand(command, deckId, preselected);
        break;
    case CommandFamily::kPreferences:
        handled = m_preferences->handlePreferenceCommand(command, deckId, preselected);
        break;
    case CommandFamily::kController:
        handled = m_controller->handleControllerCommand(command, deckId, preselected);
        break;
    case CommandFamily::kSlicer:
        handled = m_cueAndSlicer->handleSlicerCommand(command, deckId, preselected);
        break;
    case CommandFamily::kLibrary:
        // Loads and copies go to the deck loader, the rest to the browser's lists.
        handled = m_loader->handleLoadCommand(command)
            || m_libraryCommands->handleLibraryCommand(command, deckId, preselected);
        break;
    // Needs no component or deck; the count is just stored. A command without the value stores 0,
    // and either way it counts as handled.
    case CommandFamily::kLaunch: {
        unsigned count = 0;
        command.getParam(CommandKey::kIntValue, count);
        m_launchCount = count;
        handled = true;
        break;
    }
    default:
        break;
    }
    // An empty optional and one holding false mean different things. Empty says that no component
    // owns the family and the search goes on; false says that the owner refused the id, which is
    // reported, and no other handler is tried.
    if (handled.has_value()) {
        if (!*handled)
            m_unhandledCommands.report(id);
        return;
    }
    // At most one entry matches, and its answer is final. A refusal is reported under the
    // command's id and the loop does not look further.
    for (const FamilyHandler& entry : handlers) {
        if (entry.family == family) {
            if (!(this->*entry.handler)(command, deckId, preselected))
                m_unhandledCommands.report(id);
            return;
        }
    }
    // Reached by ids without a route, for which familyOf gave kNone, and by a family that has
    // neither a case above nor a table entry.
    m_unhandledCommands.report(id);
}

// Finds the deck by deckId alone, which is enough because handleCommand has already turned a
// position into an id. The controller's bool is returned for reporting, while its reply is
// executed here.
bool SessionMgr::forwardToDeck(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    const int id = command.getType();
    DeckController* deck = findDeck(deckId);
    // Relies on the slicer pad ids forming one unbroken numeric range. An id added between these
    // two ends gets the same treatment without being named here.
    if (id >= kCmdSlicerPadDown && id <= kCmdSlicerReleaseAll) {
        // Slicer pads snap to the grid while something plays in sync.
        DeckPlayer* player = deck ? deck->getPlayer() : nullptr;
        if (player) {
            // The deck's own playback is enough to quantize, whether or not it is synced. With
            // this deck stopped and one other deck audible, playing and synced, the count is 1 and
            // the pads still snap; with both quiet they don't.
            const bool quantize = countAudibleSyncedDecks() > 0 || player->IsPlaying();
            // The stored setting counts as on when it was never written, while a session without
            // settings gets false. m_deckSettings is shared by all decks and outlives this call,
            // so the value stays in force until the next slicer pad command that finds a deck.
            m_deckSettings.slicerQuantized = quantize && m_settings && m_settings->getInt("Slicer quantized", 1) != 0;
        }
        // Commands addressed by deck id arrive with preselected null, so the player found here is
        // handed on to executeReply instead.
        preselected = player;
    }
    Command reply;
    // Written into the caller's command rather than a copy, so both the controller and
    // executeReply see the count. It is taken before the controller acts and doesn't reflect what
    // the command itself changes.
    command.setParam(CommandKey::kAudibleSyncedDecks, static_cast<int>(countAudibleSyncedDecks()));
    // A position with nothing loaded has no deck to take the command.
    bool taken = true;
    if (deck) {
        // The settings object is kept between calls, so its tick must be refreshed right before
        // each use; otherwise the deck would work from the time of an earlier command.
        m_deckSettings.masterTick = getMasterTick();
        taken = deck->handleCommand(command, m_deckSettings, reply);
    }
    // The reply is executed even if the controller returned false. Only the return value decides
    // whether handleCommand reports the id.
    executeReply(command, reply, deckId, preselected);
    return taken;
}

// Supplies a loop length when the command has none and then calls the deck itself instead of going
// through forwardToDeck. The one reply type it acts on is a resync, and only for the deck that is
// the sync reference.
bool SessionMgr::forwardBeatLoop(Command& command, uint32_t deckId, DeckPlayer*)
{
    // The default length is added to this copy, so the caller's command stays as it came.
    Command copy = command;
    float beats = 0.0f;
    // Only the presence of the length matters here; the value read into beats is not used. A
    // command with 0.5 keeps 0.5, and one without a length gets the user's default converted to
    // float.
    if (!copy.getParam(CommandKey::kLoopBeats, beats))
        copy.setParam(CommandKey::kLoopBeats, static_cast<float>(m_preferences->defaultLoopSize()));
    DeckController* deck = findDeck(deckId);
    // A missing deck counts as handled, as in forwardToDeck, so a pad press on an empty side is
    // not reported as unknown.
    if (!deck)
        return true;
    Command reply;
    m_deckSettings.masterTick = getMasterTick();
    const bool taken = deck->handleCommand(copy, m_deckSettings, reply);
    if (reply.getType() == kCmdResyncDeck && m_master->isSyncReference(deckId))
        m_master->resyncDeck(deckId, false, true, false);
    return taken;
}

// Two deck ids are in play: deckId is the deck the command addressed, replyDeck the one named in
// the reply. Starting, stopping, playing and pausing use replyDeck, while the resync cases and the
// value message use deckId. A reply that names no deck leaves replyDeck at 0.
void SessionMgr::executeReply(Command& command, Command& reply, uint32_t deckId, DeckPlayer* preselected)
{
    int replyDeck = 0;
    reply.getParam(Command::kKeyDeckId, replyDeck);
    switch (reply.getType()) {
    case kCmdReplyQuantizedStart: {
        bool force = false;
        reply.getParam(CommandKey::Reply::kForceStart, force);
        m_cueActions->quantizedCueStart(static_cast<uint32_t>(replyDeck), force);
        break;
    }
    case kCmdReplyStopAt:
        m_cueActions->stopAtCue(static_cast<uint32_t>(replyDeck));
        break;
    // Two of these ids, kCmdQueryDeckTap and kCmdLockBeatgrid, also exist as incoming commands of
    // the beat grid family. Coming back as replies they take the component's separate reply path.
    case kCmdReplyTapOrFixBeat:
    case kCmdQueryDeckTap:
    case kCmdLockBeatgrid:
    case kCmdReplyTapFromTimes:
        m_beatGrid->handleBeatGridReply(reply, deckId, preselected);
        break;
    // As a command this id goes to the beat grid family; as a reply it clears the taps held by the
    // tempo component.
    case kCmdClearTapTempo:
        m_tempo->clearTaps();
        break;
    case kCmdReplyDeckValue: {
        float value = 0.0f;
        reply.getParam(CommandKey::Reply::kValue, value);
        UIMessage message(kUIMsgHotCueValue);
        message.set(UIKey::kDeckId, static_cast<int>(deckId));
        message.set(UIKey::kFloatValue, value);
        postUIMessage(message);
        // After its message is posted, a reported value also goes through the resync check below,
        // so the order of these two cases matters.
        [[fallthrough]];
    }
    // Resyncs only a deck that is the sync reference, has sync on and is not in drift mode, and
    // only while at most one synced deck is audible. If it is the only one playing, the count is 1
    // and it is resynced; a second audible synced deck makes it 2 and nothing happens.
    case kCmdResyncIfSynced: {
        const DeckController* deck = findDeck(deckId);
        const DeckPlayer* player = deck ? deck->getPlayer() : nullptr;
        if (player && m_master->isSyncReference(deckId) && player->IsSyncOn() && !player->IsDriftModeOn()
            && countAudibleSyncedDecks() <= 1)
            m_master->resyncDeck(deckId, false, true, false);
        break;
    }
    case kCmdCueAction:
        m_cueActions->cueAction(reply);
        break;
    case kCmdReplySaveCues:
    case kCmdSlicerRowMode:
        m_cueAndSlicer->handleSlicerReply(command, reply, deckId);
        break;
    // pressPlay returns which way the press went, and that picks the logged event: true logs a
    // play, false a pause. The kCmdPause case below can only log a pause.
    case kCmdPlay:
        Analytics::logEvent(
            m_transport->pressPlay(static_cast<uint32_t>(replyDeck)) ? "Press Track Play" : "Press Track Pause", false);
        break;
    case kCmdPause:
        pauseDeck(static_cast<uint32_t>(replyDeck));
        Analytics::logEvent("Press Track Pause", false);
        break;
    // Unlike kCmdResyncIfSynced, this asks only whether the deck is the sync reference; sync,
    // drift mode and other audible decks are not considered.
    case kCmdResyncDeck:
        if (m_master->isSyncReference(deckId))
            m_master->resyncDeck(deckId, false, true, false);
        break;
    case kCmdNone: // the deck needs nothing from the session
        break;
    default:
        // A reply no case above executes would otherwise vanish.
        m_unhandledCommands.report(reply.getType());
        break;
    }
}

// A deck counts only if it is playing, audible and synced at once: of two synced playing decks
// with one inaudible, the result is 1. Audibility is asked by the deck's position, not by its id.
unsigned SessionMgr::countAudibleSyncedDecks()
{
    unsigned count = 0;
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckPlayer* player = m_decks.get(i)->getPlayer();
        if (player->IsPlaying() && isDeckAudible(player->GetDeckIndex()) && player->IsSyncOn())
            ++count;
    }
    return count;
}

// Creates the queue on the first request and shares ownership with the caller. Until someone asks
// for it there is none, which is why processCommands tests the pointer first.
std::shared_ptr<CommandQueue> SessionMgr::getCommandQueue()
{
    if (!m_commandQueue)
        m_commandQueue = std::make_shared<CommandQueue>(this);
    return m_commandQueue;
}

} // namespace zo::kesk
