// The phone deck screen's widget messages (to engine commands and screen
// actions) and its engine messages (to the deck views, the drawer, the
// browser and the control bar).

#include "DeckFrameUploadIds.h"
#include "app/ui/browser/UIMediaBrowser.h"
#include "app/ui/deck/UIBaseDeck.h"
#include "app/ui/deck/UIControlBtnGroup.h"
#include "app/ui/deck/UIControlDrawer.h"
#include "app/ui/deck/UITrackDeck.h"
#include "app/ui/frames/DeckFrameParams.h"
#include "app/ui/frames/DeckFrameWidgetIds.h"
#include "app/ui/frames/IDeckFrameSession.h"
#include "app/ui/frames/UIDeckFramePhone.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UIStretchImage.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;
using namespace deck_frame;

namespace {

// The UIKey::kTextType value that marks the search field. Text entry of another kind is passed on
// by handleTextEntry, and its Return key is ignored by handleEngineMessage.
constexpr int kTextSearch = 154;
// Given to postDeferredUIMessage with each delayed kUIMsgExitSearch, both when the search field
// closes and when Return is pressed in it.
constexpr int kSearchStartFrames = 15;

} // namespace

// The shared handler goes first, and its answer is final whenever it gives one. Only an empty
// optional lets the message reach handlePhoneMessage.
bool UIDeckFramePhone::handleMessage(const UIMessage& message)
{
    // This tests whether the optional holds a value, not what the value is, so a shared answer of
    // false also ends here.
    if (const std::optional<bool> shared = handleSharedMessage(message)) {
        return *shared;
    }
    return handlePhoneMessage(message);
}

// Returns true when the message is used up here and false when the caller should go on with it. A
// message without an id is read as id 0.
bool UIDeckFramePhone::handlePhoneMessage(const UIMessage& message)
{
    const uint32_t type = message.getType();
    const int id = intParam(message, UIKey::kId, 0);
    switch (type) {
    case kUIMsgButtonPressed:
    case kUIMsgButtonHeld:
    case kUIMsgButtonCancelled:
    case kUIMsgButtonReleased:
        // The layout buttons are picked out before the release-only test below, because they also
        // act on press, hold and cancel.
        if (id == kLayoutA || id == kLayoutMiddle || id == kLayoutB) {
            return handleSlideButton(message, id);
        }
        // Reset acts on the hold, not on the release. The drawer's own hold is cancelled before
        // the command goes out, and the command is sent even when there is no drawer.
        if (type == kUIMsgButtonHeld && id == deck_frame_widget::kResetButton) {
            if (m_drawer != nullptr) {
                m_drawer->cancelResetHold();
            }
            Command reset(kCmdResetToDefaults);
            session().handleCommand(reset);
            return true;
        }
        // From here on buttons act on release only; their press, hold and cancel messages are left
        // to the caller.
        if (type != kUIMsgButtonReleased) {
            return false;
        }
        switch (id) {
        case deck_frame_widget::kCloseBrowserA:
        case deck_frame_widget::kCloseBrowserB:
            closeBrowser();
            return true;
        case deck_frame_widget::kBrowseButton:
            if (m_phoneBrowserOpen) {
                closeBrowser();
            } else {
                openBrowser(0);
            }
            return true;
        case deck_frame_widget::kMixerButton:
            openDrawer(UIControlDrawer::kVolumeTab);
            return true;
        case deck_frame_widget::kPreferencesButton:
            openPreferences();
            return true;
        // Nothing happens for these two, but returning true stops the release from going any
        // further.
        case deck_frame_widget::kDrawerIdleA:
        case deck_frame_widget::kDrawerIdleB:
            return true;
        case kIdEndUpload:
        case kIdCancelUpload:
        case kIdUploadProfile:
            handleUploadFlow(id);
            return true;
        default:
            return false;
        }
    case kUIMsgSwitchChanged:
        if (id == deck_frame_widget::kSplitOutput) {
            Command command(kCmdSetSplitOutput);
            // A message without the flag counts as off, so it turns split output off.
            command.setParam(CommandKey::kEnable, boolParam(message, UIKey::kEnable, false));
            session().handleCommand(command);
            return true;
        }
        return false;
    case kUIMsgFxButtonPressed:
    case kUIMsgFxButtonHeld:
    case kUIMsgFxButtonReleased:
    case kUIMsgEqButtonPressed:
    case kUIMsgEqButtonHeld:
    case kUIMsgEqButtonReleased:
        // These six count as handled even if no deck matches, since handlePaneButton reports
        // nothing back.
        handlePaneButton(message);
        return true;
    case kUIMsgCruiseSetting: {
        Command command(kCmdSetCruiseMode);
        command.setParam(CommandKey::kSeconds, intParam(message, UIKey::kSeconds, 0));
        session().handleCommand(command);
        return true;
    }
    case kUIMsgDeckTouchState:
        handleDeckTouchState(message);
        return true;
    case kUIMsgDeckHeaderChanged:
        // With the remembered layout dropped, the end of a deck touch no longer slides the screen
        // back.
        m_touchReturnLayoutId = 0;
        return true;
    case kUIMsgDeckTrackState:
        updateControlBar(message);
        return true;
    case kUIMsgShowTextEntry:
        return handleTextEntry(message);
    case kUIMsgExitSearch:
        handleLeaveSearch();
        return true;
    default:
        return false;
    }
}

