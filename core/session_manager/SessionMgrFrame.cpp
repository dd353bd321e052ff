// The per-frame work: command processing, the controller state and the
// service pass over decks and components.

#include <cctype>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "core/audio/sampler/SynthEngine.h"
#include "core/library/records/AssetProperties.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibMgr.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/decks/DeckLoader.h"
#include "core/session_manager/decks/DeckTransport.h"
#include "core/session_manager/decks/TrackMessages.h"
#include "core/session_manager/decks/TrackOffline.h"
#include "core/session_manager/library/AnalysisResults.h"
#include "core/session_manager/library/CollectionSyncControl.h"
#include "core/session_manager/library/LibraryChanges.h"
#include "core/session_manager/library/PlayHistory.h"
#include "core/session_manager/library/SessionTracklist.h"
#include "core/session_manager/mixer/InterAppAudio.h"
#include "core/session_manager/persistence/Autosave.h"
#include "core/session_manager/persistence/LifecycleHooks.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "core/session_manager/tempo/TempoSwitch.h"
#include "vekit/base/CommandQueue.h"
#include "vekit/base/ControlBridge.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Does the session's recurring work. processCommands drives the library load and then empties the
// held commands, the script queue and the controller bridge into handleCommand. serviceFrame runs
// recording, analysis messages, decks and the other components in a fixed order, and deck replies
// go back through handleCommand. updateControlState collects what controllers show into
// m_controlState and publishes it for getControlState; messages from the decks are mirrored into
// the same object.
constexpr int kHalfBeat = 2048;
// The fast blink after a refused load lasts this long (seconds).
constexpr double kLoadBlockBlinkSeconds = 0.5;

// "globalid": the 16 hexadecimal digits of a persistent id; false for
// anything else.
bool parsePersistentId(const String& text, uint64_t& out)
{
    const std::string digits = text.toStdString();
    // Shorter texts pass too: "1F" gives 31. More than 16 digits would not fit into 64 bits, and
    // strtoull would return its maximum instead of failing.
    if (digits.empty() || digits.size() > 16)
        return false;
    // strtoull alone would accept leading spaces, a sign or "0x", and would silently stop at the
    // first bad character, so each character is checked beforehand. The cast is needed because
    // isxdigit is undefined for negative char values.
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    out = std::strtoull(digits.c_str(), nullptr, 16);
    return true;
}

} // namespace

// Commands run in a fixed order: those held during the load, then the script queue, then the
// bridge, and last the tempo faders.
void SessionMgr::processCommands()
{
    // Until the library is loaded the commands wait where they are (a
    // script's in its queue, a controller's in the bridge's).
    if (!stepLibraryLoad())
        return;
    // The exchange empties the member before the first command runs. A command that handleCommand
    // might hold again then goes into the fresh list, not into the one being walked.
    for (Command& waiting : std::exchange(m_commandsAwaitingLibrary, {}))
        handleCommand(waiting);
    if (m_commandQueue)
        m_commandQueue->processPending();

    // Tempo faders run last, the newest per side only.
    std::optional<Command> faderLeft;
    // All positions above 0 share this one slot, so the last of them to arrive wins.
    std::optional<Command> faderOther;
    ControlBridge& bridge = ControlBridge::instance();
    Command command;
    while (bridge.popCommand(command)) {
        int position = -1;
        command.getParam(Command::kKeyDeckPosition, position);
        // Three fader moves for position 0 in one pass leave only the third to execute, while
        // other commands run at once in order of arrival. A fader command must carry a position of
        // 0 or more to be kept.
        if (command.getType() != kCmdTempoFader)
            handleCommand(command);
        else if (position == 0)
            faderLeft = command;
        else if (position > 0)
            faderOther = command;
    }
    if (faderLeft)
        handleCommand(*faderLeft);
    if (faderOther)
        handleCommand(*faderOther);
}

// Reads the published state, not m_controlState, which is altered piece by piece during the frame.
void SessionMgr::getControlState(ControlState& out) const
{
    m_publishedControlState.read(out);
}

