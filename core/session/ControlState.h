#pragma once

#include <cstdint>
#include <vector>

#include "core/session/RangeValue.h"

namespace zo::vekit {
class UIMessage;
}

// The controller-side mirror of both decks' state and the mixer: everything
// the hardware controllers need for their LEDs and displays. The session
// manager writes it on the main thread and hands whole copies to the
// controllers' input threads, so it stays a plain, trivially copyable record.
//
// Decks are addressed by position (0 left, deck A; 1 right, deck B), never by
// deck id. Every operation ignores a deck above 1 (setters change nothing,
// getters answer the default named beside them), and the slot operations a
// slot above 4.
//
// Units: track times in 100 ns, bar phase in ticks (4096 per beat), loop
// length in beats, gains 1.0 = unity, levels in dB.
class ControlState {
public:
    static constexpr unsigned kDeckCount = 2;
    static constexpr unsigned kFxSlotCount = 5;
    static constexpr unsigned kHotCueCount = 8;

    // {red, green, blue, brightness}, each 0..1; the controllers scale all
    // four by their own pressed/unpressed factor.
    struct HotCueColour {
        float red = 0.0f;
        float green = 0.0f;
        float blue = 0.0f;
        float brightness = 0.0f;
    };

    ControlState();

    // Deck setters.
    void setSelectedFxSlot(unsigned deck, int slot);
    void setPlaying(unsigned deck, bool on);
    void setHasFxSnapshot(unsigned deck, bool on);
    void setTrackCued(unsigned deck, bool on);
    void setKeylockOn(unsigned deck, bool on);
    void setDriftModeOn(unsigned deck, bool on);
    void setAudible(unsigned deck, bool on);
    void setLoopOn(unsigned deck, bool on);
    // 0 not synced; 1 synced, playing, out of phase; 2 in phase or stopped.
    void setSyncState(unsigned deck, int state);
    void setFxSlotOn(unsigned deck, unsigned slot, bool on);
    // Entry n is the cue type of pad n; pads past the end become -1 (empty).
    // More than eight entries are ignored as a whole.
    void setHotCueTypes(unsigned deck, const std::vector<int>& types);
    void setFreezeMode(unsigned deck, bool on);
    void setFxPanelOpen(unsigned deck, bool open);
    void setDeckPanelOpen(unsigned deck, bool open);
    void setCueSet(unsigned deck, bool on);
    void setLoopLength(unsigned deck, float beats);
    void setDeckPresent(unsigned deck, bool present);
    void setBeatBlink(unsigned deck, float value);
    void setSubBeatBlink(unsigned deck, float value);
    void setPosition(unsigned deck, int64_t playTime, int64_t barPhase, int64_t pendingStart);
    void setFxSlotValue(unsigned deck, unsigned slot, float value);
    void setHotCueTouchMode(unsigned deck, bool on);
    void setFilterValue(unsigned deck, float value);
    void setTrackGain(unsigned deck, float gain);
    void setDeckLevel(unsigned deck, float level);
    void setMixerFxMode(unsigned deck, bool on);
    void setBpmRange(unsigned deck, const RangeValue& range);

    // Global setters.
    void setControlFlagA(bool browserShowsTracks);
    void setBrowserOpen(bool open);
    void setLoadBlock(bool on);
    void setCueMix(float position);
    void setMonitorVolume(float volume);

