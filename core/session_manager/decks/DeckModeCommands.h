#pragma once

namespace zo::kesk {

// Which forwarded deck commands each touch mode takes. A command another
// mode takes is ignored in this one without a word, and so is one no mode
// has a use for by design (the loop buttons' and the platter's releases, a
// finger's plain move): the screens and controllers send them all the same.
class DeckModeCommands {
public:
    // Whether the mode (1..12) takes the command.
    static bool modeTakes(int mode, int id);
    // Whether some mode takes the command.
    static bool anyModeTakes(int id);
    // Whether the command is one of those no mode has a use for.
    static bool noModeUses(int id);
};

} // namespace zo::kesk
