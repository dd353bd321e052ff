#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace zo::kesk {

// The attributes of a catalog's "asset" element that the library reads,
// legacy names included. Any other attribute is ignored.
enum class AssetAttribute : std::size_t {
    filename,
    recording,
    histsessionuid,
    online,
    name,
    artist,
    album,
    uid,
    turnovaid,
    tidstate,
    guid,
    author,
    modificationauthor,
    timestamp,
    modifiedtimestamp2,
    tracktime,
    tracktimems,
    year,
    alocktime,
    alock,
    abpm,
    ubpm,
    adownbeat,
    udownbeat,
    sourcelen,
    replaygain,
    key,
    keyuser,
    headerpad,
    filesize,
    contenthash,
    audiosha256,
    audioformat,
    filectime,
    count
};

// The attributes of an asset's "cue" child that the library reads.
enum class CueAttribute : std::size_t { time, index, type, loopmus, loopmed, count };

// One "asset" element as the catalog reader hands it over: each known
// attribute's decoded value (null when absent) and those of its "cue"
// children in document order. The values live as long as the text or the
// element they were read from, that is until the visit returns.
struct ListedAsset {
    using Cue = std::array<const char*, static_cast<std::size_t>(CueAttribute::count)>;

    std::array<const char*, static_cast<std::size_t>(AssetAttribute::count)> attributes {};
    std::vector<Cue> cues;

    const char* operator[](AssetAttribute attribute) const { return attributes[static_cast<std::size_t>(attribute)]; }
    void clear()
    {
        attributes.fill(nullptr);
        cues.clear(); // keeps its room for the next element
    }
};

inline const char* cueValue(const ListedAsset::Cue& cue, CueAttribute attribute)
{
    return cue[static_cast<std::size_t>(attribute)];
}

// The slot of an attribute name, or count when the library does not read it.
AssetAttribute assetAttributeNamed(std::string_view name);
CueAttribute cueAttributeNamed(std::string_view name);

} // namespace zo::kesk
