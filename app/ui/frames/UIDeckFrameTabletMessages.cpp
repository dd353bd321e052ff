// The tablet deck screen's own rows of the UI messages (widgets to engine
// commands) and of the engine messages (to its children); the rows both
// screens share are the base's.

#include "DeckFrameUploadIds.h"
#include "app/ui/browser/UIMediaBrowser.h"
#include "app/ui/deck/UIBaseDeck.h"
#include "app/ui/deck/UIBpmControl.h"
#include "app/ui/deck/UIControlBar.h"
#include "app/ui/deck/UITouchMapper.h"
#include "app/ui/deck/UIVolumeControl.h"
#include "app/ui/frames/DeckFrameParams.h"
#include "app/ui/frames/DeckFrameWidgetIds.h"
#include "app/ui/frames/IDeckFrameSession.h"
#include "app/ui/frames/UIDeckFrameTablet.h"
#include "app/ui/panels/UIUploadProgressPanel.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITriStateButton.h"

namespace zo::kesk {

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;
using namespace deck_frame;

constexpr float kSearchSlide = 0.25f; // seconds
// Text entry requests of other kinds are left to the shared rows, and a text field return of
// another kind changes nothing on this screen.
constexpr int kSearchTextKind = 154;
// Upload states that light the upload button: failed and waiting.
constexpr int kUploadFailed = 3;
constexpr int kUploadWaiting = 4;

// A missing widget counts as fully faded out, so the button of an absent popup asks to show it and
// not to hide it.
float alphaOf(const zo::vekit::UIItem* item)
{
    return item != nullptr ? item->getAlpha() : 0.0f;
}

} // namespace

// The optional has three outcomes. Empty means the row is not this screen's and the shared rows
// get their turn. A held true or false is final, so a held false ends the search as well and goes
// straight back to the caller.
bool UIDeckFrameTablet::handleMessage(const UIMessage& message)
{
    if (std::optional<bool> own = handleTabletMessage(message)) {
        return *own;
    }
    if (std::optional<bool> shared = handleSharedMessage(message)) {
        return *shared;
    }
    return false;
}

std::optional<bool> UIDeckFrameTablet::handleTabletMessage(const UIMessage& message)
{
    // A message without an id reads as 0. The FX and EQ button messages carry the deck id under
    // this same key, which handlePaneButton() reads again for itself.
    const int id = intParam(message, UIKey::kId, 0);
    switch (message.getType()) {
    case kUIMsgButtonReleased:
        if (handleButtonReleased(id)) {
            return true;
        }
        return std::nullopt;
    case kUIMsgButtonHeld:
        if (id != deck_frame_widget::kResetButton) {
            return std::nullopt;
        }
        // The command below does not depend on this button: with no reset button the cancel is
        // skipped and the reset still goes out.
        if (m_resetButton != nullptr) {
            m_resetButton->touchCancelled(m_resetButton->getCenter(), 0);
        }
        {
            // The inner braces end the command's lifetime here; without them the later case labels
            // would jump past its initialization, which C++ rejects.
            Command reset(kCmdResetToDefaults);
            session().handleCommand(reset);
        }
        return true;
    case kUIMsgFxButtonPressed:
    case kUIMsgFxButtonHeld:
    case kUIMsgFxButtonReleased:
    case kUIMsgEqButtonPressed:
    case kUIMsgEqButtonHeld:
    case kUIMsgEqButtonReleased:
        handlePaneButton(message);
        return true;
    case kUIMsgCruiseSetting: {
        Command cruise(kCmdSetCruiseMode);
        cruise.setParam(CommandKey::kSeconds, intParam(message, UIKey::kSeconds, 0));
        session().handleCommand(cruise);
        // Unlike the phone, the tablet passes the setting on up to the host
        // frame (and what no one takes goes on to the native layer).
        return false;
    }
    case kUIMsgDeckTrackState:
        if (m_controlBar != nullptr) {
            m_controlBar->handleEngineMessage(message);
        }
        return true;
    case kUIMsgShowTextEntry:
        if (intParam(message, UIKey::kTextType, 0) != kSearchTextKind) {
            return std::nullopt;
        }
        // The bool becomes a held value, so a search request with enable set to false ends here as
        // false and does not reach the shared rows.
        return handleTextEntry(message);
    case kUIMsgExitSearch:
        // With the browser closed there is no search layout to leave; the message is still taken,
        // so the shared rows do not see it.
        if (m_browserOpen) {
            leaveSearch();
        }
        return true;
    default:
        return std::nullopt;
    }
}

