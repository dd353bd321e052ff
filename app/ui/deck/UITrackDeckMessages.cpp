// The track deck's two message handlers: the engine's state messages that
// the deck frames hand down, and the input its own children send up.

#include <cmath>
#include <cstdio>

#include "FindChild.h"
#include "TrackDeckText.h"
#include "UIBpmPropWindow.h"
#include "UIChopGridSelector2.h"
#include "UICrossfadeButton.h"
#include "UIDynamicButtonGroup.h"
#include "UIEQPane.h"
#include "UIEffectsPane.h"
#include "UIFreezeButton.h"
#include "UIHotCueDrawer.h"
#include "UIOptionsPad.h"
#include "UITouchMapper.h"
#include "UITrackDeck.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "app/ui/waveform/UIScrollingPlot.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/Device.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

namespace {

using zo::vekit::boolParam;
using zo::vekit::floatParam;
using zo::vekit::intParam;

constexpr double kHotCueHold = 0.4; // seconds
constexpr double kTrashTap = 0.15; // seconds
constexpr float kLatchFadeIn = 0.15f; // seconds

int64_t int64Of(const zo::vekit::UIMessage& message, const char* name)
{
    int64_t value = 0;
    message.getInt64(name, value);
    return value;
}

} // namespace

void UITrackDeck::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    const bool pad = m_isPad;
    switch (message.getType()) {
    case kUIMsgDeckPaused:
        setPlaying(false);
        break;
    case kUIMsgDeckPlaying:
        setPlaying(true);
        break;
    case kUIMsgFxButtonPressed:
    case kUIMsgFxButtonHeld:
    case kUIMsgFxButtonReleased:
    case kUIMsgEqButtonPressed:
    case kUIMsgEqButtonHeld:
    case kUIMsgEqButtonReleased:
        handleFxButton(static_cast<int>(message.getType()));
        break;
    case kUIMsgDeckBpm:
        if (intParam(message, "deckID", 0) == getId()) {
            showBpm(floatParam(message, "fvalue", 120.0f));
        }
        break;
    case kUIMsgMasterTempo:
        m_masterTempo = floatParam(message, "fvalue", 120.0f);
        if (m_synced) {
            showBpm(m_masterTempo);
        }
        break;
    case kUIMsgTrackInfo:
        setTrackInfo(message);
        break;
    case kUIMsgGridInfo:
        handleBeatgridChanged(message);
        break;
    case kUIMsgShowFxPanel:
    case kUIMsgShowDeckPanel:
        UIBaseDeck::handleEngineMessage(message);
        updateSlicerSelectorShown();
        break;
    case kUIMsgFxSlotState:
        handleFxSlotState(message);
        UIBaseDeck::handleEngineMessage(message);
        break;
    case kUIMsgHotCueValue:
        handleTempoValue(message);
        break;
    case kUIMsgDeckSyncState:
        handleSyncState(message);
        break;
    case kUIMsgAudioRouting:
        if (m_header != nullptr) {
            m_header->showButton(1202, boolParam(message, "audiomonitor", false), true);
        }
        break;
    case kUIMsgDeckCued:
        if (m_header != nullptr) {
            m_header->setButtonActive(1202, boolParam(message, "enable", false));
        }
        break;
    case kUIMsgCueJump: {
        if (!m_animator.isHeld() || m_mainPlot == nullptr) {
            break;
        }
        const int64_t start = int64Of(message, "start");
        const int64_t end = int64Of(message, "end");
        int64_t visibleStart = 0;
        int64_t visibleEnd = 0;
        m_mainPlot->getVisibleRange(visibleStart, visibleEnd);
        if (start < visibleStart || start > visibleEnd) {
            // Halved separately: the sum of two large times must not overflow.
            const int64_t middle = start / 2 + end / 2 + (start % 2 + end % 2) / 2;
            m_animator.scrollTo(middle, true, m_touchMode == 9);
        }
        break;
    }
    case kUIMsgDeckCuePlay:
        if (m_mainPlot != nullptr) {
            m_mainPlot->setHighlight(int64Of(message, "start"), int64Of(message, "end"), 1);
        }
        break;
    case kUIMsgSlicePlay:
        if (m_mainPlot != nullptr) {
            m_mainPlot->setSlicerSelection(intParam(message, "slicerrow", -1), intParam(message, "startcol", -1),
                intParam(message, "endcol", -1), boolParam(message, "enable", false) ? 0 : 2);
        }
        break;
    case kUIMsgDeckAnalysisProgress:
        handleAnalysisProgress(message);
        break;
    case kUIMsgHotCueCount:
        if (m_hotCues != nullptr) {
            m_hotCues->setVisibleCount(intParam(message, "ivalue", 8));
        }
        break;
    case kUIMsgTapCount:
        if (m_bpmProp != nullptr) {
            m_bpmProp->handleTapCount(message);
        }
        break;
    case kUIMsgTrackTooLarge:
        hideIfPresent(m_lowMemory, false);
        break;
    case kUIMsgDebugDrawTimes:
        break;
    case kUIMsgDeckDriftMode:
        if (m_drift != nullptr) {
            m_drift->setActive(boolParam(message, "enable", false));
        }
        break;
    case kUIMsgFreezeState:
        handleFreezeState(message);
        break;
    case kUIMsgLoopRange:
        handleLoopRange(message);
        break;
    case kUIMsgHotCueInfo: {
        const int index = intParam(message, "hotcuenum", 0);
        zo::vekit::String label;
        message.getString("textstring", label);
        if (m_mainPlot != nullptr && index >= 0 && index < m_mainPlot->segmentCount()) {
            m_mainPlot->setSegment(index, int64Of(message, "start"), int64Of(message, "end"),
                intParam(message, "hotcuecolor", 0), boolParam(message, "enable", true), label);
        }
        break;
    }
    case kUIMsgColdCueMarkers:
        if (m_mainPlot != nullptr) {
            m_mainPlot->setSegmentsEnabled(boolParam(message, "enable", false));
        }
        break;
    case kUIMsgDeckTouchMode:
        handleTouchModeChange(intParam(message, "ivalue", 0));
        break;
    case kUIMsgDriftModeAvailable:
        m_driftAvailable = boolParam(message, "enable", false);
        hideIfPresent(m_driftTouchMap, !m_driftAvailable);
        relayout(true);
        break;
    case kUIMsgKeylockState:
        if (m_header != nullptr) {
            m_header->setButtonActive(7752, boolParam(message, "enable", true));
        }
        if (m_bpmProp != nullptr) {
            m_bpmProp->setKeylock(boolParam(message, "enable", true));
        }
        break;
    case kUIMsgKeylockControl:
        if (m_header != nullptr) {
            m_header->showButton(7752, boolParam(message, "enable", false), true);
        }
        break;
    case kUIMsgSessionStarted:
        if (m_fxPane != nullptr) {
            m_fxPane->restoreTexturesRecursive();
        }
        if (m_eqPane != nullptr) {
            m_eqPane->restoreTexturesRecursive();
        }
        break;
    case kUIMsgSlicerState:
        handleSlicerState(message);
        break;
    case kUIMsgSlicerRowMode: {
        if (m_slicerSelector != nullptr) {
            if (!pad) {
                m_slicerSelector->setMixedView(m_displayMode == 3);
            }
            const int mode = intParam(message, "ivalue", 0);
            if (mode >= 0 && mode <= 2) {
                m_slicerSelector->selectMode(1903 + mode);
            }
        }
        UIBaseDeck::handleEngineMessage(message);
        updateSlicerSelectorShown();
        break;
    }
    case kUIMsgDeckTransientsFile: {
        zo::vekit::String path;
        message.getString("textstring", path);
        if (m_mainPlot != nullptr) {
            m_mainPlot->loadTransients(path);
        }
        break;
    }
    case kUIMsgShowTransients:
        if (m_mainPlot != nullptr) {
            m_mainPlot->setShowTransients(boolParam(message, "enable", false));
        }
        break;
    case kUIMsgHotCueDrawer: {
        int position = -1;
        if (message.getInt("ivalue", position) && position == m_deckPosition) {
            const bool open = boolParam(message, "enable", false);
            if (!pad && m_displayMode == 3) {
                if (m_setCue != nullptr) {
                    m_setCue->setActive(open);
                }
            } else {
                setHotCueDrawerOpen(open);
            }
        }
        zo::vekit::UIMessage changed(kUIMsgDeckHeaderChanged);
        sendUpMessage(changed);
        break;
    }
    case kUIMsgStreamingBlocked:
        m_streamingBlocked = boolParam(message, "enable", false);
        updateLoadingBlock();
        break;
    default:
        UIBaseDeck::handleEngineMessage(message);
        break;
    }
}

