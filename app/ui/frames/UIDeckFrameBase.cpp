/*
 * Turns what the user does on the deck screen into session commands and passes engine messages on
 * to the browser and the deck views. handleSharedMessage takes the first kind and
 * handleSharedEngineMessage the second; both are switches on the message type whose result tells
 * the caller whether a case took it. The browser may be null and is tested before use, and decks
 * are looked up in the one list m_decks. Waveforms and texture restores are queued and given out
 * one step at a time by stepPacedDeckPlots. showDeckPositions records what it showed, and
 * askForFrameWhenDecksMoved compares the session with that record to decide on a new frame.
 */
#include "app/ui/frames/UIDeckFrameBase.h"

#include <cmath>
#include <cstdio>

#include "app/ui/browser/AssetDataSource.h"
#include "app/ui/browser/UIMediaBrowser.h"
#include "app/ui/browser/UIMediaBrowserPopup.h"
#include "app/ui/deck/UIBaseDeck.h"
#include "app/ui/deck/UIBpmControl.h"
#include "app/ui/deck/UITrackDeck.h"
#include "app/ui/frames/DeckFrameParams.h"
#include "app/ui/frames/DeckFrameWidgetIds.h"
#include "app/ui/frames/IDeckFrameSession.h"
#include "app/ui/prefs/PrefsWidgetIds.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "core/audio/plot/PlotStream.h"
#include "core/library/records/CoverArt.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;
using namespace deck_frame;

namespace {

// A text field whose message only passes through (the search field is 154).
constexpr int kTextPassThrough = 155;

// Slots of `kUIMsgFxSlotTouch`: 0 to 2 the effects, 4 the filter.
constexpr int kFilterSlot = 4;

} // namespace

UIDeckFrameBase::UIDeckFrameBase(IDeckFrameSession& session)
    : m_session(session)
{
}

UIDeckFrameBase::~UIDeckFrameBase() = default;

// enterBrowserSearch sends its refresh through here, while handleSharedMessage and its helpers
// call the session directly. A change made here therefore does not reach their commands.
void UIDeckFrameBase::handleDeckCommand(Command& command)
{
    m_session.handleCommand(command);
}

// Leaves the value as it came and returns true whatever the animation.
bool UIDeckFrameBase::animationStep(int, float&)
{
    return true;
}

bool UIDeckFrameBase::animationReachedEnd(int, float)
{
    return false;
}

// Returns the first deck with this id, or null when there is none, so callers must test the
// result. The list must hold no null entries, as each one is dereferenced.
UIBaseDeck* UIDeckFrameBase::findDeck(int deckId) const
{
    for (UIBaseDeck* deck : m_decks) {
        if (deck->getId() == deckId) {
            return deck;
        }
    }
    return nullptr;
}

// Chooses at most one track for the browser to reveal, then opens the browser. The reveal is set
// before openBrowser, so it is already pending when the browser opens.
void UIDeckFrameBase::onCoverArtTapped(const int& deckId)
{
    if (m_browser != nullptr) {
        m_browser->cancelPaneTouches();
    }
    // A closed browser opens to recommend tracks for the deck that keeps
    // playing, the other one; an open one for the tapped deck.
    const bool open = isBrowserShownOpen();
    for (UIBaseDeck* deck : m_decks) {
        // With decks 0 and 1 and a tap on 0: closed, deck 0 gives true != false and is skipped,
        // and deck 1 gives false != false and is used. Open, deck 0 gives true != true and is
        // used.
        if ((deck->getId() == deckId) != open) {
            continue;
        }
        // Decks that are no track decks, or have no track loaded, set no reveal; the browser still
        // opens below.
        if (UITrackDeck* track = deck->asTrackDeck();
            track != nullptr && !track->track().isNull() && m_browser != nullptr) {
            m_browser->setPendingReveal(track->track());
        }
        // Stops at the first deck that fits, even if it had no track to reveal. With more than two
        // decks and a closed browser, that is the first one in the list that was not tapped.
        break;
    }
    // Uses the state read before openBrowser, so the event tells what the tap met and not what it
    // led to.
    Analytics::logEvent(String(open ? "Press Cover Art for Recommendation" : "Open Browser (cover art)"), false);
    openBrowser(0);
}

// Reads the track, cues and loop of one deck afresh from the session and gives them to its view.
// Nothing happens for an unknown id or for a deck that is no track deck.
void UIDeckFrameBase::refreshDeckTrack(int deckId)
{
    UIBaseDeck* deck = findDeck(deckId);
    UITrackDeck* track = deck != nullptr ? deck->asTrackDeck() : nullptr;
    if (track == nullptr) {
        return;
    }
    std::vector<ClipData> clips;
    m_session.getDeckClipData(deckId, clips);
    // An empty clip list gives the view a default ClipData, which replaces the previous track. The
    // track goes in before the cues and loop, because setting it may hide the floating cue that
    // setCuesAndLoop gives below.
    track->setTrack(clips.empty() ? ClipData() : clips.front());

    zo::vekit::SimplePtrArray<CuePoint*> hotCues;
    std::optional<CuePoint> floating;
    m_session.getDeckHotCues(deckId, hotCues, floating);
    const bool loopActive = m_session.isDeckLoopActive(deckId);
    int64_t loopIn = 0;
    int64_t loopOut = 0;
    m_session.getDeckLoopTimes(deckId, loopIn, loopOut);
    int64_t markerTime = 0;
    const bool marker = m_session.getHotCueTouchTime(deckId, markerTime);
    track->setOpenLoopMarker(marker, markerTime);
    // Null stands for no floating cue. The pointer is to a local, so it is good only during this
    // call.
    track->setCuesAndLoop(hotCues, floating ? &*floating : nullptr, loopActive, loopIn, loopOut);
}

// Fetches the picture once and hands it to the browser and to each track deck showing that asset.
// The loop has no break, so the same track on two decks is updated on both. If the session has no
// picture, nothing changes.
void UIDeckFrameBase::coverArtLoaded(const AssetResID& asset)
{
    CoverArt art;
    if (!m_session.getCoverArt(asset, art)) {
        return;
    }
    if (m_browser != nullptr) {
        m_browser->coverArtLoaded(asset, art);
    }
    for (UIBaseDeck* deck : m_decks) {
        if (UITrackDeck* track = deck->asTrackDeck(); track != nullptr && track->track() == asset) {
            track->setCoverArt(art);
        }
    }
}

void UIDeckFrameBase::giveBrowserDataSource()
{
    if (m_browser != nullptr) {
        m_browser->setDataSource(m_session.assetDataSource());
    }
}