// Refreshes the state deck by deck and publishes it once at the end, so no half-finished pass is
// published. A deck without a track in the mix set is only marked as present and keeps its other
// values.
void SessionMgr::updateControlState()
{
    const double time = now();
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckController* deck = m_decks.get(i);
        DeckPlayer* player = deck->getPlayer();
        const int d = player->GetDeckIndex();
        m_controlState.setDeckPresent(static_cast<unsigned>(i), true);
        Track* track = nullptr;
        if (!m_mixSet.findTrack(d, track))
            continue;
        const unsigned position = static_cast<unsigned>(d);
        const bool playing = player->IsPlaying();
        m_controlState.setTrackCued(position, m_engine.IsTrackCued(d));
        int sync = 0;
        // 0 means sync is off, 1 synced but out of phase while playing, and 2 synced and in phase.
        // A stopped deck with sync on also shows 2.
        if (player->IsSyncOn())
            sync = (player->IsInPhase() || !playing) ? 2 : 1;
        m_controlState.setSyncState(position, sync);
        m_controlState.setPlaying(position, playing);
        // Entries that the player does not fill stay at -1.
        std::vector<int> types(ControlState::kHotCueCount, -1);
        player->GetHotCueTypes(types);
        m_controlState.setHotCueTypes(position, types);
        m_controlState.setKeylockOn(position, player->IsKeylockOn());
        m_controlState.setDriftModeOn(position, player->IsDriftModeOn());

        const int touchMode = deck->getTouchMode();
        // Stripe navigation entered from the open loop mode still counts, so the hot cue display
        // doesn't drop out during it. In either case the loop light below stays off, even with a
        // loop active.
        const bool hotCueMode = touchMode == kDeckModeOpenLoop
            || (touchMode == kDeckModeStripe && deck->getPreviousTouchMode() == kDeckModeOpenLoop);
        m_controlState.setLoopOn(position, !hotCueMode && player->IsLoopActive());
        m_controlState.setHotCueTouchMode(position, hotCueMode);
        const int64_t loopTicks = player->GetLoopLength();
        // Converts ticks to beats; both sides are cast because integer division would turn a
        // half-beat loop into 0 instead of 0.5.
        m_controlState.setLoopLength(position, static_cast<float>(loopTicks) / static_cast<float>(kTicksPerBeat));

        DeckPlayPosition play {};
        player->GetPlayPosition(masterClock(), play);
        m_controlState.setPosition(position, play.m_playTime, play.m_barPhase, play.m_pendingPosition);

        // Blink with the master while stopped or in a loop under one beat.
        const bool shortLoop = player->IsLoopActive() && loopTicks < kTicksPerBeat;
        const int64_t phase = (!playing || shortLoop) ? getMasterTick() : play.m_barPhase;
        int rate = 1;
        // The position is tested before m_loadBlockTimes is indexed, and only positions 0 and 1
        // have a fast blink.
        if (m_preferences->isLoadBlockEnabled() && position < 2
            && time - m_loadBlockTimes[position] < kLoadBlockBlinkSeconds)
            rate = 4;
        // Lit from the start of the beat through tick 2048, dark for the rest of it.
        m_controlState.setBeatBlink(position, (phase % kTicksPerBeat) <= kHalfBeat ? 1.0f : 0.0f);
        const int64_t period = kTicksPerBeat / rate;
        // The rate shortens both the period and its lit part. At rate 4 the light repeats every
        // quarter beat and is on through tick 512 of each, which is 2048 / 4; at rate 1 it matches
        // the beat blink. The zero test protects the modulo.
        const int64_t within = period != 0 ? phase % period : 0;
        m_controlState.setSubBeatBlink(position, within > kHalfBeat / rate ? 0.0f : 1.0f);
        m_controlState.setAudible(position, isDeckAudible(d));
        // The controller's freeze light shows stripe navigation.
        m_controlState.setFreezeMode(position, touchMode == kDeckModeStripe);
        m_controlState.setCueSet(position, player->IsFloatingCueSet());
        // The range from 40 to 250 is written only while the grid is being edited; otherwise the
        // last one written stays.
        if (touchMode == kDeckModeGridEdit) {
            RangeValue range;
            range.setMax(250.0);
            range.setMin(40.0);
            float bpm = 0.0f;
            if (player->GetBpmForRate(1.0f, bpm))
                range.setValue(bpm);
            m_controlState.setBpmRange(position, range);
        }
        m_controlState.setDeckLevel(static_cast<unsigned>(i), m_engine.GetDeckLevel(static_cast<int>(i)));
        m_controlState.setCueMix(m_engine.GetCueMix());
        m_controlState.setMonitorVolume(m_engine.GetMonitorVolume());
    }
    m_publishedControlState.publish(m_controlState);
}