    // Deck getters; the default for a deck above 1 in brackets.
    bool isTrackCued(unsigned deck) const; // false
    bool isFxSlotOn(unsigned deck, unsigned slot) const; // false
    int getSyncState(unsigned deck) const; // 0
    bool isPlaying(unsigned deck) const; // false
    bool isAudible(unsigned deck) const; // false
    bool isKeylockOn(unsigned deck) const; // false
    bool isFreezeMode(unsigned deck) const; // false
    bool isFxPanelOpen(unsigned deck) const; // false
    bool isDriftModeOn(unsigned deck) const; // false
    float getFxSlotValue(unsigned deck, unsigned slot) const; // -1.0
    // 0 while the browser shows no track list; 1.0 (steady) for a deck that
    // is not audible; else the stored blink.
    float getSubBeatBlink(unsigned deck) const; // 0.0
    float getFilterValue(unsigned deck) const; // NaN
    float getTrackGain(unsigned deck) const; // 0.0
    bool isMixerFxMode(unsigned deck) const; // false
    float getDeckLevel(unsigned deck) const; // 0.0
    // Exactly eight entries; left untouched for a deck above 1.
    void getHotCueTypes(unsigned deck, std::vector<int>& out) const;
    bool isDeckPanelOpen(unsigned deck) const; // false
    bool hasFxSnapshot(unsigned deck) const; // false
    int getSelectedFxSlot(unsigned deck) const; // -1
    bool isCueSet(unsigned deck) const; // false
    bool getMirroredFlag(unsigned deck) const; // false
    int getMirroredValue(unsigned deck) const; // 0
    float getBeatBlink(unsigned deck) const; // 0.0
    float getLoopLength(unsigned deck) const; // 0.0
    bool isLoopOn(unsigned deck) const; // false
    bool isHotCueTouchMode(unsigned deck) const; // false
    bool isDeckPresent(unsigned deck) const; // false
    int getPadMode(unsigned deck) const; // 0
    RangeValue getBpmRange(unsigned deck) const; // a fresh RangeValue
    // A deck above 1 gives {0, 0, 0, 0}.
    HotCueColour getHotCueColour(unsigned deck, unsigned pad) const;

    // Global getters.
    bool isBrowserOpen() const { return m_browserOpen; }
    bool browserShowsTracks() const { return m_browserShowsTracks; }
    bool isLoadBlock() const { return m_loadBlock; }
    float getCueMix() const { return m_cueMix; }
    float getMonitorVolume() const { return m_monitorVolume; }
    double getLoopChangeTime() const { return m_loopChangeTime; }
    // A 2 Hz blink whose phase restarts with every loop-length message: 1.0
    // during the first and third quarter of each second since then.
    float getLoopBlink() const;
    float getLoopBlinkAt(double now) const;

    // Mirrors the deck UI messages `kUIMsgLoopText` (loop length),
    // `kUIMsgHotCueInfo` (hot-cue range), `kUIMsgGridEditFlag` and
    // `kUIMsgGridEditPadState` (beat-grid edit flags) and
    // `kUIMsgDeckTouchMode` (touch mode); every other
    // type, and parameters out of range, change nothing.
    void handleUIMessage(const zo::vekit::UIMessage& message);

private:
    struct HotCue {
        int32_t type = 0; // cue-point type 0..5, -1 empty
        int64_t start = 0; // 100 ns
        int64_t end = 0; // 100 ns
    };
    struct Deck {
        int32_t selectedFxSlot = -1; // 0..2, -1 none
        bool playing = false;
        bool hasFxSnapshot = false;
        bool trackCued = false;
        bool keylockOn = false;
        bool driftModeOn = false;
        bool audible = false;
        bool loopOn = false;
        int32_t syncState = 0;
        bool fxSlotOn[kFxSlotCount] = {};
        HotCue hotCues[kHotCueCount] = {};
        bool freezeMode = false;
        bool fxPanelOpen = false;
        bool deckPanelOpen = false;
        bool cueSet = false;
        bool mirroredFlag = false;
        int32_t mirroredValue = 0;
        float loopLength = 0.0f; // beats
        bool deckPresent = false;
        float beatBlink = 0.0f;
        float subBeatBlink = 0.0f;
        int32_t padMode = 0; // 0 hot cues, 1 freeze, 2 slicer, 3 beat-grid edit
        int64_t playTime = 0; // 100 ns
        int64_t barPhase = 0; // ticks in the bar, 0..16383
        int64_t pendingStart = 0; // 100 ns
        float fxSlotValue[kFxSlotCount] = {};
        bool hotCueTouchMode = false;
        float filterValue = 0.0f; // 0..1, 0.5 centre
        float trackGain = 1.0f; // 0..4
        float deckLevel = 0.0f; // dB
        bool mixerFxMode = false;
        RangeValue bpmRange;
    };

    static bool validDeck(unsigned deck) { return deck < kDeckCount; }
    Deck* deckAt(unsigned deck) { return validDeck(deck) ? &m_decks[deck] : nullptr; }
    const Deck* deckAt(unsigned deck) const { return validDeck(deck) ? &m_decks[deck] : nullptr; }

    bool m_browserShowsTracks = false;
    bool m_browserOpen = false;
    double m_loopChangeTime = 0.0; // wall-clock seconds
    bool m_loadBlock = false;
    float m_cueMix = 0.0f;
    float m_monitorVolume = 0.0f;
    Deck m_decks[kDeckCount];
};