// Works out the parent first, then makes either a folder or a list. A list is filled from the
// browser's selection: the single detail asset if there is one, otherwise the selected rows.
void UIDeckFrameBase::createListFromBrowser(const UIMessage& message)
{
    String name;
    readParam(message, UIKey::kText, name);
    // Without an explicit parent, a new list goes into the group selected
    // in front of the pane that asked for it.
    int parentList = -1;
    // Stays 0 when the message names the parent itself; only a group found in the browser supplies
    // a row.
    int parentRow = 0;
    if (message.hasParam(UIKey::kParentPlaylistId)) {
        parentList = intParam(message, UIKey::kParentPlaylistId, -1);
    } else if (m_browser != nullptr) {
        int groupRow = 0;
        int groupList = 0;
        // The tag names the asking pane, -1 when the message has none. If no group is found, the
        // parent stays -1 and the row 0.
        if (m_browser->getParentGroup(intParam(message, UIKey::kTag, -1), groupRow, groupList)) {
            parentList = groupList;
            parentRow = groupRow;
        }
    }
    // "enable" means a folder here. It returns before the selection is read, so selected tracks
    // play no part in a new folder.
    if (boolParam(message, UIKey::kEnable, false)) {
        m_session.createPlaylistFolder(name, parentList, parentRow);
        return;
    }
    std::vector<int> ids;
    int selectionList = 0;
    AssetResID detail;
    if (m_browser != nullptr) {
        m_browser->getSelectedItems(ids, selectionList, &detail);
    }
    // The detail asset wins over the row ids. With no browser both are empty, so a list is still
    // created, with no ids.
    if (!detail.isNull()) {
        m_session.createPlaylist(name, static_cast<uint32_t>(detail.resid), parentList, parentRow);
    } else {
        m_session.createPlaylistWithAssets(
            name, std::vector<uint32_t>(ids.begin(), ids.end()), selectionList, parentList, parentRow);
    }
}

// Three outcomes: kUIMsgPopupItemChosen moves the selected entries, the "now playing" row queues
// them for automatic mode, and another row inserts them into the chosen list. The message type is
// tested first, so a move ignores the meaning of the special row.
void UIDeckFrameBase::putSelectionIntoChosenList(const UIMessage& message)
{
    if (m_browser == nullptr) {
        return;
    }
    const int chosenList = intParam(message, UIKey::kDataSetId, 0);
    const int chosenRow = intParam(message, UIKey::kSelectedRowId, 0);
    std::vector<int> ids;
    int selectionList = 0;
    if (message.getType() == kUIMsgPopupItemChosen) {
        // A move passes null for the detail asset, so only the selected row ids count; the other
        // two branches ask for it and prefer it when it is set.
        m_browser->getSelectedItems(ids, selectionList, nullptr);
        m_session.movePlaylistEntries(
            selectionList, chosenList, chosenRow, std::vector<uint32_t>(ids.begin(), ids.end()));
    } else if (chosenRow == UIMediaBrowserPopup::kNowPlayingRowId) {
        AssetResID detail;
        m_browser->getSelectedItems(ids, selectionList, &detail);
        if (detail.isNull()) {
            m_session.queueForAutomaticMode(std::vector<uint32_t>(ids.begin(), ids.end()), selectionList);
        } else {
            // A detail asset is no row of a selected list, so list 0 goes with it in place of
            // selectionList.
            m_session.queueForAutomaticMode({ static_cast<uint32_t>(detail.resid) }, 0);
        }
    } else {
        AssetResID detail;
        m_browser->getSelectedItems(ids, selectionList, &detail);
        if (detail.isNull()) {
            m_session.insertAssetsIntoPlaylist(
                chosenList, chosenRow, std::vector<uint32_t>(ids.begin(), ids.end()), selectionList);
        } else {
            m_session.insertAssetIntoPlaylist(chosenList, chosenRow, static_cast<uint32_t>(detail.resid));
        }
    }
    // Comes last in all three branches, after the selection has been read and handed to the
    // session.
    m_browser->leaveEditMode();
}

// Keeps the two flags behind browserAvailability up to date and gives the browser the combined
// value. Types other than the three tested here return without touching the browser.
void UIDeckFrameBase::handleBrowserAvailability(const UIMessage& message)
{
    const uint32_t type = message.getType();
    if (type == kUIMsgStreamingBlocked) {
        m_streamingBlocked = boolParam(message, UIKey::kEnable, false);
        if (m_streamingBlocked) {
            Analytics::logEvent(String("Streaming Tracks Blocked"), false);
        }
    } else if (type == kUIMsgRecordingState) {
        m_recordingOn = boolParam(message, UIKey::kEnable, false);
    } else if (type != kUIMsgTrackInfo) {
        return;
    }
    if (m_browser != nullptr) {
        m_browser->setAvailability(browserAvailability());
    }
}

// Each flag has its own bit, so both can be set at once; 0 means that neither holds.
int UIDeckFrameBase::browserAvailability() const
{
    return (m_streamingBlocked ? kAvailabilityStreamingBlocked : 0) | (m_recordingOn ? kAvailabilityRecording : 0);
}

void UIDeckFrameBase::toEveryDeck(const UIMessage& message)
{
    // A deck view's handler may not change the list; copy for safety anyway.
    const std::vector<UIBaseDeck*> decks = m_decks;
    // The copy holds pointers only: it keeps the loop valid if the list changes, but does not keep
    // a deck alive. A handler must not delete a deck.
    for (UIBaseDeck* deck : decks) {
        deck->handleEngineMessage(message);
    }
}

// A message without "deckid" counts as meant for deck 0. If no deck has the id, the message is
// dropped.
void UIDeckFrameBase::toNamedDeck(const UIMessage& message)
{
    if (UIBaseDeck* deck = findDeck(intParam(message, UIKey::kDeckId, 0))) {
        deck->handleEngineMessage(message);
    }
}

void UIDeckFrameBase::toBrowser(const UIMessage& message)
{
    if (m_browser != nullptr) {
        m_browser->handleEngineMessage(message);
    }
}

UIDeckFrameTouch* UIDeckFrameBase::findTouch(int touchId) const
{
    for (std::size_t i = 0; i < m_touches.size(); ++i) {
        if (m_touches[i]->touchId == touchId) {
            return m_touches[i];
        }
    }
    return nullptr;
}

// Returns straight after the removal, since the indices behind it have shifted. An unknown id
// changes nothing.
void UIDeckFrameBase::removeTouch(int touchId)
{
    for (std::size_t i = 0; i < m_touches.size(); ++i) {
        if (m_touches[i]->touchId == touchId) {
            m_touches.removeAt(i);
            return;
        }
    }
}

