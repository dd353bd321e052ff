/*
 * Streams track records and a playlist tree into an XML collection file through libxml2's text
 * writer. write() claims the object, opens the writer on the file and emits the head, then the
 * collection, then the playlists; the helpers reach that writer through m_writer, which is set
 * just for the duration of the save. Nesting in the XML follows C++ scopes: an Element opens its
 * tag when constructed and closes it when destroyed. m_count and m_total are shared by both
 * passes, so progress runs across entries and playlist nodes. The two grid functions decide
 * whether a record needs an added grid marker and where it goes.
 */
#include "core/sync/WKXWrite.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <libxml/xmlwriter.h>

#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlaylistData.h"
#include "core/sync/CollectionFormat.h"
#include "core/sync/LibXmlSetup.h"
#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/Logger.h"
#include "vekit/base/XmlText.h"

namespace zo::kesk {

namespace {

constexpr int64_t kGridMarkerTolerance = 2205; // samples at 44100 Hz: 50 ms

xmlTextWriterPtr asWriter(void* writer)
{
    return static_cast<xmlTextWriterPtr>(writer);
}

const xmlChar* xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// One element of the stream: opened here, closed (as "<X/>" when it got no
// children) when the scope ends.
class Element {
public:
    // The tag stays open for attributes until a child element starts, so set() calls have to come
    // before any nested Element is built.
    Element(void* writer, const char* name)
        : m_writer(asWriter(writer))
    {
        xmlTextWriterStartElement(m_writer, xml(name));
    }
    // Closes whichever element is innermost at that moment, not this one by name. Elements must
    // therefore be destroyed in reverse order of creation, which block scopes and temporaries
    // give.
    ~Element() { xmlTextWriterEndElement(m_writer); }
    // A copy would end an element a second time and close its parent too early.
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    Element& set(const char* name, const std::string& value)
    {
        // libxml2 writes bytes that are not UTF-8 as they are.
        xmlTextWriterWriteAttribute(m_writer, xml(name), xml(zo::vekit::xmlText(value).c_str()));
        return *this;
    }

private:
    xmlTextWriterPtr m_writer;
};

// Four beats in samples at 44100 Hz; 0 when the tempo gives no usable length.
int64_t fourBeatLength(float bpm)
{
    // 2646000 is 44100 samples times 60 seconds, so the quotient is samples per beat. A tempo of 0
    // gives infinity and NaN stays NaN; both end as length 0. The 2.0e18 limit keeps four times
    // the value inside int64_t.
    const float quotient = 2646000.0f / bpm;
    if (!std::isfinite(quotient) || std::fabs(quotient) >= 2.0e18f) {
        return 0;
    }
    // The beat is cut to whole samples before the multiplication: 128 bpm gives 20671.875, then
    // 20671, then 82684.
    return 4 * static_cast<int64_t>(quotient);
}

// Length 0 means there is nothing to fold by, and a modulo by zero is undefined, so the value
// comes back unchanged. The sign follows the value: -1 with length 82684 stays -1.
int64_t remainderOf(int64_t value, int64_t length)
{
    return length == 0 ? value : value % length;
}

} // namespace

// Folds the anchor and each grid cue into one four-beat span, so a marker placed many bars later
// still counts. At 128 bpm, an anchor at 1000 and a marker at sample 85000 compare as 1000 and
// 2316; the gap of 1316 is below 2205, so the answer is true.
bool hasGridMarkerNearAnchor(const AssetProperties& entry, int64_t anchor, float bpm)
{
    const int64_t length = fourBeatLength(bpm);
    const int64_t anchorRemainder = remainderOf(anchor, length);
    for (const CuePoint& cue : entry.getCuePoints()) {
        if (cue.m_type != kCuePointGrid) {
            continue;
        }
        // Cue positions are in ticks and the anchor is in samples, so the cue is converted first:
        // 5000000 ticks are half a second, or 22050 samples.
        const double samples
            = static_cast<double>(cue.m_position) / collection::kTicksPerSecond * collection::kAnchorSampleRate;
        const int64_t position = static_cast<int64_t>(samples); // ticks / 10^7 * 44100 always fits
        // The comparison is strict: a gap of exactly 2205 samples does not count as near.
        if (std::llabs(remainderOf(position, length) - anchorRemainder) < kGridMarkerTolerance) {
            return true;
        }
    }
    return false;
}

// At 128 bpm an anchor of 100000 becomes 100000 - 82684 = 17316.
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
    // Tested before m_busy is claimed, so this early return has no flag to release.
    if (entries.empty() && !root) {
        return false;
    }
    bool expected = false;
    // Claims the object in one atomic step. A second caller leaves here without touching m_writer
    // or the counters, which belong to the write in progress.
    if (!m_busy.compare_exchange_strong(expected, true)) {
        return false;
    }
    m_count = 0;
    m_total = entries.size() + (root ? static_cast<uint64_t>(PlaylistData::countNodes(*root)) : 0);

