/*
 * Ties the two-deck controller's buttons, faders and encoders to session commands, and derives LED
 * values and meter levels from the session's state. The constructor fills the handler table once;
 * after that, input events run the bound handlers, which send commands through m_sender or the
 * bridge. updateFromControlState refreshes the m_controlState copy that handlers and LED code
 * read, so it belongs before updateLEDs. Filter turns wait in a queue per deck, which the tick
 * empties one step at a time.
 */
#include "core/hardware/OrrinMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/hardware/OutputAdapterPADO.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CurrentTime.h"

namespace {

// Means that no time is recorded. NaN compares unequal even to itself, so test for it with
// std::isnan; a time difference taken from it never exceeds a limit.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Segment 0 first: {upper dB, lower dB}.
constexpr float kSegments[5][2] = { { -15, -26 }, { -6, -15 }, { 0, -6 }, { 3, 0 }, { 6, 3 } };
constexpr int kMeterLEDs[2] = { 0, 5 };
constexpr int kPadLEDs[2][4] = { { 37, 40, 43, 46 }, { 49, 52, 55, 58 } };
// Same pad order as kPadLEDs: pad 0 of deck 0 is button 23 and LED 37. createMappingTable repeats
// these numbers, so change both together.
constexpr size_t kPadButtons[2][4] = { { 23, 22, 21, 20 }, { 7, 6, 5, 4 } };

// Per deck: the LEDs and buttons that the single-LED rows name.
struct DeckLEDs {
    int fxUnit, fxSlots[3], fxPanel, deckPanel, load, cued, drift, loopIn, loopOut, shift, sync, cue, play;
    size_t fxUnitButton, driftButton, cueButton;
};
// Filled by position, so the order must follow the struct. The last three numbers are buttons, not
// LEDs, and match fxUnit, drift and cue in kControls.
constexpr DeckLEDs kDeckLEDs[2] = {
    { 10, { 11, 12, 13 }, 14, 15, 24, 26, 31, 32, 33, 61, 62, 63, 64, 44, 29, 17 },
    { 18, { 19, 20, 21 }, 16, 17, 25, 30, 36, 34, 35, 65, 66, 67, 68, 34, 13, 1 },
};

float lit(bool on)
{
    return on ? 1.0f : 0.0f;
}

// Hold sync this long in beat-grid editing and its release leaves again.
constexpr double kGridHoldSeconds = 0.4;

// The filter encoders' recent step sizes, per deck (shared by every
// two-deck controller of the process).
struct FilterHistory {
    double sizes[2][4] = {};
    int ring[2] = { 0, 0 };
};
FilterHistory g_filterHistory;

// Per deck: the controls the table binds.
struct DeckControls {
    size_t play, cue, sync, jogTouch, headphoneCue, drift, loopIn, loopOut, loopPush, slicer, fxSlots[3], fxUnit,
        fxPanel, deckPanel, filterPush, load;
    size_t tempoFader, channelFader, dryWet, fxKnobs[3], eq[3];
    size_t jumpEncoder, loopEncoder, filterEncoder;
};
constexpr DeckControls kControls[2] = {
    { 16, 17, 18, 8, 28, 29, 30, 31, 49, 48, { 47, 46, 45 }, 44, 43, 42, 38, 27, 1, 7, 9, { 10, 11, 12 },
        { 17, 18, 19 }, 0, 1, 5 },
    { 0, 1, 2, 9, 12, 13, 14, 15, 52, 51, { 37, 36, 35 }, 34, 41, 40, 39, 26, 2, 8, 13, { 14, 15, 16 }, { 20, 21, 22 },
        3, 4, 6 },
};
constexpr size_t kSyncButton[2] = { 18, 2 };

} // namespace

// The handlers stay no-ops until createMappingTable runs last. An empty clock is replaced by
// currentTime, so m_clock can be called without a check.
OrrinMapping::OrrinMapping(OutputAdapter& output, ControlBridge& bridge, Clock clock)
    : Mapping<OrrinMapping>(output, kButtons, kAnalogs, kEncoders, bridge)
    , m_clock(clock ? std::move(clock) : Clock([] { return zo::vekit::currentTime(); }))
    , m_gridKeepAlive { kNone, kNone }
    , m_syncPressTime { kNone, kNone }
{
    for (LevelMeterModel& meter : m_meters) {
        for (const auto& segment : kSegments)
            meter.segments.push_back({ segment[0], segment[1], 0.0f });
    }
    refreshControlState();
    announceFeatures();
    createMappingTable();
}