void UITrackDeck::updateSlicerSelectorShown()
{
    if (m_slicerSelector != nullptr) {
        m_slicerSelector->setShown(!isEqPaneOpen() && !isFxPaneOpen());
    }
}

void UITrackDeck::handleFxButton(int type)
{
    const bool fx = type <= static_cast<int>(kUIMsgFxButtonReleased);
    const int stage = type - static_cast<int>(fx ? kUIMsgFxButtonPressed : kUIMsgEqButtonPressed);
    // The pane of the button, and the other one it pushes aside.
    const bool thisOpen = fx ? m_fxPaneOpen : m_eqPaneOpen;
    const bool otherOpen = fx ? m_eqPaneOpen : m_fxPaneOpen;
    int& reopenOther = fx ? m_reopenEq : m_reopenFx;
    bool& held = fx ? m_fxButtonHeld : m_eqButtonHeld;
    auto requestThis = [this, fx](bool open) { fx ? requestFxPaneOpen(open, false) : requestEqPaneOpen(open, false); };
    switch (stage) {
    case 0:
        reopenOther = thisOpen ? 0 : (otherOpen ? 1 : 0);
        if (thisOpen) {
            requestThis(false);
        } else if (otherOpen && paneTouched(!fx)) {
            (fx ? m_reopenFxRequest : m_reopenEqRequest) = true;
        } else {
            requestThis(true);
        }
        break;
    case 1:
        held = true;
        reopenOther = reopenOther != 0 ? 2 : 0;
        break;
    default:
        if (!held) {
            break;
        }
        requestThis(false);
        if (reopenOther == 2) {
            if (paneTouched(fx)) {
                (fx ? m_reopenEqRequest : m_reopenFxRequest) = true;
            } else {
                fx ? requestEqPaneOpen(true, false) : requestFxPaneOpen(true, false);
            }
        }
        break;
    }
}