// Logs the frame's own time first, then passes the message on so the browser and decks can act on
// it. The time is scaled by 1000 for the text: 0.0123 prints as 12.3ms.
void UIDeckFrameBase::beginDrawTimeReport(const UIMessage& message)
{
    zo::logger::Logger::instance().logf(
        " ** DeckFrame draw time %.1fms\n", static_cast<double>(takeDrawTime()) * 1000.0);
    toBrowser(message);
    toEveryDeck(message);
}

// Uses two deferred messages and one sent at once. The request to enter search is posted with 15
// and the repeated field request with 30.
void UIDeckFrameBase::postSearchStart(const UIMessage& message)
{
    m_session.postDeferredUIMessage(UIMessage(kUIMsgEnterSearch), 15, true);
    UIMessage field(message);
    const float browserHeight = m_browser != nullptr ? m_browser->getHeight() : 0.0f;
    // Turns a position measured from the browser's top into one for the whole frame, taking the
    // browser to stand at the bottom. With a frame of 768, a browser of 500 and y 20, the field
    // goes to 20 + 268 = 288.
    field.set(UIKey::kYPos, floatParam(message, UIKey::kYPos, 0.0f) + (getHeight() - browserHeight));
    // The field opens at once where it will stand, so that letters typed
    // while the browser moves reach it; the same request once the screen
    // has settled only places it again.
    sendMessage(field);
    m_session.postDeferredUIMessage(field, 30, true);
}

// Sends the library refresh only when search is being switched on, not when it is already active.
// The test must come before setSearchActive(true), which would hide the difference.
void UIDeckFrameBase::enterBrowserSearch()
{
    if (m_browser == nullptr) {
        return;
    }
    if (!m_browser->isSearchActive()) {
        Command refresh(kCmdAssetMgrRefresh);
        handleDeckCommand(refresh);
    }
    m_browser->setSearchActive(true);
}

void UIDeckFrameBase::logLoadSelectedTrack()
{
    Analytics::logEvent(
        String("Load Selected Track"), String("DateTimeStamp"), DateTime::getCurrentTimestampText(true), false);
}

namespace {

// Command {key = the switch's "enable"} for the switches of both screens.
int switchCommand(int id)
{
    // kCmdNone tells handleSharedMessage that the switch is not known here, and it then answers
    // nullopt. A new switch that only sends "enable" needs just a case in this table.
    switch (id) {
    case prefs_widget::kCruiseSwitch:
        return kCmdSetCruiseMode;
    case prefs_widget::kFreezeOnLoad:
        return kCmdSetFreezeOnLoad;
    case prefs_widget::kNotifications:
        return kCmdSetShowNotifications;
    case prefs_widget::kSlicerQuant:
        return kCmdSetSlicerQuantized;
    case prefs_widget::kDeckLockSwitch:
        // A toggle by name, yet the command carries the switch's "enable" like the others in this
        // table.
        return kCmdToggleLoadBlock;
    case prefs_widget::kShowMissingTracks:
        return kCmdToggleShowMissingTracks;
    case prefs_widget::kDriftMode:
        return kCmdSetDriftModeNewFlag;
    case prefs_widget::kChopGridMode:
        return kCmdSetSlicerEnabled;
    default:
        return kCmdNone;
    }
}

} // namespace

