// Beat-grid editing on the track deck, the touch-beat length derived from
// the waveform's zoom, the zoom steps in beats, and the loop-range, beat-grid
// and tempo-value messages that drive them.

#include <cmath>

#include "DeckTiming.h"
#include "DeckTouchBeats.h"
#include "FindChild.h"
#include "TrackDeckText.h"
#include "UIBpmPropWindow.h"
#include "UICrossfadeButton.h"
#include "UIDynamicButtonGroup.h"
#include "UIGridEditor.h"
#include "UITouchMapper.h"
#include "UITrackDeck.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "app/ui/waveform/UIScrollingPlot.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

namespace {

// Switches the deck in and out of beat-grid editing and turns loop, zoom and tempo messages into
// plot changes and deck commands. Entering calls snapGridEditView, which fits four beats between
// the editor's two bars, and a changed grid fits them again once the editor is shown. The zoom and
// loop handlers change the animator's zoom first and update the touch length afterwards, because
// that length is derived from the animator's target zoom. m_gridEdited gathers whether the grid
// was changed during a session, and leaving reads it to decide whether to log an event.
constexpr int64_t kLongestEditSpan = 60000000; // 6 s
// Both limits are four beats, the stretch fitted between the bars, at the tempo bounds
// handleTempoValue checks: 4 * 60 / 40 = 6 s and 4 * 60 / 250 = 0.96 s.
constexpr int64_t kShortestEditSpan = 9600000; // 0.96 s

} // namespace

// Repeated requests are dropped, with entering counted as already on and leaving as already off.
// The state gets no further than kGridEntering or kGridLeaving here, while handleBeatgridChanged
// waits for kGridShown before it refits the view.
void UITrackDeck::setGridEditMode(const bool& on, const bool& keepZoom)
{
    if (on && (m_gridEditorState == kGridEntering || m_gridEditorState == kGridShown)) {
        return;
    }
    if (!on && (m_gridEditorState == kGridHidden || m_gridEditorState == kGridLeaving)) {
        return;
    }
    if (on) {
        if (m_mainPlot != nullptr && m_gridEditor != nullptr) {
            // The limits apply to the pixels between the bars, not to the whole waveform: with
            // bars at 0.1 and 0.9 of 1000 pixels, 6 s or 0.96 s has to fill 800.
            const float span = (m_gridEditor->secondBarFraction() - m_gridEditor->firstBarFraction()) * m_waveformWidth;
            m_mainPlot->setZoomLimits(m_mainPlot->zoomForDuration(kLongestEditSpan, span),
                m_mainPlot->zoomForDuration(kShortestEditSpan, span));
        }
        setHotCueDrawerOpen(false);
        requestFxPaneOpen(false, false);
        requestEqPaneOpen(false, false);
        snapGridEditView(true, true, true);
        m_gridEditorState = kGridEntering;
        m_gridEdited = false;
        m_beatFixCounted = false;
    } else {
        if (m_mainPlot != nullptr) {
            m_mainPlot->resetZoomLimits();
        }
        if (keepZoom) {
            m_animator.restoreZoom(true);
            m_resyncPending = true;
        } else {
            m_animator.setHeld(false, true);
        }
        hideIfPresent(m_gridEditor, true);
        m_gridEditorState = kGridLeaving;
        m_beatFixCounted = false;
        if (m_gridEdited) {
            Analytics::logEvent(zo::vekit::String("Beatgrid Editing Done"), zo::vekit::String("DateTimeStamp"),
                DateTime::getCurrentTimestampText(true), false);
        }
        Command done(kCmdBeatgridEditDone);
        done.setParam(CommandKey::kDeckPosition, m_deckPosition);
        sendDeckCommand(done);
        if (m_bpmProp != nullptr) {
            m_bpmProp->hideTapper();
        }
    }
    showHeaderForGridEdit(on);
}

