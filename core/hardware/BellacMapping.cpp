/*
 * Turns the controller's buttons, faders, knobs and encoders into commands, and the control state
 * back into LED levels. Construction fills the meter segments, announces the feature bits and
 * binds the controls; from then on input runs the bound lambdas, which send through m_sender or
 * act on m_bridge. In the other direction updateFromControlState has to run before updateLEDs,
 * because it refreshes the state, effect slot flags and meters that the LEDs are computed from.
 * Both directions look up their numbers in per-deck tables indexed by deck 0 or 1.
 */
#include "core/hardware/BellacMapping.h"

#include <cmath>
#include <limits>

#include "core/hardware/OutputAdapterPADO.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CurrentTime.h"

namespace {

// NaN stands for "no time stored". A comparison such as now - kNoTime > limit is false, so an
// unset time never counts as expired; test for it with std::isnan, because == does not match NaN.
constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();
// Off is -1 and 0 is dim, so a source value of 0 that should look dark has to be turned into
// kLEDOff first, as the meters and the last four pads do.
constexpr float kLEDOff = -1.0f;
constexpr float kLEDDim = 0.0f;
constexpr float kLEDFull = 1.0f;
// A pad whose button is not held shows its colour at this share.
constexpr float kPadIdle = 0.2f;
// Hold sync this long in beat-grid editing and its release leaves again.
constexpr double kGridHoldTime = 0.4;
// The filter counts as off this close to its centre: four dead-zone units.
constexpr float kFilterOffBand = 4.0f * BellacMapping::kDeadZoneUnit;
// The loop display shows at most this many beats (or this reciprocal).
constexpr double kLoopDisplayCap = 32.0;
// Segment bits 1-7 of the digits 0-9 (bit 1 is the middle bar).
constexpr uint16_t kDigitSegments[10] = { 0xFC, 0x0C, 0xDA, 0x9E, 0x2E, 0xB6, 0xF6, 0x1C, 0xFE, 0x3E };
// The same bit 1 that the digit patterns use for their middle bar, here lit alone in place of a
// digit that cannot be shown.
constexpr uint16_t kMiddleBar = 0x02;

// Segment 0 first: {upper dB, lower dB}.
constexpr float kFourDeckSegments[7][2]
    = { { 9, 6 }, { 6, 3 }, { 3, 0 }, { 0, -3 }, { -3, -6 }, { -6, -15 }, { -15, -30 } };

// Per deck: the controls the table binds.
struct FourDeckControls {
    // The initialisers below are positional and these members share one type, so a swapped or
    // missing number still compiles. Keep the order of the members and of both rows the same.
    size_t play, cue, sync, jogTouch, slicer, tempoReset, drift, loopToggle, loopIn, loopOut, headphoneCue, load,
        fxPanel, deckPanel, unityGain, fxUnit, fxSnapshot, pads[8], fxSlots[3];
    // Analog controls are numbered apart from buttons: 32 is both deck 0's play button and deck
    // 1's second effect knob.
    size_t tempoFader, channelFader, eq[3], filter, secondFxKnob, fxKnobs[3];
    // Encoders have a numbering of their own too; 2, 7 and 8 are bound outside the deck loop.
    size_t jumpEncoder, loopEncoder, gainEncoder;
};
// The order inside pads is the hot cue order: button 39 is pad 0 of the first deck and button 44
// its pad 7.
constexpr FourDeckControls kFourDeckControls[2] = {
    { 32, 33, 34, 64, 80, 40, 41, 81, 42, 43, 54, 52, 73, 72, 69, 79, 67, { 39, 38, 37, 36, 47, 46, 45, 44 },
        { 78, 77, 76 }, 1, 24, { 8, 9, 10 }, 11, 28, { 29, 30, 31 }, 0, 1, 5 },
    { 24, 25, 26, 65, 83, 16, 17, 84, 18, 19, 14, 12, 63, 62, 70, 59, 66, { 31, 30, 29, 28, 23, 22, 21, 20 },
        { 58, 57, 56 }, 2, 25, { 12, 13, 14 }, 15, 32, { 33, 34, 35 }, 3, 4, 6 },
};

// Per deck: the LEDs of the table's rows.
struct FourDeckLEDs {
    // meter is the first of seven consecutive LEDs, so deck 0 uses 8 to 14 and deck 1 uses 16 to
    // 22. The numbers that follow, 15 and 23, are in alwaysLit.
    int shift, sync, cue, play, loopIn, loopOut, audible, alwaysLit[2], keylock, drift, tempoReset, fxUnit, fxSlots[3],
        fxPanel, deckPanel, fxSnapshot, subBeat, cued, meter, pads[8];
};
// The first four pads lie three numbers apart and are set as RGB; the last four are adjacent and
// take a single level.
constexpr FourDeckLEDs kFourDeckLEDs[2] = {
    { 80, 81, 82, 83, 92, 93, 96, { 97, 15 }, 98, 108, 109, 114, { 115, 116, 117 }, 120, 121, 130, 133, 137, 8,
        { 52, 55, 58, 61, 76, 77, 78, 79 } },
    { 88, 89, 90, 91, 94, 95, 102, { 103, 23 }, 104, 110, 111, 126, { 127, 128, 129 }, 122, 123, 131, 134, 138, 16,
        { 64, 67, 70, 73, 84, 85, 86, 87 } },
};
// Must equal the number of rows in kFourDeckSegments, because updateLEDs counts back from it to
// index the meter's segments.
constexpr int kMeterLEDCount = 7;
constexpr int kRGBPads = 4;

// The mixer section's controls and LEDs.
constexpr size_t kTempoNudgeButton = 10; // also turns browse into tempo nudge
constexpr size_t kBackButton = 82;
constexpr size_t kBrowserFocusButton = 48;
constexpr size_t kQuantizeButton = 11;
constexpr size_t kBrightnessButton = 55;
constexpr int kAlwaysLitLED = 46;
constexpr int kTempoNudgeLED = 47;
// LED 48 sits under the quantize button in the report's button layout;
// button 48 has its own LED (112), which shows the browser.
constexpr int kQuantizeLED = 48;
constexpr int kBrowserLED = 112;

float litOrDim(bool on)
{
    return on ? kLEDFull : kLEDDim;
}

// For LEDs that go dark when inactive; litOrDim keeps them faintly visible.
float litOrOff(bool on)
{
    return on ? kLEDFull : kLEDOff;
}

} // namespace

