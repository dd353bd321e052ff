#pragma once

#include "vekit/base/JogState.h"

// What the audio engine asks of its jog-state source once per buffer.
class IControlCallback {
public:
    // Copies the deck's jog record; false for deck positions other than 0 and
    // 1. Called on the audio thread: must not lock, allocate or log.
    virtual bool getJogState(int deck, JogState& out) = 0;
    virtual ~IControlCallback() = default;
};
