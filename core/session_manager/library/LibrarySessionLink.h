#pragma once

#include <vector>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// What the library's commands ask of the session's other concerns: loading
// a deck, the load block, the track information message, the automatic
// player's list and the search history. The session forwards each to whoever owns it.
class LibrarySessionLink {
public:
    virtual ~LibrarySessionLink() = default;

    // True when the load block holds the deck at that position (the block
    // is on and the deck is audible); the refused load is then noted and
    // shown on the deck.
    virtual bool blockLoadAt(int position) = 0;
    virtual void postTrackInfo(const AssetResID& track, bool withCoverArt) = 0;
    // The automatic player rebuilds its list from "Now Playing".
    virtual void refreshCruiseList() = 0;
    // The stored search strings, newest first, up to the first empty one.
    virtual std::vector<zo::vekit::String> recentSearchStrings() const = 0;
};

} // namespace zo::kesk
