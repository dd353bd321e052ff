#pragma once

#include <vector>

#include "vekit/base/String.h"

namespace zo::kesk {

class AssetItem;

// The asset list file ("catalog.xml", "catalogSC.xml"): every track of a
// database with its ids, texts, times, lock, analysis and cue points.

// Writes the items in order, replacing the file at once; a failed write
// leaves the old file as it was (one log line). True when written.
bool writeAssetListFile(const zo::vekit::String& path, const std::vector<AssetItem*>& items);

// Appends one new item per "asset" element (the caller takes them over).
// File paths are rebuilt from the recordings or the media folder. False for
// a missing, unreadable or empty file, with items unchanged.
bool readAssetListFile(const zo::vekit::String& path, const zo::vekit::String& recordingsFolder,
    const zo::vekit::String& mediaFolder, std::vector<AssetItem*>& items);

// How a file read: missing, parsed as an asset list (with or without
// assets), or present but not an asset list (not XML, truncated, rooted
// elsewhere).
enum class AssetListFileState { Missing, Readable, Unreadable };
AssetListFileState probeAssetListFile(const zo::vekit::String& path);

// When the file at path exists but is not an asset list, renames it aside
// ("<path>.unreadable-<time>") so that no save overwrites it; one log line
// names owner and both paths.
void keepUnreadableAssetListAside(const zo::vekit::String& path, const char* owner);

} // namespace zo::kesk