// Three answers: nullopt when no case took the message, otherwise true or false from the case that
// did. Callers must keep false apart from nullopt, because false is also returned after a command
// was sent; for kUIMsgOpenPicker it leaves the host frame to go on.
std::optional<bool> UIDeckFrameBase::handleSharedMessage(const UIMessage& message)
{
    const uint32_t type = message.getType();
    const int id = intParam(message, UIKey::kId, 0);
    auto send = [this](Command& command) { m_session.handleCommand(command); };
    switch (type) {
    case kUIMsgButtonPressed:
        if (id == deck_frame_widget::kRecordButton) {
            Command command(kCmdToggleRecording);
            send(command);
            return true;
        }
        return std::nullopt;
    case kUIMsgButtonReleased: {
        // The command is built untyped and gets its type after the chain, so a parameter can be
        // added in a branch. An unknown button returns before anything is sent.
        int commandId = kCmdNone;
        Command command;
        if (id == deck_frame_widget::kStartUpload) {
            commandId = kCmdStartMixUpload;
        } else if (id == deck_frame_widget::kResetNotifications) {
            commandId = kCmdResetNotifications;
        } else if (id == deck_frame_widget::kSplitOutput) {
            commandId = kCmdToggleSplitOutput;
        } else if (id == UIBpmControl::kTapPadId) {
            commandId = kCmdTapTempo;
        } else if (id == deck_frame_widget::kSlicerRows) {
            commandId = kCmdSetSlicerRows;
            // A message without a tag asks for 3 rows.
            command.setParam(CommandKey::Slicer::kRows, intParam(message, UIKey::kTag, 3));
        } else {
            return std::nullopt;
        }
        command.setType(commandId);
        send(command);
        return true;
    }
    case kUIMsgSliderChanged: {
        const float value = floatParam(message, UIKey::kFloatValue, 0.0f);
        if (id == deck_frame_widget::kCrossfader) {
            // The slider runs from -1 to 1; the engine's value has the opposite sign.
            Command command(kCmdSetCrossfader);
            command.setParam(CommandKey::kDeckId, 1);
            // A slider at 0.25 sends -0.25; the centre stays 0.
            command.setParam(CommandKey::kCrossfader, -value);
            // A message that does not say whether the drag has ended counts as the final update.
            command.setParam(CommandKey::kFinalUpdate, boolParam(message, UIKey::kFinalUpdate, true));
            send(command);
            return true;
        }
        // These three sliders share one path and send their value as it stands, with no change of
        // sign. Another id ends as kCmdNone and is left to the caller.
        const int commandId = id == deck_frame_widget::kMasterVolume ? kCmdSetInterfaceMasterVolume
            : id == deck_frame_widget::kMonitorVolume                ? kCmdSetMonitorVolume
            : id == deck_frame_widget::kCueMix                       ? kCmdSetCueMix
                                                                     : kCmdNone;
        if (commandId == kCmdNone) {
            return std::nullopt;
        }
        Command command(commandId);
        command.setParam(CommandKey::kValue, value);
        send(command);
        return false;
    }
    case kUIMsgSwitchChanged: {
        const int commandId = switchCommand(id);
        if (commandId == kCmdNone) {
            return std::nullopt;
        }
        Command command(commandId);
        command.setParam(CommandKey::kEnable, boolParam(message, UIKey::kEnable, false));
        send(command);
        return true;
    }
    case kUIMsgPlayPressed:
    case kUIMsgLoopPressed: {
        int deckId = 0;
        // For play and loop, the id names the deck. It is read again here because the default of 0
        // above cannot tell a missing id from deck 0; without one no command is sent.
        if (!readParam(message, UIKey::kId, deckId)) {
            return true;
        }
        Command command(type == kUIMsgPlayPressed ? kCmdPlayPause : kCmdBeatLoop);
        command.setParam(CommandKey::kDeckId, deckId);
        send(command);
        if (type == kUIMsgLoopPressed) {
            // The command has run: this is the loop state after the toggle.
            Analytics::logEvent(String("Press Loop-Button"), String("activate"),
                String(m_session.isDeckLoopActive(deckId) ? "true" : "false"), false);
        }
        return true;
    }
    case kUIMsgCoverArtTapped: {
        int deckId = 0;
        if (readParam(message, UIKey::kDeckId, deckId)) {
            // The message still counts as handled when it names no deck.
            onCoverArtTapped(deckId);
        }
        return true;
    }
    case kUIMsgSetMasterTempo: {
        float tempo = 0;
        if (readParam(message, UIKey::kFloatValue, tempo)) {
            Command command(kCmdSetMasterTempo);
            command.setParam(CommandKey::kTempo, tempo);
            send(command);
        }
        return true;
    }
    case kUIMsgTempoNudge: {
        // Sent even when both parameters are missing, unlike kUIMsgSetMasterTempo, which needs its
        // value. Only what the message holds is copied.
        Command command(kCmdNudgeMasterTempo);
        float value = 0;
        bool final = false;
        if (readParam(message, UIKey::kFloatValue, value)) {
            command.setParam(CommandKey::kTempo, value);
        }
        if (readParam(message, UIKey::kFinalUpdate, final)) {
            command.setParam(CommandKey::kFinalUpdate, final);
        }
        send(command);
        return true;
    }
    case kUIMsgFxSlotTouch:
        return handleEffectSlotTouch(message);
    case kUIMsgDeckAnimationDone:
        updatePaneButtons(intParam(message, UIKey::kDeckId, 0));
        return true;
    case kUIMsgEditModeChanged: {
        Command command(kCmdSetShowMissingTracks);
        command.setParam(CommandKey::kEnable, boolParam(message, UIKey::kEnable, false));
        send(command);
        return false;
    }
    case kUIMsgAudioRouteChanged: {
        // Passes on only the keys the message has, and sends no default for the others. The one
        // channel variable serves both reads, as each value is used only if its own read
        // succeeded.
        Command command(kCmdRerouteAudioOutputs);
        int channel = 0;
        bool extMixer = false;
        if (readParam(message, UIKey::kMainChannels, channel)) {
            command.setParam(CommandKey::Mixer::kMainChannel, channel);
        }
        if (readParam(message, UIKey::kMonitorChannels, channel)) {
            command.setParam(CommandKey::Mixer::kMonitorChannel, channel);
        }
        if (readParam(message, UIKey::kExternalMixerMode, extMixer)) {
            command.setParam(CommandKey::Mixer::kExternalMixer, extMixer);
        }
        send(command);
        return true;
    }
    case kUIMsgTempoWheelActive:
        readParam(message, UIKey::kEnable, m_tempoWheelHeld);
        return false;
    case kUIMsgCollectionSyncSwitch: {
        bool enable = false;
        if (readParam(message, UIKey::kEnable, enable)) {
            Command command(kCmdEnableCollectionSync);
            command.setParam(CommandKey::kEnable, enable);
            send(command);
        }
        return true;
    }
    case kUIMsgLogEffectUse:
        // The flag is raised by handleEffectSlotTouch during a hold and cleared here, so several
        // effects used in one hold give one event.
        if (m_effectUsed) {
            Analytics::logEvent(String("Use Effect"), false);
            m_effectUsed = false;
        }
        return true;
    case kUIMsgBrowserShowsTracks: {
        Command command(kCmdSetControlFlagA);
        command.setParam(CommandKey::kEnable, boolParam(message, UIKey::kEnable, false));
        send(command);
        return true;
    }
    case kUIMsgPrefsPicked:
        return handlePreferencePicked(message);
    case kUIMsgEffectUsed: {
        int fxType = 0;
        if (readParam(message, UIKey::kFxType, fxType)) {
            Command command(kCmdMarkEffectUsed);
            command.setParam(CommandKey::kFxType, fxType);
            send(command);
        }
        return false;
    }
    case kUIMsgQuerySearchHistory: {
        Command command(kCmdQuerySearchHistory);
        send(command);
        return true;
    }
    case kUIMsgDismissLoadingBlock: {
        const int deckId = intParam(message, UIKey::kDeckId, 0);
        for (UIBaseDeck* deck : m_decks) {
            // Only a track deck has a loading block to dismiss; other decks and other ids are
            // passed over.
            if (UITrackDeck* track = deck->asTrackDeck(); track != nullptr && deck->getId() == deckId) {
                track->dismissLoadingBlock(true);
            }
        }
        return true;
    }
    case kUIMsgLoadSelectedTrack:
        handleLoadSelectedTrack(message);
        return true;
    case kUIMsgCloseBrowser:
        closeBrowser();
        return true;
    case kUIMsgShowTrackInfo:
    case kUIMsgOpenInRequest: {
        // The two types differ in how they choose between asset and row. Track info goes by the
        // presence of the resource id, even if the asset then turns out null; the tooltip needs an
        // asset that is not null.
        Command command(type == kUIMsgShowTrackInfo ? kCmdShowTrackInfo : kCmdShowTrackTooltip);
        const AssetResID asset = assetOf(message);
        const bool byAsset = type == kUIMsgShowTrackInfo ? message.hasParam(UIKey::kResourceId) : !asset.isNull();
        if (byAsset) {
            setAsset(command, asset);
        } else {
            command.setParam(CommandKey::kListId, intParam(message, UIKey::kDataSetId, 0));
            // A missing row is -1 here, so it differs from row 0.
            command.setParam(CommandKey::kRowId, intParam(message, UIKey::kSelectedRowId, -1));
        }
        if (type == kUIMsgOpenInRequest) {
            command.setParam(CommandKey::kScreenX, floatParam(message, UIKey::kXPos, 0.0f));
            command.setParam(CommandKey::kScreenY, floatParam(message, UIKey::kYPos, 0.0f));
        }
        send(command);
        // Cleared first, so a message without the key does not keep the answer of an earlier
        // request. handleLoadSelectedTrack uses the flag later to choose what it logs.
        m_fromRecommendation = false;
        readParam(message, UIKey::kRecommended, m_fromRecommendation);
        return true;
    }
    case kUIMsgSoundCloudFavorite: {
        const AssetResID asset = assetOf(message);
        // Without an asset there is nothing to mark, so no command is sent, though the message
        // counts as handled.
        if (!asset.isNull()) {
            Command command(kCmdSoundCloudTrackAction);
            command.setParam(CommandKey::Library::kFavorite, boolParam(message, UIKey::kEnable, false));
            setAsset(command, asset);
            send(command);
        }
        return true;
    }
    case kUIMsgRowMoved: {
        Command command(kCmdMoveListItems);
        command.setParam(CommandKey::kListId, intParam(message, UIKey::kDataSetId, 0));
        command.setParam(CommandKey::kRowId, intParam(message, UIKey::kSelectedRowId, 0));
        command.setParam(CommandKey::Library::kToIndex, intParam(message, UIKey::kNewIndex, 0));
        command.setParam(CommandKey::Library::kFromIndex, intParam(message, UIKey::kOriginalIndex, 0));
        send(command);
        return true;
    }
    case kUIMsgQueryRowState: {
        const int dataSet = intParam(message, UIKey::kDataSetId, 0);
        const int row = intParam(message, UIKey::kSelectedRowId, 0);
        // Both numbers must be non-zero, which also covers missing parameters. Nothing is asked
        // for otherwise.
        if (dataSet != 0 && row != 0) {
            Command command(kCmdQueryListState);
            command.setParam(CommandKey::kListId, static_cast<unsigned>(dataSet));
            command.setParam(CommandKey::kRowId, static_cast<unsigned>(row));
            send(command);
        }
        return false;
    }
    case kUIMsgQueryListFlag:
    case kUIMsgRemoveListItem:
    case kUIMsgRemoveFromPrepList: {
        // The three types share the same list and row parameters and differ only in the command.
        Command command(type == kUIMsgQueryListFlag ? kCmdQueryListFlag
                : type == kUIMsgRemoveListItem      ? kCmdRemoveListItem
                                                    : kCmdRemoveFromPrepList);
        command.setParam(CommandKey::kListId, intParam(message, UIKey::kDataSetId, 0));
        command.setParam(CommandKey::kRowId, intParam(message, UIKey::kSelectedRowId, 0));
        send(command);
        return true;
    }
    case kUIMsgCreateList:
        createListFromBrowser(message);
        return true;
    case kUIMsgOpenPicker:
        // The host frame opens the picker; a folder move needs the
        // selection's playlist nodes collected first.
        if (boolParam(message, UIKey::kFolder, false) && m_browser != nullptr) {
            std::vector<int> ids;
            int listId = 0;
            m_browser->getSelectedItems(ids, listId, nullptr);
            m_session.deletePlaylists(std::vector<int32_t>(ids.begin(), ids.end()));
        }
        return false;
    case kUIMsgQueryTableAsset: {
        Command command(kCmdQueryTableAsset);
        command.setParam(CommandKey::kRowId, static_cast<unsigned>(intParam(message, UIKey::kSelectedRowId, 0)));
        send(command);
        return true;
    }
    case kUIMsgRenameItem: {
        String name;
        readParam(message, UIKey::kText, name);
        m_session.renamePlaylist(intParam(message, UIKey::kDataSetId, 0), assetOf(message), name);
        return true;
    }
    case kUIMsgQueryListSortOrder: {
        Command command(kCmdQueryDataSetCount);
        command.setParam(CommandKey::kListId, intParam(message, UIKey::kDataSetId, 0));
        send(command);
        return true;
    }
    case kUIMsgDeleteRecording: {
        Command command(kCmdDeleteRecording);
        setAsset(command, assetOf(message));
        send(command);
        return true;
    }
    case kUIMsgRenameRecording: {
        String name;
        readParam(message, UIKey::kText, name);
        m_session.renameRecording(assetOf(message), name);
        return true;
    }
    case kUIMsgShowTextEntry:
        // Only this kind of text field is sent on from here. Other kinds, the search field among
        // them, answer nullopt and are left to the caller.
        if (intParam(message, UIKey::kTextType, 0) == kTextPassThrough) {
            sendMessage(message);
            return true;
        }
        return std::nullopt;
    case kUIMsgZoomWaveform:
        m_session.onFeatureUsed(String("zoomwaveform"));
        return true;
    default:
        return std::nullopt;
    }
}