// An empty clock is replaced by the current time, so m_clock can be called everywhere without a
// check.
BellacMapping::BellacMapping(OutputAdapter& output, ControlBridge& bridge, Clock clock)
    : Mapping<BellacMapping>(output, kButtons, kAnalogs, kEncoders, bridge)
    , m_clock(clock ? std::move(clock) : Clock([] { return zo::vekit::currentTime(); }))
    , m_syncPressTime { kNoTime, kNoTime }
    , m_gridKeepAlive { kNoTime, kNoTime }
{
    // The segments have to exist before the first LED update, which indexes all seven without
    // checking the size.
    for (LevelMeterModel& meter : m_meters) {
        for (const auto& segment : kFourDeckSegments)
            meter.segments.push_back({ segment[0], segment[1], 0.0f });
    }
    m_features = ControllerFeatures(kFeatures);
    refreshControlState();
    announceFeatures();
    createMappingTable();
}

// Sends the same bits that were just stored in m_features, so a change to kFeatures reaches both.
void BellacMapping::announceFeatures()
{
    Command command(kCmdSetControllerFeatures);
    command.setParam(CommandKey::Controller::kFeatureBits, static_cast<unsigned int>(kFeatures));
    m_sender(command);
}

void BellacMapping::updateFromControlState()
{
    refreshControlState();
    for (unsigned deck = 0; deck < 2; ++deck) {
        // Copied here so that the slot LEDs show the state as of this update.
        for (unsigned slot = 0; slot < 3; ++slot)
            m_fxSlotOn[deck][slot] = m_controlState.isFxSlotOn(deck, slot);
        m_meters[deck].update(m_controlState.getDeckLevel(deck));
        if (!m_controlState.getMirroredFlag(deck)) {
            // Forgetting the time makes the next grid editing start a full interval of its own.
            m_gridKeepAlive[deck] = kNoTime;
            continue;
        }
        double now = m_clock();
        // The first update with the flag set only starts the interval. A later one sends the
        // command once more than kGridKeepAliveSeconds have passed and restarts the interval from
        // now, so a late update sends one command and does not catch up.
        if (std::isnan(m_gridKeepAlive[deck])) {
            m_gridKeepAlive[deck] = now;
        } else if (now - m_gridKeepAlive[deck] > kGridKeepAliveSeconds) {
            ZO::PADO2::sendDeckCommand126(m_sender, static_cast<int>(deck));
            m_gridKeepAlive[deck] = now;
        }
    }
}

