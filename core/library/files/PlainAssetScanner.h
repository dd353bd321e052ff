#pragma once

#include <array>
#include <vector>

#include "core/library/files/ListedAsset.h"

namespace zo::kesk {

// Reads an "asset" element in the plain form the catalog's writer gives it
// straight from the text, where building it as a TinyXML element cost most
// of a large catalog's load. Plain means: only attributes the library reads,
// each once, as name="value" or name='value' with single spaces or line
// ends between them, values holding no "<" and no character references
// other than the five named entities; children only empty "cue" elements of
// the same kind, separated by white space; the end tag "</asset>". Any
// other form is left untouched for TinyXML's parser, so a file reads the
// same whichever of the two reads an element.
class PlainAssetScanner {
public:
    // p is at the element's "<". On success the values are decoded in place
    // (each ended by a NUL where its text ended) and asset refers to them;
    // the answer is the position after the element. Null, with the text
    // unchanged, when the element is not plain.
    char* scan(char* p, ListedAsset& asset);

private:
    struct Raw {
        char* begin = nullptr;
        char* end = nullptr;
    };
    using CueRaw = std::array<Raw, static_cast<std::size_t>(CueAttribute::count)>;

    std::array<Raw, static_cast<std::size_t>(AssetAttribute::count)> m_asset;
    std::vector<CueRaw> m_cues; // kept between elements for its room
};

} // namespace zo::kesk