void OrrinMapping::announceFeatures()
{
    m_features = ControllerFeatures(kFeatures);
    Command command(kCmdSetControllerFeatures);
    command.setParam(CommandKey::Controller::kFeatureBits, static_cast<unsigned int>(kFeatures));
    m_sender(command);
}

void OrrinMapping::updateFromControlState()
{
    refreshControlState();
    for (unsigned deck : m_decks) {
        m_meters[deck].update(m_controlState.getDeckLevel(deck));
        if (m_controlState.getMirroredFlag(deck)) {
            double now = m_clock();
            // The first tick in editing only starts the timer. Later the command goes out once
            // more than 2 seconds have passed, and the timer restarts. Leaving editing clears it,
            // so the next visit waits the full time again.
            if (std::isnan(m_gridKeepAlive[deck])) {
                m_gridKeepAlive[deck] = now;
            } else if (now - m_gridKeepAlive[deck] > kGridKeepAliveSeconds) {
                ZO::PADO2::sendDeckCommand126(m_sender, static_cast<int>(deck));
                m_gridKeepAlive[deck] = now;
            }
        } else {
            m_gridKeepAlive[deck] = kNone;
        }
        std::deque<double>& queue = m_filterQueues[deck];
        // The step is added to the filter value the session reports now, not to the last one sent.
        // Two queued steps of 0.05 on 0.5 give 0.55 on this tick and 0.6 on the next, provided the
        // session has taken the first.
        if (!queue.empty()) {
            float v = static_cast<float>(static_cast<double>(m_controlState.getFilterValue(deck)) + queue.front());
            v = std::max(std::min(v, 1.0f), 0.0f);
            // Within 0.02 of the middle the filter is switched off: 0.51 turns it off, 0.55 turns
            // it on. The value is sent either way.
            ZO::PADO2::setFilterOn(m_sender, static_cast<int>(deck), std::fabs(v - 0.5f) > 0.02f);
            ZO::PADO2::setFilter(m_sender, static_cast<int>(deck), v);
            queue.pop_front();
        }
    }
}

void OrrinMapping::updateDeckLEDs(unsigned deck)
{
    const DeckLEDs& leds = kDeckLEDs[deck];
    const ControlState& state = m_controlState;
    bool shift = buttonState(kShiftButton[deck]);
    m_output.setLED(leds.fxUnit, lit(buttonState(leds.fxUnitButton)));
    for (unsigned slot = 0; slot < 3; ++slot)
        m_output.setLED(leds.fxSlots[slot], lit(state.isFxSlotOn(deck, slot)));
    m_output.setLED(leds.fxPanel, lit(state.isFxPanelOpen(deck)));
    m_output.setLED(leds.deckPanel, lit(state.isDeckPanelOpen(deck)));
    m_output.setLED(leds.load, state.getSubBeatBlink(deck));
    m_output.setLED(leds.cued, lit(state.isTrackCued(deck)));
    // Shift with the button held lights the LED whatever the mode. With shift alone it is dark
    // even in drift mode, and without shift it shows the mode.
    float drift = 0.0f;
    if (buttonState(leds.driftButton) && shift)
        drift = 1.0f;
    else if (state.isDriftModeOn(deck))
        drift = shift ? 0.0f : 1.0f;
    m_output.setLED(leds.drift, drift);
    m_output.setLED(leds.loopIn, lit(state.isHotCueTouchMode(deck) || state.isLoopOn(deck)));
    m_output.setLED(leds.loopOut, lit(state.isLoopOn(deck)));
    m_output.setLED(leds.shift, lit(shift || state.getMirroredValue(deck) != 0 || state.getMirroredFlag(deck)));
    int sync = state.getSyncState(deck);
    m_output.setLED(
        leds.sync, lit(sync == 2 || (sync == 1 && state.getBeatBlink(deck) != 0.0f) || state.getMirroredFlag(deck)));
    // A held button wins over freeze mode, and freeze mode over a set cue. In freeze mode a blink
    // value of 1 gives 0.4 and 0 gives -0.2, so the LED swings between the levels for a set and an
    // unset cue.
    float cue = -0.2f;
    if (buttonState(leds.cueButton))
        cue = 1.0f;
    else if (state.isFreezeMode(deck))
        cue = 0.6f * state.getBeatBlink(deck) - 0.2f;
    else if (state.isCueSet(deck))
        cue = 0.4f;
    m_output.setLED(leds.cue, cue);
    m_output.setLED(leds.play, lit(shift ? state.isKeylockOn(deck) : state.isPlaying(deck)));
}