    // Written straight into the file: a file of tens of megabytes built in
    // memory first cost more than the writing.
    const bool saved = zo::vekit::writeFileAtomically(path, [&](std::FILE* file) {
        xmlOutputBufferPtr output = xmlOutputBufferCreateFile(file, nullptr);
        xmlTextWriterPtr writer = output != nullptr ? xmlNewTextWriter(output) : nullptr;
        // The writer takes ownership of the output buffer only when it is created. If that fails,
        // the buffer is still ours and has to be closed here.
        if (writer == nullptr) {
            if (output != nullptr) {
                xmlOutputBufferClose(output);
            }
            return false;
        }
        m_writer = writer;
        xmlTextWriterSetIndent(writer, 1);
        xmlTextWriterSetIndentString(writer, xml("  "));
        xmlTextWriterStartDocument(writer, "1.0", "UTF-8", nullptr);
        {
            // The block ends the root element before the writer is freed below. Without it, the
            // destructor of top would run on a freed writer.
            Element top(writer, collection::kRoot);
            top.set(collection::kVersion, collection::kVersionValue);
            // An unnamed Element lives until the end of the statement, so the head is closed
            // before the collection starts and becomes its sibling.
            Element(writer, collection::kHead)
                .set(collection::kCompany, collection::kCompanyValue)
                .set(collection::kProgram, collection::kProgramValue);
            writeCollection(entries);
            writePlaylists(root);
        }
        const bool written = xmlTextWriterEndDocument(writer) >= 0;
        xmlFreeTextWriter(writer); // flushes the output into the file, which stays open
        m_writer = nullptr;
        // ferror is read after the writer is freed because the last buffered bytes reach the file
        // in that call; an earlier check would miss a failure there.
        return written && std::ferror(file) == 0;
    });
    if (!saved) {
        zo::logger::Logger::instance().logf("Could not write the collection file %s\n", path.c_str());
    }
    m_busy = false;
    return saved;
}

// Callers raise m_count first, so the fraction includes the item just handled: 50 of 200 reports
// 0.25.
void WKXWrite::reportProgress()
{
    if (m_delegate != nullptr) {
        m_delegate->onProgress(
            this, static_cast<float>(m_count) / static_cast<float>(m_total), static_cast<float>(m_total));
    }
}

void WKXWrite::writeCollection(const std::vector<AssetProperties>& entries)
{
    // With no entries the collection element is left out altogether, not written empty.
    if (entries.empty() || stopRequested()) {
        return;
    }
    Element collectionNode(m_writer, collection::kCollection);
    collectionNode.set(collection::kEntries, collection::formatInt(static_cast<int32_t>(entries.size())));
    for (const AssetProperties& entry : entries) {
        if (stopRequested()) {
            break;
        }
        // A record without extended properties is not written, but it still advances m_count,
        // since m_total was taken from the full list.
        if (entry.hasExtendedProperties()) {
            writeEntry(entry);
        }
        ++m_count;
        reportProgress();
    }
}