void UITrackDeck::showHeaderForGridEdit(bool on)
{
    // Set first because layoutHeaderTexts, called at the end, reads it to hide the key and tempo;
    // setTempoPopupOpen also leaves the popup alone while it is true.
    m_gridEditOn = on;
    // Grid editing shows the tempo popup itself and closes the gauge's.
    m_tempoPopupOpen = false;
    if (m_showBpmProp != nullptr) {
        m_showBpmProp->setActive(false);
    }
    if (m_mainPlot != nullptr) {
        m_mainPlot->setGridEditLine(on);
        m_mainPlot->setShowBeatGrid(!on);
    }
    hideIfPresent(m_bpmProp, !on);
    hideIfPresent(m_bpmPropTouchMap, !on);
    if (on) {
        hideIfPresent(m_header, true);
        hideIfPresent(m_showBpmProp, true);
        hideIfPresent(m_bpmTouchMap, true);
    }
    if (!m_isPad && on) {
        for (zo::vekit::UIItem* item : std::initializer_list<zo::vekit::UIItem*> {
                 m_albumArt, m_albumArtShadow, m_albumArtButton, m_artist, m_title }) {
            hideIfPresent(item, true);
        }
    }
    if (on) {
        for (zo::vekit::UIItem* item : std::initializer_list<zo::vekit::UIItem*> { m_heart, m_note, m_bpm, m_key }) {
            hideIfPresent(item, true);
        }
    } else if (!m_track.isNull()) {
        hideIfPresent(m_header, false);
        hideIfPresent(m_showBpmProp, false);
        hideIfPresent(m_bpmTouchMap, false);
        if (!m_isPad) {
            for (zo::vekit::UIItem* item : std::initializer_list<zo::vekit::UIItem*> { m_artist, m_title }) {
                hideIfPresent(item, false);
            }
        }
    }
    // No row ends at this value, so layoutHeaderTexts gets past its early return and applies the
    // new mode.
    m_lastHeaderX = -1e9f;
    layoutHeaderTexts();
}

// Snaps an anchor to the grid, moves it by groups of four beats until it lies near the position,
// then has the animator put it at the first bar and the beat four later at the second. Without a
// plot no command is sent.
void UITrackDeck::snapGridEditView(bool animate, bool floorToGrid, bool fromPlayPosition)
{
    if (m_thumbnail != nullptr) {
        m_thumbnail->setViewportBlue(false);
    }
    if (m_mainPlot == nullptr) {
        return;
    }
    m_mainPlot->setStripeTint(false);
    // Depends on the playhead's present place in the plot, so it must be worked out before
    // setPlayheadFraction moves the playhead to the middle below.
    const float x = fromPlayPosition ? m_mainPlot->timeToX(m_position.m_playTime) - m_mainPlot->getOrigin().x
            - m_mainPlot->getWidth() * m_mainPlot->playheadFraction()
                                     : m_animator.zoomWindowOffset();
    int64_t anchor = m_mainPlot->snapOffsetToGrid(x, 4.0f, floorToGrid);
    const int64_t beat = m_mainPlot->beatsToTicks(1.0f);
    if (beat > 0) {
        // One step instead of a loop of 4-beat moves: the anchor ends within
        // two beats of the position less two beats.
        const int64_t d = m_mainPlot->getPosition() - 2 * beat - anchor;
        const int64_t fourBeats = 4 * beat;
        if (d < -2 * beat || d > 2 * beat) {
            // Integer division cuts toward zero, so each direction rounds a positive amount up.
            // With d at 7 beats the steps are (5 beats + 4 beats - 1 tick) / 4 beats = 2: the
            // anchor moves 8 beats and d becomes -1. With d at -3 beats, one step back leaves d at
            // 1.
            const int64_t steps
                = d < 0 ? -((-d - 2 * beat + fourBeats - 1) / fourBeats) : (d - 2 * beat + fourBeats - 1) / fourBeats;
            anchor += steps * fourBeats;
        }
    }
    m_gridAnchor = anchor;
    const zo::vekit::UIPoint origin = m_mainPlot->getOrigin();
    const float width = m_mainPlot->getWidth();
    const float left = m_gridEditor != nullptr ? m_gridEditor->firstBarFraction() : 0.1f;
    const float right = m_gridEditor != nullptr ? m_gridEditor->secondBarFraction() : 0.9f;
    const zo::vekit::UIPoint leftPoint(left * width + origin.x, origin.y);
    const zo::vekit::UIPoint rightPoint(right * width + origin.x, origin.y);
    m_mainPlot->setPlayheadFraction(0.5f);
    m_animator.fitTwoTouches(anchor, anchor + m_mainPlot->beatsToTicks(4.0f), leftPoint, rightPoint, animate);
    Command anchorCommand(kCmdSetGridAnchor);
    anchorCommand.setParam(CommandKey::kTrackTime, anchor);
    sendDeckCommand(anchorCommand);
    m_redraw = true;
    Command scroll(kCmdPlotScrollTo);
    scroll.setParam(CommandKey::kTrackTime, m_animator.viewPosition());
    sendDeckCommand(scroll);
}

