/*
 * Maps a pane kind to the fixed line shown while it is empty; callers must handle the null result
 * that other kinds give, and must not free the text.
 */
#include "EmptyPaneHint.h"

namespace zo::kesk {

const char* emptyPaneHint(int kind)
{
    switch (kind) {
    case 4:
        return "No playlists yet";
    case 10:
        return "No recordings yet";
    case 11:
        return "No history yet: the tracks you play are kept here";
    case 13:
        return "Nothing in Now Playing yet";
    case 14:
        return "No tracks match this search";
    case 15:
        return "No recent searches: type to search your music";
    default:
        return nullptr;
    }
}

} // namespace zo::kesk
