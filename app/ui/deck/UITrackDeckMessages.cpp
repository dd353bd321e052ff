// The track deck's two message handlers: the engine's state messages that
// the deck frames hand down, and the input its own children send up.

#include <cmath>
#include <cstdio>

#include "DeckWidgetIds.h"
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
#include "vekit/base/UIParamKeys.h"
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

// Added to the current time on a hot-cue or set-cue press to form m_hotCueHoldDeadline; a deadline
// of 0 means no hold is pending.
constexpr double kHotCueHold = 0.4; // seconds
// Longest press of the trash button that still counts as a tap; handleButton compares the release
// time with m_trashPressTime against it.
constexpr double kTrashTap = 0.15; // seconds
constexpr float kLatchFadeIn = 0.15f; // seconds

// A message without the key reads as time 0, so callers cannot tell a missing time from the start
// of the track.
int64_t int64Of(const zo::vekit::UIMessage& message, zo::vekit::UIParamKey<int64_t> key)
{
    return int64Param(message, key, 0);
}

// Header stacks that follow one bool parameter of an engine message: shown
// or hidden (animated), or lit or not.
struct HeaderStackRule {
    // The defaults are placeholders: headerStackRule overwrites the whole struct when it returns
    // true and leaves it alone when it returns false. `fallback` is the value taken when the
    // message lacks `key`; `shows` picks between showing or hiding the stack and lighting it.
    int stack = 0;
    zo::vekit::UIParamKey<bool> key = UIKey::kEnable;
    bool fallback = false;
    bool shows = false;
};

// Maps a message type to its header rule. Two types drive the cue stack in different ways: audio
// routing decides whether it is shown, the cued state whether it is lit.
bool headerStackRule(uint32_t type, HeaderStackRule& rule)
{
    switch (type) {
    case kUIMsgAudioRouting:
        rule = { deck_widget::kHeaderCue, UIKey::kAudioMonitor, false, true };
        return true;
    case kUIMsgDeckCued:
        rule = { deck_widget::kHeaderCue, UIKey::kEnable, false, false };
        return true;
    case kUIMsgKeylockState:
        // The fallback here is true, and it has to match the default that handleEngineMessage uses
        // for m_keylockOn; otherwise a message without kEnable would light the stack one way and
        // set the flag the other.
        rule = { deck_widget::kHeaderKeylock, UIKey::kEnable, true, false };
        return true;
    default:
        return false;
    }
}

// Does nothing without a header or for a type that has no rule, so it can be called for any
// message.
void updateHeaderStacks(UIDynamicButtonGroup* header, const zo::vekit::UIMessage& message)
{
    HeaderStackRule rule;
    if (header == nullptr || !headerStackRule(message.getType(), rule)) {
        return;
    }
    const bool on = boolParam(message, rule.key, rule.fallback);
    if (rule.shows) {
        header->showButton(rule.stack, on, true);
    } else {
        header->setButtonActive(rule.stack, on);
    }
}

} // namespace