void OrrinMapping::updateLEDs()
{
    for (unsigned deck : m_decks)
        updateDeckLEDs(deck);
    for (unsigned deck : m_decks) {
        const auto& segments = m_meters[deck].segments;
        for (size_t s = 0; s < segments.size(); ++s) {
            float value = segments[s].value;
            // An empty segment is passed as -1, any other as its fill. With -10.5 dB shown,
            // segment 0 gives 1, segment 1 (-15 to -6) gives 0.5 and the other three give -1.
            m_output.setLED(kMeterLEDs[deck] + static_cast<int>(s), value == 0.0f ? -1.0f : value);
        }
        updateHotCueLEDs(deck);
    }
}

void OrrinMapping::updateHotCueLEDs(unsigned deck)
{
    const int* pads = kPadLEDs[deck];
    const size_t* buttons = kPadButtons[deck];
    // m_gridEntry holds this layer back during the sync press that starts editing, when shift is
    // still down from the same gesture; the pads keep their cue colours meanwhile.
    if (buttonState(kShiftButton[deck]) && m_controlState.getMirroredFlag(deck) && !m_gridEntry) {
        // The tempo layer: halve, double, reset and the grid lock.
        RangeValue range = m_controlState.getBpmRange(deck);
        // A pressed pad is full, an available one dim, and one whose result falls outside the
        // range dark. At a tempo of 100 the first pad asks for 50 and the second for 200; reset is
        // available at any tempo.
        double tempo = range.getValue();
        float b[3] = {
            buttonState(buttons[0]) ? 1.0f : (range.contains(tempo * 0.5) != 0.0 ? 0.2f : 0.0f),
            buttonState(buttons[1]) ? 1.0f : (range.contains(tempo * 2.0) != 0.0 ? 0.2f : 0.0f),
            buttonState(buttons[2]) ? 1.0f : 0.2f,
        };
        bool locked = range.getFlags() != 0;
        for (int p = 0; p < 3; ++p) {
            if (locked)
                m_output.setLEDRGBLevel(pads[p], 0.0f, 0.0f, 0.0f, 0.0f);
            else
                m_output.setLEDRGBLevel(pads[p], 0.0f, b[p], b[p], b[p]);
        }
        float lock = locked ? 1.0f : 0.2f;
        m_output.setLEDRGBLevel(pads[3], 0.0f, lock, lock, lock);
        return;
    }
    for (unsigned p = 0; p < 4; ++p) {
        ControlState::HotCueColour colour = m_controlState.getHotCueColour(deck, p);
        float k = buttonState(buttons[p]) ? 1.0f : 0.2f;
        m_output.setLEDRGBLevel(pads[p], colour.red * k, colour.green * k, colour.blue * k, colour.brightness * k);
    }
}

void OrrinMapping::resetFilterHistory()
{
    g_filterHistory = FilterHistory {};
}

