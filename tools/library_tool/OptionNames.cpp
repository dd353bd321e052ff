#include "OptionNames.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace library_tool {

// Each table ends with a null name.
const NamedNumber kListTypeNames[] = {
    { "tracks", 0 },
    { "songs", 1 },
    { "titles", 2 },
    { "artists", 3 },
    { "artist-albums", 4 }, // --text: the artist
    { "artist-album-tracks", 5 }, // --text: artist|album id, or artist| for all songs
    { "albums", 6 },
    { "album-tracks", 7 }, // --text: the album id
    { "playlists", 8 },
    { "playlist", 9 }, // --key: the playlist or folder
    { "all-playlists", 10 },
    { "genres", 11 },
    { "genre", 12 }, // --text: the genre
    { "tempo", 13 },
    { "known", 14 }, // every track with a music-library id, missing ones too
    { "recordings", 15 },
    { "folders", 17 },
    { "histories", 18 },
    { "history", 19 }, // --key: the history playlist
    { "now-playing", 20 },
    { nullptr, 0 },
};

const NamedNumber kSortCodeNames[] = {
    { "artist", 29 },
    { "album", 31 },
    { "title", 33 },
    { "tempo", 35 },
    { "album-track", 37 },
    { "key", 39 },
    { "position", 41 },
    { "modified", 44 },
    { nullptr, 0 },
};

const NamedNumber kRowTypeNames[] = {
    { "playlist", 4 },
    { "folder", 6 },
    { nullptr, 0 },
};

bool namedNumber(const char* option, const std::string& text, const NamedNumber* table, bool onlyListed, int& value)
{
    for (const NamedNumber* entry = table; entry->name != nullptr; ++entry) {
        if (text == entry->name) {
            value = entry->number;
            return true;
        }
    }
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    bool known = !onlyListed;
    for (const NamedNumber* entry = table; entry->name != nullptr && !known; ++entry) {
        known = entry->number == number;
    }
    if (text.empty() || *end != '\0' || errno != 0 || number < 0 || number > INT32_MAX || !known) {
        std::fprintf(stderr, "%s: \"%s\" is not one of %s\n", option, text.c_str(), namesText(table).c_str());
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

std::string namesText(const NamedNumber* table)
{
    std::string text;
    for (const NamedNumber* entry = table; entry->name != nullptr; ++entry) {
        text += (text.empty() ? "" : ", ") + std::string(entry->name) + " (" + std::to_string(entry->number) + ")";
    }
    return text;
}

} // namespace library_tool
