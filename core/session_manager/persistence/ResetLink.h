#pragma once

#include "vekit/base/AssetResID.h"

namespace zo::kesk {

class BeatClock;

// What the reset to a first start's state needs of the session's other
// concerns: the master tempo, the mixer and the output device, the decks,
// the preferences, the slicer switch and the notices.
class ResetLink {
public:
    virtual ~ResetLink() = default;

    // --- Tempo and mixer ----------------------------------------------------------
    // The clock and the current master tempo at bpm (the mix set is the caller's).
    virtual void resetMasterTempo(float bpm) = 0;
    virtual const BeatClock& masterClock() const = 0;
    virtual void applyMixSetToEngine() = 0;

    // --- Decks ----------------------------------------------------------------------
    // Drops every deck.
    virtual void dropDecks() = 0;
    virtual void loadTrack(int position, const AssetResID& track, int* outDeckId) = 0;

    // --- Settings read again ------------------------------------------------------------
    virtual void readPreferences() = 0;
    // The slicer switch's state, without telling the decks.
    virtual void setSlicerSwitch(bool on) = 0;

    // --- Notices ------------------------------------------------------------------------
    virtual void postLibraryNotices() = 0;
    virtual void postWhatsNew() = 0;
    virtual void postStartupHints() = 0;

    // --- Output device ------------------------------------------------------------------
    // The next detection takes the device for a new one.
    virtual void forgetOutputDevice() = 0;
    virtual void refreshHardware(bool force) = 0;
};

} // namespace zo::kesk