void UITrackDeck::updateTouchBeats(int twoBeatAllowed)
{
    stepTouchBeats(0, twoBeatAllowed);
}

void UITrackDeck::stepTouchBeats(int step, int twoBeatAllowed)
{
    float z = DeckTouchBeats::normalisedZoom(m_animator.targetZoom(), m_trackTempo);
    // Differing flags mean exactly one pane is open; with both or neither the zoom is taken as it
    // is.
    if (m_touchMode == kDeckModeSlicer && m_fxPaneOpen != m_eqPaneOpen) {
        z *= 2; // the slicer view is half as wide
    }
    m_touchBeats = step == 0 ? DeckTouchBeats::lengthForZoom(z, m_isPad, twoBeatAllowed == 1, m_touchBeats)
                             : DeckTouchBeats::steppedLength(z, m_isPad, step, twoBeatAllowed == 1, m_touchBeats);
    if (m_mainPlot != nullptr) {
        // A two-beat length gives a rate scale of 0.5 here and a kGridBeats of 2.0 in the command
        // below. Requiring at least 1 keeps a zero length out of the division.
        m_mainPlot->setRateScale(m_animator.isHeld() && m_touchBeats >= 1
                ? static_cast<float>(DeckTouchBeats::kTicksPerBeat) / static_cast<float>(m_touchBeats)
                : 1.0f);
    }
    Command command(kCmdDeckSetTouchBeats);
    command.setParam(
        CommandKey::kGridBeats, static_cast<float>(m_touchBeats) / static_cast<float>(DeckTouchBeats::kTicksPerBeat));
    sendDeckCommand(command);
}

// Turns the visible span into beats, looks up a step and turns that back into time. At 120 BPM, 8
// s is 16 beats; a step of 8 beats would then give 8 * 60 / 120 = 4 s.
void UITrackDeck::stepZoomBeats(int direction)
{
    if (m_mainPlot == nullptr) {
        return;
    }
    const float tempo = TrackDeckText::usableTempo(m_trackTempo);
    int64_t start = 0;
    int64_t end = 0;
    m_mainPlot->getVisibleRange(start, end);
    const double seconds = static_cast<double>(end - start) / kTicksPerSecond;
    const double beats = std::trunc(seconds * tempo / 60.0 * 4096.0) / 4096.0;
    const int index = DeckTouchBeats::zoomStepIndex(static_cast<float>(beats), direction);
    const double shown = std::trunc(DeckTouchBeats::zoomStepBeats(index) * 4096.0) / 4096.0;
    const auto duration = tempo != 0 ? static_cast<int64_t>(shown * 60.0 / tempo * kTicksPerSecond) : 0;
    m_animator.zoomToDuration(duration, m_waveformWidth);
}

void UITrackDeck::handleFreezeState(const zo::vekit::UIMessage& message)
{
    bool freezeMode = false;
    readParam(message, UIKey::kFreezeMode, freezeMode);
    int value = 0;
    const bool hasValue = readParam(message, UIKey::kIntValue, value);
    // In freeze mode the integer steps the touch length and the zoom is left alone. Otherwise the
    // integer steps the zoom, and a float factor takes precedence over it.
    if (freezeMode) {
        stepTouchBeats(value, 0);
        return;
    }
    bool final = true;
    readParam(message, UIKey::kFinalUpdate, final);
    float factor = 0;
    if (readParam(message, UIKey::kFloatValue, factor)) {
        m_animator.scaleZoom(final, factor);
    } else if (hasValue) {
        stepZoomBeats(value);
    }
    updateTouchBeats(0);
}

