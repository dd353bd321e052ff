/*
 * Turns a seed track and a set of candidates into an ordered recommendation list.
 * buildRecommendations drives the rest: it asks the play history for the seed's good match, fixes
 * one reference tempo, writes a first score into each candidate and sorts by it. If the seed's
 * timbre archive loads, the leading candidates are rescored from their own archives and only that
 * leading part is sorted again. Rows that are not excluded then go to the list by resource id. No
 * state is kept between calls: results travel in the candidates' score field and order, so scoring
 * must come before each sort.
 */
#include "core/library/history/TrackSimilarity.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>

#include "core/analysis/AnalysisArchives.h"
#include "core/library/database/AssetList.h"
#include "core/library/history/UserHistory.h"
#include "core/library/records/LibraryUuid.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"

namespace zo::kesk {

using daz::dsp::TimbreFeatures;
using zo::vekit::String;

namespace {

constexpr int kDims = TimbreFeatures::kDims;
// Plays within this many seconds make a track less likely (-100 now, 0 then).
constexpr int32_t kRecentPlaySeconds = 1800;
// Longest id text accepted as a file name.
constexpr int64_t kMaxIdTextLength = 64;

bool isMajor(int key)
{
    return key >= 0 && key < 12;
}

// Compares wheel numbers rather than key indices, because two different keys can share a number.
// The same key earns 6 and the other key with that number 5; one step apart gives 4 when both are
// major or both are not, else 3.
float keyScore(int seedKey, int candidateKey)
{
    const int seedWheel = keyIndexToWheelNumber(seedKey);
    const int candidateWheel = keyIndexToWheelNumber(candidateKey);
    if (seedWheel == candidateWheel) {
        return seedKey == candidateKey ? 6.0f : 5.0f;
    }
    if (std::abs(seedWheel - candidateWheel) == 1) {
        return isMajor(seedKey) == isMajor(candidateKey) ? 4.0f : 3.0f;
    }
    return -2.0f;
}

// The newest play of the track within the last 30 minutes, walking back
// from the newest entry until a gap of more than 30 minutes.
std::optional<int32_t> recentPlayAge(const UserHistory& history, uint64_t id, int32_t now)
{
    // This run's entries are newer than those read from the file, so they are walked first. Both
    // lists are expected oldest first: the first entry that is too old ends the whole search, not
    // just its own list.
    for (const auto* entries : { &history.newEntries(), &history.loadedEntries() }) {
        for (auto entry = entries->rbegin(); entry != entries->rend(); ++entry) {
            const int64_t age = int64_t(now) - entry->loadTime;
            if (age > kRecentPlaySeconds) {
                return std::nullopt;
            }
            if (entry->trackID == id) {
                return static_cast<int32_t>(age);
            }
        }
    }
    return std::nullopt;
}

bool isOnADeck(const UserHistory& history, uint64_t id)
{
    for (int deck = 0; deck < 2; ++deck) {
        const UserHistoryEntry& current = history.currentEntry(deck);
        // A deck that was never loaded holds id 0 and load time 0; the load time test keeps such
        // an empty slot from matching a track whose id is 0.
        if (current.trackID == id && current.loadTime > 0) {
            return true;
        }
    }
    return false;
}

std::optional<TimbreFeatures> loadTimbre(const DirectoryMap& folders, const String& idText)
{
    const String path = TrackSimilarity::timbreArchivePath(folders, idText);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    try {
        return daz::dsp::loadTimbreFeatures(path.c_str());
    } catch (const std::exception&) {
        // Missing, being rewritten by the analysis, or damaged: no model.
        return std::nullopt;
    }
}

// Weighs the two Gaussians of each model, 0.6 for the plain one and 0.4 for the delta one.
// Distances of 1.4 and 1.6 give 0.84 + 0.64 = 1.48.
float combinedDistance(const TimbreFeatures& seed, const TimbreFeatures& candidate)
{
    const float d1 = TrackSimilarity::timbreDivergence(seed.mean.data(), seed.covariance.data(), seed.inverse.data(),
        candidate.mean.data(), candidate.covariance.data(), candidate.inverse.data());
    const float d2 = TrackSimilarity::timbreDivergence(seed.deltaMean.data(), seed.deltaCovariance.data(),
        seed.deltaInverse.data(), candidate.deltaMean.data(), candidate.deltaCovariance.data(),
        candidate.deltaInverse.data());
    return static_cast<float>(0.6 * d1 + 0.4 * d2);
}

// The sort is stable, so candidates with equal scores keep the order they came in.
void sortByScore(std::vector<RankedAsset*>::iterator begin, std::vector<RankedAsset*>::iterator end)
{
    std::stable_sort(begin, end, [](const RankedAsset* a, const RankedAsset* b) { return a->score > b->score; });
}

} // namespace

uint64_t TrackSimilarity::trackID(const RankedAsset& asset)
{
    const AssetProperties& p = asset.properties;
    return p.m_persistentID != 0 ? p.m_persistentID : idFromText(p.m_guid.c_str());
}

// Must choose between persistent id and guid just as trackID does: the history search reads this
// text back into a number, and the timbre archive is named after it.
String TrackSimilarity::idText(const RankedAsset& asset)
{
    const AssetProperties& p = asset.properties;
    return p.m_persistentID != 0 ? String(idToText(p.m_persistentID).c_str()) : p.m_guid;
}

bool TrackSimilarity::isPlainIdText(const String& idText)
{
    const char* text = idText.c_str();
    // The cast matters because isalnum is undefined for negative char values. Slashes and dots
    // fail the test, so an id text cannot lead to another folder.
    return !idText.isEmpty() && idText.length() <= kMaxIdTextLength
        && std::all_of(
            text, text + idText.length(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

String TrackSimilarity::timbreArchivePath(const DirectoryMap& folders, const String& idText)
{
    if (!isPlainIdText(idText)) {
        zo::logger::Logger::instance().logf("TrackSimilarity: track id text is not a file name; no timbre model\n");
        return String();
    }
    return folders.getProfilesPath() + String("/") + idText + String(".tmbr");
}

float TrackSimilarity::referenceTempo(const RankedAsset& seed, const UserHistory& history)
{
    float tempo = history.m_mixer.trackLoaded != 0 ? history.m_mixer.masterTempo : seed.properties.getBPM();
    const int32_t deck = history.getLoadedDeck(trackID(seed));
    // With sync off, the seed's own BPM replaces whatever was chosen above. With a master tempo of
    // 126 and a seed of 124, sync on gives 126 and sync off 124. The result can be 0 when the seed
    // has no BPM, which scoreCandidate treats as unknown.
    if (history.m_mixer.syncFlags[deck == 1 ? 1 : 0] == 0) {
        tempo = seed.properties.getBPM();
    }
    return tempo;
}

float TrackSimilarity::scoreCandidate(const RankedAsset& seed, const RankedAsset& candidate, const UserHistory& history,
    int32_t now, uint64_t goodMatchID, const std::vector<uint64_t>& nearIDs, const std::vector<uint64_t>& farIDs,
    float referenceTempo)
{
    if (candidate.resID == seed.resID) {
        return RankedAsset::kExcluded;
    }
    const AssetProperties& c = candidate.properties;
    const AssetProperties& s = seed.properties;
    if (c.m_persistentID == 0 && c.m_guid.isEmpty()) {
        return RankedAsset::kExcluded;
    }
    const uint64_t id = trackID(candidate);
    float score = 0.0f;
    if (const auto age = recentPlayAge(history, id, now)) {
        // The penalty fades with age: a track loaded 900 seconds ago gets (1 - 0.5) * -100 = -50.
        score = (1.0f - static_cast<float>(*age) / kRecentPlaySeconds) * -100.0f;
    }
    if (isOnADeck(history, id)) {
        return RankedAsset::kExcluded;
    }
    // Each occurrence counts, so an id found twice among the near neighbours earns 20.
    score += 10.0f * static_cast<float>(std::count(nearIDs.begin(), nearIDs.end(), id));
    score += 5.0f * static_cast<float>(std::count(farIDs.begin(), farIDs.end(), id));

    const float tempo = c.getBPM();
    // A tempo of 0 means unknown. With both known, 128 against 126 gives (5 - 2) * 1.5 = 4.5, a
    // gap of 5 BPM gives 0 and a gap of 20 costs 22.5. With both unknown the score is unchanged.
    if (referenceTempo != 0.0f && tempo != 0.0f) {
        score += static_cast<float>((5.0 - std::fabs(double(referenceTempo) - double(tempo))) * 1.5);
    } else if (referenceTempo == 0.0f && tempo != 0.0f) {
        score += 20.0f;
    } else if (referenceTempo != 0.0f && tempo == 0.0f) {
        score -= 200.0f;
    }
    if (c.getDurationSeconds() < 30) {
        score -= 2.0f;
    }
    score += keyScore(s.getKey(), c.getKey());
    if (!s.m_artist.isEmpty() && !c.m_artist.isEmpty() && s.m_artist != c.m_artist) {
        score += 1.0f;
        // Tested only for differing artists, so a shared album turns the point just given into a
        // net -1.
        if (!s.m_album.isEmpty() && !c.m_album.isEmpty() && s.m_album == c.m_album) {
            score -= 2.0f;
        }
    }
    score += static_cast<float>(c.getRating() * 0.2);
    // 0 stands for no good match and must not be compared with the id.
    if (goodMatchID != 0 && goodMatchID == id) {
        score += 10.0f;
    }
    return score;
}

// Sums the diagonals of invA * covB and invB * covA, then adds the mean difference weighted by
// both inverses. For equal models each product is the identity, so the traces add up to 2 * kDims
// and the subtraction leaves 0. Sums run in double to limit rounding loss over the many products.
float TrackSimilarity::timbreDivergence(
    const float* meanA, const float* covA, const float* invA, const float* meanB, const float* covB, const float* invB)
{
    double traces = 0.0;
    for (int i = 0; i < kDims; ++i) {
        for (int k = 0; k < kDims; ++k) {
            traces += double(invA[i * kDims + k]) * covB[k * kDims + i];
            traces += double(invB[i * kDims + k]) * covA[k * kDims + i];
        }
    }
    std::array<double, kDims> difference {};
    for (int i = 0; i < kDims; ++i) {
        difference[i] = double(meanA[i]) - meanB[i];
    }
    double quadratic = 0.0;
    for (int i = 0; i < kDims; ++i) {
        double row = 0.0;
        for (int k = 0; k < kDims; ++k) {
            row += (double(invA[i * kDims + k]) + invB[i * kDims + k]) * difference[k];
        }
        quadratic += difference[i] * row;
    }
    const double divergence = traces + quadratic - 2.0 * kDims;
    // Rounding can push the divergence of near-equal models slightly below 0; without the clamp
    // the logarithm could turn negative and its root into NaN. A divergence that is already NaN
    // passes through std::max and is caught in timbrePoints.
    return static_cast<float>(std::sqrt(std::log(std::max(divergence, 0.0) + 1.0)));
}

float TrackSimilarity::timbrePoints(float s)
{
    // The finite test is needed because NaN fails both range comparisons and would reach the
    // formula; a NaN score would then break the ordering that the sort relies on. Within the
    // range, 1.5 gives (1 - 0.4) * 10 = 6.
    if (!std::isfinite(s) || s < 1.3f) {
        return 10.0f;
    }
    if (s >= 1.8f) {
        return 0.0f;
    }
    return static_cast<float>((1.0 + (double(s) - 1.3) * -2.0) * 10.0);
}

void TrackSimilarity::buildRecommendations(const RankedAsset& seed, std::vector<RankedAsset*>& candidates,
    AssetList& list, const UserHistory& history, int32_t now, const std::vector<uint64_t>& nearIDs,
    const std::vector<uint64_t>& farIDs, const DirectoryMap& folders)
{
    std::array<uint64_t, 4> neighbours {};
    // Must start at 0, since findNeighbours leaves it untouched when the seed is not in the loaded
    // history.
    uint64_t goodMatchID = 0;
    history.findNeighbours(idText(seed), neighbours, goodMatchID);
    const float tempo = referenceTempo(seed, history);
    for (RankedAsset* candidate : candidates) {
        candidate->score = scoreCandidate(seed, *candidate, history, now, goodMatchID, nearIDs, farIDs, tempo);
    }
    sortByScore(candidates.begin(), candidates.end());

    // Without a seed model the whole stage is skipped and the first-pass order stands. The seed's
    // archive is read once, before the loop.
    if (const auto seedModel = loadTimbre(folders, idText(seed))) {
        const std::size_t n = std::min(candidates.size(), kTimbreCandidates);
        for (std::size_t i = 0; i < n; ++i) {
            RankedAsset* candidate = candidates[i];
            // An excluded track stays excluded: no points may list it again.
            if (candidate->score == RankedAsset::kExcluded) {
                continue;
            }
            const auto model = loadTimbre(folders, idText(*candidate));
            const float points = model ? timbrePoints(combinedDistance(*seedModel, *model)) : 10.0f;
            candidate->score += 10.0f - points;
        }
        // Only the first n are sorted again, so the timbre stage reorders them among themselves
        // and never moves a track across that boundary.
        sortByScore(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(n));
    }

    std::vector<AssetResID> chosen;
    // The limit counts positions, not rows: an excluded candidate among them is left out and not
    // replaced by a later one.
    const std::size_t listed = std::min(candidates.size(), kMaxListed);
    for (std::size_t i = 0; i < listed; ++i) {
        if (candidates[i]->score != RankedAsset::kExcluded) {
            chosen.push_back(candidates[i]->resID);
        }
    }
    list.buildFromResIDs(chosen);
}

} // namespace zo::kesk
