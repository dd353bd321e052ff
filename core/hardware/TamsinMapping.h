#pragma once

#include "core/hardware/LevelMeterModel.h"
#include "core/hardware/Mapping.h"

// The mixer controller's mapping: two channels whose knob drives either
// the deck's filter or its selected effect (the channel's mixer FX mode,
// kept by the session), and the LEDs of cue, mode and meters.
class TamsinMapping : public Mapping<TamsinMapping> {
public:
    static constexpr size_t kButtons = 5;
    static constexpr size_t kAnalogs = 14;
    static constexpr uint32_t kFeatures = 0x9005;
    static constexpr size_t kShiftButton = 1;
    // The effect slot that is the deck's filter.
    static constexpr int kFilterSlot = 4;

    // Announces the features (`kCmdSetControllerFeatures`) once built.
    explicit TamsinMapping(OutputAdapter& output, ControlBridge& bridge = ControlBridge::instance());

    void onFxButton(unsigned deck, bool pressed);
    void onChannelKnob(unsigned deck, float value);
    // Once per connection, before the first knob command: tells the session
    // the starting state of both channels' effects and filters.
    void syncMixerFxState();
    // Every tick: the session's latest state, the on bits and the meters.
    void updateFromControlState();
    void updateLEDs();

private:
    void createMappingTable();
    bool shiftHeld() const { return buttonState(kShiftButton); }
    float knobValue(unsigned deck) const { return analogValue(deck == 0 ? 4 : 9); }

    bool m_synced = false;
    bool m_filterOn[2] = { false, false };
    bool m_effectOn[2] = { false, false };
    LevelMeterModel m_meters[2];
    // Refreshed every tick; the base's copy is refreshed by the handlers.
    ControlState m_tickState;
};
