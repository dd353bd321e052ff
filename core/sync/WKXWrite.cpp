#include "core/sync/WKXWrite.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include "core/library/LibraryTime.h"
#include "core/library/LibraryUuid.h"
#include "core/library/PlaylistData.h"
#include "core/sync/CollectionFormat.h"
#include "core/sync/LibXmlSetup.h"
#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

using namespace collection;

constexpr int64_t kGridMarkerTolerance = 2205; // samples at 44100 Hz: 50 ms

xmlNodePtr asNode(void* node)
{
    return static_cast<xmlNodePtr>(node);
}

const xmlChar* xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

xmlNodePtr addChild(void* parent, const char* name)
{
    return xmlNewChild(asNode(parent), nullptr, xml(name), nullptr);
}

void addProp(xmlNodePtr node, const char* name, const std::string& value)
{
    xmlNewProp(node, xml(name), xml(value.c_str()));
}

// Four beats in samples at 44100 Hz; 0 when the tempo gives no usable length.
int64_t fourBeatLength(float bpm)
{
    const float quotient = 2646000.0f / bpm;
    if (!std::isfinite(quotient) || std::fabs(quotient) >= 2.0e18f) {
        return 0;
    }
    return 4 * static_cast<int64_t>(quotient);
}

int64_t remainderOf(int64_t value, int64_t length)
{
    return length == 0 ? value : value % length;
}

} // namespace

bool hasGridMarkerNearAnchor(const AssetProperties& entry, int64_t anchor, float bpm)
{
    const int64_t length = fourBeatLength(bpm);
    const int64_t anchorRemainder = remainderOf(anchor, length);
    for (const CuePoint& cue : entry.getCuePoints()) {
        if (cue.m_type != kCuePointGrid) {
            continue;
        }
        const double samples = static_cast<double>(cue.m_position) / kTicksPerSecond * kAnchorSampleRate;
        const int64_t position = static_cast<int64_t>(samples); // ticks / 10^7 * 44100 always fits
        if (std::llabs(remainderOf(position, length) - anchorRemainder) < kGridMarkerTolerance) {
            return true;
        }
    }
    return false;
}

int64_t autoGridMarkerPosition(int64_t anchor, float bpm)
{
    // Without a tempo there is no four-beat length to fold the anchor into.
    if (!(bpm > 0.0f)) {
        return -1;
    }
    return remainderOf(anchor, fourBeatLength(bpm));
}

WKXWrite::WKXWrite(WKXWriteDelegate* delegate)
    : m_delegate(delegate)
{
    ensureLibXmlInitialised();
}

bool WKXWrite::write(
    const zo::vekit::String& path, const std::vector<AssetProperties>& entries, std::shared_ptr<PlaylistItem> root)
{
    if (entries.empty() && !root) {
        return false;
    }
    bool expected = false;
    if (!m_busy.compare_exchange_strong(expected, true)) {
        return false;
    }
    m_count = 0;
    m_total = entries.size() + (root ? static_cast<uint64_t>(PlaylistData::countNodes(*root)) : 0);

    xmlDocPtr document = xmlNewDoc(xml("1.0"));
    xmlNodePtr top = xmlNewNode(nullptr, xml(kRoot));
    addProp(top, kVersion, kVersionValue);
    xmlDocSetRootElement(document, top);
    xmlNodePtr head = addChild(top, kHead);
    addProp(head, kCompany, kCompanyValue);
    addProp(head, kProgram, kProgramValue);
    writeCollection(top, entries);
    writePlaylists(top, root);

    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(document, &text, &size, "UTF-8", 1);
    xmlFreeDoc(document);
    bool saved = false;
    if (text != nullptr) {
        saved = zo::vekit::writeFileAtomically(path, [&](std::FILE* file) {
            return std::fwrite(text, 1, static_cast<std::size_t>(size), file) == static_cast<std::size_t>(size);
        });
        xmlFree(text);
    }
    if (!saved) {
        zo::logger::Logger::instance().logf("Could not write the collection file %s", path.c_str());
    }
    m_busy = false;
    return saved;
}

void WKXWrite::reportProgress()
{
    if (m_delegate != nullptr) {
        m_delegate->onProgress(
            this, static_cast<float>(m_count) / static_cast<float>(m_total), static_cast<float>(m_total));
    }
}

void WKXWrite::writeCollection(void* parent, const std::vector<AssetProperties>& entries)
{
    if (entries.empty() || stopRequested()) {
        return;
    }
    xmlNodePtr collectionNode = addChild(parent, kCollection);
    addProp(collectionNode, kEntries, formatInt(static_cast<int32_t>(entries.size())));
    for (const AssetProperties& entry : entries) {
        if (stopRequested()) {
            break;
        }
        if (entry.hasExtendedProperties()) {
            writeEntry(collectionNode, entry);
        }
        ++m_count;
        reportProgress();
    }
}