// Writes the deck's single LEDs; its meter, pads and loop display are handled by updateLEDs and
// its helpers. Held buttons are read directly, so their LEDs respond even when the control state
// has not changed.
void BellacMapping::updateDeckLEDs(unsigned deck)
{
    const FourDeckLEDs& leds = kFourDeckLEDs[deck];
    const FourDeckControls& c = kFourDeckControls[deck];
    const ControlState& state = m_controlState;
    bool shift = shiftHeld(deck);
    m_output.setLED(leds.shift, litOrDim(shift || state.getMirroredValue(deck) != 0 || state.getMirroredFlag(deck)));
    // State 2 is steady, state 1 follows the beat and other states are dim. Grid editing overrides
    // them all with steady light.
    int sync = state.getSyncState(deck);
    float s = sync == 2 ? 1.0f : (sync == 1 ? state.getBeatBlink(deck) : 0.0f);
    if (state.getMirroredFlag(deck))
        s = 1.0f;
    // The blink value is reduced to two levels here: anything other than 0 is shown at full.
    m_output.setLED(leds.sync, litOrDim(s != 0.0f));
    // The first matching case wins: a held button is full, freeze mode blinks up to 0.4, a set cue
    // stays at 0.4 and otherwise the LED is dim.
    float cue = kLEDDim;
    if (buttonState(c.cue))
        cue = kLEDFull;
    else if (state.isFreezeMode(deck))
        cue = 0.4f * state.getBeatBlink(deck);
    else if (state.isCueSet(deck))
        cue = 0.4f;
    m_output.setLED(leds.cue, cue);
    // Follows the button's own shift layer: with shift held the play button toggles keylock, so
    // its LED shows keylock.
    m_output.setLED(leds.play, litOrDim(shift ? state.isKeylockOn(deck) : state.isPlaying(deck)));
    m_output.setLED(leds.loopIn, litOrDim(state.isHotCueTouchMode(deck) || state.isLoopOn(deck)));
    m_output.setLED(leds.loopOut, litOrDim(state.isLoopOn(deck)));
    m_output.setLED(leds.audible, litOrOff(state.isAudible(deck)));
    for (int led : leds.alwaysLit)
        m_output.setLED(led, kLEDFull);
    m_output.setLED(leds.keylock, litOrOff(state.isKeylockOn(deck)));
    m_output.setLED(leds.drift, litOrDim(state.isDriftModeOn(deck)));
    m_output.setLED(leds.tempoReset, litOrDim(buttonState(c.tempoReset)));
    m_output.setLED(leds.fxUnit, litOrDim(buttonState(c.fxUnit)));
    for (unsigned slot = 0; slot < 3; ++slot)
        m_output.setLED(leds.fxSlots[slot], litOrDim(m_fxSlotOn[deck][slot]));
    m_output.setLED(leds.fxPanel, litOrDim(state.isFxPanelOpen(deck)));
    m_output.setLED(leds.deckPanel, litOrDim(state.isDeckPanelOpen(deck)));
    // Over-full while held: the output clamps it to the maximum.
    float snapshot = buttonState(c.fxSnapshot) ? 1.2f : (state.hasFxSnapshot(deck) ? kLEDDim : kLEDOff);
    m_output.setLED(leds.fxSnapshot, snapshot);
    // The blink value is passed on unchanged, so 0 gives dim here and not off.
    m_output.setLED(leds.subBeat, state.getSubBeatBlink(deck));
    m_output.setLED(leds.cued, litOrDim(state.isTrackCued(deck)));
}

