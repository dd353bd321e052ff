/*
 * Writes playlists and played history as XML documents and turns such documents back into new
 * PlaylistData nodes. Both writers begin with startPlaylistDocument, fill the one playlist element
 * with attributes and asset children, and pass on the answer of saveDocument. Loading runs the
 * other way: a guarded load, a check of the root, then a node for each playlist element, its
 * attributes first and its entries after. A playlist's zouid, parentguid, globtimesecs and time
 * are written only when set, and a missing one leaves the new node's own value alone, so writers
 * and reader have to change together.
 */
#include "core/library/files/PlaylistFile.h"

#include <tinyxml.h>

#include "core/library/files/LibraryFileValues.h"
#include "core/library/files/XmlAttributes.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlaylistData.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"
#include "vekit/base/XmlGuard.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

// The document owns the element given back, since LinkEndChild takes it over; the pointer is good
// only while document lives and must not be deleted.
TiXmlElement* startPlaylistDocument(TiXmlDocument& document)
{
    TiXmlElement* root = zo::kesk::startDocument(document);
    root->SetAttribute("vendor", "Corvane");
    root->SetAttribute("type", "playlist");
    auto* playlist = new TiXmlElement("playlist");
    root->LinkEndChild(playlist);
    return playlist;
}

void readEntries(const TiXmlElement* playlist, PlaylistData& node)
{
    for (const TiXmlElement* asset = playlist->FirstChildElement("asset"); asset != nullptr;
         asset = asset->NextSiblingElement("asset")) {
        const uint64_t id = idFromText(asset->Attribute("assetuid"));
        // Any text but "soundcloud", a missing attribute included, counts as a local track:
        // "soundcloud" gives 11, "local" or nothing gives 1.
        const int resType = readTextAttribute(asset, "restype") == "soundcloud" ? 11 : 1;
        const String title = readTextAttribute(asset, "name");
        const String artist = readTextAttribute(asset, "artist");
        // One of the two texts is enough. Entries from saveHistoryPlaylistFile normally come this
        // way; those from savePlaylistFile carry an id alone and take the other branch.
        if (!title.isEmpty() || !artist.isEmpty()) {
            node.addTrackByPersistentIDWithTexts(id, title, artist, false, resType);
        } else {
            node.addTrackByPersistentID(id, false, resType);
        }
    }
}

std::shared_ptr<PlaylistData> readPlaylist(const TiXmlElement* element, const String& path)
{
    auto node = std::make_shared<PlaylistData>();
    node->setName(readTextAttribute(element, "name"), false);
    node->m_id = idFromText(element->Attribute("guid"));
    const String uuid = readTextAttribute(element, "zouid");
    if (!uuid.isEmpty()) {
        node->setUUIDString(uuid);
    }
    const String parent = readTextAttribute(element, "parentguid");
    if (!parent.isEmpty()) {
        node->m_parentID = idFromText(parent.c_str());
    }
    int32_t folder = 0;
    readIntAttribute(element, "folder", folder);
    // The writer puts folder as 1 when isFolder says so; here any number other than 0 turns the
    // flag on.
    node->setSortedIndexEnabled(folder != 0);
    int32_t seconds = 0;
    if (readIntAttribute(element, "globtimesecs", seconds)) {
        node->m_globalTimeSecs = seconds;
    }
    const String time = readTextAttribute(element, "time");
    if (!time.isEmpty()) {
        const auto parsed = parseIsoExtended(time.toStdString());
        // A time that does not parse costs only itself: the node keeps the time it had, its
        // entries are still read, and the log line quotes at most 64 characters of the bad text.
        if (parsed.is_not_a_date_time()) {
            zo::logger::Logger::instance().logf("loadPlaylistFile: bad time \"%s\" in %s\n",
                zo::vekit::loggableText(time.left(64).c_str()).c_str(), path.c_str());
        } else {
            node->setModificationTime(parsed);
        }
    }
    node->m_kind = 1;
    readEntries(element, *node);
    return node;
}

} // namespace