void UITrackDeck::handleFxSlotState(const zo::vekit::UIMessage& message)
{
    const int slot = intParam(message, "fxslot", 0);
    const bool hold = boolParam(message, "hold", false);
    if (slot == 4) {
        if (hold != m_slotHeld[4]) {
            m_slotHeld[4] = hold;
            if (m_header != nullptr) {
                m_header->showButton(7750, hold, true);
            }
        }
    } else if (slot >= 0 && slot <= 2) {
        if (hold != m_slotHeld[slot]) {
            m_slotHeld[slot] = hold;
            if (m_header != nullptr) {
                m_header->showButton(7751, m_slotHeld[0] || m_slotHeld[1] || m_slotHeld[2], true);
            }
        }
    }
}

void UITrackDeck::handleSyncState(const zo::vekit::UIMessage& message)
{
    const int mode = intParam(message, "syncmode", 0);
    const bool phase = boolParam(message, "phase", false);
    m_synced = boolParam(message, "syncmodevalid", false) && mode != 0;
    if (m_header != nullptr) {
        m_header->setButtonActive(7745, mode != 0);
        m_header->setButtonActive(7746, mode != 0);
        m_header->showButton(7745, phase, false);
        m_header->showButton(7746, !phase, false);
    }
    if (m_synced) {
        showBpm(0);
    }
}

void UITrackDeck::handleSlicerState(const zo::vekit::UIMessage& message)
{
    m_slicerShown = boolParam(message, "enable", false);
    if (m_mainPlot != nullptr) {
        m_mainPlot->setSlicerRowCount(m_slicerShown ? intParam(message, "ivalue", 3) : 1);
    }
    setViewMargins();
    if (m_touchMode == 9) {
        hideIfPresent(m_slicerSelector, !m_slicerShown);
    }
}