// Layouts A and B slide in on press. Pressing A from the middle saves the middle layout and slides
// to A. A quick release finds m_returnLayout null and leaves the screen on A, while a hold first
// sets m_returnLayout to the middle, so the release slides again. A null m_returnLayout therefore
// means that no peek is under way.
bool UIDeckFramePhone::handleSlideButton(const UIMessage& message, int id)
{
    const uint32_t type = message.getType();
    if (id == kLayoutMiddle) {
        // The middle button acts on release only; its other messages go on.
        if (type != kUIMsgButtonReleased) {
            return false;
        }
        slideToLayout(kLayoutMiddle);
        // Ends a peek still under way: a side button held until now finds m_returnLayout null at
        // its release and leaves the screen where it is.
        m_returnLayout = nullptr;
        return true;
    }
    switch (type) {
    case kUIMsgButtonPressed:
        // Saved before the slide, since it has to be the layout the finger started from.
        m_savedLayout = m_currentLayout;
        slideToLayout(id);
        break;
    case kUIMsgButtonHeld:
        // A held button peeks: its release returns to the layout at press.
        if (m_returnLayout == nullptr) {
            // A return layout already set is kept. If B is pressed and held while A is still held,
            // the layout from before A's press stays the target.
            m_returnLayout = m_savedLayout;
        }
        break;
    case kUIMsgButtonCancelled:
        // A cancelled press goes back even if no hold came first, so the return layout is filled
        // in here before the slide.
        if (m_returnLayout == nullptr) {
            m_returnLayout = m_savedLayout;
        }
        slideToLayout(id);
        m_returnLayout = nullptr;
        break;
    case kUIMsgButtonReleased:
        if (m_returnLayout != nullptr) {
            // The id still names the pressed button, not the place to return to, so m_returnLayout
            // must stay set until slideToLayout has run.
            slideToLayout(id);
            m_returnLayout = nullptr;
        }
        break;
    default:
        break;
    }
    return true;
}

// Takes the three upload buttons. kIdEndUpload ends the upload and returns early; the other two
// share the cancel path, and kIdUploadProfile then also opens the profile.
void UIDeckFramePhone::handleUploadFlow(int id)
{
    if (id == kIdEndUpload) {
        Command end(kCmdEndMixUpload);
        session().handleCommand(end);
        if (m_drawer != nullptr) {
            m_drawer->dismissUploadTab();
        }
        closeDrawer();
        return;
    }
    closeDrawer();
    if (m_drawer != nullptr) {
        m_drawer->dismissUploadTab();
    }
    // After a cancel the browser may offer uploading again. The end path leaves this setting
    // alone.
    if (m_browser != nullptr) {
        m_browser->setUploadAvailable(true);
    }
    Command cancel(kCmdCancelMixUpload);
    session().handleCommand(cancel);
    if (id == kIdUploadProfile) {
        Command profile(kCmdOpenMixcloudProfile);
        session().handleCommand(profile);
    }
}

