#pragma once

class Command;

namespace zo::kesk {

// Where a deck view hands the engine commands its panes ask for; the deck
// frames implement it and pass each command on to the session.
class IUIBaseDeckDelegate {
public:
    virtual ~IUIBaseDeckDelegate() = default;
    virtual void handleDeckCommand(Command& command) = 0;
};

} // namespace zo::kesk