bool UIDeckFrameTablet::handleButtonReleased(int id)
{
    switch (id) {
    case deck_frame_widget::kBrowseButton:
        if (m_browserOpen) {
            closeBrowser();
        } else {
            Analytics::logEvent(String("Open Browser (button)"), false);
            openBrowser(0);
        }
        return true;
    case deck_frame_widget::kTempoButton:
        // The popup's alpha decides the direction, not the shown flag: 0.3 asks to show it, 0.5 or
        // more asks to hide it. The volume and upload buttons below work the same way.
        showTempoPopup(alphaOf(m_tempoControl) < 0.5f);
        return true;
    case deck_frame_widget::kMixerButton:
        showVolumePopup(alphaOf(m_volumeControl) < 0.5f);
        return true;
    case deck_frame_widget::kUploadButton:
        showUploadPanel(alphaOf(m_uploadPanel) < 0.5f);
        return true;
    case kIdEndUpload: {
        // cancelUpload() sends a command of its own, so the engine gets the end command first and
        // the cancel command after it.
        Command end(kCmdEndMixUpload);
        session().handleCommand(end);
        cancelUpload();
        return true;
    }
    case kIdCancelUpload:
        cancelUpload();
        return true;
    case kIdUploadProfile: {
        cancelUpload();
        Command profile(kCmdOpenMixcloudProfile);
        session().handleCommand(profile);
        return true;
    }
    case kDismissButtonId:
        // Only the first popup that is up.
        if (m_tempoPopupShown) {
            showTempoPopup(false);
        } else if (m_volumePopupShown) {
            showVolumePopup(false);
        } else if (m_uploadPanelShown) {
            showUploadPanel(false);
        }
        return true;
    default:
        return false;
    }
}

// Takes back what showUploadStatus() put on screen: the button and its touch map are hidden and
// the browser offers uploads again. Each widget may be missing; the cancel command is sent
// regardless.
void UIDeckFrameTablet::cancelUpload()
{
    showUploadPanel(false);
    if (m_uploadButton != nullptr) {
        m_uploadButton->setHidden(true);
    }
    if (m_uploadTouchMap != nullptr) {
        m_uploadTouchMap->setHidden(true);
    }
    if (m_uploadPanel != nullptr) {
        // Without this the panel would keep the last upload's progress until the next status
        // message that carries a value.
        m_uploadPanel->setProgress(0.0f);
    }
    if (m_browser != nullptr) {
        m_browser->setUploadAvailable(true);
    }
    Command cancel(kCmdCancelMixUpload);
    session().handleCommand(cancel);
}