// Brings the header stacks up to date first, then handles the type in the switch. Types without a
// case go to the base deck. A case that ends in a plain break consumes the message, so if the base
// deck must see it too, the case has to forward it itself.
void UITrackDeck::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    const bool pad = m_isPad;
    updateHeaderStacks(m_header, message);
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
        // All six types share one handler, which works out the pane and the stage of the press
        // from the numeric type.
        handleFxButton(static_cast<int>(message.getType()));
        break;
    case kUIMsgDeckBpm:
        if (intParam(message, UIKey::kBpmDeckId, 0) == getId()) {
            showBpm(floatParam(message, UIKey::kFloatValue, 120.0f));
        }
        break;
    case kUIMsgMasterTempo:
        // Stored even while the deck is not synced, so the latest master tempo is on hand; it
        // reaches the BPM display from here only when m_synced is set.
        m_masterTempo = floatParam(message, UIKey::kFloatValue, 120.0f);
        if (m_synced) {
            showBpm(m_masterTempo);
        }
        break;
    case kUIMsgTrackInfo:
        setTrackInfo(message);
        break;
    case kUIMsgBeatgridChanged:
        handleBeatgridChanged(message);
        break;
    case kUIMsgShowFxPanel:
    case kUIMsgShowDeckPanel:
        // The base deck goes first, so that the slicer selector is judged by the pane state it
        // leaves behind.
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
    // The header was already updated before the switch. The case remains so that these types do
    // not fall through to the base deck.
    case kUIMsgAudioRouting:
    case kUIMsgDeckCued:
        break; // header stacks only
    case kUIMsgKeylockButtonShown:
        // Whether the keylock control is offered is kept apart from whether keylock is on
        // (m_keylockOn); a change to either one calls showKeylockStack.
        m_keylockControl = boolParam(message, UIKey::kEnable, false);
        showKeylockStack();
        break;
    case kUIMsgCueJump: {
        // The view is moved only while the animator is held; otherwise the jump is ignored here.
        if (!m_animator.isHeld() || m_mainPlot == nullptr) {
            break;
        }
        const int64_t start = int64Of(message, UIKey::kStart);
        const int64_t end = int64Of(message, UIKey::kEnd);
        int64_t visibleStart = 0;
        int64_t visibleEnd = 0;
        m_mainPlot->getVisibleRange(visibleStart, visibleEnd);
        // Only the start of the cue is tested, with both edges counting as visible. A cue that
        // starts in view but ends beyond it does not scroll the plot.
        if (start < visibleStart || start > visibleEnd) {
            // Halved separately: the sum of two large times must not overflow.
            const int64_t middle = start / 2 + end / 2 + (start % 2 + end % 2) / 2;
            // The remainder term in the middle restores the half lost twice when both times are
            // odd: 7 and 9 give 3 + 4 + 1 = 8, while 7 and 10 give 3 + 5 + 0 = 8.
            m_animator.scrollTo(middle, true, m_touchMode == kDeckModeSlicer);
        }
        break;
    }
    case kUIMsgDeckCuePlay:
        if (m_mainPlot != nullptr) {
            m_mainPlot->setHighlight(int64Of(message, UIKey::kStart), int64Of(message, UIKey::kEnd), 1);
        }
        break;
    case kUIMsgSlicePlay:
        if (m_mainPlot != nullptr) {
            // Missing row or column values are passed on as -1, and a missing kEnable counts as
            // false, which makes the last argument 2.
            m_mainPlot->setSlicerSelection(intParam(message, UIKey::kSlicerRow, -1),
                intParam(message, UIKey::kStartColumn, -1), intParam(message, UIKey::kEndColumn, -1),
                boolParam(message, UIKey::kEnable, false) ? 0 : 2);
        }
        break;
    case kUIMsgDeckAnalysisProgress:
        handleAnalysisProgress(message);
        break;
    case kUIMsgHotCueCount:
        if (m_hotCues != nullptr) {
            m_hotCues->setVisibleCount(intParam(message, UIKey::kIntValue, 8));
        }
        break;
    case kUIMsgTapCount:
        if (m_bpmProp != nullptr) {
            m_bpmProp->handleTapCount(message);
        }
        break;
    case kUIMsgLowMemory:
        // The second argument means hidden, so false brings the widget into view.
        hideIfPresent(m_lowMemory, false);
        break;
    case kUIMsgDebugDrawTimes:
        break;
    case kUIMsgDeckDriftMode:
        if (m_drift != nullptr) {
            m_drift->setActive(boolParam(message, UIKey::kEnable, false));
        }
        break;
    case kUIMsgWaveformZoom:
        handleFreezeState(message);
        break;
    case kUIMsgLoopRange:
        handleLoopRange(message);
        break;
    case kUIMsgHotCueInfo: {
        // A missing number means index 0, so such a message writes the first segment. The range
        // check below drops indexes the plot has no segment for: with 8 segments, 0 to 7 pass and
        // 8 is ignored. kEnable defaults to true here, unlike in most of the other cases.
        const int index = intParam(message, UIKey::kHotCueNumber, 0);
        zo::vekit::String label;
        readParam(message, UIKey::kText, label);
        if (m_mainPlot != nullptr && index >= 0 && index < m_mainPlot->segmentCount()) {
            m_mainPlot->setSegment(index, int64Of(message, UIKey::kStart), int64Of(message, UIKey::kEnd),
                intParam(message, UIKey::kHotCueColor, 0), boolParam(message, UIKey::kEnable, true), label);
        }
        break;
    }
    case kUIMsgColdCueMarkers:
        if (m_mainPlot != nullptr) {
            m_mainPlot->setSegmentsEnabled(boolParam(message, UIKey::kEnable, false));
        }
        break;
    case kUIMsgDeckTouchMode:
        handleTouchModeChange(intParam(message, UIKey::kIntValue, 0));
        break;
    case kUIMsgDriftModeAvailable:
        // The flag is stored before relayout, so the layout runs with the new availability.
        m_driftAvailable = boolParam(message, UIKey::kEnable, false);
        hideIfPresent(m_driftTouchMap, !m_driftAvailable);
        relayout(true);
        break;
    case kUIMsgKeylockState:
        // The lit state of the header stack was set before the switch; what is left is the flag,
        // the BPM popup and whether the stack is shown.
        m_keylockOn = boolParam(message, UIKey::kEnable, true);
        if (m_bpmProp != nullptr) {
            m_bpmProp->setKeylock(m_keylockOn);
        }
        showKeylockStack();
        break;
    case kUIMsgRestoreTextures:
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
            // The mode is an offset from the first row button's id, the reverse of the subtraction
            // in handleButton, so the three kSlicerRow ids must stay consecutive and in mode
            // order. A mode outside 0 to 2 keeps the current selection, yet the message still goes
            // on to the base deck.
            const int mode = intParam(message, UIKey::kIntValue, 0);
            if (mode >= 0 && mode <= 2) {
                m_slicerSelector->selectMode(deck_widget::kSlicerRowLoop + mode);
            }
        }
        UIBaseDeck::handleEngineMessage(message);
        updateSlicerSelectorShown();
        break;
    }
    case kUIMsgDeckTransientsFile: {
        zo::vekit::String path;
        readParam(message, UIKey::kText, path);
        if (m_mainPlot != nullptr) {
            m_mainPlot->loadTransients(path);
        }
        break;
    }
    case kUIMsgShowTransients:
        if (m_mainPlot != nullptr) {
            m_mainPlot->setShowTransients(boolParam(message, UIKey::kEnable, false));
        }
        break;
    case kUIMsgHotCueDrawer: {
        int position = -1;
        // The message names a deck by position. One without a position, or meant for another deck,
        // leaves this drawer alone.
        if (readParam(message, UIKey::kIntValue, position) && position == m_deckPosition) {
            const bool open = boolParam(message, UIKey::kEnable, false);
            // Off the pad in display mode 3 the drawer itself is not opened; only the set-cue
            // button takes on the open state, which handleButton later reads to decide which way
            // to toggle.
            if (!pad && m_displayMode == 3) {
                if (m_setCue != nullptr) {
                    m_setCue->setActive(open);
                }
            } else {
                setHotCueDrawerOpen(open);
            }
        }
        // Sent whichever deck the message was meant for, even if nothing changed on this one.
        zo::vekit::UIMessage changed(kUIMsgDeckHeaderChanged);
        sendUpMessage(changed);
        break;
    }
    case kUIMsgStreamingBlocked:
        m_streamingBlocked = boolParam(message, UIKey::kEnable, false);
        updateLoadingBlock();
        break;
    default:
        UIBaseDeck::handleEngineMessage(message);
        break;
    }
}

