#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"

namespace zo::kesk {

class AssetMgr;
class SessionServices;
class TrackMessagesLink;

// What the screens are told about a track and the decks showing it: the
// track's information and cover art (and the grid lock of every deck
// holding it), a deck's loop-length text, the state of a deck's effect
// slot. Keeps no state of its own.
class TrackMessages {
public:
    TrackMessages(SessionServices& services, AssetMgr& assets, TrackMessagesLink& link);

    // `kUIMsgTrackInfo` for the track ("trackisinvalid" for a null or unknown one); with
    // the cover art, `kUIMsgCoverArtLoaded` when it is held and a request when it is not (or
    // only small).
    void postTrackInfo(const AssetResID& track, bool withCoverArt);
    // The deck's loop length as text, with a loop-size control also into
    // the controllers' state.
    void postLoopLength(uint32_t deckId);
    // Nothing for a missing deck, a slot out of range or an empty slot.
    void postFxSlotState(uint32_t deckId, int slot, bool finalUpdate);

private:
    SessionServices& m_services;
    AssetMgr& m_assets;
    TrackMessagesLink& m_link;
};

} // namespace zo::kesk