// The order matters in places: analysis messages are handled before the decks are serviced, so
// decks work with the new track data in the same frame. The initial flag is passed on to the
// players and holds back the cruise player.
void SessionMgr::serviceFrame(bool initial)
{
    m_recording->stopRecordingOnWriteFailure();
    m_trackOffline->takeUnreadableTracksOffline();
    m_recording->finishRecording();
    m_recording->saveRunningTracklist();
    m_recording->retryUnwrittenTracklists();
    m_recording->retryUnwrittenWaveforms();
    zo::vekit::SimplePtrArray<UIMessage*> processed;
    m_songProcessor->collectMessages(processed);
    serviceSongProcessorMessages(processed);
    serviceDeckControllers(initial);
    m_transport->servicePlaysAwaitingStream();

    // Counts down one step per serviced frame and purges once, on reaching 0: a value of 3 purges
    // on the third frame. At 0 nothing is scheduled, and the first test keeps it from going
    // negative.
    if (m_purgeCountdown > 0 && --m_purgeCountdown == 0)
        m_engine.Sampler().PurgeUnused();
    m_syncControl->updateCollectionSync(!m_lifecycle->isInactive());
    bool anyPlaying = false;
    for (size_t i = 0; i < m_decks.count(); ++i)
        anyPlaying = anyPlaying || m_decks.get(i)->getPlayer()->IsPlaying();
    if (m_settings)
        m_statistics.update(anyPlaying, *m_settings);
    m_playHistory->updatePlayHistory();
    m_assetMgr.history().setLastActivity(static_cast<int32_t>(now()));
    if (!initial)
        m_cruisePlayer->update();
    m_preferences->serviceDrawerReminder();
    m_tempoSwitch->applyRequestedTempo();
    m_tempoSwitch->serviceUnsyncedStretch();
    if (m_songHandOver.isUnderWay())
        stepSongHandOver();
    // A pending restore is retried on each frame until the music library is ready.
    if (m_sessionRestore->isRestorePending() && isMusicLibraryReady())
        m_sessionRestore->restoreWhenLibraryReady();
    m_loader->loadTracksAwaitingFiles();
    m_loader->finishFileCheckedLoads();
    m_autosave->autosaveIfDue();
    m_libraryChanges->handleLibraryChange();
    m_mixUpload->serviceMixUpload();
    m_tracklist->updateSessionTracklist();
    m_interAppAudio->update();
    if (m_soundCloudActive)
        m_soundCloud.poll();
}

// Every message is posted at the end of its turn, because a break leaves only the switch, even
// where a case gives up early. The cases do the session's share first and may add to the message
// before it goes out.
void SessionMgr::serviceSongProcessorMessages(zo::vekit::SimplePtrArray<UIMessage*>& messages)
{
    for (size_t m = 0; m < messages.count(); ++m) {
        UIMessage& message = *messages.get(m);
        AssetResID track;
        track.readFromMessage(message);
        switch (message.getType()) {
        case kUIMsgStreamImportStarted: { // analysis updated
            // Done before the analysis is looked up, so waiting clips are reopened even when no
            // analysis is available.
            m_loader->reopenAwaitedClips(track);
            TrackAnalysisInfo info;
            if (!m_assetMgr.getAnalysisInfo(track, info))
                break;
            bool syncedHolder = false;
            for (size_t i = 0; i < m_decks.count(); ++i) {
                DeckPlayer* player = m_decks.get(i)->getPlayer();
                if (!player->HasAsset(track))
                    continue;
                player->UpdateAssetProperties(info, masterClock(), getMasterTick(), false, false, false);
                syncedHolder = syncedHolder || player->IsSyncOn();
            }
            // Sets the tempo the mix already has, once and after all holders are updated, and only
            // if one of them has sync on.
            if (syncedHolder)
                m_master->setMasterTempo(m_mixSet.m_bpm, 1);
            postUIMessageId(kUIMsgDecksChanged);
            break;
        }
        case kUIMsgStreamImportFinished: { // the track's data changed
            // A message without the flag counts as decoded; only an explicit false takes the track
            // offline.
            bool decoded = true;
            readParam(message, UIKey::kEnable, decoded);
            if (!decoded) {
                m_trackOffline->takeTrackOffline(track);
                break;
            }
            m_loader->reopenAwaitedClips(track);
            for (size_t i = 0; i < m_decks.count(); ++i)
                m_decks.get(i)->getPlayer()->FlagAssetModified(track);
            m_assetMgr.touchCachedAsset(track);
            m_loader->reopenSharedTrackStreams(track);
            break;
        }
        case kUIMsgTrackAnalysed: {
            m_controller->markAnalysisFinished();
            // A message may name its track by text instead of by id. Text that parses as
            // hexadecimal is tried as a persistent id first; if it doesn't parse, or no asset is
            // found, it is looked up as a guid.
            if (track.isNull()) {
                String text;
                uint64_t persistentId = 0;
                AssetProperties found(false);
                if (readParam(message, UIKey::kGlobalId, text)) {
                    if (parsePersistentId(text, persistentId) && m_assetMgr.findAsset(persistentId, found, 1))
                        track = found.m_resID;
                    else
                        m_assetMgr.getAssetResIDByGuid(text, track);
                }
            }
            bool unplayable = false;
            readParam(message, UIKey::kUnplayable, unplayable);
            // If the track is still unknown after the lookup, neither branch runs, but the message
            // is posted all the same.
            if (!track.isNull() && unplayable)
                m_analysisResults->markUnplayable(track);
            else if (!track.isNull())
                m_analysisResults->onTrackAnalysed(track);
            break;
        }
        case kUIMsgAnalysisProgress: {
            AssetProperties properties(false);
            // The title is added to the message itself, so the copy posted below already carries
            // it.
            if (m_assetMgr.getAssetProperties(track, properties))
                message.set(UIKey::kTrackName, properties.m_title);
            break;
        }
        case kUIMsgStreamStalled: { // the track cannot be used
            // Chosen first: replacing a deck reorders the list.
            std::vector<std::pair<uint32_t, int>> unusable; // deck id, position
            for (size_t i = 0; i < m_decks.count(); ++i) {
                DeckPlayer* player = m_decks.get(i)->getPlayer();
                const int position = player->GetDeckIndex();
                // A deck that is playing and audible is spared. One that is stopped, or playing
                // but inaudible, is replaced by an empty load at the same position.
                if (player->HasAsset(track) && !(player->IsPlaying() && isDeckAudible(position)))
                    unusable.emplace_back(player->GetDeckId(), position);
            }
            for (const auto& [deckId, position] : unusable) {
                m_loader->removeDeck(deckId);
                m_loader->loadTrack(position, AssetResID(), nullptr);
                postUIMessageId(kUIMsgDecksChanged);
            }
            // Comes after the decks have been replaced, and only if at least one was.
            if (!unusable.empty())
                m_trackOffline->dropCachedCopy(track);
            break;
        }
        default:
            break;
        }
        postUIMessage(message);
    }
}

