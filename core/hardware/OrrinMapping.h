#pragma once

#include <deque>
#include <functional>
#include <set>

#include "core/hardware/FxSlotButtons.h"
#include "core/hardware/LevelMeterModel.h"
#include "core/hardware/Mapping.h"

// The two-deck controller's mapping: its features, the LED values it
// derives from the session's controller state and the per-tick service
// (level meters, beat-grid keep-alive, queued filter steps).
class OrrinMapping : public Mapping<OrrinMapping> {
public:
    // Seconds of wall-clock time.
    using Clock = std::function<double()>;

    static constexpr size_t kButtons = 53;
    static constexpr size_t kAnalogs = 23;
    static constexpr size_t kEncoders = 7;
    static constexpr uint32_t kFeatures = 0xBFDE;
    // How long a deck stays in beat-grid editing before the session hears
    // again that the controller still holds it.
    static constexpr double kGridKeepAliveSeconds = 2.0;

    // Announces the features (`kCmdSetControllerFeatures`) once built.
    OrrinMapping(OutputAdapter& output, ControlBridge& bridge = ControlBridge::instance(), Clock clock = Clock());

    void announceFeatures();
    // Every tick: the session's latest state, the meters, the keep-alive and
    // one queued filter step per deck.
    void updateFromControlState();
    // Every second tick: every LED the mapping owns.
    void updateLEDs();
    void updateHotCueLEDs(unsigned deck);

    // A filter change (of 0..1) applied on a later tick.
    void queueFilterDelta(unsigned deck, double delta) { m_filterQueues[deck & 1].push_back(delta); }
    // The filter encoder's steps, scaled by how fast it turns.
    void queueFilterStep(unsigned deck, int steps);
    // The filter encoders' step history is shared by every two-deck
    // controller of the process; tests start it afresh.
    static void resetFilterHistory();

    const LevelMeterModel& meter(unsigned deck) const { return m_meters[deck & 1]; }

    // Deck A's shift is button 19, deck B's button 3.
    static constexpr size_t kShiftButton[2] = { 19, 3 };

private:
    void createMappingTable();
    void updateDeckLEDs(unsigned deck);
    bool shiftHeld(unsigned deck) const { return buttonState(kShiftButton[deck]); }
    bool eitherShiftHeld() const { return buttonState(3) || buttonState(19); }
    void onSyncButton(unsigned deck, bool pressed);
    void onFxSlotButton(unsigned deck, bool pressed, unsigned slot);
    void onFxUnitButton(unsigned deck);
    void onDryWet(unsigned deck, float value);
    void onFilterEncoder(unsigned deck, int steps);

    Clock m_clock;
    LevelMeterModel m_meters[2];
    std::set<unsigned> m_decks { 0, 1 };
    double m_gridKeepAlive[2];
    std::deque<double> m_filterQueues[2];
    double m_syncPressTime[2];
    double m_lastFilterEvent[2] = { 0.0, 0.0 }; // microseconds
    bool m_gridEntry = false;
    FxSlotButtons m_fxSlotButtons;
};