// Acts only on the touch that ends the gesture. With "hold" set it remembers the use for a later
// event, otherwise it logs at once: slot 1 held sets m_effectUsed, slot 1 without hold logs "Use
// Effect", and slot 3 does neither.
bool UIDeckFrameBase::handleEffectSlotTouch(const UIMessage& message)
{
    if (!boolParam(message, UIKey::kFinalUpdate, false)) {
        return true;
    }
    // A missing slot is -1, which is neither effect nor filter.
    const int slot = intParam(message, UIKey::kFxSlot, -1);
    const bool effect = slot >= 0 && slot <= 2;
    const bool filter = slot == kFilterSlot;
    if (boolParam(message, UIKey::kHold, false)) {
        // Logged once the hand leaves the effect controls.
        m_effectUsed = m_effectUsed || effect;
        // Joined with the old value, so touching the filter and then an effect within one hold
        // keeps both flags.
        m_filterUsed = m_filterUsed || filter;
    } else if (effect) {
        Analytics::logEvent(String("Use Effect"), false);
    } else if (filter) {
        Analytics::logEvent(String("Use Filter"), false);
    }
    return true;
}

// Translates a picked choice into the value its command expects and sends it. It returns false,
// without sending, for an unknown preference; handleSharedMessage passes that on as false, not as
// nullopt.
bool UIDeckFrameBase::handlePreferencePicked(const UIMessage& message)
{
    const int id = intParam(message, UIKey::kId, 0);
    int value = 0;
    Command command;
    switch (id) {
    case prefs_widget::kCrossfader:
        command.setType(kCmdSetSharpCrossfade);
        // Any choice but the smooth one turns the sharp crossfade on.
        command.setParam(
            CommandKey::kEnable, intParam(message, UIKey::kIntValue, 0) != prefs_widget::kCrossfaderSmooth);
        break;
    case prefs_widget::kStreamQuality:
        command.setType(kCmdEchoValue282);
        // The choice goes through as it is, as for tempo detection below; most other cases map it
        // to a value.
        command.setParam(CommandKey::Controller::kEchoValue,
            intParam(message, UIKey::kIntValue, prefs_widget::kStreamQualityStandard));
        break;
    case prefs_widget::kQuantize:
        value = intParam(message, UIKey::kIntValue, prefs_widget::kQuantizeHalfBeat);
        command.setType(kCmdSetBeatQuantize);
        // The half beat is both the default for a missing value and the result for an unlisted
        // one: kQuantizeQuarterBeat gives 0.25, an unlisted choice 0.5.
        command.setParam(CommandKey::kQuantizeBeats,
            value == prefs_widget::kQuantize4Beats            ? 4.0f
                : value == prefs_widget::kQuantize1Beat       ? 1.0f
                : value == prefs_widget::kQuantizeQuarterBeat ? 0.25f
                                                              : 0.5f);
        break;
    case prefs_widget::kLoopSize:
        value = intParam(message, UIKey::kIntValue, prefs_widget::kLoopSize4Beats);
        command.setType(kCmdSetDefaultLoopSize);
        // An unlisted choice falls back to 4 beats, the same as a missing one.
        command.setParam(CommandKey::kIntValue,
            value == prefs_widget::kLoopSize8Beats        ? 8
                : value == prefs_widget::kLoopSize16Beats ? 16
                : value == prefs_widget::kLoopSize32Beats ? 32
                                                          : 4);
        break;
    case prefs_widget::kHotCues:
        // A frame that does not take this preference leaves before a command is sent, and the
        // caller gets false.
        if (!handlesHotCueCountPreference()) {
            return false;
        }
        command.setType(kCmdSetNumberOfHotCues);
        // Only the eight-cue choice gives 8; everything else gives 4.
        command.setParam(CommandKey::kIntValue,
            intParam(message, UIKey::kIntValue, prefs_widget::kHotCues4) == prefs_widget::kHotCues8 ? 8 : 4);
        break;
    case prefs_widget::kDefaultZoom:
        value = intParam(message, UIKey::kIntValue, prefs_widget::kDefaultZoomNormal);
        command.setType(kCmdSetDefaultZoom);
        // Close gives 6, wide 18 and widest 36; the normal choice and anything unlisted give 10.
        command.setParam(CommandKey::kIntValue,
            value == prefs_widget::kDefaultZoomClose        ? 6
                : value == prefs_widget::kDefaultZoomWide   ? 18
                : value == prefs_widget::kDefaultZoomWidest ? 36
                                                            : 10);
        break;
    case prefs_widget::kTempoDetect:
        command.setType(kCmdSetTempoDetectionRange);
        command.setParam(CommandKey::kIntValue, intParam(message, UIKey::kIntValue, prefs_widget::kTempoDetect68));
        break;
    case prefs_widget::kTempoRange:
        value = intParam(message, UIKey::kIntValue, prefs_widget::kTempoRange8);
        command.setType(kCmdSetTempoRangeOption);
        // The command takes an option number from 1 to 4, not a percentage: kTempoRange25 sends 3,
        // and an unlisted choice sends 1.
        command.setParam(CommandKey::Tempo::kRangeOption,
            value == prefs_widget::kTempoRange12       ? 2
                : value == prefs_widget::kTempoRange25 ? 3
                : value == prefs_widget::kTempoRange50 ? 4
                                                       : 1);
        break;
    default:
        return false;
    }
    m_session.handleCommand(command);
    return true;
}