void UITrackDeck::handleTouchModeChange(int mode)
{
    const int old = m_touchMode;
    m_albumArtSlide = old == 9 && m_slicerShown && mode != 9;
    bool relayoutNeeded = m_albumArtSlide || (old == 9 && mode != 9);
    auto freeze = [this](bool back, bool active) {
        if (m_freeze != nullptr) {
            m_freeze->setBackMode(back);
            m_freeze->setFreezeActive(active);
        }
    };
    auto stripeNav = [this](bool on) {
        if (m_mainPlot != nullptr) {
            m_mainPlot->stripeTint = on;
        }
        if (m_thumbnail != nullptr) {
            m_thumbnail->setViewportBlue(on);
        }
    };
    auto segments = [this](bool shown) {
        if (m_mainPlot != nullptr) {
            m_mainPlot->setSegmentsShown(shown);
        }
    };
    auto slicerOverlay = [this](bool shown) {
        if (m_mainPlot != nullptr) {
            m_mainPlot->setSlicerOverlayVisible(shown);
        }
        if (!shown) {
            hideIfPresent(m_slicerSelector, true);
        }
    };
    auto startPoints = [this]() {
        for (DeckPlotTouch& touch : m_touch) {
            touch.start = touch.current;
        }
    };
    switch (mode) {
    case 1:
    case 2:
        freeze(false, false);
        m_animator.setHeld(false, true);
        stripeNav(false);
        m_scratchDeadline = 0;
        setGridEditMode(false, false);
        updateTouchBeats(0);
        if (mode == 1 && m_mainPlot != nullptr) {
            m_mainPlot->heldLoopBand = false;
        }
        segments(false);
        slicerOverlay(false);
        break;
    case 3:
        zoomToHeldLoop();
        if (m_mainPlot != nullptr) {
            m_mainPlot->heldLoopBand = false;
        }
        startPoints();
        segments(false);
        slicerOverlay(false);
        break;
    case 4:
        if (m_mainPlot != nullptr) {
            m_mainPlot->heldLoopBand = true;
        }
        startPoints();
        segments(false);
        slicerOverlay(false);
        break;
    case 5:
        setGridEditMode(false, false);
        stripeNav(true);
        if (m_freeze != nullptr) {
            m_freeze->setBackMode(true);
        }
        segments(true);
        m_stripeNavStart = zo::vekit::currentTime();
        slicerOverlay(false);
        break;
    case 6:
        setGridEditMode(false, true);
        freeze(false, true);
        stripeNav(false);
        m_animator.setHeld(true, true);
        updateTouchBeats(0);
        segments(true);
        slicerOverlay(false);
        break;
    case 7:
        freeze(false, true);
        stripeNav(false);
        m_animator.setHeld(true, true);
        m_latchShowTime = zo::vekit::currentTime() + kLatchFadeIn;
        if (m_latchSlider != nullptr) {
            m_latchSlider->setCenter(m_touch[0].current);
            m_latchSlider->setId(m_touch[0].id);
        }
        m_latchCentre = m_touch[0].current;
        updateTouchBeats(0);
        segments(true);
        slicerOverlay(false);
        break;
    case 8:
        freeze(false, true);
        stripeNav(false);
        m_animator.setHeld(true, true);
        updateTouchBeats(0);
        segments(true);
        slicerOverlay(false);
        break;
    case 9:
        freeze(false, true);
        m_animator.setHeld(true, true);
        setGridEditMode(false, false);
        segments(true);
        stripeNav(false);
        if (m_mainPlot != nullptr) {
            m_mainPlot->setSlicerOverlayVisible(true);
        }
        m_albumArtSlide = true;
        if (m_slicerSelector != nullptr) {
            m_slicerSelector->setHidden(!m_slicerShown);
            if (m_isPad) {
                m_slicerSelector->setShown(!m_fxPaneOpen && !m_eqPaneOpen);
            } else {
                m_slicerSelector->setMixedView(m_displayMode == 3);
            }
        }
        relayoutNeeded = true;
        break;
    case 10:
        m_touchMode = mode; // grid editing reads it
        setGridEditMode(true, false);
        m_touch[0] = DeckPlotTouch();
        m_touch[1] = DeckPlotTouch();
        segments(false);
        stripeNav(false);
        slicerOverlay(false);
        break;
    case 11:
        m_animator.setHeld(true, true);
        updateTouchBeats(0);
        segments(false);
        slicerOverlay(false);
        break;
    case 12:
        setGridEditMode(false, false);
        freeze(false, false);
        m_animator.setHeld(false, true);
        stripeNav(false);
        slicerOverlay(false);
        break;
    default:
        return; // an unknown mode changes nothing
    }
    if (!m_isPad) {
        zo::vekit::UIMessage state(kUIMsgDeckTouchState);
        state.setBool("enable", mode == 10);
        state.setInt("deckid", getId());
        sendUpMessage(state);
    }
    m_touchMode = mode;
    if (relayoutNeeded) {
        relayoutAnimated(0.0f, zo::vekit::UIAnimation::kEaseInOut);
        layoutContents();
    }
}