// The deck acts on the button first, then its pane state is read back and sent to the control bar.
// The bar thus shows what the deck did, not merely that a button was pressed.
void UIDeckFramePhone::handlePaneButton(const UIMessage& message)
{
    // Cleared before the deck lookup, so a pane button drops the remembered layout even if its
    // deck is not found.
    m_touchReturnLayoutId = 0;
    // In these messages kId carries the deck's id, not a widget id.
    const int id = intParam(message, UIKey::kId, 0);
    UIBaseDeck* deck = findDeck(id);
    if (deck == nullptr) {
        return;
    }
    deck->handleEngineMessage(message);
    const uint32_t type = message.getType();
    // Relies on the numbering of the message types: the three EQ button types must lie above
    // kUIMsgFxButtonReleased, or their state would be reported as FX.
    const bool fx = type <= kUIMsgFxButtonReleased;
    UIMessage state(fx ? kUIMsgFxPaneState : kUIMsgEqPaneState);
    state.set(UIKey::kDeckId, id);
    state.set(UIKey::kEnable, fx ? deck->isFxPaneOpen() : deck->isEqPaneOpen());
    updateControlBar(state);
}

// A touch on a deck that is off screen slides to it and remembers the layout left behind; the end
// of the touch slides back. In layout A, touching the deck at position 1 slides to B and stores
// A's id. An m_touchReturnLayoutId of 0 means there is nothing to go back to.
void UIDeckFramePhone::handleDeckTouchState(const UIMessage& message)
{
    // A message without kEnable is treated as the end of a touch.
    if (!boolParam(message, UIKey::kEnable, false)) {
        if (m_touchReturnLayoutId != 0) {
            slideToLayout(m_touchReturnLayoutId);
            m_touchReturnLayoutId = 0;
        }
        return;
    }
    int deckId = 0;
    if (!readParam(message, UIKey::kDeckId, deckId)) {
        return;
    }
    UIBaseDeck* deck = findDeck(deckId);
    if (deck == nullptr) {
        return;
    }
    int target = 0;
    UIControlBtnGroup* group = nullptr;
    // The middle layout is neither A nor B, so from there a touch on either deck slides to that
    // deck's own layout.
    if (deck->deckPosition() == 0 && m_currentLayout != &m_layoutA) {
        target = kLayoutA;
        group = m_topButtons;
    } else if (deck->deckPosition() == 1 && m_currentLayout != &m_layoutB) {
        target = kLayoutB;
        group = m_bottomButtons;
    } else {
        return; // on screen already
    }
    if (group != nullptr) {
        group->setFxActive(false);
        group->setEqActive(false);
    }
    if (UITrackDeck* track = deck->asTrackDeck()) {
        track->forgetSidePanes();
    }
    // Read before the slide, since it has to name the layout being left, not the target.
    const int remembered = currentLayoutId();
    slideToLayout(target);
    m_touchReturnLayoutId = remembered;
}

// With layout A on screen, a load to position 1 slides to the middle, and a load to position 0
// moves nothing. From the middle layout the screen stays put in both cases.
void UIDeckFramePhone::afterLoadRequested(int deckUIPos)
{
    if ((deckUIPos == 1 && m_currentLayout == &m_layoutA) || (deckUIPos == 0 && m_currentLayout == &m_layoutB)) {
        slideToLayout(kLayoutMiddle);
    }
}

// Returns true only when search text entry opens. Closing it returns false on purpose, so that the
// message still reaches the host frame.
bool UIDeckFramePhone::handleTextEntry(const UIMessage& message)
{
    const int kind = intParam(message, UIKey::kTextType, 0);
    if (kind != kTextSearch) {
        return false;
    }
    if (boolParam(message, UIKey::kEnable, true)) {
        postSearchStart(message);
        return true;
    }
    // Closing the field also leaves search unless the message says otherwise, because a missing
    // kExitSearch is read as true.
    if (boolParam(message, UIKey::kExitSearch, true)) {
        session().postDeferredUIMessage(UIMessage(kUIMsgExitSearch), kSearchStartFrames, true);
    }
    return false; // the host frame hides the text field
}

