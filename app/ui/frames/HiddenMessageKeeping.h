#pragma once

#include <cstddef>

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

// While nothing is drawn the host frame keeps the messages a later screen
// still needs. Each tells the latest state of one thing (a deck's playing
// flag, a track's analysis progress, a setting), so a newer message about
// the same thing replaces the older one: the same type and the same
// parameters but for the values ("fvalue", "ivalue", "enable"). The rest is
// capped, the oldest going first, so a long hidden spell cannot grow memory.
constexpr std::size_t kMaxMessagesKeptWhileHidden = 256;

// True when later tells the newer state of what earlier told.
bool replacesKeptMessage(const zo::vekit::UIMessage& later, const zo::vekit::UIMessage& earlier);

// Appends a copy of message to kept (in arrival order), dropping the kept
// message it replaces and, over the cap, the oldest.
void keepWhileHidden(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& kept, const zo::vekit::UIMessage& message);

} // namespace zo::kesk