// Sends the load, then decides whether the browser may close. The command gives no answer here, so
// a refusal is worked out from the session's state after it has run.
void UIDeckFrameBase::handleLoadSelectedTrack(const UIMessage& message)
{
    const int position = intParam(message, UIKey::kDeckScreenPosition, 0);
    Command command(kCmdLoadTrack);
    command.setParam(CommandKey::kDeckPosition, position);
    setAsset(command, assetOf(message));
    m_session.handleCommand(command);
    // With the load block on, the session refuses a load onto an audible deck.
    if (!m_session.isLoadBlockEnabled() || !m_session.isDeckAudible(position)) {
        // Closes if either the load block is off or the deck is silent. With the block on and the
        // deck audible the browser stays open, so the user can choose another deck.
        closeBrowser();
    }
    // The flag comes from the last track info or tooltip request. It picks one of two events, so a
    // load is logged once.
    if (m_fromRecommendation) {
        m_session.onFeatureUsed(String("loadrecommend"));
    } else {
        logLoadSelectedTrack();
    }
    // Runs for a refused load too, since it follows the request and not its success.
    afterLoadRequested(position);
}

// Returns true when a case took the message, even if it had no browser or deck to give it to, and
// false only for a type with no case. kUIMsgRecordingState has none, so it must be given to
// handleBrowserAvailability by the caller.
bool UIDeckFrameBase::handleSharedEngineMessage(const UIMessage& message)
{
    const uint32_t type = message.getType();
    switch (type) {
    // The deck named by "deckid".
    case kUIMsgHotCueValue:
    case kUIMsgDeckSyncState:
    case kUIMsgDeckCued:
    case kUIMsgCueJump:
    case kUIMsgDeckCuePlay:
    case kUIMsgSlicePlay:
    case kUIMsgTapCount:
    case kUIMsgLowMemory:
    case kUIMsgDeckDriftMode:
    case kUIMsgWaveformZoom:
    case kUIMsgLoopRange:
    case kUIMsgHotCueInfo:
    case kUIMsgDeckTouchMode:
    case kUIMsgKeylockState:
    case kUIMsgSlicerRowMode:
        toNamedDeck(message);
        return true;
    // Every deck.
    case kUIMsgDeckBpm:
    case kUIMsgBeatgridChanged:
    case kUIMsgColdCueMarkers:
    case kUIMsgKeylockButtonShown:
    case kUIMsgEveryDeck239:
    case kUIMsgEveryDeck240:
    case kUIMsgEffectMarkedUsed:
    case kUIMsgHotCueDrawer:
    case kUIMsgEffectsDiscoveryHint:
        toEveryDeck(message);
        return true;
    // The browser, then every deck, in a frame of their own: a start posts
    // it with the decks' restore, whose views take a frame already.
    case kUIMsgRestoreTextures:
        // Only queued here. stepPacedDeckPlots later makes a new message of this type for the
        // browser and decks, so parameters of the present one are not carried over.
        m_pacedPlots.queueTextures();
        // Asks for a frame so that the queue gets its turn even when nothing else on screen
        // changes.
        zo::vekit::UIDisplayDemand::requestFrameOnly();
        return true;
    // The browser, then every deck.
    case kUIMsgTrackInfo:
    case kUIMsgHotCueCount:
    case kUIMsgDriftModeAvailable:
    case kUIMsgSlicerState:
    case kUIMsgStreamingBlocked:
        toBrowser(message);
        toEveryDeck(message);
        // Of the five types above only these two matter for availability. The browser has had the
        // message itself by then, and gets the new value after it.
        if (type == kUIMsgTrackInfo || type == kUIMsgStreamingBlocked) {
            handleBrowserAvailability(message);
        }
        return true;
    // The browser.
    case kUIMsgTouchDisplay:
    case kUIMsgStreamListUpdated:
    case kUIMsgQueryListFlag:
    case kUIMsgTableAsset:
    case kUIMsgDataSetCount:
    case kUIMsgBeatQuantize:
    case kUIMsgRecordingsExist:
    case kUIMsgLoadBlockState:
    case kUIMsgShowMissingTracksState:
    case kUIMsgListState:
    case kUIMsgDefaultLoopSize:
    case kUIMsgDefaultZoom:
    case kUIMsgTempoDetectionRange:
    case kUIMsgFreezeOnLoad:
    case kUIMsgSlicerQuantized:
    case kUIMsgListEditResult:
    case kUIMsgDiskSpace:
    case kUIMsgPreference171:
    case kUIMsgVersionText:
    case kUIMsgCloudSyncAvailable:
    case kUIMsgDriftControlOnHardware:
    case kUIMsgLoadBlocked:
    case kUIMsgBrowseEnd:
    case kUIMsgTempoRangeOption:
    case kUIMsgPlaylistsChanged:
    case kUIMsgPlaylistsExist:
    case kUIMsgSharpCrossfade:
    case kUIMsgHardwareCrossfader:
    case kUIMsgMixcloudLoginState:
    case kUIMsgMixcloudUserInfo:
    case kUIMsgReachabilityChanged:
    case kUIMsgRecordMixMetadata:
    case kUIMsgRecordingStored:
    case kUIMsgSessionPlaylistUpdated:
    case kUIMsgSearchHistoryItem:
    case kUIMsgSoundCloudUserInfo:
        toBrowser(message);
        return true;
    case kUIMsgCruiseState:
        if (m_automaticModeSign != nullptr) {
            // Shown only while the mode is on; a message without "enable" hides it.
            m_automaticModeSign->setHidden(!boolParam(message, UIKey::kEnable, false));
        }
        toBrowser(message);
        return true;
    case kUIMsgFxSnapshotState: {
        const int id = intParam(message, UIKey::kId, 0);
        // This message names its deck by "id" and not by "deckid", so toNamedDeck cannot be used.
        // The loop runs over a copy of the list, as toEveryDeck does.
        for (UIBaseDeck* deck : std::vector<UIBaseDeck*>(m_decks)) {
            if (deck->getId() == id) {
                deck->handleEngineMessage(message);
            }
        }
        return true;
    }
    case kUIMsgDeckAnalysisProgress: {
        const AssetResID asset = assetOf(message);
        // Progress is matched by track, not by deck id, so a track loaded on two decks updates
        // both.
        for (UIBaseDeck* deck : std::vector<UIBaseDeck*>(m_decks)) {
            if (UITrackDeck* track = deck->asTrackDeck(); track != nullptr && track->track() == asset) {
                deck->handleEngineMessage(message);
            }
        }
        return true;
    }
    case kUIMsgControllerConnection:
        // With a deck id the message is for that deck only; without one it is for all of them. The
        // key is tested first because toNamedDeck would take a missing id for deck 0.
        if (message.hasParam(UIKey::kDeckId)) {
            toNamedDeck(message);
        } else {
            toEveryDeck(message);
        }
        return true;
    case kUIMsgFxSlotState:
    case kUIMsgFxSlotLock:
        toNamedDeck(message);
        // Follows the deck's own handling, so the buttons are updated after the deck has received
        // the new slot state.
        updatePaneButtons(intParam(message, UIKey::kDeckId, 0));
        return true;
    case kUIMsgDecksChanged:
        rebuildDecks();
        return true;
    case kUIMsgDeckRefresh:
    case kUIMsgDeckLoopMode:
        refreshDeckTrack(intParam(message, UIKey::kDeckId, 0));
        return true;
    case kUIMsgReloadRecommendations: // the recording detail shows the upload date
        if (m_browser != nullptr) {
            m_browser->reloadRecommendations();
        }
        return true;
    case kUIMsgPopupCreatePlaylist:
    case kUIMsgPopupItemChosen:
        // The two types share this call, which tests the type again to tell a move from an insert
        // or a queue.
        putSelectionIntoChosenList(message);
        return true;
    case kUIMsgCoverArtLoaded:
        coverArtLoaded(assetOf(message));
        return true;
    case kUIMsgCloseBrowser:
    case kUIMsgSessionLoaded:
        closeBrowser();
        return true;
    case kUIMsgTextEntryResult: {
        const int kind = intParam(message, UIKey::kTextType, 0);
        // Kind 155 is left out, since its message only passes through this frame. Results of
        // unlisted kinds count as handled but go nowhere.
        if (isOneOf(kind, { 154, 156, 157, 158 }) && m_browser != nullptr) {
            // The panes are laid out again before the browser gets the text.
            m_browser->relayoutPanes();
            m_browser->handleEngineMessage(message);
        }
        return true;
    }
    case kUIMsgAnalysisProgress: {
        // The incoming message is const, so the plugged-in state is added to a copy for the
        // browser.
        UIMessage copy(message);
        copy.set(UIKey::kPluggedIn, m_pluggedIn);
        toBrowser(copy);
        return true;
    }
    case kUIMsgShowRatePopup:
        // With the browser open the request is dropped, not put off, yet it counts as handled. The
        // message sent on is a new one without parameters.
        if (!isBrowserShownOpen()) {
            sendMessage(UIMessage(kUIMsgShowRatePopup));
        }
        return true;
    case kUIMsgLibraryReady:
        if (m_browser != nullptr) {
            m_browser->reset();
        }
        return true;
    case kUIMsgTrackListsChanged:
        if (m_browser != nullptr) {
            m_browser->reloadTrackPanes();
        }
        return true;
    case kUIMsgBrowserBack:
    case kUIMsgBrowserScroll:
        // With a closed browser the first press or turn only opens it; the message itself is not
        // passed on, so nothing scrolls or goes back at that point.
        if (isBrowserShownOpen()) {
            toBrowser(message);
        } else {
            openBrowser(0);
        }
        return true;
    case kUIMsgBrowserLoadToDeck:
        if (isBrowserShownOpen()) {
            toBrowser(message);
        } else {
            // The message gives a place on the screen, while onCoverArtTapped needs a deck id. If
            // the deck at position 1 has id 0, it is called with 0 and, as the browser is closed,
            // reveals the track of the first deck with another id. With no deck at the position
            // nothing opens.
            const int position = intParam(message, UIKey::kDeckScreenPosition, 0);
            for (UIBaseDeck* deck : m_decks) {
                if (deck->deckPosition() == position) {
                    onCoverArtTapped(deck->getId());
                    break;
                }
            }
        }
        return true;
    case kUIMsgToggleBrowser:
        if (isBrowserShownOpen()) {
            closeBrowser();
        } else {
            openBrowser(0);
        }
        return true;
    case kUIMsgOpenBrowser:
        openBrowser(0);
        return true;
    case kUIMsgShowFeaturesPage:
    case kUIMsgShowMixcloudPage:
    case kUIMsgShowSoundCloudPage:
        // The browser is opened before it gets the message naming the page. The flag is raised
        // last, so this openBrowser call does not yet see it set here.
        openBrowser(0);
        toBrowser(message);
        m_openPrefsAfterBrowserOpen = true;
        return true;
    case kUIMsgShowList: {
        std::vector<int32_t> path;
        // Goes to the list only if the session can give its path; otherwise the browser stays
        // where it is. It is not opened by this.
        if (m_session.getListAssetIds(intParam(message, UIKey::kAssetId, 0), path) && m_browser != nullptr) {
            m_browser->navigateToPath(std::vector<int>(path.begin(), path.end()));
        }
        return true;
    }
    case kUIMsgSoundCloudLoginState:
        // Only a first login opens the browser. Other changes of the login state are just passed
        // on.
        if (boolParam(message, UIKey::kSoundCloudFirstLogin, false)) {
            openBrowser(0);
        }
        toBrowser(message);
        return true;
    default:
        return false;
    }
}

