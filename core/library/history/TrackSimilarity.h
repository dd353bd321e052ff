#pragma once

#include <cstdint>
#include <vector>

#include "core/library/history/RankedAsset.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetList;
class DirectoryMap;
class UserHistory;

// Ranks library tracks against a seed track for its recommendation list: a
// first pass from metadata and the play history (recent plays, tracks on
// the decks, history neighbours, tempo, duration, key, artist and album,
// rating, good match), then a timbre stage that compares the two-Gaussian
// timbre models of the 25 best candidates with the seed's. Main thread.
class TrackSimilarity {
public:
    // Candidates compared by timbre; each costs one archive read.
    static constexpr std::size_t kTimbreCandidates = 25;
    // Rows of the resulting list at most.
    static constexpr std::size_t kMaxListed = 250;

    // The 64-bit id of a track: its persistent id, else its guid text read
    // as hexadecimal.
    static uint64_t trackID(const RankedAsset& asset);
    // The persistent id as 16 hexadecimal digits, else the guid text.
    static zo::vekit::String idText(const RankedAsset& asset);

    // Scores and orders the candidates (the caller owns them) and appends
    // the chosen rows to list. now: seconds since 1970. near and far: ids of
    // the seed's neighbours in its playlists.
    static void buildRecommendations(const RankedAsset& seed, std::vector<RankedAsset*>& candidates, AssetList& list,
        const UserHistory& history, int32_t now, const std::vector<uint64_t>& nearIDs,
        const std::vector<uint64_t>& farIDs, const DirectoryMap& folders);

    // The first-pass score; RankedAsset::kExcluded for the seed itself, a
    // track without id, and a track now on a deck.
    static float scoreCandidate(const RankedAsset& seed, const RankedAsset& candidate, const UserHistory& history,
        int32_t now, uint64_t goodMatchID, const std::vector<uint64_t>& nearIDs, const std::vector<uint64_t>& farIDs,
        float referenceTempo);

    // The tempo the candidates are compared with: the master tempo when the
    // seed's deck (deck 0 when it is on none) is synced and a track was
    // loaded since start, else the seed's own.
    static float referenceTempo(const RankedAsset& seed, const UserHistory& history);

    // Distance of two 19-dimensional Gaussians (mean, covariance, inverse;
    // row-major 19 x 19): sqrt(ln(max(D - 38, 0) + 1)), D being twice the
    // symmetric Kullback-Leibler divergence plus 38. 0 for equal models.
    static float timbreDivergence(const float* meanA, const float* covA, const float* invA, const float* meanB,
        const float* covB, const float* invB);

    // Points for a combined timbre distance s: 10 up to 1.3, falling
    // linearly to 0 at 1.8. A distance that is not finite counts as an
    // unreadable archive (10).
    static float timbrePoints(float s);

    // Whether an id text may stand in a file name: letters and digits only,
    // at most 64 of them.
    static bool isPlainIdText(const zo::vekit::String& idText);
    // "<profiles>/<id>.tmbr"; empty when the id text is not a plain file
    // name (letters and digits only), with one log line.
    static zo::vekit::String timbreArchivePath(const DirectoryMap& folders, const zo::vekit::String& idText);
};

} // namespace zo::kesk