void OrrinMapping::createMappingTable()
{
    using namespace ZO::PADO2;
    // The handlers capture deck numbers and table rows by value, so they can run after this loop
    // ends. They also capture this, so they must not outlive the mapping.
    for (unsigned d = 0; d < 2; ++d) {
        const DeckControls& c = kControls[d];
        const int deck = static_cast<int>(d);
        bindButton(c.play, [this, d, deck](bool pressed) {
            if (!pressed)
                return;
            if (shiftHeld(d))
                toggleKeylock(m_sender, deck);
            else
                playPause(m_sender, deck);
        });
        bindButton(c.cue, [this, d, deck, c](bool pressed) {
            restartTrackButton(m_sender, deck, pressed, buttonState(c.jogTouch), shiftHeld(d));
        });
        bindButton(c.sync, [this, d](bool pressed) { onSyncButton(d, pressed); });
        // Only a press during editing takes the first branch. A release always reaches the second,
        // so a bend hold begun before editing started is still ended.
        bindButton(kShiftButton[d], [this, d, deck](bool pressed) {
            if (pressed && m_controlState.getMirroredFlag(d))
                jogTouchAlt(m_sender, deck);
            else
                setBendHeldAndNotify(m_sender, m_bridge, deck, pressed);
        });
        for (int pad = 0; pad < 4; ++pad) {
            static constexpr size_t kPads[2][4] = { { 23, 22, 21, 20 }, { 7, 6, 5, 4 } };
            // While sync is held along with shift, as when entering editing, the pad counts as
            // unshifted.
            bindButton(kPads[d][pad], [this, d, deck, pad](bool pressed) {
                hotCuePad(m_sender, deck, pressed, shiftHeld(d) && !buttonState(kSyncButton[d]), pad);
            });
        }
        bindButton(c.jogTouch, [this, d, deck](bool pressed) { jogTouch(m_bridge, deck, pressed, shiftHeld(d)); });
        bindButton(c.headphoneCue, [this, deck](bool pressed) {
            if (pressed)
                toggleDeckCue(m_sender, deck);
        });
        bindButton(c.drift, [this, d, deck](bool pressed) {
            if (!pressed)
                return;
            if (shiftHeld(d))
                nudgeJog(m_sender, m_bridge, deck);
            else
                toggleDriftMode(m_sender, deck);
        });
        bindButton(
            c.loopIn, [this, d, deck](bool pressed) { OnLoopBtnEvent(m_sender, deck, 0, pressed, shiftHeld(d)); });
        bindButton(
            c.loopOut, [this, d, deck](bool pressed) { OnLoopBtnEvent(m_sender, deck, 1, pressed, shiftHeld(d)); });
        bindButton(c.loopPush, [this, deck](bool pressed) { toggleLoop(m_sender, deck, pressed); });
        bindButton(c.slicer, [this, deck](bool pressed) { slicerButton(m_sender, deck, pressed); });
        for (unsigned slot = 0; slot < 3; ++slot)
            bindButton(c.fxSlots[slot], [this, d, slot](bool pressed) { onFxSlotButton(d, pressed, slot); });
        bindButton(c.fxUnit, [this, d](bool pressed) {
            if (pressed)
                onFxUnitButton(d);
        });
        bindButton(c.fxPanel, [this, d, deck](bool pressed) {
            if (pressed)
                showFxPanel(m_sender, deck, !m_controlState.isFxPanelOpen(d));
        });
        bindButton(c.deckPanel, [this, d, deck](bool pressed) {
            if (pressed)
                showDeckPanel(m_sender, deck, !m_controlState.isDeckPanelOpen(d));
        });
        bindButton(c.filterPush, [this, deck](bool pressed) {
            if (!pressed)
                return;
            if (eitherShiftHeld()) {
                setDeckGain(m_sender, deck, 0.5f);
                return;
            }
            setFilterOn(m_sender, deck, false);
            setFilter(m_sender, deck, 0.5f);
        });
        bindButton(c.load, [this, deck](bool pressed) {
            if (pressed)
                loadOrDuplicateDeck(m_sender, eitherShiftHeld(), deck);
        });

        bindAnalog(c.tempoFader, [this, deck](float x) { setJogBend(m_bridge, deck, x); });
        bindAnalog(c.channelFader, [this, deck](float x) { setDeckMixValue(m_sender, deck, x); });
        bindAnalog(c.dryWet, [this, d](float x) { onDryWet(d, x); });
        for (int slot = 0; slot < 3; ++slot) {
            bindAnalog(c.fxKnobs[slot], [this, deck, c, slot](float x) {
                setFxParameter(m_sender, deck, slot, false, true, x, analogValue(c.dryWet));
            });
        }
        for (size_t band : c.eq) {
            // Moving one band sends all three. onAnalog stores the value before it calls the
            // handler, so analogValue already holds the new position and the argument can be
            // ignored. The call takes eq[2] first, not eq[0].
            bindAnalog(band, [this, deck, c](float) {
                setEqBands(m_sender, deck, 0, analogValue(c.eq[2]), analogValue(c.eq[0]), analogValue(c.eq[1]));
            });
        }

        bindEncoder(c.jumpEncoder, [this, d, deck, c](int steps) {
            stepZoomOrAction(m_sender, deck, steps, shiftHeld(d), buttonState(c.slicer));
        });
        bindEncoder(c.loopEncoder, [this, d, deck](int steps) { loopSize(m_sender, deck, steps, shiftHeld(d)); });
        bindEncoder(c.filterEncoder, [this, d](int steps) { onFilterEncoder(d, steps); });
    }
    bindButton(50, [this](bool pressed) {
        if (pressed)
            ZO::PADO2::tapOrBack(m_sender, eitherShiftHeld(), false);
    });
    bindAnalog(0, [this](float x) { ZO::PADO2::setCrossfader(m_sender, x); });
    bindAnalog(3, [this](float x) { ZO::PADO2::setCueMix(m_sender, x); });
    bindEncoder(2, [this](int steps) { ZO::PADO2::browseOrNudgeTempo(m_sender, eitherShiftHeld(), steps, false); });
}