// The selector gives way to either pane: it is shown only when both are closed. This uses
// setShown, separate from the hidden flag that follows m_slicerShown.
void UITrackDeck::updateSlicerSelectorShown()
{
    if (m_slicerSelector != nullptr) {
        m_slicerSelector->setShown(!isEqPaneOpen() && !isFxPaneOpen());
    }
}

// Runs the press, hold and release of the FX and EQ buttons through one path, with references
// choosing which pane is "this" and which is "other". Example: EQ is open and FX is pressed, so
// m_reopenEq becomes 1 and the FX pane is requested; the hold raises it to 2; the release closes
// FX and asks for EQ again.
void UITrackDeck::handleFxButton(int type)
{
    // Depends on the enum order: the three FX types come before the three EQ types, and each trio
    // runs pressed, held, released without gaps. kUIMsgEqButtonHeld minus kUIMsgEqButtonPressed
    // gives stage 1.
    const bool fx = type <= static_cast<int>(kUIMsgFxButtonReleased);
    const int stage = type - static_cast<int>(fx ? kUIMsgFxButtonPressed : kUIMsgEqButtonPressed);
    // The pane of the button, and the other one it pushes aside.
    const bool thisOpen = fx ? m_fxPaneOpen : m_eqPaneOpen;
    const bool otherOpen = fx ? m_eqPaneOpen : m_fxPaneOpen;
    // Steps through 0 (nothing to bring back), 1 (the other pane was open at the press) and 2 (the
    // press also became a hold, so the release restores that pane).
    int& reopenOther = fx ? m_reopenEq : m_reopenFx;
    bool& held = fx ? m_fxButtonHeld : m_eqButtonHeld;
    auto requestThis = [this, fx](bool open) { fx ? requestFxPaneOpen(open, false) : requestEqPaneOpen(open, false); };
    switch (stage) {
    case 0:
        // Pressing the button of a pane that is already open closes it, so there is nothing to
        // restore and any older value is cleared.
        reopenOther = thisOpen ? 0 : (otherOpen ? 1 : 0);
        if (thisOpen) {
            // While the other pane is being touched, this one is not opened at once; the wish is
            // only recorded in a request flag.
            requestThis(false);
        } else if (otherOpen && paneTouched(!fx)) {
            (fx ? m_reopenFxRequest : m_reopenEqRequest) = true;
        } else {
            requestThis(true);
        }
        break;
    case 1:
        held = true;
        // Only a 1 is raised to 2. A hold that began with the other pane closed stays at 0, and
        // the release restores nothing.
        reopenOther = reopenOther != 0 ? 2 : 0;
        break;
    default:
        // Without the held flag the release does nothing, and a pane opened by the press stays
        // open.
        if (!held) {
            break;
        }
        requestThis(false);
        if (reopenOther == 2) {
            // The same deferral in the other direction: if the closing pane is still touched,
            // reopening the other one is recorded as a request.
            if (paneTouched(fx)) {
                (fx ? m_reopenEqRequest : m_reopenFxRequest) = true;
            } else {
                fx ? requestEqPaneOpen(true, false) : requestFxPaneOpen(true, false);
            }
        }
        break;
    }
}