void UIDeckFrameTablet::handlePaneButton(const UIMessage& message)
{
    const uint32_t type = message.getType();
    // One comparison separates the two groups. It relies on the message numbering: the three FX
    // types must lie at or below the FX release and the three EQ types above it. Check this line
    // when message types are renumbered or inserted.
    const bool fx = type <= kUIMsgFxButtonReleased;
    const int deckId = intParam(message, UIKey::kId, 0);
    UIBaseDeck* deck = findDeck(deckId);
    if (type == kUIMsgFxButtonPressed || type == kUIMsgEqButtonPressed) {
        if (deck != nullptr) {
            // A tap toggles the pane; the button shows the state after it.
            if (fx) {
                deck->requestFxPaneOpen(!deck->isFxPaneOpen(), false);
            } else {
                deck->requestEqPaneOpen(!deck->isEqPaneOpen(), false);
            }
            if (m_controlBar != nullptr) {
                UIMessage state(fx ? kUIMsgFxPaneState : kUIMsgEqPaneState);
                state.set(UIKey::kDeckId, deckId);
                state.set(UIKey::kEnable, fx ? deck->isFxPaneOpen() : deck->isEqPaneOpen());
                m_controlBar->handleEngineMessage(state);
            }
        }
        // A press closes the volume popup even when the deck id matches no deck.
        showVolumePopup(false);
        return;
    }
    // This check has to come before the map lookup, because operator[] would otherwise add an
    // entry for an id that has no deck.
    if (deck == nullptr) {
        return;
    }
    PaneHold& hold = m_paneHolds[deckId];
    bool& held = fx ? hold.fx : hold.eq;
    // Takes the pane as the press left it. If it was closed, the press opened it, the hold finds
    // it open and sets the flag, and the release closes it. If it was open, the press closed it,
    // the hold finds it closed, and the release does nothing.
    if (type == kUIMsgFxButtonHeld || type == kUIMsgEqButtonHeld) {
        // A pane opened by a held button closes on release.
        if (fx ? deck->isFxPaneOpen() : deck->isEqPaneOpen()) {
            held = true;
        }
        return;
    }
    // After a short tap the flag is still false, so a pane opened by a tap stays open. Clearing
    // the flag makes a second release harmless.
    if (held) {
        held = false;
        if (fx) {
            deck->requestFxPaneOpen(false, false);
        } else {
            deck->requestEqPaneOpen(false, false);
        }
    }
}

bool UIDeckFrameTablet::handleTextEntry(const UIMessage& message)
{
    // The pass-through field is the shared rows'.
    const int kind = intParam(message, UIKey::kTextType, 0);
    if (kind != kSearchTextKind) {
        return false;
    }
    // An absent enable field counts as true. A false one changes no layout here; the way back from
    // search is leaveSearch() or returnFromSearch().
    if (!boolParam(message, UIKey::kEnable, true)) {
        return false;
    }
    // The layout has to be applied before the relayout, which then animates the children to their
    // new places in a quarter of a second.
    m_fullScreenLayout.applyLayout(this);
    relayoutAnimated(kSearchSlide, kEaseInOut);
    postSearchStart(message);
    // Hides the notify button during the search; both ways out of the search send the opposite.
    sendUp(kUIMsgNotifyButtonShown, false);
    return true;
}

// Returns to the layout with the browser, not to the plain deck layout, since the browser stays
// open after a search. The caller has checked that it is open.
void UIDeckFrameTablet::leaveSearch()
{
    m_browserLayout.applyLayout(this);
    relayoutAnimated(kSearchSlide, kEaseInOut);
    if (m_browser != nullptr) {
        m_browser->setSearchActive(false);
    }
    // Undoes the hiding done in enterSearch(); every way out of the search has to do this or the
    // touch maps stay hidden.
    setTouchMapsHidden(false);
    // This way out also sends the end of text entry upwards, which returnFromSearch() does not.
    sendUp(kUIMsgShowTextEntry, false);
    sendUp(kUIMsgNotifyButtonShown, true);
}

// --- Engine messages ---

void UIDeckFrameTablet::handleEngineMessage(const UIMessage& message)
{
    if (!handleTabletEngineMessage(message)) {
        handleSharedEngineMessage(message);
    }
}