void UIDeckFramePhone::handleLeaveSearch()
{
    UIMessage hideField(kUIMsgShowTextEntry);
    // The message carries no text type, so handleTextEntry would read it as kind 0 and pass it on
    // instead of posting another exit.
    hideField.set(UIKey::kEnable, false);
    sendMessage(hideField);
    if (m_phoneBrowserOpen && m_browser != nullptr) {
        m_browser->setSearchActive(false);
    }
}

// Matches the deck id against both button groups first and falls back on the screen position,
// where 0 is the top group and any other value the bottom one. The result may be null, so callers
// must test it.
UIControlBtnGroup* UIDeckFramePhone::groupFor(const UIMessage& message) const
{
    const int deckId = intParam(message, UIKey::kDeckId, 0);
    if (m_topButtons != nullptr && m_topButtons->getId() == deckId) {
        return m_topButtons;
    }
    if (m_bottomButtons != nullptr && m_bottomButtons->getId() == deckId) {
        return m_bottomButtons;
    }
    int position = 0;
    if (!readParam(message, UIKey::kDeckScreenPosition, position)) {
        return nullptr;
    }
    return position == 0 ? m_topButtons : m_bottomButtons;
}

// Serves widget messages and engine messages alike. The three crossfader types come first because
// they belong to no deck; the rest need a button group and are dropped if groupFor finds none.
void UIDeckFramePhone::updateControlBar(const UIMessage& message)
{
    const uint32_t type = message.getType();
    if (type == kUIMsgCrossfader || type == kUIMsgExtMixerMode || type == kUIMsgSliderInertia) {
        if (m_crossfader == nullptr) {
            return;
        }
        if (type == kUIMsgCrossfader) {
            // The slider runs opposite to the engine's value: 0.25 from the engine is set as
            // -0.25.
            m_crossfader->setValue(-floatParam(message, UIKey::kCrossfader, 0.0f));
        } else if (type == kUIMsgSliderInertia) {
            m_crossfader->m_momentum = boolParam(message, UIKey::kEnable, true);
        } else {
            const bool external = boolParam(message, UIKey::kExternalMixerMode, true);
            // With an external mixer the crossfader is dimmed, ignores touches and is set to 0.
            // Turning the mode off brings back touch and full alpha but does not set the value.
            m_crossfader->setTouchable(!external);
            m_crossfader->setAlpha(external ? 0.3f : 1.0f);
            if (external) {
                m_crossfader->setValue(0.0f);
            }
        }
        return;
    }
    UIControlBtnGroup* group = groupFor(message);
    if (group == nullptr) {
        return;
    }
    bool enable = false;
    float level = 0;
    switch (type) {
    case kUIMsgDeckPaused:
    case kUIMsgDeckPlaying:
        group->setPlayActive(type == kUIMsgDeckPlaying);
        break;
    case kUIMsgLoopActive:
        if (readParam(message, UIKey::kEnable, enable)) {
            group->setLoopActive(enable);
        }
        break;
    case kUIMsgLoopText: {
        String text;
        readParam(message, UIKey::kText, text);
        group->setLoopText(text);
        break;
    }
    case kUIMsgFxPaneState:
    case kUIMsgEqPaneState:
        // Level and enable are read separately, and whichever is missing stays as it was. The
        // state sent by handlePaneButton has only the enable flag, so the level is kept.
        if (readParam(message, UIKey::kFloatValue, level)) {
            type == kUIMsgFxPaneState ? group->setFxLevel(level) : group->setEqLevel(level);
        }
        if (readParam(message, UIKey::kEnable, enable)) {
            type == kUIMsgFxPaneState ? group->setFxActive(enable) : group->setEqActive(enable);
        }
        break;
    case kUIMsgDeckTrackState: {
        const int state = intParam(message, UIKey::kIntValue, 0);
        // State 2 shows progress from kFloatValue and state 1 shows loading. Any other value, or
        // none at all, switches the progress off.
        if (state == 2) {
            group->setAnalysisProgress(true, floatParam(message, UIKey::kFloatValue, 0.0f));
        } else if (state == 1) {
            group->setLoading(true);
        } else {
            group->setAnalysisProgress(false, 0.0f);
        }
        break;
    }
    default:
        break;
    }
}

