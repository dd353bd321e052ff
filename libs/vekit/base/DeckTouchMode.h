#pragma once

// Touch modes of a deck: what a finger on the waveform (or a controller's
// buttons) does now. The deck controller keeps one and reports it to the
// deck screen as "ivalue" of `kUIMsgDeckTouchMode`.
enum DeckTouchMode : int {
    kDeckModeNone = 0, // the deck screen before its first touch-mode message
    kDeckModeScratch = 1,
    kDeckModeLoop = 2,
    kDeckModeHeldLoop = 3,
    kDeckModeHeldLoopUndocked = 4,
    kDeckModeStripe = 5,
    kDeckModeFreeze = 6,
    kDeckModeFrozenUnlatched = 7,
    kDeckModeFrozenUnlatchedHW = 8,
    kDeckModeSlicer = 9,
    kDeckModeGridEdit = 10,
    kDeckModeFrozenSetCue = 11,
    kDeckModeOpenLoop = 12,
};