// True means the row belongs to this screen, not that something happened: a row whose widget is
// missing still returns true, which keeps it from the shared rows.
bool UIDeckFrameTablet::handleTabletEngineMessage(const UIMessage& message)
{
    const uint32_t type = message.getType();
    switch (type) {
    case kUIMsgDeckTransientsFile:
        toNamedDeck(message);
        return true;
    case kUIMsgShowTransients:
        toBrowser(message);
        toEveryDeck(message);
        return true;
    case kUIMsgOpenInMenuDismissed:
    case kUIMsgWarningState:
        toBrowser(message);
        return true;
    case kUIMsgShowNotifications:
        m_header.setShowNotifications(boolParam(message, UIKey::kEnable, false));
        toBrowser(message);
        sendMessage(message);
        return true;
    case kUIMsgMasterVolume:
    case kUIMsgMonitorVolume:
    case kUIMsgCueMix:
        if (m_volumeControl != nullptr) {
            m_volumeControl->handleEngineMessage(message);
        }
        return true;
    // The phone's drawer messages; the tablet has no drawer.
    case kUIMsgFeatureDiscovered:
    case kUIMsgReloadNotifications:
    case kUIMsgNotifyWarning:
    case kUIMsgWhatsNewFlag:
    case kUIMsgNotificationAction:
    case kUIMsgVideoFinished:
    case kUIMsgCloseDrawer:
    case kUIMsgDeckSettled:
    case kUIMsgExitSearch:
        // Taken without effect so that the shared rows do not act on them. The exit from search
        // that does something arrives as a UI message in handleTabletMessage().
        return true;
    case kUIMsgClockText:
        m_header.showClock(message);
        return true;
    case kUIMsgDeckPaused:
    case kUIMsgDeckPlaying:
        if (m_controlBar != nullptr) {
            m_controlBar->handleEngineMessage(message);
        }
        toNamedDeck(message);
        return true;
    case kUIMsgLoopActive:
    case kUIMsgLoopText:
        if (m_controlBar != nullptr) {
            m_controlBar->handleEngineMessage(message);
        }
        return true;
    case kUIMsgSliderInertia:
        if (m_controlBar != nullptr) {
            m_controlBar->handleEngineMessage(message);
        }
        toEveryDeck(message);
        return true;
    case kUIMsgExtMixerMode:
        if (m_volumeControl != nullptr) {
            m_volumeControl->handleEngineMessage(message);
        }
        toBrowser(message);
        if (m_controlBar != nullptr) {
            m_controlBar->handleEngineMessage(message);
        }
        return true;
    case kUIMsgAudioRouting:
        if (m_volumeControl != nullptr) {
            m_volumeControl->handleEngineMessage(message);
        }
        toEveryDeck(message);
        return true;
    case kUIMsgShowFxPanel:
    case kUIMsgShowDeckPanel:
        toNamedDeck(message);
        // Comes after the deck has had the message. The call passes just the deck id, so the new
        // pane state cannot reach it from here. These messages name the deck under the deck id
        // key, unlike the pane button messages.
        updatePaneButtons(intParam(message, UIKey::kDeckId, 0));
        return true;
    case kUIMsgLowDiskRecordWarning:
    case kUIMsgRecordStoppedDiskFull:
        // For the native layer's warning.
        sendMessage(message);
        return true;
    case kUIMsgCrossfader:
        // The value is kept even when there is no control bar to show it; a message without one
        // stores 0.
        m_crossfaderValue = floatParam(message, UIKey::kCrossfader, 0.0f);
        if (m_controlBar != nullptr) {
            m_controlBar->handleEngineMessage(message);
        }
        return true;
    case kUIMsgMasterTempo:
        m_header.showTempo(message);
        if (m_tempoControl != nullptr) {
            m_tempoControl->showTempo(message);
        }
        if (m_browser != nullptr) {
            m_browser->invalidatePanes();
        }
        toEveryDeck(message);
        return true;
    case kUIMsgBattery:
        m_header.showBattery(message, m_pluggedIn);
        return true;
    case kUIMsgEnterSearch:
        enterSearch();
        return true;
    case kUIMsgTextFieldReturn:
        returnFromSearch(message);
        return true;
    case kUIMsgRecordingState:
        showRecordingState(message);
        return true;
    case kUIMsgNotificationBadge:
        m_header.setBadgeCount(intParam(message, UIKey::kIntValue, 0));
        return true;
    case kUIMsgNotificationCenterShown:
        m_header.showNotificationBlock(boolParam(message, UIKey::kEnable, false));
        return true;
    case kUIMsgWarningsActive:
        m_header.showWarnings(boolParam(message, UIKey::kEnable, false));
        return true;
    case kUIMsgDebugDrawTimes:
        reportDrawTimes(message);
        return true;
    case kUIMsgRefreshDetailPanes:
        if (m_browser != nullptr) {
            m_browser->refreshDetailPanes();
        }
        return true;
    case kUIMsgUploadStatus:
        showUploadStatus(message);
        return true;
    case kUIMsgMixUploadStarted:
        closeBrowser();
        // The panel is not opened here; the flag records that it is due once the browser is out of
        // the way.
        m_showUploadAfterBrowser = true;
        return true;
    default:
        return false;
    }
}