// Delivers a panel message to its deck, sliding there first if the panel is to open on a deck that
// is off screen. In the middle layout, opening at position 1 slides to B and parks the message.
// Closing a panel never slides.
void UIDeckFramePhone::handlePanelMessage(const UIMessage& message)
{
    const int deckId = intParam(message, UIKey::kDeckId, 0);
    const bool enable = boolParam(message, UIKey::kEnable, false);
    const int position = intParam(message, UIKey::kDeckScreenPosition, 0);
    UIBaseDeck* deck = findDeck(deckId);
    if (deck == nullptr) {
        return;
    }
    int target = 0;
    if (enable && position == 0 && m_currentLayout != &m_layoutA) {
        target = kLayoutA;
    } else if (enable && position == 1 && m_currentLayout != &m_layoutB) {
        target = kLayoutB;
    }
    if (target != 0) {
        // The deck gets the message once the screen has slid to it.
        slideToLayout(target);
        // Otherwise the end of an earlier deck touch would slide the screen away from the panel
        // just opened.
        m_touchReturnLayoutId = 0;
        // A copy is kept because the caller's message is only borrowed. A newer one replaces a
        // message still waiting.
        m_pendingDeckMessage = std::make_unique<UIMessage>(message);
        return;
    }
    deck->handleEngineMessage(message);
    // Comes after the deck has acted, so that the buttons follow its new pane state.
    updatePaneButtons(deckId);
}

// Logs one line per widget or group of widgets. A missing widget counts as 0, so the report works
// with an incomplete layout; a draw time of 0.0125 is logged as 12.5ms.
void UIDeckFramePhone::reportDrawTimes(const UIMessage& message)
{
    beginDrawTimeReport(message);
    // Draw times in seconds, reported in milliseconds.
    auto ms = [](zo::vekit::UIItem* item) {
        return item != nullptr ? static_cast<double>(item->takeDrawTime()) * 1000.0 : 0.0;
    };
    zo::logger::Logger& logger = zo::logger::Logger::instance();
    logger.logf("      Crossfader draw time %.1fms\n", ms(m_crossfader));
    logger.logf("      BtnGroups draw time %.1fms\n", ms(m_topButtons) + ms(m_bottomButtons));
    logger.logf("      ControlDrawer draw time %.1fms\n", ms(m_drawer));
    double flashes = 0;
    // The list type is spelled out so that the images convert to one base pointer; their times are
    // added into a single figure.
    for (zo::vekit::UIItem* item : std::initializer_list<zo::vekit::UIItem*> {
             m_glowA, m_glowAB, m_glowB, m_endFlashA, m_endFlashB, m_playFlashA, m_playFlashB }) {
        flashes += ms(item);
    }
    logger.logf("      FlashingImages draw time %.1fms\n", flashes);
    logger.logf("      Background draw time %.1fms\n", ms(m_deckBackground));
    logger.logf("      DropShadow draw time %.1fms\n", ms(m_deckShadow));
    logger.logf("\n");
}

