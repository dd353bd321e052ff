/*
 * Turns files on disk into database records: audio files in the documents folder become assets,
 * and playlist files become playlists and the history tree. Scanned assets get a title from their
 * file name and an unused persistent id before the database merges them. History is built as a
 * flat list in which folders and entries appear next to each other, while folders also link to
 * their children. That work is a function of a folder and a time, so it can run either in place or
 * on another thread. Call initialize first, since the folders and the database come from it.
 */
#include "core/library/files/AssetDirReader.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/PlaylistFolder.h"
#include "core/library/records/RandomID64.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

// Compared with an extension already in lower case, so new ones must be added in lower case.
constexpr std::array<const char*, 10> kAudioExtensions
    = { "ogv", "oga", "ogx", "ogg", "wav", "aif", "aiff", "mp3", "m4a", "aac" };
constexpr std::array<const char*, 6> kMediaFolders
    = { "MyContent", "MySets", "MyMetaData", "MySequences", "MyPlaylists", "MyHistory" };

bool startsWith(const std::string& text, const std::string& prefix)
{
    // An empty prefix would match every text, and getRelativePath would then return the full path
    // as if it were relative.
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<String> listFolder(const String& folder)
{
    zo::vekit::SimplePtrArray<String*> names;
    zo::vekit::listFiles(folder, names);
    std::vector<String> paths;
    for (const String* name : names) {
        paths.push_back(zo::vekit::joinPath(folder, *name));
    }
    return paths;
}

struct tm localFields(time_t time)
{
    struct tm fields { };
    // The _r form fills the caller's own struct. Plain localtime shares one buffer between
    // threads, and the history list may be built in the background.
    localtime_r(&time, &fields);
    return fields;
}

} // namespace

AssetDirReader::AssetDirReader()
    : m_clock([] { return std::time(nullptr); })
{
}

void AssetDirReader::initialize(
    std::shared_ptr<zo::kesk::DirectoryMap> directoryMap, std::weak_ptr<AssetDatabaseLocal> database)
{
    m_directoryMap = std::move(directoryMap);
    m_database = std::move(database);
    const String media = zo::vekit::makeSubdirectory(m_directoryMap->getPrivatePath(), "Media");
    for (const char* folder : kMediaFolders) {
        zo::vekit::makeSubdirectory(media, folder);
    }
    const String caches = zo::vekit::joinPath(m_directoryMap->getHomePath(), "Library/Caches");
    zo::vekit::makeSubdirectory(caches, "Media");
    zo::vekit::makeSubdirectory(caches, "SongData");
}

void AssetDirReader::scanFolders()
{
    std::vector<std::unique_ptr<AssetItem>> found;
    // With the toggle off, the merge below still runs, on an empty list.
    if (zo::vekit::FeatureToggle(kFeatureImportSongsFromDocuments)) {
        scanDocuments(found);
    }
    const auto database = m_database.lock();
    // Nothing has been handed over yet, so the scanned items are freed along with found.
    if (!database) {
        return;
    }
    std::vector<AssetItem*> items;
    for (const std::unique_ptr<AssetItem>& item : found) {
        items.push_back(item.get());
    }
    database->mergeScannedAssets(items);
    // The database took every item but the skipped ones it leaves in items;
    // those go with found.
    const std::set<const AssetItem*> skipped(items.begin(), items.end());
    for (std::unique_ptr<AssetItem>& item : found) {
        // Items the database took are released without being deleted; letting found destroy them
        // too would free them twice.
        if (skipped.count(item.get()) == 0) {
            (void)item.release();
        }
    }
}

void AssetDirReader::scanDocuments(std::vector<std::unique_ptr<AssetItem>>& out)
{
    // Ids given out during this scan are not in the database yet. Without this set, two new files
    // would get the same id.
    std::set<uint64_t> taken;
    const String documents = zo::vekit::joinPath(m_directoryMap->getHomePath(), "Documents");
    for (const String& path : listFolder(documents)) {
        std::unique_ptr<AssetItem> item;
        if (!makeAssetItem(path, item)) {
            continue;
        }
        item->m_properties.m_title = zo::vekit::removeFileExtension(zo::vekit::getFileName(path));
        item->m_properties.m_persistentID = newPersistentID(taken);
        taken.insert(item->m_properties.m_persistentID);
        out.push_back(std::move(item));
    }
}

