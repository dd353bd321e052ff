#pragma once

#include <functional>

#include "core/hardware/FxSlotButtons.h"
#include "core/hardware/LevelMeterModel.h"
#include "core/hardware/Mapping.h"

// The four-deck controller's mapping: its left section drives deck A and
// its right section deck B. It binds the control table, and each tick turns
// the session's controller state into LED values (transport, loops,
// effects, level meters, hot-cue pads and the two loop-length displays).
class BellacMapping : public Mapping<BellacMapping> {
public:
    // Seconds of wall-clock time.
    using Clock = std::function<double()>;

    static constexpr size_t kButtons = 85;
    static constexpr size_t kAnalogs = 36;
    static constexpr size_t kEncoders = 9;
    static constexpr uint32_t kFeatures = 0xFDFE;
    // How long a deck stays in beat-grid editing before the session hears
    // again that the controller still holds it.
    static constexpr double kGridKeepAliveSeconds = 2.0;
    // Deck A's shift is button 35, deck B's button 27.
    static constexpr size_t kShiftButton[2] = { 35, 27 };
    // The first LED of each deck's two-digit loop display.
    static constexpr int kLoopDisplayLED[2] = { 140, 156 };

    // Announces the features (`kCmdSetControllerFeatures`) and binds the table.
    BellacMapping(OutputAdapter& output, ControlBridge& bridge = ControlBridge::instance(), Clock clock = Clock());

    void announceFeatures();
    // Every tick: the session's latest state, the effect-slot flags, the
    // meters and the beat-grid keep-alive.
    void updateFromControlState();
    // Every tick: every LED the mapping owns.
    void updateLEDs();
    void updateHotCueLEDs(unsigned deck);
    void updateLoopDisplay(unsigned deck);

    const LevelMeterModel& meter(unsigned deck) const { return m_meters[deck & 1]; }

    // The segment word of a loop length in beats: bits 1-7 the first
    // digit, bits 9-15 the second (bit 9 alone: a negative units digit).
    static uint16_t loopDisplayWord(float beats);

private:
    void createMappingTable();
    bool shiftHeld(unsigned deck) const { return buttonState(kShiftButton[deck]); }
    bool eitherShiftHeld() const { return buttonState(kShiftButton[0]) || buttonState(kShiftButton[1]); }
    void updateDeckLEDs(unsigned deck);
    void onSyncButton(unsigned deck, bool pressed);
    void onFxSlotButton(unsigned deck, bool pressed, unsigned slot, size_t knob);
    void onFxUnitButton(unsigned deck, bool pressed);
    void onSecondFxKnob(unsigned deck, float value);

    Clock m_clock;
    bool m_fxSlotOn[2][3] = {};
    double m_syncPressTime[2];
    double m_gridKeepAlive[2];
    LevelMeterModel m_meters[2];
    FxSlotButtons m_fxSlotButtons;
};
