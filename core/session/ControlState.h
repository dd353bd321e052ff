#pragma once

// The controller-side mirror of both decks' state, filled by the session
// manager for the controllers' LEDs. The control bridge only passes it on.
class ControlState {
public:
};
