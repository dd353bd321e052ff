#pragma once

#include <cstdint>
#include <vector>

#include "vekit/base/AssetResID.h"

namespace zo::kesk {

// Which ids appeared and which disappeared between two lists: the ids of a
// missing from b go to onlyInA, those of b missing from a to onlyInB, each
// once and ascending. a and b are left sorted; the outputs are appended to.
void diffSortedIdSets(
    std::vector<uint32_t>& a, std::vector<uint32_t>& b, std::vector<uint32_t>& onlyInA, std::vector<uint32_t>& onlyInB);

// The same for track ids, ordered by resource type, then resource id (both
// signed).
void diffAssetIdSets(std::vector<AssetResID>& a, std::vector<AssetResID>& b, std::vector<AssetResID>& onlyInA,
    std::vector<AssetResID>& onlyInB);

} // namespace zo::kesk