// Works in two passes: all decks get their positions first, then all are updated, so no view draws
// while another still holds an old position.
void UIDeckFrameBase::showDeckPositions()
{
    // Clears the whole record and gives it one entry per deck, so the indices match m_decks. A
    // deck that is no track deck keeps a default entry.
    m_shownPositions.assign(m_decks.size(), ShownDeckPosition {});
    for (std::size_t i = 0; i < m_decks.size(); ++i) {
        UITrackDeck* track = m_decks[i]->asTrackDeck();
        if (track == nullptr) {
            continue;
        }
        const ShownDeckPosition shown = ShownDeckPosition::read(session(), m_decks[i]->getId());
        // The same reading is stored and shown. A second read could already differ, and a move
        // between the two would then go unnoticed by askForFrameWhenDecksMoved.
        m_shownPositions[i] = shown;
        track->setPlayPosition(shown.position);
        // The markers are given only when the reading has a range; without one the view gets just
        // the position.
        if (shown.ranged) {
            track->setLoopMarkers(shown.start, shown.end, shown.momentary ? 1 : 0);
        }
    }
    for (UIBaseDeck* deck : m_decks) {
        if (UITrackDeck* track = deck->asTrackDeck()) {
            track->updateDisplay();
        }
    }
}

// Reads the session again and asks for a frame if a track deck differs from what was last shown.
// Decks that stand still cause no request.
void UIDeckFrameBase::askForFrameWhenDecksMoved()
{
    for (std::size_t i = 0; i < m_decks.size(); ++i) {
        if (m_decks[i]->asTrackDeck() == nullptr) {
            continue;
        }
        // The size test comes first and guards the index. With 2 recorded entries and 3 decks,
        // deck index 2 has no record and counts as moved.
        if (i >= m_shownPositions.size()
            || !(ShownDeckPosition::read(session(), m_decks[i]->getId()) == m_shownPositions[i])) {
            // The frame's showDeckPositions tells the items that show them,
            // and each asks for its own area.
            zo::vekit::UIDisplayDemand::requestFrameOnly();
            // One frame shows all decks, so the rest need no comparing.
            return;
        }
    }
}