void BellacMapping::updateLEDs()
{
    for (unsigned deck = 0; deck < 2; ++deck)
        updateDeckLEDs(deck);
    m_output.setLED(kAlwaysLitLED, kLEDFull);
    m_output.setLED(kTempoNudgeLED, litOrDim(buttonState(kTempoNudgeButton)));
    m_output.setLED(kQuantizeLED, litOrDim(buttonState(kQuantizeButton)));
    m_output.setLED(kBrowserLED, litOrDim(m_controlState.isBrowserOpen()));
    for (unsigned deck = 0; deck < 2; ++deck) {
        // The lowest LED shows the lowest segment (the last one).
        const auto& segments = m_meters[deck].segments;
        // The order is reversed: k = 0 takes segment 6, which covers -30 to -15 dB, and k = 6
        // takes segment 0, which covers 6 to 9 dB.
        for (int k = 0; k < kMeterLEDCount; ++k) {
            float value = segments[static_cast<size_t>(kMeterLEDCount - 1 - k)].value;
            // An unlit segment has the value 0, which would show as dim, so it is sent as off.
            m_output.setLED(kFourDeckLEDs[deck].meter + k, value == 0.0f ? kLEDOff : value);
        }
        updateHotCueLEDs(deck);
        updateLoopDisplay(deck);
    }
}

// The first four pads show either the tempo layer, while shift is held during grid editing, or the
// hot cue colours. The last four show hot cue brightness in both cases.
void BellacMapping::updateHotCueLEDs(unsigned deck)
{
    const int* pads = kFourDeckLEDs[deck].pads;
    const size_t* buttons = kFourDeckControls[deck].pads;
    auto factor = [&](int pad) { return buttonState(buttons[pad]) ? kLEDFull : kPadIdle; };
    if (shiftHeld(deck) && m_controlState.getMirroredFlag(deck)) {
        // The tempo layer: halve, double, reset and the grid lock.
        RangeValue range = m_controlState.getBpmRange(deck);
        double tempo = range.getValue();
        bool locked = range.getFlags() != 0;
        auto heldOr = [&](int pad, bool available) {
            // The lock comes before everything else: the first three pads go to 0 even when held,
            // and only the fourth is at full. Unlocked, a pad idles at kPadIdle if its action is
            // available.
            return locked ? 0.0f : (buttonState(buttons[pad]) ? kLEDFull : (available ? kPadIdle : 0.0f));
        };
        // At a tempo of 120 the first pad asks whether the range contains 60 and the second
        // whether it contains 240.
        float v[kRGBPads] = {
            heldOr(0, range.contains(tempo / 2.0) != 0.0),
            heldOr(1, range.contains(tempo * 2.0) != 0.0),
            heldOr(2, true),
            locked ? kLEDFull : kPadIdle,
        };
        for (int p = 0; p < kRGBPads; ++p)
            m_output.setLEDRGBLevel(pads[p], 0.0f, v[p], v[p], v[p]);
    } else {
        for (int p = 0; p < kRGBPads; ++p) {
            ControlState::HotCueColour colour = m_controlState.getHotCueColour(deck, static_cast<unsigned>(p));
            float f = factor(p);
            // Colour and brightness are scaled alike: a brightness of 0.5 becomes 0.1 on an idle
            // pad and stays 0.5 while the pad is held.
            m_output.setLEDRGBLevel(pads[p], colour.red * f, colour.green * f, colour.blue * f, colour.brightness * f);
        }
    }
    for (int p = kRGBPads; p < 8; ++p) {
        float level = m_controlState.getHotCueColour(deck, static_cast<unsigned>(p)).brightness;
        // An empty cue must be dark, and 0 times any factor would still be the dim level.
        m_output.setLED(pads[p], level == 0.0f ? kLEDOff : level * factor(p));
    }
}

// Packs the length into two digits: units in the high byte, tens in the low byte. 16 beats give
// 0xF600 for the 6 and 0x0C for the 1, so 0xF60C; 0.25 beats are shown as their reciprocal 4,
// giving 0x2E00.
uint16_t BellacMapping::loopDisplayWord(float beats)
{
    double length = static_cast<double>(beats);
    double shown = length < 1.0 ? 1.0 / length : length;
    // Also NaN and the infinite reciprocal of 0 show the cap; the floor only
    // keeps the conversion defined for lengths no session reports.
    if (!(shown <= kLoopDisplayCap))
        shown = kLoopDisplayCap;
    if (shown < -kLoopDisplayCap)
        shown = -kLoopDisplayCap;
    // Rounds to the nearest whole number with halves away from zero, so 1.5 beats show 2 and 0.75
    // beats, with a reciprocal of 1.33, show 1.
    int n = static_cast<int>(std::round(shown));
    int units = n % 10;
    // A negative remainder must not index the digit table. A length of -0.25 gives -4 and shows
    // 0x200, the middle bar of the units digit.
    uint16_t word = units < 0 ? 0x200 : static_cast<uint16_t>(kDigitSegments[units] << 8);
    // Below 10 the tens digit stays blank, so there is no leading zero.
    if (n >= 10) {
        int tens = n / 10;
        word = static_cast<uint16_t>(word | (tens > 9 ? kMiddleBar : kDigitSegments[tens]));
    }
    return word;
}

