#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "vekit/base/Fraction.h"

class Command;

namespace zo::kesk {

class AssetMgr;
class DeckPlayer;
class MasterClockLink;
class SessionServices;
class TapTempo;
class TempoSessionLink;

// A deck's tempo as the screens and controllers drive it: the master tempo
// commands, sync, key lock, the tempo fader, the tempo range and beat
// quantise choices, Drift mode and the tap list.
class TempoControl {
public:
    TempoControl(SessionServices& services, AssetMgr& assets, MasterClockLink& clock, TempoSessionLink& session);
    ~TempoControl();
    TempoControl(const TempoControl&) = delete;
    TempoControl& operator=(const TempoControl&) = delete;

    // The tempo commands; false for an id this family does not execute.
    bool handleTempoCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);

    void setDeckTempoRate(uint32_t deckId, float rate, float bpm);
    // A keylocked deck at another tempo waits for the stretched stream of
    // the new clock (resumeDeferredSync) instead of jumping.
    void setSync(uint32_t deckId, bool on);
    // Synced decks whose sync waited for the new master clock switch it on.
    void resumeDeferredSync();
    // `kCmdToggleKeylock`: key lock on or off; a deck turned on is re-timed so its
    // streamer prepares stretched audio.
    void toggleKeylock(uint32_t deckId, bool clearTaps);
    void postKeylockControl(bool off);

    // `kCmdTempoFader` (keys 57 released, 4 to rate 1, 106 value).
    void setTempoFader(uint32_t deckId, bool released, bool toRate1, float value);
    void pitchFromFader(uint32_t deckId, float delta, float& rate, float& bpm);

    void setTempoRangeOption(int option);
    // `kCmdCycleTempoRange` key 12: the next (or previous) tempo range, wrapping.
    void cycleTempoRange(bool up);
    // `kCmdStepBeatQuantize` key 12: the next (or previous) beat quantisation, wrapping.
    void stepBeatQuantize(bool up);
    // `kCmdToggleDriftMode`.
    void toggleDriftMode(uint32_t deckId);
    // A synced deck takes the master tempo and, while playing, restarts on
    // the next beat boundary in the master's bar phase.
    void rephaseDeck(uint32_t deckId);
    // `kUIMsgDeckBpm` per deck: the BPM at its rate (120 without one).
    void postDeckBpms();

    // `kCmdQueryDeckTap`: the deck's position joins the tap list.
    void addDeckTap(uint32_t deckId);
    // A tap at that time (seconds), as a tap at the deck's position would be.
    void addTap(float seconds);
    size_t tapCount() const;
    // Tap times in seconds, oldest first.
    std::vector<float> taps() const;
    void clearTaps();

private:
    void handleMasterTempoCommand(Command& command, uint32_t deckId);
    void syncedDecksTakeTempo(float bpm);

    SessionServices& m_services;
    AssetMgr& m_assetMgr;
    MasterClockLink& m_clock;
    TempoSessionLink& m_session;
    std::unique_ptr<TapTempo> m_tapTempo;
    std::map<uint32_t, float> m_tempoFaderValues; // by deck id; the last fader value
    std::map<uint32_t, float> m_faderRates; // by deck id; the rate the fader set
    std::vector<float> m_tempoRanges; // percent
    std::vector<Fraction> m_quantizeChoices; // beats
};

} // namespace zo::kesk
