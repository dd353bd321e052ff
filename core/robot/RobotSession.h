#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vekit/base/UIMessage.h"

namespace zo::kesk {

// One hot cue of a deck as the keywords report it.
struct RobotHotCue {
    int32_t index = 0;
    uint32_t type = 0;
};

// What the keywords read from and post to the session. Every call is made on
// the main thread (the keywords hop there through the post-and-wait queue).
class RobotSession {
public:
    virtual ~RobotSession() = default;
    // Entries of the session's deck list (an index into it is not a position).
    virtual int deckCount() const = 0;
    // The deck id at a deck position; nothing when no deck is there.
    virtual std::optional<uint32_t> deckIdAtPosition(int position) const = 0;
    // The resource id of the deck's loaded asset; 0 when empty or no deck.
    virtual uint64_t deckSongId(int position) const = 0;
    virtual bool hasDeckFinishedLoading(int position) const = 0;
    virtual bool isDeckPlaying(int position) const = 0;
    // deckIndex is an index into the deck list.
    virtual int32_t deckEffectType(int deckIndex, int slot) const = 0;
    virtual std::vector<RobotHotCue> deckHotCues(int position) const = 0;
    virtual float crossfader() const = 0;
    // Why the library song would not be loaded onto the deck at the position
    // now (no such song, the deck heard under the load lock); nothing when
    // it would be.
    virtual std::optional<std::string> refusalOfLoad(int song, int position) const = 0;
    virtual void postUIMessage(const zo::vekit::UIMessage& message) = 0;
    virtual void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) = 0;
};

} // namespace zo::kesk