// Slots 0 to 2 share one header stack and slot 4 has its own; any other slot is ignored. The
// header is touched only when a slot's hold state changes, so repeated messages do not restart the
// animation.
void UITrackDeck::handleFxSlotState(const zo::vekit::UIMessage& message)
{
    const int slot = intParam(message, UIKey::kFxSlot, 0);
    const bool hold = boolParam(message, UIKey::kHold, false);
    if (slot == 4) {
        if (hold != m_slotHeld[4]) {
            m_slotHeld[4] = hold;
            if (m_header != nullptr) {
                m_header->showButton(deck_widget::kHeaderEqFxHold, hold, true);
            }
        }
    } else if (slot >= 0 && slot <= 2) {
        if (hold != m_slotHeld[slot]) {
            m_slotHeld[slot] = hold;
            if (m_header != nullptr) {
                // The shared stack stays up while at least one of the three is held: with slots 0
                // and 2 held, releasing 0 keeps it and releasing 2 then hides it.
                m_header->showButton(deck_widget::kHeaderFxHold, m_slotHeld[0] || m_slotHeld[1] || m_slotHeld[2], true);
            }
        }
    }
}

void UITrackDeck::handleSyncState(const zo::vekit::UIMessage& message)
{
    const int mode = intParam(message, UIKey::kSyncMode, 0);
    const bool phase = boolParam(message, UIKey::kPhase, false);
    // Stricter than the header, whose lights follow the mode alone: the deck counts as synced only
    // if the mode is also marked valid. This flag then decides whether master tempo messages
    // change the displayed BPM.
    m_synced = boolParam(message, UIKey::kSyncModeValid, false) && mode != 0;
    if (m_header != nullptr) {
        m_header->setButtonActive(deck_widget::kHeaderSync, mode != 0);
        m_header->setButtonActive(deck_widget::kHeaderSyncOff, mode != 0);
        // The two sync stacks share one place in turn: exactly one is asked to show, chosen by the
        // phase flag, and both carry the same lit state.
        m_header->showButton(deck_widget::kHeaderSync, phase, false);
        m_header->showButton(deck_widget::kHeaderSyncOff, !phase, false);
    }
    if (m_synced) {
        showBpm(0);
    }
}