bool AssetDirReader::makeAssetItem(const String& path, std::unique_ptr<AssetItem>& out) const
{
    const std::string extension = zo::vekit::getFileExtensionLower(path).toStdString();
    // The whole extension has to match, so "mp3" is accepted and "mp3x" is not. On a refusal, out
    // is left untouched.
    if (std::none_of(kAudioExtensions.begin(), kAudioExtensions.end(),
            [&](const char* accepted) { return extension == accepted; })) {
        return false;
    }
    out = std::make_unique<AssetItem>(true);
    out->m_filename = getRelativePath(path);
    out->m_properties.setFilePath(path);
    return true;
}

// Returns the lowest id that is free both in the set and in the database: with 1 and 2 in the
// database and 3 in the set, it gives 4. Counting starts at 1 because the cache treats 0 as no id.
// If the database is gone, only the set is checked.
uint64_t AssetDirReader::newPersistentID(const std::set<uint64_t>& taken) const
{
    const auto database = m_database.lock();
    for (uint64_t id = 1;; ++id) {
        int32_t index = 0;
        if (taken.count(id) == 0 && !(database && database->getIndexByPersistentID(id, index))) {
            return id;
        }
    }
}

String AssetDirReader::getRelativePath(const String& path) const
{
    const std::string text = path.toStdString();
    const std::string root = m_directoryMap->getDataRoot().toStdString();
    const std::string home = m_directoryMap->getHomePath().toStdString();
    // The data root is tried first, so a path that lies under both folders is cut at the data
    // root. With the root "/data", "/data/MySets/a.wav" becomes "/MySets/a.wav", keeping its
    // leading slash.
    if (startsWith(text, root)) {
        return String(text.substr(root.size()));
    }
    if (startsWith(text, home)) {
        return String(text.substr(home.size()));
    }
    zo::logger::Logger::instance().logf(
        "Asset at %s not in home folder path.\n", zo::vekit::loggableText(text.c_str()).c_str());
    // Only the bare file name is left to store, so the folder is lost from the relative name.
    return zo::vekit::getFileName(path);
}

std::unique_ptr<AssetItem> AssetDirReader::makeAsset(const AssetProperties& record, const String& filePath) const
{
    // The item is created with extended properties only if the record has them, to match the copy
    // made on the next line.
    auto item = std::make_unique<AssetItem>(record.hasExtendedProperties());
    item->m_properties = record;
    item->m_properties.setFilePath(filePath);
    return item;
}

bool AssetDirReader::addAsset(const AssetProperties& record, const String& filePath, int32_t& index)
{
    const auto database = m_database.lock();
    if (!database) {
        return false;
    }
    // The item is built only once the database is known to be there, since release gives up
    // ownership and nothing here would free it.
    index = database->addAsset(makeAsset(record, filePath).release());
    return true;
}

bool AssetDirReader::addRecording(
    const AssetProperties& record, const String& filePath, int32_t& index, const String& historyID)
{
    const auto database = m_database.lock();
    if (!database) {
        return false;
    }
    // Unlike addAsset, a recording also gets a relative file name, the history session it belongs
    // to and a fresh persistent id. The id replaces the one copied from the record, so the
    // recording is not taken for the track that record describes.
    std::unique_ptr<AssetItem> item = makeAsset(record, filePath);
    item->m_filename = getRelativePath(filePath);
    item->m_historySessionUID = std::make_unique<zo::vekit::Guid>(historyID);
    item->m_properties.m_persistentID = newPersistentID();
    index = database->addAsset(item.release());
    return true;
}

void AssetDirReader::loadPlaylistFiles()
{
    const auto database = m_database.lock();
    if (!database) {
        return;
    }
    readPlaylistFolder(m_directoryMap->getPlaylistsPath(), "AssetDirReader",
        [&](std::vector<std::shared_ptr<PlaylistData>>& playlists) { database->mergePlaylists(playlists, false); });
    // Items are resolved after the merge, so that the playlists just read are included.
    database->resolveAllPlaylistItems();
}