void UITrackDeck::zoomToHeldLoop()
{
    DeckPlotTouch& left = leftTouch();
    DeckPlotTouch& right = rightTouch();
    m_animator.fitTwoTouches(m_loopStart, m_loopEnd, left.current, right.current, true);
    Command command(kCmdPlotScrollTo);
    command.setParam(CommandKey::kTrackTime, m_animator.viewPosition());
    sendDeckCommand(command);
    left.lastTime = m_loopStart;
    right.lastTime = m_loopEnd;
}

bool UITrackDeck::handleMessage(const zo::vekit::UIMessage& message)
{
    UIBaseDeck::handleMessage(message);
    switch (message.getType()) {
    case kUIMsgButtonPressed:
    case kUIMsgButtonReleased:
    case kUIMsgButtonCancelled:
        return handleButton(message);
    case kUIMsgTapPadClosed: {
        Command command(kCmdFixBeat);
        sendDeckCommand(command);
        markTempoStep();
        return true;
    }
    case kUIMsgTapPadShown: {
        Command command(kCmdClearTapTempo);
        sendDeckCommand(command);
        return true;
    }
    case kUIMsgSlicerTouchDown:
        sendSlicerPad(kCmdSlicerPadDown, message);
        if (m_slicerSelector != nullptr) {
            m_slicerSelector->fadeModeLabels();
        }
        return true;
    case kUIMsgSlicerTouchMoved:
        sendSlicerPad(kCmdSlicerPadMove, message);
        return true;
    case kUIMsgSlicerTouchUp:
        sendSlicerPad(kCmdSlicerPadUp, message);
        return true;
    case kUIMsgSlicerTouchCancelled:
        sendSlicerPad(kCmdSlicerPadCancel, message);
        return true;
    default:
        return false;
    }
}

void UITrackDeck::sendSlicerPad(int commandType, const zo::vekit::UIMessage& message)
{
    Command command(commandType);
    command.setParam(CommandKey::kTouchId, static_cast<unsigned>(intParam(message, "touchID", 0)));
    command.setParam(CommandKey::Slicer::kRow, intParam(message, "ypos", -1));
    command.setParam(CommandKey::Slicer::kColumn, intParam(message, "xpos", -1));
    sendDeckCommand(command);
}

