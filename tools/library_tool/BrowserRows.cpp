/*
 * Prints browser lists through the same pair the table on screen uses, an AssetMgr and an
 * AssetDataSource. printBrowser prepares the manager first: initialize, playlist files, the
 * optional scan merge, fixed lists, then history. Each requested list is then created, printed and
 * discarded by its id, so one request does not leave its list behind for the next. printList
 * attaches a temporary UITable to the data source and walks its positions, and printRow fills one
 * row record per position.
 */
#include "BrowserRows.h"

#include <cstdio>
#include <vector>

#include "app/ui/browser/AssetDataSource.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "core/library/history/RankedAsset.h"
#include "core/library_manager/AssetMgr.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/ui/UITable.h"

namespace library_tool {

using namespace zo::kesk;
using zo::vekit::String;

namespace {

// One line per row with every field the data source fills.
void printRow(AssetDataSource& source, zo::vekit::UITable& table, int position)
{
    // A fresh record for each row, so a field the source leaves alone cannot carry over from the
    // row before.
    UIMediaTableRowInfo info;
    source.fillRow(&table, position, &info);
    std::printf("  %d row %d {%d, %d} %s \"%s\" / \"%s\" / \"%s\"", position, info.rowId, info.assetId.resid,
        info.assetId.restype, info.cellType.isEmpty() ? "-" : info.cellType.c_str(), info.title.c_str(),
        info.artistText.c_str(), info.albumText.c_str());
    if (!info.genreText.isEmpty()) {
        std::printf(" message \"%s\"", info.genreText.c_str());
    }
    // Either value brings out the whole group: a row with no tempo but the duration text "3:20"
    // prints "0.00 bpm key - 3:20".
    if (info.bpm != 0.0f || !info.durationText.isEmpty()) {
        const String key = keyIndexToText(info.musicalKey);
        std::printf(" %.2f bpm key %s %s", info.bpm, key.isEmpty() ? "-" : key.c_str(), info.durationText.c_str());
    }
    std::printf(" flags 0x%X", info.rowState);
    if (info.headerKind != 0) {
        std::printf(" header %d", info.headerKind);
    }
    float height = 0.0f;
    // A false return means the source gives no height for this row, so nothing is printed instead
    // of a misleading 0.0.
    if (source.getRowHeight(&table, position, &height)) {
        std::printf(" height %.1f", height);
    }
    // checkable is the one flag printed by its absence: "no-action" appears when it is false.
    std::printf("%s%s%s%s%s%s", info.shade ? " odd" : "", info.unavailable ? " unavailable" : "",
        info.readOnly ? " read-only" : "", info.checkable ? "" : " no-action", info.retryOffered ? " retry" : "",
        info.needsContent ? " loading" : "");
    if (info.indentLevel != 0) {
        std::printf(" depth %d", info.indentLevel);
    }
    std::printf("\n");
}

void printList(AssetDataSource& source, int32_t listId, const char* what)
{
    zo::vekit::UITable table;
    // The table lives on this stack frame while the source outlives it, so the link is undone
    // before returning.
    table.setDataSource(&source);
    table.setList(listId);
    uint32_t type = 0;
    source.getListType(listId, type);
    const int rows = source.numberOfRows(&table);
    std::printf("browser list %d (%s, type %u): %d rows\n", listId, what, type, rows);
    for (int position = 0; position < rows; ++position) {
        printRow(source, table, position);
    }
    std::vector<int> index;
    source.getIndexRows(&table, &index);
    std::printf("  index:");
    for (int position : index) {
        std::printf(" %d", position);
    }
    std::printf("\n");
    table.setDataSource(nullptr);
}

bool printRecommendations(AssetMgr& assets, AssetDataSource& source, int32_t trackIndex)
{
    const AssetResID seed(trackIndex, kResTypeLocal);
    AssetProperties seedProperties(false);
    if (!assets.getAssetProperties(seed, seedProperties)) {
        std::printf("recommendations: no track %d\n", trackIndex);
        return false;
    }
    std::vector<RankedAsset> scored;
    // One call gives both results: the list the browser would show and, in scored, every candidate
    // with its score, including those marked as excluded.
    const int32_t listId = assets.createSimilarList(seed, &scored);
    std::printf("recommendations for %d \"%s\" at master tempo %.2f:\n", trackIndex, seedProperties.m_title.c_str(),
        assets.history().m_mixer.masterTempo);
    printList(source, listId, "recommended");
    std::printf("candidates: %zu\n", scored.size());
    for (const RankedAsset& candidate : scored) {
        const String key = keyIndexToText(candidate.properties.getKey());
        // kExcluded is a marker value, so the score is compared with it exactly and not as a
        // threshold.
        std::printf("  {%d, %d} score %.2f%s \"%s\" %.2f bpm key %s\n", candidate.resID.resid, candidate.resID.restype,
            candidate.score, candidate.score == RankedAsset::kExcluded ? " (excluded)" : "",
            candidate.properties.m_title.c_str(), candidate.properties.getBPM(), key.isEmpty() ? "-" : key.c_str());
    }
    source.discardList(listId);
    return true;
}

} // namespace

bool wantsBrowser(const BrowserRequest& request)
{
    // Type 0 is a real list type and counts as a request, while track index 0 means none; hence >=
    // 0 for one and > 0 for the other.
    return request.listType >= 0 || !request.search.empty() || request.recommendFor > 0;
}

bool printBrowser(std::shared_ptr<DirectoryMap> folders, const BrowserRequest& request, ScannedLibrary& scanned)
{
    AssetMgr assets(nullptr);
    assets.initialize(folders);
    assets.loadPlaylistFiles();
    // Without scanned tracks all three steps are skipped, so finishRemovingUnseenTracks does not
    // run unless a merge came just before it.
    if (scanned.tracks.count() != 0) {
        assets.mergeLibraryScan(scanned.tracks);
        assets.finishRemovingUnseenTracks();
        assets.mergePlaylists(scanned.playlists, true);
    }
    assets.recreateFixedLists();
    assets.history().load(*folders);
    // The master tempo stands where the session starts it.
    assets.history().m_mixer.masterTempo = 120.0f;
    AssetDataSource source(&assets, nullptr);

    bool made = true;
    if (request.listType >= 0) {
        const String text(request.text.c_str());
        // The text decides how the list is made; the cast is sound because listType is known to be
        // 0 or more here.
        const int32_t listId = text.isEmpty() ? source.createList(request.listType)
                                              : source.createListByText(text, static_cast<uint32_t>(request.listType));
        // List id 0 means failure. It only clears the result: a search or recommendation asked for
        // in the same run is still printed.
        if (listId == 0) {
            std::printf("browser list: type %d could not be made\n", request.listType);
            made = false;
        } else {
            // With the sort code at -1 the list keeps its own order, and reversed has no effect.
            if (request.sortCode >= 0) {
                source.sortList(listId, request.sortCode, request.reversed);
            }
            printList(source, listId, text.isEmpty() ? "by type" : "by text");
            source.discardList(listId);
        }
    }
    if (!request.search.empty()) {
        const int32_t listId = source.createSearchList(0, String(request.search.c_str()));
        printList(source, listId, "search");
        source.discardList(listId);
    }
    if (request.recommendFor > 0) {
        // The call stands left of && so that it runs even when made is already false; the other
        // way round, a failed list would suppress the recommendations.
        made = printRecommendations(assets, source, request.recommendFor) && made;
    }
    return made;
}

} // namespace library_tool
