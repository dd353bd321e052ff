#pragma once

#include "vekit/base/Command.h"

// Executes engine commands by id on the main thread. The session manager
// implements it; the post-and-wait command queue calls it.
class ICCommandHandler {
public:
    // The outcome is not reported to the caller.
    virtual void handleCommand(Command& command) = 0;
    virtual ~ICCommandHandler() = default;
};