// A press without shift outside editing is an ordinary sync press. With shift, or while editing,
// the press is timed, and its length decides what the release does.
void OrrinMapping::onSyncButton(unsigned deck, bool pressed)
{
    const int d = static_cast<int>(deck);
    bool editing = m_controlState.getMirroredFlag(deck);
    if (pressed) {
        if (!shiftHeld(deck) && !editing) {
            ZO::PADO2::pressSyncButton(m_bridge, d);
            return;
        }
        if (!editing)
            m_gridEntry = true;
        m_syncPressTime[deck] = m_clock();
        ZO::PADO2::refreshPadMode(m_sender, d, 0);
        return;
    }
    if (!editing)
        return;
    // A release after 0.5 s calls refreshPadMode again; after 0.3 s it does not, and editing stays
    // on. If no press time was recorded the difference is NaN, the test fails and nothing is sent.
    if (m_clock() - m_syncPressTime[deck] > kGridHoldSeconds)
        ZO::PADO2::refreshPadMode(m_sender, d, 0);
    m_syncPressTime[deck] = kNone;
    m_gridEntry = false;
}

void OrrinMapping::onFxSlotButton(unsigned deck, bool pressed, unsigned slot)
{
    const std::optional<bool> on
        = m_fxSlotButtons.onButton(deck, slot, pressed, m_controlState.isFxSlotOn(deck, slot), shiftHeld(deck));
    if (!on)
        return;
    const int d = static_cast<int>(deck);
    ZO::PADO2::setFxSlotOn(m_sender, d, static_cast<int>(slot), *on);
    const DeckControls& c = kControls[deck];
    ZO::PADO2::setFxParameter(
        m_sender, d, static_cast<int>(slot), false, true, analogValue(c.fxKnobs[slot]), analogValue(c.dryWet));
}

void OrrinMapping::onFxUnitButton(unsigned deck)
{
    for (int slot = 0; slot < 3; ++slot)
        ZO::PADO2::toggleFxSlot(m_sender, static_cast<int>(deck), slot, shiftHeld(deck));
}

void OrrinMapping::onDryWet(unsigned deck, float value)
{
    // Input can arrive between ticks, so the copy from the last tick may name a slot that is no
    // longer selected.
    refreshControlState();
    int slot = m_controlState.getSelectedFxSlot(deck);
    // No selected slot (-1) is sent as it is; the session refuses it.
    float knob = (slot >= 0 && slot <= 2) ? analogValue(kControls[deck].fxKnobs[slot]) : analogValue(0);
    ZO::PADO2::setFxParameter(m_sender, static_cast<int>(deck), slot, false, true, knob, value);
}

void OrrinMapping::onFilterEncoder(unsigned deck, int steps)
{
    // Buttons 24 and 25 held together turn the filter encoders into brightness controls: deck 0
    // sets the minimum, deck 1 the maximum. This is tested before shift and returns, so filter and
    // gain stay put.
    if (buttonState(24) && buttonState(25)) {
        float change = steps > 0 ? OutputAdapterPADO::kStepUp : OutputAdapterPADO::kStepDown;
        if (deck == 0)
            m_output.setMinBrightness(change);
        else
            m_output.setMaxBrightness(change);
        return;
    }
    if (eitherShiftHeld()) {
        ZO::PADO2::stepDeckGain(m_sender, static_cast<int>(deck), steps);
        return;
    }
    queueFilterStep(deck, steps);
}

void OrrinMapping::queueFilterStep(unsigned deck, int steps)
{
    deck &= 1;
    double now = m_clock() * 1e6; // microseconds
    double dt = (now - m_lastFilterEvent[deck]) * 0.000001;
    double size = 0.05;
    // The line falls from 0.05 at 0.03 s between events to 0.00625 at 0.3 s; 0.1 s gives about
    // 0.0387. Shorter gaps keep 0.05 and longer ones stay at 0.00625.
    if (dt >= 0.03)
        size = std::min(dt, 0.3) * -0.16203703703703703 + 0.05486111111111111;
    size = std::max(0.00625, std::min(size, 0.05));
    double* sizes = g_filterHistory.sizes[deck];
    int& ring = g_filterHistory.ring[deck];
    double average = size;
    // After a pause of over half a second the older sizes no longer count, so a slow first step is
    // not inflated by a fast turn before it. With wall-clock time the first event also lands here,
    // because m_lastFilterEvent starts at 0.
    if (dt > 0.5) {
        for (int i = 0; i < 4; ++i)
            sizes[i] = size;
    } else {
        sizes[ring] = size;
        average = (sizes[0] + sizes[1] + sizes[2] + sizes[3]) / 4.0;
    }
    ring = (ring + 1) % 4;
    m_lastFilterEvent[deck] = now;
    queueFilterDelta(deck, steps * average);
}
