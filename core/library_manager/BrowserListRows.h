#pragma once

#include <cstdint>

#include "core/library/database/AssetList.h"
#include "vekit/base/AssetResID.h"

namespace zo::kesk {

// Header and message rows of the browser lists (resource type 23; the
// resource id is a code the table's data source turns into text).
constexpr int32_t kSectionTitleRow = 9; // detail: "Local Results", "SoundCloud Results", "Genres"
constexpr int32_t kLoadingRow = 10; // until the last page of a streaming-service list arrived

// Appends the row {code, 23} with that detail text (none when null).
void addHeaderRow(AssetList& list, int32_t code, const char* detail = nullptr);
// Removes the first row naming resID; nothing when there is none.
void removeFirstRowOf(AssetList& list, const AssetResID& resID);

} // namespace zo::kesk