void WKXWrite::writeEntry(void* parent, const AssetProperties& entry)
{
    xmlNodePtr node = addChild(parent, kEntry);
    if (!uuidIsNil(entry.m_zoUID)) {
        addProp(node, kUuid, entry.getTurnovaIDString().toStdString());
        addProp(node, kUuidState, formatInt(entry.getZoUIDState()));
    }
    const boost::posix_time::ptime modified = entry.getModificationTime();
    addProp(node, kLock, entry.isLocked() ? "1" : "0");
    addProp(node, kLockModificationTime, ptimeToString(storableTime(entry.getLockModificationTime())));
    addProp(node, kModifiedDate, formatModifiedDate(modified));
    addProp(node, kModifiedTime, formatModifiedTime(modified));
    addProp(node, kTitle, entry.m_title.toStdString());
    addProp(node, kArtist, entry.m_artist.toStdString());

    xmlNodePtr itunes = addChild(node, kItunes);
    addProp(itunes, kPersistentId, idToText(entry.m_persistentID));
    addProp(itunes, kPlaytime, formatInt(static_cast<int32_t>(entry.getDurationMs())));

    addProp(addChild(node, kModificationInfo), kAuthorType, authorTypeToText(entry.getAuthorType()));

    xmlNodePtr key = addChild(node, kMusicalKey);
    if (entry.getKey() != TrackAnalysisInfo::kNoKey) {
        addProp(key, kValue, formatInt(entry.getKey()));
    }

    xmlNodePtr album = addChild(node, kAlbum);
    addProp(album, kTitle, entry.m_album.toStdString());
    addProp(album, kTrack, formatInt(static_cast<int32_t>(entry.getTrackNumber())));
    addProp(album, kOfTracks, formatInt(static_cast<int32_t>(entry.getTrackCount())));

    const std::string genre = entry.getGenre().toStdString();
    if (!genre.empty()) {
        addProp(addChild(node, kInfo), kGenre, genre);
    }
    const float bpm = entry.getBPM();
    if (bpm > 0.0f) {
        addProp(addChild(node, kTempo), kBpm, formatReal(bpm));
    }
    for (const CuePoint& cue : entry.getCuePoints()) {
        writeCue(node, cue);
    }
    const int64_t anchor = entry.getGridAnchor();
    if (!hasGridMarkerNearAnchor(entry, anchor, bpm)) {
        writeAutoGridMarker(node, autoGridMarkerPosition(anchor, bpm));
    }
}

void WKXWrite::writeCue(void* parent, const CuePoint& cue)
{
    xmlNodePtr node = addChild(parent, kCue);
    addProp(node, kName, cue.m_name.toStdString());
    addProp(node, kHotcue, formatInt(cue.m_hotCueIndex));
    addProp(node, kStart, formatReal(ticksToFileMilliseconds(cue.m_position)));
    const int type = fileCueType(cue.m_type);
    if (type < 0) {
        return;
    }
    addProp(node, kType, formatInt(type));
    if (cue.m_type == kCuePointLoop) {
        addProp(node, kLen, formatReal(ticksToFileMilliseconds(cue.m_loopLength)));
    }
}

void WKXWrite::writeAutoGridMarker(void* parent, int64_t samples)
{
    if (samples < 0) {
        return;
    }
    xmlNodePtr node = addChild(parent, kCue);
    addProp(node, kName, kAutoGridName);
    addProp(node, kHotcue, "-1");
    addProp(node, kStart, formatReal(anchorToFileMilliseconds(samples)));
    addProp(node, kType, formatInt(fileCueType(kCuePointGrid)));
}

void WKXWrite::writePlaylists(void* parent, const std::shared_ptr<PlaylistItem>& root)
{
    if (!root || stopRequested() || !root->m_node) {
        return;
    }
    xmlNodePtr node = addChild(addChild(parent, kPlaylists), kNode);
    addProp(node, kType, kFolderType);
    addProp(node, kName, kRootNodeName);
    writeSubnodes(node, *root);
}

void WKXWrite::writeSubnodes(void* parent, const PlaylistItem& item)
{
    const std::shared_ptr<PlaylistData> folder = item.m_node;
    xmlNodePtr node = addChild(parent, kSubnodes);
    addProp(node, kCount, formatInt(static_cast<int32_t>(folder->m_items.size())));
    const std::vector<std::shared_ptr<PlaylistItem>> children = folder->m_items;
    for (const std::shared_ptr<PlaylistItem>& child : children) {
        if (child) {
            writeNode(node, *child);
        }
        ++m_count;
        reportProgress();
    }
}

void WKXWrite::writeNode(void* parent, const PlaylistItem& item)
{
    const std::shared_ptr<PlaylistData> data = item.m_node;
    // Track entries are not nodes; playlists not of the user's own library stay home.
    if (!data || (!data->isFolder() && data->m_kind == 0)) {
        return;
    }
    xmlNodePtr node = addChild(parent, kNode);
    addProp(node, kType, data->isFolder() ? kFolderType : kPlaylistType);
    addProp(node, kName, data->m_name.toStdString());
    addProp(node, kUuid, data->getUUIDString());
    addProp(node, kModificationTime, ptimeToString(storableTime(data->getModificationTime())));
    if (data->isFolder()) {
        writeSubnodes(node, item);
    } else {
        writePlaylist(node, item);
    }
}

void WKXWrite::writePlaylist(void* parent, const PlaylistItem& item)
{
    xmlNodePtr node = addChild(parent, kPlaylist);
    addProp(node, kEntries, formatInt(static_cast<int32_t>(item.m_node->m_items.size())));
    addProp(node, kType, kListType);
    const std::vector<std::shared_ptr<PlaylistItem>> entries = item.m_node->m_items;
    for (const std::shared_ptr<PlaylistItem>& entry : entries) {
        if (entry) {
            writePlaylistEntry(node, entry->getPersistentID());
        }
    }
}

void WKXWrite::writePlaylistEntry(void* parent, uint64_t persistentID)
{
    if (m_delegate == nullptr) {
        return;
    }
    const EntryUUID entry = m_delegate->getEntryUUID(persistentID);
    if (uuidIsNil(entry.uuid)) {
        return;
    }
    xmlNodePtr primaryKey = addChild(addChild(parent, kEntry), kPrimaryKey);
    addProp(primaryKey, kType, kTrackType);
    addProp(primaryKey, kUuid, uuidToString(entry.uuid));
}

} // namespace zo::kesk
