#pragma once

#include <cstdint>

#include "vekit/base/Command.h"

namespace zo::kesk {

class AssetMgr;
class DeckPlayer;
class LibraryRequests;
class LibrarySessionLink;
class SessionServices;
class SoundCloudWeb;

// The browser's commands (loading a track is the deck loader's): the list edits and
// queries, the browser's navigation and the track tooltips. Every answer
// goes to the screens as a UI message.
class LibraryCommands {
public:
    LibraryCommands(SessionServices& session, AssetMgr& assets, SoundCloudWeb& soundCloud, LibraryRequests& requests,
        LibrarySessionLink& link);

    // False for an id the library family does not execute.
    bool handleLibraryCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);

    // Frames a deferred browser scroll waits for more steps to add up.
    static constexpr int kScrollMergeFrames = 6;

private:
    void removeFromPrepList(const Command& command);
    void queryTableAsset(const Command& command);
    void browserScroll(const Command& command);
    void selectDeckForLoad(const Command& command);
    void postSearchHistory();
    void showTrackInfo(const Command& command);
    void showTrackTooltip(const Command& command);
    void soundCloudTrackAction(const Command& command);

    SessionServices& m_session;
    AssetMgr& m_assets;
    SoundCloudWeb& m_soundCloud;
    LibraryRequests& m_requests;
    LibrarySessionLink& m_link;
};

} // namespace zo::kesk