void UITrackDeck::handleLoopRange(const zo::vekit::UIMessage& message)
{
    int64_t start = 0;
    int64_t end = 0;
    bool twoBeat = false;
    readParam(message, UIKey::kStart, start);
    readParam(message, UIKey::kEnd, end);
    readParam(message, UIKey::kTwoBeat, twoBeat);
    if (m_mainPlot != nullptr) {
        m_mainPlot->setZoomLimits(-1, 40);
    }
    const bool onePane = m_fxPaneOpen != m_eqPaneOpen;
    const int segments = m_mainPlot != nullptr ? m_mainPlot->countVisibleChildren() : 0;
    const bool margins = m_isPad || m_displayMode != 3;
    // The range is shown as it is unless a pad has exactly one pane open and is either in slicer
    // mode or shows more than four segments.
    if (!onePane || (segments <= 4 && m_touchMode != kDeckModeSlicer) || !m_isPad) {
        m_animator.zoomToRange(start, end, margins);
    } else if (m_touchMode == kDeckModeSlicer) {
        m_animator.zoomToRangeAtFraction(m_fxPaneOpen ? 0.75f : 0.25f, true, m_loopStart, m_loopEnd);
    } else {
        // Half the length is added on each side, so a loop from 10 s to 14 s is shown from 8 s to
        // 16 s.
        const int64_t half = (end - start) / 2;
        m_animator.zoomToRange(start - half, end + half, true);
    }
    updateTouchBeats(twoBeat ? 1 : 0);
}

void UITrackDeck::handleBeatgridChanged(const zo::vekit::UIMessage& message)
{
    AssetResID id;
    id.readFromMessage(message);
    if (id != m_track) {
        return;
    }
    int64_t downbeat = 0;
    float bpm = 0;
    readParam(message, UIKey::kDownbeat, downbeat);
    readParam(message, UIKey::kBpm, bpm);
    const float oldTempo = TrackDeckText::usableTempo(m_trackTempo);
    const float newTempo = TrackDeckText::usableTempo(bpm);
    if (oldTempo != 0 && newTempo != 0) {
        m_animator.scaleSavedZooms(oldTempo / newTempo);
    }
    if (m_mainPlot != nullptr) {
        m_mainPlot->setBeatGrid(downbeat, m_trackTempo);
    }
    bool animate = true;
    readParam(message, UIKey::kAnimate, animate);
    // Has to follow setBeatGrid, since the snapping asks the plot for its grid and beat length. It
    // starts from the current window rather than the play position.
    if (m_gridEditorState == kGridShown) {
        snapGridEditView(animate, false, false);
    }
}

void UITrackDeck::handleTempoValue(const zo::vekit::UIMessage& message)
{
    zo::logger::Logger::instance().logf("HotCuePressed\n");
    float value = 1.0f;
    readParam(message, UIKey::kFloatValue, value);
    // -1 asks for a beat fix and is not a factor, so it must be caught before the multiplication.
    if (value == -1.0f) {
        beatFix();
        return;
    }
    const float tempo = TrackDeckText::usableTempo(m_trackTempo) * value;
    // Both ends are excluded: 120 doubled gives 240 and is sent, 130 doubled gives 260 and is not.
    if (std::isfinite(tempo) && tempo > 40.0f && tempo < 250.0f) {
        Command command(kCmdSetTrackBpm);
        command.setParam(CommandKey::kTempo, tempo);
        sendDeckCommand(command);
    }
    markTempoStep();
}

void UITrackDeck::markTempoStep()
{
    m_gridEdited = true;
    m_beatFixCounted = false;
}

// In a run of fixes the first one alone changes m_gridEdited, until a tempo step or a mode change
// clears m_beatFixCounted. The command is sent each time.
void UITrackDeck::beatFix()
{
    if (!m_beatFixCounted) {
        m_gridEdited = !m_gridEdited;
    }
    m_beatFixCounted = true;
    Command command(kCmdFixBeatgrid);
    sendDeckCommand(command);
}

} // namespace zo::kesk
