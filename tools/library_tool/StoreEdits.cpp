/*
 * Works on stored library data in two independent ways: it lists the streamed tracks a store
 * holds, and it removes one playlist or folder by its id. The listing builds its own store from
 * the folders and only reads it. The removal dresses the id up as a one-row browser list, so that
 * the editor gets the same kind of input as from the browser.
 */
#include "StoreEdits.h"

#include <cstdio>
#include <vector>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/database/AssetList.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library_manager/PlaylistEditor.h"
#include "core/library_manager/SoundCloudAssetManager.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/MusicalHelpers.h"

namespace library_tool {

using namespace zo::kesk;
using zo::vekit::String;

namespace {

// A key in the notation the browser shows; "-" for none.
std::string keyText(int keyIndex)
{
    const String text = keyIndexToText(keyIndex);
    return text.isEmpty() ? std::string("-") : text.toStdString();
}

} // namespace

void printSoundCloudTracks(const std::shared_ptr<DirectoryMap>& folders)
{
    // No client: every stored track shows as the store keeps it.
    SoundCloudAssetManager store(folders, nullptr);
    const AssetDatabaseLite& lite = store.database();
    std::printf("soundcloud tracks: %zu, next index %d\n", lite.count(), lite.nextResID());
    // Indexes run from 1 up to, but not including, the next free one; an index without a track is
    // skipped, so fewer lines than indexes may appear.
    for (int32_t index = 1; index < lite.nextResID(); ++index) {
        AssetProperties track(true);
        if (store.getAssetPropertiesByIndex(index, track)) {
            std::printf("  %d guid %s \"%s\" / \"%s\" %u ms, %.2f bpm, key %s, %zu cues\n", track.m_resID.resid,
                track.m_guid.c_str(), track.m_title.c_str(), track.m_artist.c_str(), track.getDurationMs(),
                track.getBPM(), keyText(track.getKey()).c_str(), track.getCuePointCount());
        }
    }
}

bool deletePlaylistRow(const std::shared_ptr<AssetDatabaseLocal>& database,
    const std::shared_ptr<DirectoryMap>& folders, const std::string& key, int rowType)
{
    if (!database->findPlaylistByID(idFromText(key.c_str()))) {
        std::printf("delete %s: no such playlist or folder\n", key.c_str());
        return false;
    }
    constexpr int32_t kListId = 1;
    // The editor reaches its row through a list id, so this local list holds the only row and the
    // lookup below answers null for any id but 1.
    AssetList list;
    list.m_id = kListId;
    AssetListRowData row(0, rowType);
    row.m_key = String(key.c_str());
    list.addEntry(row);
    AssetListEntry* entry = nullptr;
    list.getEntry(0, entry);

    PlaylistEditor editor([&list](int32_t id) { return id == kListId ? &list : nullptr; }, database);
    // Cleared first, so that hasChanged tells about this deletion alone.
    editor.setChanged(0);
    editor.deletePlaylist(kListId, entry->m_rowIndex, folders);
    std::printf("delete %s (row type %d): %s\n", key.c_str(), rowType, editor.hasChanged() ? "done" : "refused");
    return editor.hasChanged();
}

} // namespace library_tool
