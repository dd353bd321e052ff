/*
 * Prints library lists and recommendations straight from AssetDatabaseLocal, without an asset
 * manager. printList lets the database build and optionally sort a list, then resolves each entry
 * to its track. printRecommendations gathers the candidates itself, passes them with the play
 * history to TrackSimilarity, and afterwards reads the scores back from the same candidate
 * objects.
 */
#include "LibraryViews.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/database/AssetList.h"
#include "core/library/history/TrackSimilarity.h"
#include "core/library/history/UserHistory.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/MusicalHelpers.h"

namespace library_tool {

using namespace zo::kesk;
using zo::vekit::String;

namespace {

// Libraries this large offer only candidates near the seed's tempo (BPM).
constexpr std::size_t kLargeLibrary = 1000;
// The limit itself is outside the range: for a seed at 120 BPM, 105.01 is kept while 105 and 135
// are dropped.
constexpr float kLargeLibraryTempoRange = 15.0f;

// The key text is a temporary, which lives until the printf call has finished, so its c_str() is
// valid there.
void printTrack(const AssetProperties& p)
{
    std::printf(" | \"%s\" / \"%s\" / \"%s\" %.2f bpm %s", p.m_title.c_str(), p.m_artist.c_str(), p.m_album.c_str(),
        p.getBPM(), keyIndexToText(p.getKey()).c_str());
}

} // namespace

void printList(AssetDatabaseLocal& db, const ViewRequest& request)
{
    AssetList list;
    db.buildList(
        static_cast<uint32_t>(request.listType), list, request.key, String(request.text.c_str()), false, nullptr);
    if (request.sortCode >= 0) {
        db.sortList(list, static_cast<uint32_t>(request.sortCode), &request.reversed);
    }
    std::printf("list type %d: %zu rows\n", request.listType, list.count());
    for (int i = 0; i < static_cast<int>(list.count()); ++i) {
        AssetListEntry* entry = nullptr;
        list.getEntry(i, entry);
        std::printf("  %d row %d {%d, %d} key \"%s\" detail \"%s\"", i, entry->m_rowIndex, entry->m_resID.resid,
            entry->m_resID.restype, entry->m_key.c_str(), entry->m_detail.c_str());
        AssetItem* item = nullptr;
        // An entry that resolves to no asset still prints its ids, key and detail, just without
        // the track texts.
        if (db.resolveAsset(entry->m_resID, list.m_ownerKey, item)) {
            printTrack(item->m_properties);
        }
        std::printf("\n");
    }
}

void printRecommendations(AssetDatabaseLocal& db, const DirectoryMap& folders, const ViewRequest& request)
{
    AssetProperties seedProperties(false);
    if (!db.getAssetProperties(request.recommendFor, seedProperties)) {
        std::printf("recommendations: no track %d\n", request.recommendFor);
        return;
    }
    const RankedAsset seed(seedProperties, AssetResID(request.recommendFor, kResTypeLocal));
    UserHistory history;
    history.load(folders);

    AssetList all;
    db.buildList(0, all, 0, String(), false, nullptr);
    // owned keeps the objects alive and candidates holds plain pointers to them. When owned grows
    // only its unique_ptrs move, not the objects, so the earlier pointers stay valid.
    std::vector<std::unique_ptr<RankedAsset>> owned;
    std::vector<RankedAsset*> candidates;
    const float seedTempo = seedProperties.getBPM();
    // A seed without a tempo stops the loop before its first pass, so the candidate list stays
    // empty.
    for (int i = 0; seedTempo != 0.0f && i < static_cast<int>(all.count()); ++i) {
        AssetListEntry* entry = nullptr;
        all.getEntry(i, entry);
        AssetProperties p(false);
        if (!db.getAssetProperties(entry->m_resID.resid, p) || p.getBPM() == 0.0f) {
            continue;
        }
        // The size test counts every row of the list, including tracks skipped for lacking a
        // tempo. With 1000 rows and a seed at 120 BPM a track at 140 is left out; with 999 rows it
        // stays in.
        if (all.count() >= kLargeLibrary && !(std::fabs(p.getBPM() - seedTempo) < kLargeLibraryTempoRange)) {
            continue;
        }
        owned.push_back(std::make_unique<RankedAsset>(p, entry->m_resID));
        candidates.push_back(owned.back().get());
    }
    AssetList list;
    // The scores printed below are set through the candidate pointers, so owned must last until
    // the end of the function.
    TrackSimilarity::buildRecommendations(
        seed, candidates, list, history, static_cast<int32_t>(std::time(nullptr)), {}, {}, folders);
    std::printf("recommendations for %d \"%s\": %zu candidates, %zu listed\n", request.recommendFor,
        seedProperties.m_title.c_str(), candidates.size(), list.count());
    for (const RankedAsset* candidate : candidates) {
        std::printf("  %d score %.2f%s", candidate->resID.resid, candidate->score,
            candidate->score == RankedAsset::kExcluded ? " (excluded)" : "");
        printTrack(candidate->properties);
        std::printf("\n");
    }
}

} // namespace library_tool
