/*
 * Turns attribute names into enum slots by a linear search through two name tables, one for assets
 * and one for cues. The match is exact and case-sensitive.
 */
#include "core/library/files/ListedAsset.h"

namespace zo::kesk {

namespace {

// Position is meaning: the index found is cast to the enum, so "name" at index 4 must stay
// AssetAttribute::name. A surplus name fails to compile, but a forgotten one only leaves an empty
// entry at the end.
constexpr std::array<std::string_view, static_cast<std::size_t>(AssetAttribute::count)> kAssetNames = {
    "filename",
    "recording",
    "histsessionuid",
    "online",
    "name",
    "artist",
    "album",
    "uid",
    "turnovaid",
    "tidstate",
    "guid",
    "author",
    "modificationauthor",
    "timestamp",
    "modifiedtimestamp2",
    "tracktime",
    "tracktimems",
    "year",
    "alocktime",
    "alock",
    "abpm",
    "ubpm",
    "adownbeat",
    "udownbeat",
    "sourcelen",
    "replaygain",
    "key",
    "keyuser",
    "headerpad",
    "filesize",
    "contenthash",
    "audiosha256",
    "audioformat",
    "filectime",
};

// Must follow the order of CueAttribute in the same way.
constexpr std::array<std::string_view, static_cast<std::size_t>(CueAttribute::count)> kCueNames = {
    "time",
    "index",
    "type",
    "loopmus",
    "loopmed",
};

// An unknown name gives Slot::count, one past the last valid index, so callers must test for it
// before indexing.
template <typename Slot, std::size_t N>
Slot slotNamed(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return static_cast<Slot>(i);
        }
    }
    return Slot::count;
}

} // namespace

AssetAttribute assetAttributeNamed(std::string_view name)
{
    return slotNamed<AssetAttribute>(kAssetNames, name);
}

CueAttribute cueAttributeNamed(std::string_view name)
{
    return slotNamed<CueAttribute>(kCueNames, name);
}

} // namespace zo::kesk