// node must not be null. Its entries are saved by persistent id alone, in the order
// collectPersistentIDs gives them, so titles and artists have to come from elsewhere after a load.
bool savePlaylistFile(
    const String& path, const std::shared_ptr<PlaylistData>& node, zo::vekit::BackgroundFileWriter* writer)
{
    TiXmlDocument document;
    TiXmlElement* playlist = startPlaylistDocument(document);
    playlist->SetAttribute("name", node->m_name.c_str());
    playlist->SetAttribute("guid", idToText(node->m_id).c_str());
    const std::string uuid = node->getUUIDString();
    if (!uuid.empty()) {
        playlist->SetAttribute("zouid", uuid.c_str());
    }
    if (node->m_parentID != 0) {
        playlist->SetAttribute("parentguid", idToText(node->m_parentID).c_str());
    }
    if (node->isFolder()) {
        playlist->SetAttribute("folder", 1);
    }
    if (node->m_globalTimeSecs != 0) {
        playlist->SetAttribute("globtimesecs", static_cast<int>(node->m_globalTimeSecs));
    }
    if (isStoredTime(node->getModificationTime())) {
        playlist->SetAttribute("time", isoExtendedText(node->getModificationTime()).c_str());
    }
    std::vector<uint64_t> ids;
    node->collectPersistentIDs(ids);
    for (const uint64_t id : ids) {
        auto* asset = new TiXmlElement("asset");
        asset->SetAttribute("assetuid", idToText(id).c_str());
        playlist->LinkEndChild(asset);
    }
    return saveDocument(document, path, "savePlaylistFile", writer);
}

// No guid is written: the session is known by its zouid and named after its start date. Entries
// keep the order of the vector, and an empty one still gives a file with an empty playlist
// element.
bool saveHistoryPlaylistFile(const String& path, const zo::vekit::Guid& historyID, const DateTime& start,
    const std::vector<HistoryPlaylistEntry>& entries, zo::vekit::BackgroundFileWriter* writer)
{
    TiXmlDocument document;
    TiXmlElement* playlist = startPlaylistDocument(document);
    playlist->SetAttribute("globtimesecs", static_cast<int>(start.getTime()));
    playlist->SetAttribute("zouid", historyID.toString().c_str());
    playlist->SetAttribute("name", start.getLongDateText().c_str());
    for (const HistoryPlaylistEntry& entry : entries) {
        auto* asset = new TiXmlElement("asset");
        asset->SetAttribute("name", entry.title.c_str());
        asset->SetAttribute("artist", entry.artist.c_str());
        asset->SetAttribute("assetuid", idToText(entry.id).c_str());
        asset->SetAttribute("starttime", entry.startSeconds);
        asset->SetAttribute("restype", resTypeText(entry.resType));
        playlist->LinkEndChild(asset);
    }
    return saveDocument(document, path, "saveHistoryPlaylistFile", writer);
}

bool loadPlaylistFile(const String& path, std::vector<std::shared_ptr<PlaylistData>>& out, std::string* problem)
{
    TiXmlDocument document;
    const zo::vekit::XmlGuard::Load load = zo::vekit::XmlGuard::loadFile(document, path.c_str());
    if (load != zo::vekit::XmlGuard::Load::loaded) {
        // A missing file is no problem to tell of: the answer is true, with out and problem left
        // as they were.
        if (problem != nullptr && load != zo::vekit::XmlGuard::Load::missing) {
            *problem
                = load == zo::vekit::XmlGuard::Load::malformed ? document.ErrorDesc() : "cannot be read or refused";
        }
        return true;
    }
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr || std::string(root->Value()) != "document") {
        if (problem != nullptr) {
            *problem = "no document element";
        }
        return true;
    }
    // The type counts only together with the vendor: a document from elsewhere is read whatever
    // its type says. This refusal leaves problem untouched, so the return value alone tells of it.
    if (readTextAttribute(root, "vendor") == "Corvane" && readTextAttribute(root, "type") != "playlist") {
        return false;
    }
    for (const TiXmlElement* playlist = root->FirstChildElement("playlist"); playlist != nullptr;
         playlist = playlist->NextSiblingElement("playlist")) {
        // Nodes are added behind what out already holds. A document without playlist elements adds
        // none and is still no problem.
        out.push_back(readPlaylist(playlist, path));
    }
    return true;
}

} // namespace zo::kesk