// All attributes of the entry come first, then its children, because the start tag is final once a
// child opens. The order of the blocks matters for that reason.
void WKXWrite::writeEntry(const AssetProperties& entry)
{
    Element node(m_writer, collection::kEntry);
    // A nil UUID is never written; its state is left out with it.
    if (!uuidIsNil(entry.m_zoUID)) {
        node.set(collection::kUuid, entry.getTurnovaIDString().toStdString());
        node.set(collection::kUuidState, collection::formatInt(entry.getZoUIDState()));
    }
    const boost::posix_time::ptime modified = entry.getModificationTime();
    node.set(collection::kLock, entry.isLocked() ? "1" : "0");
    node.set(collection::kLockModificationTime, ptimeToString(storableTime(entry.getLockModificationTime())));
    node.set(collection::kModifiedDate, collection::formatModifiedDate(modified));
    node.set(collection::kModifiedTime, collection::formatModifiedTime(modified));
    node.set(collection::kTitle, entry.m_title.toStdString());
    node.set(collection::kArtist, entry.m_artist.toStdString());

    Element(m_writer, collection::kItunes)
        .set(collection::kPersistentId, idToText(entry.m_persistentID))
        .set(collection::kPlaytime, collection::formatInt(static_cast<int32_t>(entry.getDurationMs())));

    Element(m_writer, collection::kModificationInfo)
        .set(collection::kAuthorType, authorTypeToText(entry.getAuthorType()));

    {
        Element key(m_writer, collection::kMusicalKey);
        // The element is written even without a known key; just its value attribute is
        // conditional.
        if (entry.getKey() != TrackAnalysisInfo::kNoKey) {
            key.set(collection::kValue, collection::formatInt(entry.getKey()));
        }
    }

    Element(m_writer, collection::kAlbum)
        .set(collection::kTitle, entry.m_album.toStdString())
        .set(collection::kTrack, collection::formatInt(static_cast<int32_t>(entry.getTrackNumber())))
        .set(collection::kOfTracks, collection::formatInt(static_cast<int32_t>(entry.getTrackCount())));

    const std::string genre = entry.getGenre().toStdString();
    if (!genre.empty()) {
        Element(m_writer, collection::kInfo).set(collection::kGenre, genre);
    }
    const float bpm = entry.getBPM();
    if (bpm > 0.0f) {
        Element(m_writer, collection::kTempo).set(collection::kBpm, collection::formatReal(bpm));
    }
    for (const CuePoint& cue : entry.getCuePoints()) {
        writeCue(cue);
    }
    const int64_t anchor = entry.getGridAnchor();
    // Decided after the record's own cues are written: an added marker is needed only when no grid
    // cue already sits near the anchor.
    if (!hasGridMarkerNearAnchor(entry, anchor, bpm)) {
        writeAutoGridMarker(autoGridMarkerPosition(anchor, bpm));
    }
}

void WKXWrite::writeCue(const CuePoint& cue)
{
    Element node(m_writer, collection::kCue);
    node.set(collection::kName, cue.m_name.toStdString());
    node.set(collection::kHotcue, collection::formatInt(cue.m_hotCueIndex));
    node.set(collection::kStart, collection::formatReal(collection::ticksToFileMilliseconds(cue.m_position)));
    const int type = collection::fileCueType(cue.m_type);
    // A cue type with no counterpart in the file keeps its name, hotcue and start, but gets
    // neither type nor length.
    if (type < 0) {
        return;
    }
    node.set(collection::kType, collection::formatInt(type));
    if (cue.m_type == kCuePointLoop) {
        node.set(collection::kLen, collection::formatReal(collection::ticksToFileMilliseconds(cue.m_loopLength)));
    }
}

void WKXWrite::writeAutoGridMarker(int64_t samples)
{
    // Negative is the signal for "no marker", as autoGridMarkerPosition returns for a missing
    // tempo.
    if (samples < 0) {
        return;
    }
    Element(m_writer, collection::kCue)
        .set(collection::kName, collection::kAutoGridName)
        .set(collection::kHotcue, "-1")
        .set(collection::kStart, collection::formatReal(collection::anchorToFileMilliseconds(samples)))
        .set(collection::kType, collection::formatInt(collection::fileCueType(kCuePointGrid)));
}

