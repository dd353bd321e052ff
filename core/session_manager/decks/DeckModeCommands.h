#pragma once

namespace zo::kesk {

// Which forwarded deck commands each touch mode takes. A command another
// mode takes is ignored in this one without a word; a command no mode takes
// has no handler on the deck, and the session counts it as such.
class DeckModeCommands {
public:
    // Whether the mode (1..12) takes the command.
    static bool modeTakes(int mode, int id);
    // Whether some mode takes the command.
    static bool anyModeTakes(int id);
};

} // namespace zo::kesk