void UIDeckFrameTablet::enterSearch()
{
    enterBrowserSearch();
    setTouchMapsHidden(true);
}

void UIDeckFrameTablet::returnFromSearch(const UIMessage& message)
{
    // A return from another text field, or one that arrives with the browser closed, must not
    // bring the browser layout up.
    if (intParam(message, UIKey::kTextType, 0) != kSearchTextKind || !m_browserOpen) {
        return;
    }
    m_browserLayout.applyLayout(this);
    relayoutAnimated(kSearchSlide, kEaseInOut);
    if (m_browser != nullptr) {
        m_browser->setSearchActive(false);
    }
    setTouchMapsHidden(false);
    // The text stays empty when the message has none. The search view is left either way, but an
    // empty search is not added to the recent ones.
    String text;
    readParam(message, UIKey::kText, text);
    if (!text.isEmpty()) {
        session().addRecentSearchString(text);
    }
    sendUp(kUIMsgNotifyButtonShown, true);
}

void UIDeckFrameTablet::showRecordingState(const UIMessage& message)
{
    // A message without the enable field counts as not recording.
    const bool recording = boolParam(message, UIKey::kEnable, false);
    if (m_volumeControl != nullptr) {
        m_volumeControl->setRecordActive(recording);
    }
    if (m_volumeButton != nullptr) {
        m_volumeButton->setThirdState(recording);
    }
    toBrowser(message);
    if (m_volumeControl != nullptr) {
        m_volumeControl->handleEngineMessage(message);
    }
    handleBrowserAvailability(message);
}

void UIDeckFrameTablet::showUploadStatus(const UIMessage& message)
{
    // An absent enable field counts as true. A false one is ignored and hides nothing; the button
    // goes away through cancelUpload().
    if (!boolParam(message, UIKey::kEnable, true)) {
        return;
    }
    if (m_uploadButton != nullptr) {
        m_uploadButton->setHidden(false);
    }
    if (m_uploadTouchMap != nullptr) {
        m_uploadTouchMap->setHidden(false);
    }
    int state = 0;
    // State and progress are independent fields. A message with progress alone leaves the button's
    // third state as it was, while a state other than failed or waiting clears it.
    if (readParam(message, UIKey::kIntValue, state)) {
        if (m_uploadButton != nullptr) {
            m_uploadButton->setThirdState(state == kUploadFailed || state == kUploadWaiting);
        }
        if (m_uploadPanel != nullptr) {
            m_uploadPanel->setState(state);
        }
    }
    float progress = 0.0f;
    if (readParam(message, UIKey::kFloatValue, progress) && m_uploadPanel != nullptr) {
        m_uploadPanel->setProgress(progress);
    }
    if (m_browser != nullptr) {
        // The browser offers no new upload from the first status on, until cancelUpload() allows
        // it again.
        m_browser->setUploadAvailable(false);
    }
}

void UIDeckFrameTablet::reportDrawTimes(const UIMessage& message)
{
    beginDrawTimeReport(message);
    auto& logger = zo::logger::Logger::instance();
    if (m_controlBar != nullptr) {
        // The draw time is in seconds and is logged in milliseconds, so 0.0042 prints as 4.2ms.
        // The line follows the report begun above, and the empty line closes it.
        logger.logf("      ControlBar draw time %.1fms\n", static_cast<double>(m_controlBar->takeDrawTime()) * 1000.0);
    }
    logger.logf("\n");
}

} // namespace zo::kesk
