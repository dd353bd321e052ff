#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "vekit/base/String.h"

namespace zo::kesk {

class AssetItem;
class XmlStreamWriter;

// The asset list file ("catalog.xml", "catalogSC.xml"): every track of a
// database with its ids, texts, times, lock, analysis and cue points.

// Writes the items in order, replacing the file at once; a failed write
// leaves the old file as it was (one log line). True when written.
bool writeAssetListFile(const zo::vekit::String& path, const std::vector<AssetItem*>& items);
// The two steps of writeAssetListFile: the file's text, and its atomic write.
std::string assetListText(const std::vector<AssetItem*>& items);
bool writeAssetListText(const zo::vekit::String& path, const std::string& text);

// The same text built a few items at a time, for a caller that cannot spend
// a large list's whole time at once (the main thread, between frames).
class AssetListTextSteps {
public:
    AssetListTextSteps();
    ~AssetListTextSteps();
    AssetListTextSteps(const AssetListTextSteps&) = delete;
    AssetListTextSteps& operator=(const AssetListTextSteps&) = delete;

    void append(const AssetItem& item);
    // Closes the list; the whole text, as assetListText writes it.
    std::string finish();

private:
    std::string m_text;
    std::unique_ptr<XmlStreamWriter> m_xml;
};

// Appends one new item per "asset" element (the caller takes them over).
// File paths are rebuilt from the recordings or the media folder. False for
// a missing, unreadable or empty file, with items unchanged, and for a file
// damaged part-way (cut short, garbled), with the tracks before the damage
// appended. Bytes that are
// not UTF-8 (from a file written before every writer kept to it) read as
// U+FFFD, with one log line. A stop flag that is set ends the reading
// (false, the tracks read so far appended), so that a quit need not wait for
// a large catalog.
bool readAssetListFile(const zo::vekit::String& path, const zo::vekit::String& recordingsFolder,
    const zo::vekit::String& mediaFolder, std::vector<AssetItem*>& items, const std::atomic<bool>* stop = nullptr);

// A catalog written before every writer kept to UTF-8 could hold raw bytes
// of a file name, and was then kept aside as unreadable, leaving the library
// empty. When such a copy ("<path>.unreadable-<time>", readable once those
// bytes become U+FFFD) holds more tracks than the file at path, it is put
// back at path and the file it replaces is kept aside as
// "<path>.replaced-<time>": nothing is lost, and a copy put back is not
// looked at again. One line names each rename; true when one was put back.
bool restoreAssetListKeptAsideForUtf8(const zo::vekit::String& path, const char* owner);

// How a file read: missing, parsed as an asset list (with or without
// assets), or present but not an asset list (empty, not XML, truncated,
// rooted elsewhere, a folder).
enum class AssetListFileState { Missing, Readable, Unreadable };
AssetListFileState probeAssetListFile(const zo::vekit::String& path);

// When the file at path exists but is not an asset list, keeps it aside
// ("<path>.unreadable-<time>", keepUnreadableFile: one log line naming owner
// and both paths, one notice) so that no save overwrites it. True when kept.
bool keepUnreadableAssetListAside(const zo::vekit::String& path, const char* owner);

} // namespace zo::kesk