bool UITrackDeck::handleButton(const zo::vekit::UIMessage& message)
{
    const int id = intParam(message, "id", 0);
    const uint32_t type = message.getType();
    const double now = zo::vekit::currentTime();
    const bool editMode = m_hotCues != nullptr && m_hotCues->isEditMode();
    auto send = [this](int commandType) {
        Command command(commandType);
        sendDeckCommand(command);
    };
    if (type == kUIMsgButtonPressed) {
        switch (id) {
        case 140:
            send(kCmdQueryDeckTap);
            return true;
        case 860:
            if (!editMode) {
                m_trashPressTime = now;
            }
            if (m_hotCues != nullptr) {
                m_hotCues->setEditMode(true);
            }
            return true;
        case 861: {
            const int tag = intParam(message, "tag", -1);
            Command command(kCmdHotCuePadDown);
            command.setParam(CommandKey::kPad, tag);
            command.setParam(CommandKey::Cue::kPadEdit, editMode);
            sendDeckCommand(command);
            if (!editMode) {
                m_hotCueHoldDeadline = now + kHotCueHold;
                m_heldHotCue = tag;
            }
            return true;
        }
        case 1200:
            if (m_hotCues == nullptr || !m_hotCues->isAnyButtonPressed()) {
                m_hotCueHoldDeadline = now + kHotCueHold;
                m_heldHotCue = -1;
            }
            return true;
        case 1903:
        case 1904:
        case 1905: {
            Command command(kCmdSlicerRowMode);
            command.setParam(CommandKey::Slicer::kRowMode, id - 1903);
            sendDeckCommand(command);
            return true;
        }
        default:
            return false;
        }
    }
    if (type == kUIMsgButtonCancelled) {
        if (id == 860) {
            if (m_hotCues != nullptr) {
                m_hotCues->setEditMode(false);
            }
            return true;
        }
        if (id == 861) {
            int tag = 0;
            if (message.getInt("tag", tag)) {
                m_hotCueHoldDeadline = 0;
                Command command(kCmdHotCuePadCancel);
                command.setParam(CommandKey::kPad, tag);
                sendDeckCommand(command);
            }
            return true;
        }
        return false;
    }
    switch (id) {
    case 128: {
        const int tag = intParam(message, "tag", 0);
        const double multiplier = tag * 0.5;
        // The default decimal form of a double, as a standard stream writes it.
        char text[32];
        std::snprintf(text, sizeof text, "%gx", multiplier);
        Analytics::logEvent(
            zo::vekit::String("Edit BeatGrid"), zo::vekit::String("set"), zo::vekit::String(text), false);
        const float tempo = TrackDeckText::usableTempo(m_trackTempo);
        const float value = tag == 2 ? m_trackTempo : static_cast<float>(multiplier) * tempo;
        if (std::isfinite(value) && (tag == 2 || (value > 40.0f && value < 250.0f))) {
            Command command(kCmdSetTrackBpm);
            command.setParam(CommandKey::kTempo, value);
            sendDeckCommand(command);
        }
        markTempoStep();
        return true;
    }
    case 131:
        beatFix();
        return true;
    case 132: {
        Command command(kCmdLockBeatgrid);
        m_track.writeToCommand(command);
        command.setParam(CommandKey::kEnable, !(m_bpmProp != nullptr && m_bpmProp->isLocked()));
        sendDeckCommand(command);
        return true;
    }
    case 133:
    case 4444:
        send(kCmdDeckPadModeRefresh);
        return true;
    case 860:
        if (now - m_trashPressTime > kTrashTap) {
            if (m_hotCues != nullptr) {
                m_hotCues->setEditMode(false);
            }
        } else {
            m_trashPressTime -= kTrashTap; // a short tap keeps edit mode until the next release
        }
        return true;
    case 861: {
        Command command(kCmdHotCuePadUp);
        command.setParam(CommandKey::kPad, intParam(message, "tag", -1));
        command.setParam(CommandKey::Cue::kPadEdit, editMode);
        sendDeckCommand(command);
        m_hotCueHoldDeadline = 0;
        return true;
    }
    case 1200:
        if (m_hotCueHoldDeadline != 0) {
            m_hotCueHoldDeadline = 0;
            setHotCueDrawerOpen(!(m_setCue != nullptr && m_setCue->isActive()));
        } else {
            Command command(kCmdHotCueSetCancel);
            command.setParam(CommandKey::Cue::kPadEdit, editMode);
            sendDeckCommand(command);
        }
        return true;
    case 1201: {
        zo::vekit::UIMessage tapped(kUIMsgCoverArtTapped);
        tapped.setInt("deckid", getId());
        sendUpMessage(tapped);
        return true;
    }
    case 1202:
        send(kCmdToggleDeckCue);
        return true;
    case 1204:
        send(kCmdFreezeToggle);
        return true;
    case 1205:
        send(kCmdToggleDriftMode);
        return true;
    case 1206:
        setTempoPopupOpen(!m_tempoPopupOpen);
        return true;
    case 2053:
        if (m_optionsPad != nullptr && m_optionsPad->twoFingerSwitch() != nullptr) {
            zo::vekit::UIButton* toggle = m_optionsPad->twoFingerSwitch();
            toggle->setActive(!toggle->isActive());
            m_optionsToggle = toggle->isActive();
        } else {
            m_optionsToggle = !m_optionsToggle;
        }
        return true;
    case 7745: {
        Command command(kCmdSetSync);
        command.setParam(CommandKey::kEnable, !boolParam(message, "enable", false));
        sendDeckCommand(command);
        return true;
    }
    case 7746: {
        Command command(kCmdSetSync);
        command.setParam(CommandKey::kEnable, true);
        sendDeckCommand(command);
        return true;
    }
    case 7750: {
        Command command(kCmdSelectDeckFx);
        command.setParam(CommandKey::Fx::kSnapshot, true);
        sendDeckCommand(command);
        return true;
    }
    case 7751: {
        Command command(kCmdSelectDeckFx);
        command.setParam(CommandKey::Fx::kReset, true);
        sendDeckCommand(command);
        return true;
    }
    case 7752:
        send(kCmdToggleKeylock);
        return true;
    default:
        return false;
    }
}

} // namespace zo::kesk