// Spreads the display word over 16 consecutive LEDs, with bit k on LED base + k.
void BellacMapping::updateLoopDisplay(unsigned deck)
{
    float length = m_controlState.getLoopLength(deck);
    uint16_t word = loopDisplayWord(length);
    // An active loop alternates full and dim, never off.
    float b = m_controlState.isLoopOn(deck) ? m_controlState.getLoopBlinkAt(m_clock()) : kLEDFull;
    int base = kLoopDisplayLED[deck];
    // The digit patterns leave bit 0 clear, so its LED is free to mark a reciprocal: 0.25 beats
    // light it beside a 4, while 4 beats show the 4 alone.
    m_output.setLED(base, length < 1.0f ? b : kLEDOff);
    for (int k = 1; k < 16; ++k)
        m_output.setLED(base + k, ((word >> k) & 1) != 0 ? b : kLEDOff);
}

// Binds the handlers that translate input. They capture this, so the mapping must stay at its
// address while they can run. Decks and table rows are captured by value because they outlive the
// loop that binds them.
void BellacMapping::createMappingTable()
{
    using namespace ZO::PADO2;
    refreshControlState();
    bindAnalog(0, [this](float x) { setCrossfader(m_sender, x); });
    bindAnalog(3, [this](float x) { setCueMix(m_sender, x); });
    bindAnalog(4, [this](float x) { setLiveInputVolume(m_sender, x); });
    // While the tempo nudge button is held this encoder nudges the tempo; otherwise it browses.
    bindEncoder(2,
        [this](int steps) { browseOrNudgeTempo(m_sender, eitherShiftHeld(), steps, buttonState(kTempoNudgeButton)); });
    bindButton(kBackButton, [this](bool pressed) {
        // Ignored while the tempo nudge button is held, so that this button cannot act in the
        // middle of a nudge.
        if (pressed && !buttonState(kTempoNudgeButton))
            tapOrBack(m_sender, eitherShiftHeld(), false);
    });
    bindButton(kBrowserFocusButton, [this](bool pressed) {
        if (pressed)
            queryBrowserFocus(m_sender, eitherShiftHeld());
    });
    bindButton(kQuantizeButton, [this](bool pressed) {
        if (pressed)
            stepBeatQuantize(m_sender, eitherShiftHeld());
    });
    // Runs on press and on release, since the argument is not looked at.
    bindButton(kTempoNudgeButton, [this](bool) { clearTapTempo(m_sender); });
    bindEncoder(7, [this](int steps) {
        // The brightness encoders work only with the brightness button held, and only the
        // direction counts: a report of three steps still makes one brightness step.
        if (buttonState(kBrightnessButton))
            m_output.setMinBrightness(steps > 0 ? OutputAdapterPADO::kStepUp : OutputAdapterPADO::kStepDown);
    });
    bindEncoder(8, [this](int steps) {
        if (buttonState(kBrightnessButton))
            m_output.setMaxBrightness(steps > 0 ? OutputAdapterPADO::kStepUp : OutputAdapterPADO::kStepDown);
    });

    for (unsigned d = 0; d < 2; ++d) {
        // The tables and the control state take the unsigned d, the senders the signed deck; both
        // name the same deck.
        const FourDeckControls& c = kFourDeckControls[d];
        const int deck = static_cast<int>(d);
        // Mixer channel and deck utilities.
        bindAnalog(c.channelFader, [this, deck](float x) { setDeckMixValue(m_sender, deck, x); });
        for (size_t band : c.eq) {
            // Moving one band sends all three. The handler ignores its argument and reads the
            // stored positions, so the other two bands keep their values in the same command.
            bindAnalog(band, [this, deck, c](float) {
                setEqBands(m_sender, deck, 0, analogValue(c.eq[2]), analogValue(c.eq[0]), analogValue(c.eq[1]));
            });
        }
        bindAnalog(c.filter, [this, deck](float x) {
            // The switch is sent before the value, and x itself is sent even inside the off band
            // around 0.5.
            setFilterOn(m_sender, deck, std::fabs(x - 0.5f) > kFilterOffBand);
            setFilter(m_sender, deck, x);
        });
        bindEncoder(c.gainEncoder, [this, deck](int steps) { stepDeckGain(m_sender, deck, steps); });
        bindButton(c.unityGain, [this, deck](bool pressed) {
            if (pressed)
                setDeckGain(m_sender, deck, 0.5f);
        });
        bindButton(c.headphoneCue, [this, deck](bool pressed) {
            if (pressed)
                toggleDeckCue(m_sender, deck);
        });
        bindButton(c.load, [this, deck](bool pressed) {
            if (pressed)
                loadOrDuplicateDeck(m_sender, eitherShiftHeld(), deck);
        });
        bindButton(c.fxPanel, [this, d, deck](bool pressed) {
            // Sends the opposite of the panel state held in m_controlState, not a toggle, so the
            // result depends on how recent that state is.
            if (pressed)
                showFxPanel(m_sender, deck, !m_controlState.isFxPanelOpen(d));
        });
        bindButton(c.deckPanel, [this, d, deck](bool pressed) {
            if (pressed)
                showDeckPanel(m_sender, deck, !m_controlState.isDeckPanelOpen(d));
        });

        // Transport and tempo.
        bindButton(c.play, [this, d, deck](bool pressed) {
            if (!pressed)
                return;
            if (shiftHeld(d))
                toggleKeylock(m_sender, deck);
            else
                playPause(m_sender, deck);
        });
        // Press and release are both passed on, together with whether the jog wheel is being
        // touched.
        bindButton(c.cue, [this, d, deck, c](bool pressed) {
            restartTrackButton(m_sender, deck, pressed, buttonState(c.jogTouch), shiftHeld(d));
        });
        bindButton(c.sync, [this, d](bool pressed) { onSyncButton(d, pressed); });
        bindButton(
            kShiftButton[d], [this, deck](bool pressed) { setBendHeldAndNotify(m_sender, m_bridge, deck, pressed); });
        bindAnalog(c.tempoFader, [this, deck](float x) { setJogBend(m_bridge, deck, x); });
        bindButton(c.tempoReset, [this, d, deck](bool pressed) {
            if (!pressed)
                return;
            // Shift turns this button and the drift button into a pair that cycles the tempo
            // range, with true here and false there.
            if (shiftHeld(d))
                cycleTempoRange(m_sender, true);
            else
                nudgeJog(m_sender, m_bridge, deck);
        });
        bindButton(c.drift, [this, d, deck](bool pressed) {
            if (!pressed)
                return;
            if (shiftHeld(d))
                cycleTempoRange(m_sender, false);
            else
                toggleDriftMode(m_sender, deck);
        });
        bindButton(c.jogTouch, [this, d, deck](bool pressed) { jogTouch(m_bridge, deck, pressed, shiftHeld(d)); });

        // Loops, slicer and hot cues.
        bindButton(c.loopToggle, [this, deck](bool pressed) { toggleLoop(m_sender, deck, pressed); });
        bindEncoder(c.loopEncoder, [this, deck](int steps) { loopSize(m_sender, deck, steps, eitherShiftHeld()); });
        bindButton(
            c.loopIn, [this, d, deck](bool pressed) { OnLoopBtnEvent(m_sender, deck, 0, pressed, shiftHeld(d)); });
        bindButton(
            c.loopOut, [this, d, deck](bool pressed) { OnLoopBtnEvent(m_sender, deck, 1, pressed, shiftHeld(d)); });
        bindEncoder(c.jumpEncoder, [this, d, deck, c](int steps) {
            stepZoomOrAction(m_sender, deck, steps, shiftHeld(d), buttonState(c.slicer));
        });
        bindButton(c.slicer, [this, deck](bool pressed) { slicerButton(m_sender, deck, pressed); });
        for (int pad = 0; pad < 8; ++pad) {
            bindButton(c.pads[pad], [this, d, deck, c, pad](bool pressed) {
                // Holding sync cancels shift for the pads, so shift and sync together act as an
                // unshifted pad.
                hotCuePad(m_sender, deck, pressed, shiftHeld(d) && !buttonState(c.sync), pad);
            });
        }

        // Effects.
        for (unsigned slot = 0; slot < 3; ++slot) {
            bindButton(c.fxSlots[slot],
                [this, d, slot, c](bool pressed) { onFxSlotButton(d, pressed, slot, c.fxKnobs[slot]); });
            // Both knobs travel in one command, so moving this one also sends the current position
            // of the deck's second effect knob.
            bindAnalog(c.fxKnobs[slot], [this, deck, slot, c](float x) {
                setFxParameter(m_sender, deck, static_cast<int>(slot), false, true, x, analogValue(c.secondFxKnob));
            });
        }
        bindAnalog(c.secondFxKnob, [this, d](float x) { onSecondFxKnob(d, x); });
        bindButton(c.fxUnit, [this, d](bool pressed) { onFxUnitButton(d, pressed); });
        bindButton(c.fxSnapshot, [this, d, deck](bool pressed) {
            if (!pressed)
                return;
            if (shiftHeld(d))
                storeFxSnapshot(m_sender, deck);
            else
                recallFxSnapshot(m_sender, deck);
        });
    }
}

