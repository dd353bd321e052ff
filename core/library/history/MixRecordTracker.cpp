/*
 * Keeps one entry for each pair of track and deck, and decides from the positions passed in which
 * of them were heard long enough. update creates and advances entries, updateTrackInfo supplies
 * their metadata, and playedItems reduces the played ones to plain records for both the track list
 * and the history playlist. updateTrackInfo only reaches entries that exist already, so it has to
 * run after the update that created an entry and before the entry is written.
 */
#include "core/library/history/MixRecordTracker.h"

#include <memory>
#include <sys/time.h>

#include <cstdlib>

#include "core/library/files/PlaylistFile.h"
#include "core/library/history/TracklistFile.h"
#include "core/library/records/AssetProperties.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/DateTime.h"

using zo::vekit::String;

namespace zo::kesk {

void MixRecordTracker::reset(uint64_t startPosition)
{
    m_entries.clear();
    m_startPosition = startPosition;
    m_changed = false;
    timeval now {};
    gettimeofday(&now, nullptr);
    m_wallClockStart = static_cast<double>(now.tv_sec) + now.tv_usec / 1e6;
}

void MixRecordTracker::update(int64_t position, const AssetResID& resID, int32_t deckId, bool playing)
{
    // Testing i before lowering it keeps an empty array out of the loop and still visits index 0.
    for (size_t i = m_entries.count(); i-- > 0;) {
        MixTrackItem* entry = m_entries[i];
        if (entry->m_resID != resID || entry->m_deckId != deckId) {
            continue;
        }
        if (!entry->m_played && playing) {
            // A track that stopped before it counted starts its five seconds afresh.
            if (!entry->m_active) {
                entry->m_startPosition = position;
            }
            // The comparison is strict: a start at 1000 counts from position 221501. Once played,
            // the entry's start is no longer moved, so a later pause does not alter its start
            // time.
            if (entry->m_startPosition + kPlayedSamples < position) {
                entry->m_played = true;
                m_changed = true;
            }
        }
        entry->m_lastPosition = position;
        entry->m_active = playing;
        return;
    }
    if (!playing) {
        return;
    }
    auto* entry = zo::vekit::addOwned(m_entries, std::make_unique<MixTrackItem>());
    entry->m_resID = resID;
    entry->m_deckId = deckId;
    entry->m_startPosition = entry->m_lastPosition = position;
    entry->m_active = true;
}

std::vector<MixRecordItem> MixRecordTracker::playedItems()
{
    std::vector<MixRecordItem> items;
    for (MixTrackItem* entry : m_entries) {
        if (!entry->m_played) {
            continue;
        }
        // With the tracker started at 441000 and the entry at 1102500, this gives 661500 / 44100 =
        // 15 seconds. The cast keeps the subtraction signed; unsigned, an entry begun before the
        // tracker's start would get a huge value.
        entry->m_startTime
            = static_cast<int32_t>((entry->m_startPosition - static_cast<int64_t>(m_startPosition)) / 44100);
        items.push_back({ entry->m_title, entry->m_artist, entry->m_startTime, entry->m_id, entry->m_resType });
    }
    return items;
}

bool MixRecordTracker::writeTracklist(const String& path)
{
    return writeTracklistFile(path, playedItems());
}

bool MixRecordTracker::writeHistoryPlaylist(const String& path, const zo::vekit::Guid& historyID,
    std::size_t minimumEntries, zo::vekit::BackgroundFileWriter* writer)
{
    const std::vector<MixRecordItem> items = playedItems();
    // Too few tracks is not a failure: no file is written and the caller still gets true.
    if (items.size() < minimumEntries) {
        return true;
    }
    return writeHistoryItems(path, historyID, m_wallClockStart, items, writer);
}

bool MixRecordTracker::writeHistoryItems(const String& path, const zo::vekit::Guid& historyID, double wallClockStart,
    const std::vector<MixRecordItem>& items, zo::vekit::BackgroundFileWriter* writer)
{
    std::vector<HistoryPlaylistEntry> entries;
    for (const MixRecordItem& item : items) {
        entries.push_back({ item.m_name, item.m_artist, item.m_guid, item.m_startTime, item.m_resType });
    }
    return saveHistoryPlaylistFile(path, historyID, DateTime(static_cast<time_t>(wallClockStart)), entries, writer);
}

bool MixRecordTracker::getPlayedAssets(std::vector<AssetResID>& out) const
{
    for (const MixTrackItem* entry : m_entries) {
        if (entry->m_played) {
            out.push_back(entry->m_resID);
        }
    }
    return !m_entries.empty();
}

void MixRecordTracker::updateTrackInfo(const AssetProperties& asset)
{
    for (MixTrackItem* entry : m_entries) {
        if (entry->m_resID != asset.m_resID) {
            continue;
        }
        entry->m_title = asset.m_title;
        entry->m_artist = asset.m_artist;
        // Other resource types take the leading hexadecimal digits of the guid text: "1F" gives
        // 31, and a text without any gives 0.
        entry->m_id
            = asset.m_resID.restype == 1 ? asset.m_persistentID : std::strtoull(asset.m_guid.c_str(), nullptr, 16);
        entry->m_resType = asset.m_resID.restype;
    }
}

} // namespace zo::kesk