// Sorts engine messages by who needs them. A case that returns keeps its message from the shared
// handler, which sees only the types not listed here.
void UIDeckFramePhone::handleEngineMessage(const UIMessage& message)
{
    const uint32_t type = message.getType();
    auto toDrawer = [this](const UIMessage& m) {
        if (m_drawer != nullptr) {
            m_drawer->handleEngineMessage(m);
        }
    };
    switch (type) {
    case kUIMsgDeckTransientsFile:
    case kUIMsgShowTransients:
    case kUIMsgLowDiskRecordWarning:
    case kUIMsgRecordStoppedDiskFull:
        return; // the tablet's only
    case kUIMsgOpenInMenuDismissed:
    case kUIMsgWarningState:
    case kUIMsgShowNotifications:
        toDrawer(message);
        toBrowser(message);
        return;
    case kUIMsgMasterVolume:
    case kUIMsgMonitorVolume:
    case kUIMsgCueMix:
    case kUIMsgFeatureDiscovered:
    case kUIMsgReloadNotifications:
    case kUIMsgNotifyWarning:
    case kUIMsgWhatsNewFlag:
    case kUIMsgNotificationAction:
    case kUIMsgVideoFinished:
    case kUIMsgClockText:
        toDrawer(message);
        return;
    case kUIMsgDeckPaused:
    case kUIMsgDeckPlaying:
        updateControlBar(message);
        toNamedDeck(message);
        return;
    case kUIMsgLoopActive:
    case kUIMsgLoopText:
        updateControlBar(message);
        return;
    case kUIMsgSliderInertia:
        updateControlBar(message);
        toEveryDeck(message);
        return;
    case kUIMsgExtMixerMode:
        updateControlBar(message);
        toBrowser(message);
        toDrawer(message);
        return;
    case kUIMsgAudioRouting:
        toDrawer(message);
        toEveryDeck(message);
        return;
    case kUIMsgShowFxPanel:
    case kUIMsgShowDeckPanel:
        handlePanelMessage(message);
        return;
    case kUIMsgCrossfader:
        // Kept with the engine's sign, and even when there is no crossfader widget. Only the
        // slider gets the flipped value.
        m_crossfaderValue = floatParam(message, UIKey::kCrossfader, 0.0f);
        updateControlBar(message);
        return;
    case kUIMsgMasterTempo:
        if (m_browser != nullptr) {
            m_browser->invalidatePanes();
        }
        toDrawer(message);
        toEveryDeck(message);
        return;
    case kUIMsgBattery: {
        bool plugged = false;
        // A battery message without the flag leaves the last known state in place but still goes
        // to the drawer.
        if (readParam(message, UIKey::kEnable, plugged)) {
            m_pluggedIn = plugged;
        }
        toDrawer(message);
        return;
    }
    case kUIMsgEnterSearch:
        enterBrowserSearch();
        return;
    case kUIMsgExitSearch:
        if (m_phoneBrowserOpen && m_browser != nullptr) {
            m_browser->setSearchActive(false);
        }
        return;
    case kUIMsgTextFieldReturn:
        if (intParam(message, UIKey::kTextType, 0) == kTextSearch && m_phoneBrowserOpen) {
            session().postDeferredUIMessage(UIMessage(kUIMsgExitSearch), kSearchStartFrames, true);
            // The notify button comes back only where the browser leaves its corner free.
            reportTopLeftCorner(true);
        }
        return;
    case kUIMsgRecordingState:
        toDrawer(message);
        handleBrowserAvailability(message);
        toBrowser(message);
        return;
    case kUIMsgCloseDrawer:
        closeDrawer();
        return;
    case kUIMsgDeckSettled:
        if (UIBaseDeck* deck = findDeck(intParam(message, UIKey::kDeckId, 0))) {
            if (UITrackDeck* track = deck->asTrackDeck()) {
                // The deck is laid out again before its side panes reopen. Messages for an unknown
                // deck, or for one that is not a track deck, are ignored.
                track->relayoutAnimated(0.0f, 3);
                track->reopenSidePanes();
            }
        }
        return;
    case kUIMsgUploadStatus:
        if (m_browser != nullptr) {
            // The flag is inverted: an upload reported as on makes uploading unavailable in the
            // browser. A missing flag is read as on.
            m_browser->setUploadAvailable(!boolParam(message, UIKey::kEnable, true));
        }
        toDrawer(message);
        return;
    case kUIMsgDebugDrawTimes:
        reportDrawTimes(message);
        return;
    case kUIMsgMixUploadStarted:
        closeBrowser();
        if (m_drawer != nullptr) {
            m_drawer->selectTab(deck_frame_widget::kUploadButton);
        }
        // The drawer is not opened here. Its tab is chosen now, and this flag leaves the opening
        // until the browser has gone.
        m_openDrawerAfterBrowser = true;
        return;
    default:
        handleSharedEngineMessage(message);
        return;
    }
}

} // namespace zo::kesk