// Clears what must go at once and queues the new waveforms for stepPacedDeckPlots. For the same
// track the old waveforms stay visible until their replacements arrive, so a reload does not blank
// the deck.
void UIDeckFrameBase::showDeckPlotsSoon(UITrackDeck& track, const AssetResID& asset, bool sameTrack)
{
    if (!sameTrack) {
        track.hideOverviewPlot();
        track.hideScrollingPlot();
    }
    // Now, not with the paced waveform: the track's own floating cue, given
    // after this by refreshDeckTrack, must not be hidden frames later.
    track.hideFloatingCue();
    m_pacedPlots.queue(track.getId(), asset);
}

// Does at most one step per call, so that waveforms and textures do not all land in the same
// frame. It relies on being called again while something is pending, which is why it asks for a
// display before doing the work.
void UIDeckFrameBase::stepPacedDeckPlots()
{
    if (!m_pacedPlots.pending()) {
        return;
    }
    // Each plot given shows on the next frame drawn.
    zo::vekit::UIDisplayDemand::request();
    // An overview drawn in parts takes frames of its own.
    for (UIBaseDeck* deck : m_decks) {
        const UITrackDeck* track = deck->asTrackDeck();
        // While an overview is still being drawn, the next step stays in the queue. The display
        // request above has already been made, so the wait continues on a later frame.
        if (track != nullptr && track->thumbnail() != nullptr && track->thumbnail()->isDrawing()) {
            return;
        }
    }
    const std::optional<PacedDeckPlots::Step> step = m_pacedPlots.next();
    // A texture step names no deck, so it is dealt with before the deck lookup. The browser is
    // first here as well, then the decks.
    if (step && step->plot == PacedDeckPlots::Plot::kTextures) {
        const UIMessage restore(kUIMsgRestoreTextures);
        toBrowser(restore);
        toEveryDeck(restore);
        return;
    }
    // Looked up only now, because the deck may have gone since its waveform was queued; the step
    // is then dropped.
    UIBaseDeck* deck = step ? findDeck(step->deckId) : nullptr;
    UITrackDeck* track = deck != nullptr ? deck->asTrackDeck() : nullptr;
    if (track == nullptr) {
        return;
    }
    if (step->plot == PacedDeckPlots::Plot::kScrolling) {
        // The reference is held while the view takes the stream. With no stream for the asset, the
        // waveform is hidden so that an old one does not remain under a new track.
        if (const PlotStreamRef plot = session().recordingPlotStream(step->asset)) {
            track->setScrollingPlot(plot.get());
        } else {
            track->hideScrollingPlot();
        }
    } else if (const PlotStreamRef stripe = session().recordingStripeStream(step->asset)) {
        if (track->thumbnail() != nullptr) {
            // Set before the plot is given, so that this plot is drawn in parts from the start.
            // The isDrawing test above then holds back the next step until it is done.
            track->thumbnail()->setDrawsInParts(true);
        }
        track->setOverviewPlot(stripe.get());
    } else {
        // No overview stream for this asset, so an earlier track's overview is taken off as well.
        track->hideOverviewPlot();
    }
}

} // namespace zo::kesk