void WKXWrite::writePlaylists(const std::shared_ptr<PlaylistItem>& root)
{
    // The stop flag is looked at once, before the tree; a tree that has been started is written to
    // its end.
    if (!root || stopRequested() || !root->m_node) {
        return;
    }
    Element playlists(m_writer, collection::kPlaylists);
    // The root is written here and not through writeNode because it takes a fixed name and carries
    // no UUID or modification time.
    Element node(m_writer, collection::kNode);
    node.set(collection::kType, collection::kFolderType).set(collection::kName, collection::kRootNodeName);
    writeSubnodes(*root);
}

// Recurses with writeNode, one level per folder. It uses item.m_node unchecked, so callers must
// have tested it, as writePlaylists and writeNode do.
void WKXWrite::writeSubnodes(const PlaylistItem& item)
{
    const std::shared_ptr<PlaylistData> folder = item.m_node;
    Element node(m_writer, collection::kSubnodes);
    node.set(collection::kCount, collection::formatInt(static_cast<int32_t>(folder->m_items.size())));
    // The loop walks its own copy of the list: reportProgress calls out to the delegate, and a
    // change to m_items there must not invalidate the iteration.
    const std::vector<std::shared_ptr<PlaylistItem>> children = folder->m_items;
    for (const std::shared_ptr<PlaylistItem>& child : children) {
        if (child) {
            writeNode(*child);
        }
        // Null and skipped children are counted too, so progress does not depend on what gets
        // written.
        ++m_count;
        reportProgress();
    }
}

void WKXWrite::writeNode(const PlaylistItem& item)
{
    const std::shared_ptr<PlaylistData> data = item.m_node;
    // Track entries are not nodes; playlists not of the user's own library stay home.
    if (!data || (!data->isFolder() && data->m_kind == 0)) {
        return;
    }
    Element node(m_writer, collection::kNode);
    node.set(collection::kType, data->isFolder() ? collection::kFolderType : collection::kPlaylistType);
    node.set(collection::kName, data->m_name.toStdString());
    node.set(collection::kUuid, data->getUUIDString());
    node.set(collection::kModificationTime, ptimeToString(storableTime(data->getModificationTime())));
    if (data->isFolder()) {
        writeSubnodes(item);
    } else {
        writePlaylist(item);
    }
}

void WKXWrite::writePlaylist(const PlaylistItem& item)
{
    Element node(m_writer, collection::kPlaylist);
    node.set(collection::kEntries, collection::formatInt(static_cast<int32_t>(item.m_node->m_items.size())));
    node.set(collection::kType, collection::kListType);
    // Copied for the same reason as in writeSubnodes: looking up each entry's UUID calls the
    // delegate.
    const std::vector<std::shared_ptr<PlaylistItem>> entries = item.m_node->m_items;
    for (const std::shared_ptr<PlaylistItem>& entry : entries) {
        if (entry) {
            writePlaylistEntry(entry->getPersistentID());
        }
    }
}

// The file refers to tracks by UUID, while playlists hold persistent ids, so the delegate
// translates. Without a delegate, or for a track with no UUID, no entry is written.
void WKXWrite::writePlaylistEntry(uint64_t persistentID)
{
    if (m_delegate == nullptr) {
        return;
    }
    const EntryUUID entry = m_delegate->getEntryUUID(persistentID);
    if (uuidIsNil(entry.uuid)) {
        return;
    }
    // Named so that it stays open around the key element, which is a temporary and closes inside
    // it.
    Element entryNode(m_writer, collection::kEntry);
    Element(m_writer, collection::kPrimaryKey)
        .set(collection::kType, collection::kTrackType)
        .set(collection::kUuid, uuidToString(entry.uuid));
}

} // namespace zo::kesk
