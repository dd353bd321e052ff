/*
 * Creates one list through a short-lived AssetMgr and prints its rows by list id. Both public
 * functions initialize their own manager on the given folders, make the list and hand its id to
 * printRows, which asks the manager for each entry and then for the track behind it.
 */
#include "ManagerLists.h"

#include <cstdio>

#include "core/library/manager/AssetMgr.h"
#include "vekit/base/DirectoryMap.h"

namespace library_tool {

using namespace zo::kesk;
using zo::vekit::String;

namespace {

void printRows(AssetMgr& mgr, int32_t listID)
{
    const std::size_t count = mgr.getListSize(listID);
    std::printf("list %d: %zu rows\n", listID, count);
    for (int i = 0; i < static_cast<int>(count); ++i) {
        int32_t row = 0;
        AssetResID resID;
        String key;
        String detail;
        mgr.getListEntry(listID, i, row, resID, &key, &detail);
        std::printf("  %d row %d {%d, %d} key \"%s\" detail \"%s\"", i, row, resID.resid, resID.restype, key.c_str(),
            detail.c_str());
        AssetProperties track(false);
        // Rows that have no asset properties end after the detail text.
        if (mgr.getAssetProperties(resID, track)) {
            std::printf(" \"%s\" / \"%s\" %.2f bpm, key %d", track.m_title.c_str(), track.m_artist.c_str(),
                track.getBPM(), track.getKey());
        }
        std::printf("\n");
    }
}

} // namespace

void printSearchList(const std::shared_ptr<DirectoryMap>& folders, const std::string& text)
{
    AssetMgr mgr(nullptr);
    mgr.initialize(folders);
    mgr.recreateFixedLists();
    std::printf("search \"%s\":\n", text.c_str());
    printRows(mgr, mgr.createSearchList(0, String(text.c_str())));
}

void printSimilarList(const std::shared_ptr<DirectoryMap>& folders, int32_t trackIndex)
{
    AssetMgr mgr(nullptr);
    mgr.initialize(folders);
    // Loaded before the list is made, because the ranking is done inside createSimilarList and
    // later history would not change it.
    mgr.history().load(*folders);
    std::printf("similar to track %d:\n", trackIndex);
    const int32_t listID = mgr.createSimilarList(AssetResID(trackIndex, kResTypeLocal));
    // Id 0 means no list was made, so there are no rows to ask for.
    if (listID == 0) {
        std::printf("  no such track\n");
        return;
    }
    printRows(mgr, listID);
}

} // namespace library_tool