// With shift, or during grid editing, a press sends refreshPadMode and stores the time; any other
// press is an ordinary sync. On release, if editing is on and the button was held for more than
// 0.4 s, refreshPadMode is sent again: a hold of 0.6 s sends it twice, one of 0.3 s once.
void BellacMapping::onSyncButton(unsigned deck, bool pressed)
{
    const int d = static_cast<int>(deck);
    bool editing = m_controlState.getMirroredFlag(deck);
    if (pressed) {
        if (shiftHeld(deck) || editing) {
            m_syncPressTime[deck] = m_clock();
            ZO::PADO2::refreshPadMode(m_sender, d, 0);
        } else {
            ZO::PADO2::pressSyncButton(m_bridge, d);
        }
        return;
    }
    // After an ordinary sync press the stored time is still NaN, so this is false even if editing
    // began in the meantime.
    if (editing && m_clock() - m_syncPressTime[deck] > kGridHoldTime)
        ZO::PADO2::refreshPadMode(m_sender, d, 0);
    m_syncPressTime[deck] = kNoTime;
}

void BellacMapping::onFxSlotButton(unsigned deck, bool pressed, unsigned slot, size_t knob)
{
    const std::optional<bool> on
        = m_fxSlotButtons.onButton(deck, slot, pressed, m_controlState.isFxSlotOn(deck, slot), shiftHeld(deck));
    // Tests whether there is a result at all, not its value: an optional holding false carries on
    // and switches the slot off.
    if (!on)
        return;
    const int d = static_cast<int>(deck);
    ZO::PADO2::setFxSlotOn(m_sender, d, static_cast<int>(slot), *on);
    // The knob positions follow the switch, so the slot takes the values the knobs have now,
    // including any movement made earlier.
    ZO::PADO2::setFxParameter(m_sender, d, static_cast<int>(slot), false, true, analogValue(knob),
        analogValue(kFourDeckControls[deck].secondFxKnob));
}

void BellacMapping::onFxUnitButton(unsigned deck, bool pressed)
{
    if (!pressed)
        return;
    // Shift itself is the flag: a plain press passes false for all three slots, a shifted one
    // true.
    bool on = shiftHeld(deck);
    for (int slot = 0; slot < 3; ++slot)
        ZO::PADO2::toggleFxSlot(m_sender, static_cast<int>(deck), slot, on);
}

void BellacMapping::onSecondFxKnob(unsigned deck, float value)
{
    // The handler can run between ticks, so the state is refreshed first; otherwise the value
    // could go to a slot that is no longer selected.
    refreshControlState();
    int slot = m_controlState.getSelectedFxSlot(deck);
    // No selected slot (-1) is sent as it is; the session refuses it.
    float knob = (slot >= 0 && slot <= 2) ? analogValue(kFourDeckControls[deck].fxKnobs[slot]) : analogValue(0);
    ZO::PADO2::setFxParameter(m_sender, static_cast<int>(deck), slot, false, true, knob, value);
}