// For each deck the controller is serviced first, then the player, then the controller's reply is
// executed, and its UI messages are collected last.
void SessionMgr::serviceDeckControllers(bool initial)
{
    bool outOfPhaseHandled = false;
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckController* deck = m_decks.get(i);
        DeckPlayer* player = deck->getPlayer();
        Command reply;
        // Refreshed for every deck, since an earlier deck's reply may have changed the master
        // clock.
        m_deckSettings.masterTick = getMasterTick();
        deck->service(m_deckSettings, reply);
        player->Service(masterClock(), initial, false);
        if (reply.getType() != kCmdNone)
            handleCommand(reply);

        zo::vekit::SimplePtrArray<UIMessage*> messages;
        deck->collectUIMessages(messages);
        for (size_t m = 0; m < messages.count(); ++m) {
            const UIMessage& message = *messages.get(m);
            // Feature notices go only to the notices component; the continue skips both posting
            // and mirroring.
            if (message.getType() == kUIMsgFeatureUsed) {
                String feature;
                readParam(message, UIKey::kText, feature);
                m_notices->onFeatureUsed(feature);
                continue;
            }
            postUIMessage(message);
            bool mirror = true;
            int deckId = 0;
            switch (message.getType()) {
            case kUIMsgTapTempoReset:
                m_tempo->clearTaps();
                break;
            case kUIMsgLoopActive:
                readParam(message, UIKey::kDeckId, deckId);
                m_trackMessages->postLoopLength(static_cast<uint32_t>(deckId));
                break;
            case kUIMsgDeckPaused:
                m_master->resyncLoneSyncedDeck();
                break;
            case kUIMsgDeckOutOfPhase: {
                readParam(message, UIKey::kDeckId, deckId);
                DeckController* source = findDeck(static_cast<uint32_t>(deckId));
                // The message has already been posted by now; clearing mirror only keeps a report
                // about a deck that no longer exists out of the control state.
                if (!source) {
                    mirror = false;
                    break;
                }
                // One resync per pass is enough: when both decks report each other, the second
                // report is only posted and mirrored.
                if (outOfPhaseHandled)
                    break;
                outOfPhaseHandled = true;
                // Position 0 is paired with 1, and every other position with 0.
                const int other = source->getPlayer()->GetDeckIndex() == 0 ? 1 : 0;
                DeckController* partner = findDeckAtPosition(other);
                // The partner is moved if it is playing with sync on, otherwise the deck that
                // reported. For example, a report from position 0 resyncs position 1 while that
                // one plays in sync, and position 0 itself once the other has stopped.
                DeckController* target
                    = (partner && partner->getPlayer()->IsPlaying() && partner->getPlayer()->IsSyncOn()) ? partner
                                                                                                         : source;
                m_master->resyncDeck(target->getPlayer()->GetDeckId(), false, true, false);
                break;
            }
            default:
                break;
            }
            if (mirror)
                m_controlState.handleUIMessage(message);
        }
    }
}

} // namespace zo::kesk