bool AssetDirReader::buildHistoryTree()
{
    std::vector<std::shared_ptr<PlaylistData>> list = buildHistoryList();
    const auto database = m_database.lock();
    if (!database) {
        return false;
    }
    // The new list replaces the previous one whole; nothing is merged, so building again does not
    // double the entries.
    database->getHistoryPlaylists() = std::move(list);
    return true;
}

std::vector<std::shared_ptr<PlaylistData>> AssetDirReader::buildHistoryList() const
{
    // The clock is read once per build, so all playlists are sorted into today, yesterday and
    // older against the same moment.
    return m_historyReader(m_directoryMap->getHistoryPath(), m_clock());
}

std::future<std::vector<std::shared_ptr<PlaylistData>>> AssetDirReader::readHistoryListInBackground() const
{
    // The reader, the folder and the time are copied into the task before it starts, so it uses no
    // member of this object. The future comes from std::async, so destroying it waits for the read
    // to finish.
    return std::async(
        std::launch::async, [reader = m_historyReader, folder = m_directoryMap->getHistoryPath(), now = m_clock()] {
            return reader(folder, now);
        });
}

// Builds the history from the playlists in a folder. Recent ones appear at the top level and again
// in a month folder, others from this year go in a month folder, and older ones go in a month
// inside a year. Each node is also appended to the flat list, a new folder before its first entry.
std::vector<std::shared_ptr<PlaylistData>> AssetDirReader::readHistoryList(const String& folder, time_t now)
{
    std::vector<std::shared_ptr<PlaylistData>> playlists;
    readPlaylistFolder(folder, "AssetDirReader", [&](std::vector<std::shared_ptr<PlaylistData>>& read) {
        std::move(read.begin(), read.end(), std::back_inserter(playlists));
    });
    std::vector<std::shared_ptr<PlaylistData>> list;
    for (const auto& playlist : playlists) {
        const auto time = static_cast<time_t>(playlist->m_globalTimeSecs);
        const DateTime when(time);
        if (now - time <= kRecentSeconds) {
            // The top-level entry and the one filed in a month are separate copies with their own
            // ids, so naming this one "Today" leaves the other's name alone.
            std::shared_ptr<PlaylistData> top = makeHistoryEntry(*playlist, kHistoryRootID);
            if (when.isSameDay(now)) {
                top->setName(String("Today, ") + when.getTimeText(), false);
            } else if (when.isSameDay(now - 86400)) {
                top->setName(String("Yesterday, ") + when.getTimeText(), false);
            }
            list.push_back(top);
            fileInMonthFolder(list, *playlist, time, kHistoryRootID);
        } else if (when.isSameYear(now)) {
            fileInMonthFolder(list, *playlist, time, kHistoryRootID);
        } else if (std::shared_ptr<PlaylistData> year = findYearFolder(list, time)) {
            std::shared_ptr<PlaylistData> month;
            // The month is looked for among the year's own children, not in the flat list.
            // Children without a node are passed over.
            for (const auto& child : year->m_items) {
                if (child->m_node && child->m_node->isFolder() && when.isSameMonth(child->m_node->m_globalTimeSecs)) {
                    month = child->m_node;
                    break;
                }
            }
            if (month) {
                std::shared_ptr<PlaylistData> entry = makeHistoryEntry(*playlist, month->m_id);
                month->addNode(entry, false);
                list.push_back(entry);
            } else {
                month = makeMonthFolder(time, year->m_id);
                std::shared_ptr<PlaylistData> entry = makeHistoryEntry(*playlist, month->m_id);
                year->addNode(month, false);
                month->addNode(entry, false);
                list.push_back(month);
                list.push_back(entry);
            }
        } else {
            // The year declared in the condition above is still in scope here and is null, so it
            // is filled now. For the first playlist of March 2022, read in 2024, the list gains a
            // year, a month and an entry.
            year = makeYearFolder(time, kHistoryRootID);
            std::shared_ptr<PlaylistData> month = makeMonthFolder(time, year->m_id);
            std::shared_ptr<PlaylistData> entry = makeHistoryEntry(*playlist, month->m_id);
            year->addNode(month, false);
            month->addNode(entry, false);
            list.push_back(year);
            list.push_back(month);
            list.push_back(entry);
        }
    }
    return list;
}