void UITrackDeck::handleSlicerState(const zo::vekit::UIMessage& message)
{
    m_slicerShown = boolParam(message, UIKey::kEnable, false);
    if (m_mainPlot != nullptr) {
        // With the slicer off the plot goes back to a single row; with it on, a missing count
        // means 3.
        m_mainPlot->setSlicerRowCount(m_slicerShown ? intParam(message, UIKey::kIntValue, 3) : 1);
    }
    setViewMargins();
    // Outside slicer mode the selector must stay hidden, so only the flag is kept; entering the
    // mode applies it.
    if (m_touchMode == kDeckModeSlicer) {
        hideIfPresent(m_slicerSelector, !m_slicerShown);
    }
}

// Moves the plot, freeze button, animator and overlays to the state of the new touch mode. Except
// for grid editing, m_touchMode keeps the old mode until the switch is done, so helpers called
// from the cases still see the mode being left.
void UITrackDeck::handleTouchModeChange(int mode)
{
    const int old = m_touchMode;
    m_albumArtSlide = old == kDeckModeSlicer && m_slicerShown && mode != kDeckModeSlicer;
    // Leaving slicer mode needs a new layout whether or not the slicer was shown; entering it sets
    // the flag in its own case.
    bool relayoutNeeded = m_albumArtSlide || (old == kDeckModeSlicer && mode != kDeckModeSlicer);
    auto freeze = [this](bool back, bool active) {
        if (m_freeze != nullptr) {
            m_freeze->setBackMode(back);
            m_freeze->setFreezeActive(active);
        }
    };
    auto stripeNav = [this](bool on) {
        if (m_mainPlot != nullptr) {
            m_mainPlot->setStripeTint(on);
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
    // Taking the overlay away also hides the selector, but showing it does not reveal the
    // selector, since that depends on m_slicerShown.
    auto slicerOverlay = [this](bool shown) {
        if (m_mainPlot != nullptr) {
            m_mainPlot->setSlicerOverlayVisible(shown);
        }
        if (!shown) {
            hideIfPresent(m_slicerSelector, true);
        }
    };
    // Rebases each touch to where it is now, so the distance between start and current is zero at
    // the mode change and earlier movement does not carry over.
    auto startPoints = [this]() {
        for (DeckPlotTouch& touch : m_touch) {
            touch.start = touch.current;
        }
    };
    switch (mode) {
    case kDeckModeScratch:
    case kDeckModeLoop:
        freeze(false, false);
        m_animator.setHeld(false, true);
        stripeNav(false);
        m_scratchDeadline = 0;
        setGridEditMode(false, false);
        updateTouchBeats(0);
        // Only scratch mode clears the held-loop band; going to loop mode leaves it as it was.
        if (mode == kDeckModeScratch && m_mainPlot != nullptr) {
            m_mainPlot->setHeldLoopBand(false);
        }
        segments(false);
        slicerOverlay(false);
        break;
    case kDeckModeHeldLoop:
        zoomToHeldLoop();
        if (m_mainPlot != nullptr) {
            m_mainPlot->setHeldLoopBand(false);
        }
        startPoints();
        segments(false);
        slicerOverlay(false);
        break;
    // Unlike the docked held loop, this keeps the current zoom and turns the band on.
    case kDeckModeHeldLoopUndocked:
        if (m_mainPlot != nullptr) {
            m_mainPlot->setHeldLoopBand(true);
        }
        startPoints();
        segments(false);
        slicerOverlay(false);
        break;
    case kDeckModeStripe:
        setGridEditMode(false, false);
        stripeNav(true);
        // Sets only the back mode and leaves the button's active state alone, which is why the
        // freeze helper is not used.
        if (m_freeze != nullptr) {
            m_freeze->setBackMode(true);
        }
        segments(true);
        m_stripeNavStart = zo::vekit::currentTime();
        slicerOverlay(false);
        break;
    case kDeckModeFreeze:
        setGridEditMode(false, true);
        freeze(false, true);
        stripeNav(false);
        m_animator.setHeld(true, true);
        updateTouchBeats(0);
        segments(true);
        slicerOverlay(false);
        break;
    case kDeckModeFrozenUnlatched:
        freeze(false, true);
        stripeNav(false);
        m_animator.setHeld(true, true);
        // The slider is due 0.15 seconds from now. It is centred on the first touch and takes over
        // that touch's id, so m_touch[0] must hold the finger that caused the change.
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
    // The same state as the unlatched mode above, without the latch slider.
    case kDeckModeFrozenUnlatchedHW:
        freeze(false, true);
        stripeNav(false);
        m_animator.setHeld(true, true);
        updateTouchBeats(0);
        segments(true);
        slicerOverlay(false);
        break;
    case kDeckModeSlicer:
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
            // Two separate conditions: hidden follows the slicer state, while on the pad shown
            // also requires both panes to be closed. Off the pad the mixed view is refreshed
            // instead.
            m_slicerSelector->setHidden(!m_slicerShown);
            if (m_isPad) {
                m_slicerSelector->setShown(!m_fxPaneOpen && !m_eqPaneOpen);
            } else {
                m_slicerSelector->setMixedView(m_displayMode == 3);
            }
        }
        relayoutNeeded = true;
        break;
    case kDeckModeGridEdit:
        m_touchMode = mode; // grid editing reads it
        setGridEditMode(true, false);
        // Both touches are reset to defaults, so positions and ids from the previous mode do not
        // leak into grid editing.
        m_touch[0] = DeckPlotTouch();
        m_touch[1] = DeckPlotTouch();
        segments(false);
        stripeNav(false);
        slicerOverlay(false);
        break;
    // Holds the plot like the frozen modes but hides the segments; the freeze button and stripe
    // tint keep their earlier look.
    case kDeckModeFrozenSetCue:
        m_animator.setHeld(true, true);
        updateTouchBeats(0);
        segments(false);
        slicerOverlay(false);
        break;
    case kDeckModeOpenLoop:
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
        state.set(UIKey::kEnable, mode == kDeckModeGridEdit);
        state.set(UIKey::kDeckId, getId());
        sendUpMessage(state);
    }
    // Set before the relayout below, so the layout code runs with the new mode.
    m_touchMode = mode;
    if (relayoutNeeded) {
        relayoutAnimated(0.0f, zo::vekit::UIAnimation::kEaseInOut);
        layoutContents();
    }
}

// Fits the view so that the loop's start lies under the left finger and its end under the right
// one, then ties each finger to its loop edge through lastTime. The touches are references, so
// these writes stay in the deck.
void UITrackDeck::zoomToHeldLoop()
{
    DeckPlotTouch& left = leftTouch();
    DeckPlotTouch& right = rightTouch();
    m_animator.fitTwoTouches(m_loopStart, m_loopEnd, left.current, right.current, true);
    Command command(kCmdPlotScrollTo);
    // Read after the fit, so the command carries the new position rather than the one before the
    // zoom.
    command.setParam(CommandKey::kTrackTime, m_animator.viewPosition());
    sendDeckCommand(command);
    left.lastTime = m_loopStart;
    right.lastTime = m_loopEnd;
}

// The base deck sees every message first and its result is ignored; the return value tells only
// whether this class handled the message.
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

// Passes a slicer touch on as a command, with the touch id letting the down, move, up and cancel
// of one finger be matched. A message without a cell sends -1 for row and column.
void UITrackDeck::sendSlicerPad(int commandType, const zo::vekit::UIMessage& message)
{
    Command command(commandType);
    command.setParam(CommandKey::kTouchId, static_cast<unsigned>(intParam(message, UIKey::kTouchId, 0)));
    command.setParam(CommandKey::Slicer::kRow, intParam(message, UIKey::kCellRow, -1));
    command.setParam(CommandKey::Slicer::kColumn, intParam(message, UIKey::kCellColumn, -1));
    sendDeckCommand(command);
}

// Handles presses first, then cancels; whatever is left is a release, since handleMessage passes
// only those three types. An id without a case returns false.
bool UITrackDeck::handleButton(const zo::vekit::UIMessage& message)
{
    const int id = intParam(message, UIKey::kId, 0);
    const uint32_t type = message.getType();
    const double now = zo::vekit::currentTime();
    // Sampled before any case can change it, so pad commands report the edit mode in force when
    // the message arrived.
    const bool editMode = m_hotCues != nullptr && m_hotCues->isEditMode();
    auto send = [this](int commandType) {
        Command command(commandType);
        sendDeckCommand(command);
    };
    if (type == kUIMsgButtonPressed) {
        switch (id) {
        case deck_widget::kTapButton:
            send(kCmdQueryDeckTap);
            return true;
        case deck_widget::kHotCueTrash:
            // The time is noted only when the press starts edit mode. A press made while already
            // editing keeps the old time, which lets its release end the mode.
            if (!editMode) {
                m_trashPressTime = now;
            }
            if (m_hotCues != nullptr) {
                m_hotCues->setEditMode(true);
            }
            return true;
        case deck_widget::kHotCueButton: {
            const int tag = intParam(message, UIKey::kTag, -1);
            Command command(kCmdHotCuePadDown);
            command.setParam(CommandKey::kPad, tag);
            command.setParam(CommandKey::Cue::kPadEdit, editMode);
            sendDeckCommand(command);
            // In edit mode a pad press starts no hold timer.
            if (!editMode) {
                m_hotCueHoldDeadline = now + kHotCueHold;
                m_heldHotCue = tag;
            }
            return true;
        }
        case deck_widget::kSetCue:
            // The pads and this button share one deadline and one m_heldHotCue, so pressing it
            // while a pad is down must not overwrite the pad's timer. Here -1 stands for the
            // button itself rather than a pad.
            if (m_hotCues == nullptr || !m_hotCues->isAnyButtonPressed()) {
                m_hotCueHoldDeadline = now + kHotCueHold;
                m_heldHotCue = -1;
            }
            return true;
        case deck_widget::kSlicerRowLoop:
        case deck_widget::kSlicerRowTurntable:
        case deck_widget::kSlicerRowPitch: {
            Command command(kCmdSlicerRowMode);
            command.setParam(CommandKey::Slicer::kRowMode, id - deck_widget::kSlicerRowLoop);
            sendDeckCommand(command);
            return true;
        }
        default:
            return false;
        }
    }
    if (type == kUIMsgButtonCancelled) {
        // A cancelled press ends edit mode regardless of how long it lasted; the tap rule applies
        // to releases alone.
        if (id == deck_widget::kHotCueTrash) {
            if (m_hotCues != nullptr) {
                m_hotCues->setEditMode(false);
            }
            return true;
        }
        if (id == deck_widget::kHotCueButton) {
            int tag = 0;
            // Without a tag there is no pad to name, so no command is sent and the hold timer is
            // left running.
            if (readParam(message, UIKey::kTag, tag)) {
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
    case deck_widget::kTempoStep: {
        const int tag = intParam(message, UIKey::kTag, 0);
        // The tag counts half steps: 1 is 0.5x, 2 is 1x, 3 is 1.5x and 4 is 2x.
        const double multiplier = tag * 0.5;
        // The default decimal form of a double, as a standard stream writes it.
        char text[32];
        std::snprintf(text, sizeof text, "%gx", multiplier);
        Analytics::logEvent(
            zo::vekit::String("Edit BeatGrid"), zo::vekit::String("set"), zo::vekit::String(text), false);
        const float tempo = TrackDeckText::usableTempo(m_trackTempo);
        // Tag 2 sends the track's own tempo unadjusted and skips the range check. Other steps must
        // land strictly between 40 and 250: from a tempo of 128, 0.5x gives 64 and is sent, while
        // 2x gives 256 and is dropped. A missing tag gives 0 and is dropped too. The finite check
        // covers every tag.
        const float value = tag == 2 ? m_trackTempo : static_cast<float>(multiplier) * tempo;
        if (std::isfinite(value) && (tag == 2 || (value > 40.0f && value < 250.0f))) {
            Command command(kCmdSetTrackBpm);
            command.setParam(CommandKey::kTempo, value);
            sendDeckCommand(command);
        }
        // Runs even when the tempo was rejected and no command went out.
        markTempoStep();
        return true;
    }
    case deck_widget::kBeatFix:
        beatFix();
        return true;
    case deck_widget::kGridLock: {
        Command command(kCmdLockBeatgrid);
        m_track.writeToCommand(command);
        // Asks for the opposite of the lock state shown in the popup; without a popup the grid
        // counts as unlocked and the command asks to lock it.
        command.setParam(CommandKey::kEnable, !(m_bpmProp != nullptr && m_bpmProp->isLocked()));
        sendDeckCommand(command);
        return true;
    }
    case deck_widget::kPadModeRefresh:
    case deck_widget::kPadModeRefreshAlt:
        send(kCmdDeckPadModeRefresh);
        return true;
    case deck_widget::kHotCueTrash:
        // Pressed at 10.00 and released at 10.10, the 0.10 is a tap: edit mode stays and the
        // stored time moves back to 9.85. The next release, say at 10.21, measures 0.36 and ends
        // the mode. Moving the time back by the full limit makes this work however quick the
        // second tap is. A first press held longer than 0.15 ends the mode on its own release.
        if (now - m_trashPressTime > kTrashTap) {
            if (m_hotCues != nullptr) {
                m_hotCues->setEditMode(false);
            }
        } else {
            m_trashPressTime -= kTrashTap; // a short tap keeps edit mode until the next release
        }
        return true;
    case deck_widget::kHotCueButton: {
        Command command(kCmdHotCuePadUp);
        command.setParam(CommandKey::kPad, intParam(message, UIKey::kTag, -1));
        command.setParam(CommandKey::Cue::kPadEdit, editMode);
        sendDeckCommand(command);
        // Clears the pending hold so it cannot still run out after the pad is up.
        m_hotCueHoldDeadline = 0;
        return true;
    }
    case deck_widget::kSetCue:
        // A deadline still standing makes this a tap, which toggles the drawer from the button's
        // active state; with no button it opens. Once the deadline is cleared, the release sends
        // the cancel command instead. A pad released in between clears it too, as they share it.
        if (m_hotCueHoldDeadline != 0) {
            m_hotCueHoldDeadline = 0;
            setHotCueDrawerOpen(!(m_setCue != nullptr && m_setCue->isActive()));
        } else {
            Command command(kCmdHotCueSetCancel);
            command.setParam(CommandKey::Cue::kPadEdit, editMode);
            sendDeckCommand(command);
        }
        return true;
    case deck_widget::kAlbumArtButton: {
        zo::vekit::UIMessage tapped(kUIMsgCoverArtTapped);
        tapped.set(UIKey::kDeckId, getId());
        sendUpMessage(tapped);
        return true;
    }
    // Like the keylock button below, this only sends a command; the header changes when the engine
    // reports the new state back.
    case deck_widget::kHeaderCue:
        send(kCmdToggleDeckCue);
        return true;
    case deck_widget::kFreezeButton:
        send(kCmdFreezeToggle);
        return true;
    case deck_widget::kDriftMode:
        send(kCmdToggleDriftMode);
        return true;
    case deck_widget::kShowBpmProp:
        setTempoPopupOpen(!m_tempoPopupOpen);
        return true;
    case UIOptionsPad::kTwoFingerId:
        // With the switch present its state leads and m_optionsToggle copies it, so the two cannot
        // drift apart. Without it the flag is flipped alone.
        if (m_optionsPad != nullptr && m_optionsPad->twoFingerSwitch() != nullptr) {
            zo::vekit::UIButton* toggle = m_optionsPad->twoFingerSwitch();
            toggle->setActive(!toggle->isActive());
            m_optionsToggle = toggle->isActive();
        } else {
            m_optionsToggle = !m_optionsToggle;
        }
        return true;
    case deck_widget::kHeaderSync: {
        Command command(kCmdSetSync);
        // Asks for the opposite of the state in the message, so a missing kEnable turns sync on.
        // The other sync stack asks for on regardless.
        command.setParam(CommandKey::kEnable, !boolParam(message, UIKey::kEnable, false));
        sendDeckCommand(command);
        return true;
    }
    case deck_widget::kHeaderSyncOff: {
        Command command(kCmdSetSync);
        command.setParam(CommandKey::kEnable, true);
        sendDeckCommand(command);
        return true;
    }
    // Both hold stacks send the same command; the parameter set on it, kSnapshot here and kReset
    // below, tells them apart.
    case deck_widget::kHeaderEqFxHold: {
        Command command(kCmdSelectDeckFx);
        command.setParam(CommandKey::Fx::kSnapshot, true);
        sendDeckCommand(command);
        return true;
    }
    case deck_widget::kHeaderFxHold: {
        Command command(kCmdSelectDeckFx);
        command.setParam(CommandKey::Fx::kReset, true);
        sendDeckCommand(command);
        return true;
    }
    case deck_widget::kHeaderKeylock:
        send(kCmdToggleKeylock);
        return true;
    default:
        return false;
    }
}

} // namespace zo::kesk