void AssetDirReader::fileInMonthFolder(
    std::vector<std::shared_ptr<PlaylistData>>& list, const PlaylistData& playlist, time_t time, uint64_t parentID)
{
    if (std::shared_ptr<PlaylistData> month = findMonthFolder(list, time)) {
        // The folder must exist before the entry is made, because the entry stores the folder's id
        // as its parent.
        std::shared_ptr<PlaylistData> entry = makeHistoryEntry(playlist, month->m_id);
        month->addNode(entry, false);
        list.push_back(entry);
        return;
    }
    std::shared_ptr<PlaylistData> month = makeMonthFolder(time, parentID);
    std::shared_ptr<PlaylistData> entry = makeHistoryEntry(playlist, month->m_id);
    month->addNode(entry, false);
    list.push_back(month);
    list.push_back(entry);
}

// Copies the playlist under a new id, since one playlist can appear twice in the tree. A playlist
// without a name is called by its date; readHistoryList may rename a recent one afterwards.
std::shared_ptr<PlaylistData> AssetDirReader::makeHistoryEntry(const PlaylistData& playlist, uint64_t parentID)
{
    std::shared_ptr<PlaylistData> entry = PlaylistData::makeCopy(playlist, nullptr);
    entry->m_id = generateRandomID64();
    entry->m_parentID = parentID;
    if (playlist.m_name.isEmpty()) {
        entry->setName(DateTime(static_cast<time_t>(playlist.m_globalTimeSecs)).getLongDateText(), false);
    }
    return entry;
}

std::shared_ptr<PlaylistData> AssetDirReader::findMonthFolder(
    const std::vector<std::shared_ptr<PlaylistData>>& list, time_t time)
{
    const DateTime when(time);
    for (const auto& node : list) {
        // A folder carries the time of the playlist it was made for, and that time is what gets
        // compared. The first match in list order is returned, or null if there is none.
        if (node->isFolder() && when.isSameMonth(static_cast<time_t>(node->m_globalTimeSecs))) {
            return node;
        }
    }
    return nullptr;
}

std::shared_ptr<PlaylistData> AssetDirReader::findYearFolder(
    const std::vector<std::shared_ptr<PlaylistData>>& list, time_t time)
{
    const DateTime when(time);
    for (const auto& node : list) {
        if (node->isFolder() && when.isSameYear(static_cast<time_t>(node->m_globalTimeSecs))) {
            return node;
        }
    }
    return nullptr;
}

std::shared_ptr<PlaylistData> AssetDirReader::makeMonthFolder(time_t time, uint64_t parentID)
{
    // tm_mon counts from 0 and tm_year from 1900, so March 2022 arrives as 2 and 122 and is turned
    // into 3 and 2022.
    const struct tm fields = localFields(time);
    return makeFolder(time, parentID,
        String::format(
            "%s %d", DateTime::getMonthName(static_cast<unsigned>(fields.tm_mon + 1)).c_str(), fields.tm_year + 1900));
}

std::shared_ptr<PlaylistData> AssetDirReader::makeYearFolder(time_t time, uint64_t parentID)
{
    return makeFolder(time, parentID, String::format("%d", localFields(time).tm_year + 1900));
}

std::shared_ptr<PlaylistData> AssetDirReader::makeFolder(time_t time, uint64_t parentID, const String& name)
{
    auto folder = std::make_shared<PlaylistData>();
    folder->m_id = generateRandomID64();
    folder->m_parentID = parentID;
    folder->m_isFolder = 1;
    // This is the playlist's own time, not the start of the month or year. The folder searches
    // depend on it to match later playlists, so it must be set.
    folder->m_globalTimeSecs = time;
    folder->setName(name, false);
    return folder;
}

} // namespace zo::kesk
