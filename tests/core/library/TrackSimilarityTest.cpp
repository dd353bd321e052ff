#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/analysis/AnalysisArchives.h"
#include "core/library/database/AssetList.h"
#include "core/library/history/TrackSimilarity.h"
#include "core/library/history/UserHistory.h"
#include "core/library/records/LibraryUuid.h"
#include "tests/support/LogCapture.h"

namespace zo::kesk {
namespace {

using daz::dsp::TimbreFeatures;
using zo::vekit::String;

constexpr int32_t kNow = 1772452800;
constexpr int kC = 0; // C major, wheel 1
constexpr int kG = 7; // G major, wheel 2
constexpr int kAm = 21; // A minor, wheel 1
constexpr int kEm = 16; // E minor, wheel 2

struct Track {
    uint64_t id = 0;
    float bpm = 0.0f;
    int key = 1000;
    uint32_t durationMs = 200000;
    const char* artist = "";
    const char* album = "";
    uint32_t rating = 0;
};

RankedAsset ranked(const Track& t)
{
    AssetProperties p(true);
    p.m_persistentID = t.id;
    p.m_artist = String(t.artist);
    p.m_album = String(t.album);
    p.setDurationMs(t.durationMs);
    p.setRating(t.rating);
    TrackAnalysisInfo info;
    info.setAutoBPM(t.bpm);
    info.setAutoKey(t.key);
    p.setAnalysisInfo(info, false);
    return RankedAsset(p, AssetResID(static_cast<int32_t>(t.id), kResTypeLocal));
}

// The first-pass score of a candidate against a seed at 126 BPM in C major,
// with nothing in the history; the neutral part of a candidate of the same
// tempo, key and no texts is 5 x 1.5 + 6 = 13.5.
float score(const Track& candidate, const UserHistory& history = UserHistory(), uint64_t goodMatch = 0,
    const std::vector<uint64_t>& nearIDs = {}, const std::vector<uint64_t>& farIDs = {})
{
    const RankedAsset seed = ranked({ 1, 126.0f, kC, 200000, "Seed", "Album" });
    return TrackSimilarity::scoreCandidate(
        seed, ranked(candidate), history, kNow, goodMatch, nearIDs, farIDs, seed.properties.getBPM());
}

TEST(TrackSimilarity, FirstPassScores)
{
    const float base = 13.5f;
    struct Case {
        const char* what;
        Track candidate;
        float expected;
    };
    const Case cases[] = {
        { "same tempo and key", { 2, 126.0f, kC }, base },
        { "128 against 126", { 2, 128.0f, kC }, 4.5f + 6.0f },
        { "140 against 126", { 2, 140.0f, kC }, -13.5f + 6.0f },
        { "no tempo", { 2, 0.0f, kC }, -200.0f + 6.0f },
        { "C major / G major", { 2, 126.0f, kG }, 7.5f + 4.0f },
        { "C major / A minor", { 2, 126.0f, kAm }, 7.5f + 5.0f },
        { "C major / E minor", { 2, 126.0f, kEm }, 7.5f + 3.0f },
        { "no key against C", { 2, 126.0f, 1000 }, 7.5f - 2.0f },
        { "short track", { 2, 126.0f, kC, 29999 }, base - 2.0f },
        { "other artist", { 2, 126.0f, kC, 200000, "Other", "" }, base + 1.0f },
        { "other artist, same album", { 2, 126.0f, kC, 200000, "Other", "Album" }, base - 1.0f },
        { "same artist", { 2, 126.0f, kC, 200000, "Seed", "Album" }, base },
        { "rating 5", { 2, 126.0f, kC, 200000, "", "", 5 }, base + 1.0f },
        { "the seed itself", { 1, 126.0f, kC }, RankedAsset::kExcluded },
        { "no id at all", { 0, 126.0f, kC }, RankedAsset::kExcluded },
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(score(c.candidate), c.expected, 1e-4) << c.what;
    }
    EXPECT_NEAR(score({ 2, 126.0f, kC }, UserHistory(), 2), base + 10.0f, 1e-4) << "good match";
    EXPECT_NEAR(score({ 2, 126.0f, kC }, UserHistory(), 0, { 2, 2 }, { 2 }), base + 25.0f, 1e-4) << "neighbours";
}

TEST(TrackSimilarity, RecentPlaysAndDecks)
{
    UserHistory history;
    history.onTrackLoaded(String(idToText(2).c_str()), kNow - 900, 0);
    history.tick(0, kNow - 800);
    history.onTrackLoaded(String(idToText(3).c_str()), kNow - 10, 0); // closes 2, played 15 min ago
    EXPECT_NEAR(score({ 2, 126.0f, kC }, history), -50.0f + 13.5f, 1e-3);
    EXPECT_EQ(score({ 3, 126.0f, kC }, history), RankedAsset::kExcluded) << "on deck 0";
    EXPECT_NEAR(score({ 4, 126.0f, kC }, history), 13.5f, 1e-4);
}

TEST(TrackSimilarity, ReferenceTempoFollowsTheSyncedDeck)
{
    const RankedAsset seed = ranked({ 1, 126.0f, kC });
    UserHistory history;
    EXPECT_EQ(TrackSimilarity::referenceTempo(seed, history), 126.0f);
    history.m_mixer.masterTempo = 120.0f;
    history.onTrackLoaded(String(idToText(1).c_str()), kNow, 1);
    EXPECT_EQ(TrackSimilarity::referenceTempo(seed, history), 126.0f) << "deck 1 not synced";
    history.m_mixer.syncFlags[1] = 1;
    EXPECT_EQ(TrackSimilarity::referenceTempo(seed, history), 120.0f);
}

TEST(TrackSimilarity, TimbrePoints)
{
    EXPECT_EQ(TrackSimilarity::timbrePoints(0.0f), 10.0f);
    EXPECT_EQ(TrackSimilarity::timbrePoints(1.29f), 10.0f);
    EXPECT_NEAR(TrackSimilarity::timbrePoints(1.55f), 5.0f, 1e-5);
    EXPECT_EQ(TrackSimilarity::timbrePoints(1.8f), 0.0f);
    EXPECT_EQ(TrackSimilarity::timbrePoints(NAN), 10.0f);
    EXPECT_EQ(TrackSimilarity::timbrePoints(INFINITY), 10.0f);
}

// A model with identity covariances whose means sit shift apart from the
// origin in the first dimension: against the origin model D - 38 = 2 shift².
TimbreFeatures model(float shift)
{
    TimbreFeatures f;
    for (int i = 0; i < TimbreFeatures::kDims; ++i) {
        f.covariance[i * 20] = f.inverse[i * 20] = 1.0f;
        f.deltaCovariance[i * 20] = f.deltaInverse[i * 20] = 1.0f;
    }
    f.mean[0] = f.deltaMean[0] = shift;
    return f;
}

// The shift whose combined distance to the origin model is s.
float shiftFor(double s)
{
    return static_cast<float>(std::sqrt((std::exp(s * s) - 1.0) / 2.0));
}

TEST(TrackSimilarity, DivergenceOfModels)
{
    const TimbreFeatures a = model(0.0f);
    const TimbreFeatures b = model(shiftFor(1.55));
    EXPECT_NEAR(TrackSimilarity::timbreDivergence(a.mean.data(), a.covariance.data(), a.inverse.data(), a.mean.data(),
                    a.covariance.data(), a.inverse.data()),
        0.0f, 1e-4);
    EXPECT_NEAR(TrackSimilarity::timbreDivergence(a.mean.data(), a.covariance.data(), a.inverse.data(), b.mean.data(),
                    b.covariance.data(), b.inverse.data()),
        1.55f, 1e-4);
}

struct TimbreStage : ::testing::Test {
    library_test::ScratchHome home;
    UserHistory history;
    std::vector<std::unique_ptr<RankedAsset>> owned;
    std::vector<RankedAsset*> candidates;
    AssetList list;

    void writeModel(uint64_t id, const TimbreFeatures& f)
    {
        const std::string path = std::string(home.folders->getProfilesPath().c_str()) + "/" + idToText(id) + ".tmbr";
        ASSERT_TRUE(daz::dsp::writeTimbreArchive(f, path));
    }

    RankedAsset* add(const Track& t)
    {
        owned.push_back(std::make_unique<RankedAsset>(ranked(t)));
        candidates.push_back(owned.back().get());
        return owned.back().get();
    }

    void run(const Track& seed)
    {
        TrackSimilarity::buildRecommendations(ranked(seed), candidates, list, history, kNow, {}, {}, *home.folders);
    }

    std::vector<uint64_t> order() const
    {
        std::vector<uint64_t> out;
        for (const RankedAsset* c : candidates) {
            out.push_back(c->properties.m_persistentID);
        }
        return out;
    }
};

TEST_F(TimbreStage, DistantModelsGainPointsAndTheSeedIsNotListed)
{
    writeModel(1, model(0.0f));
    RankedAsset* near = add({ 2, 127.0f, kC }); // first pass 12.0
    RankedAsset* half = add({ 3, 126.0f, kC }); // first pass 13.5, s = 1.55
    RankedAsset* unknown = add({ 4, 126.5f, kC }); // 12.75, no archive
    add({ 1, 126.0f, kC }); // the seed
    writeModel(2, model(0.0f));
    writeModel(3, model(shiftFor(1.55)));
    run({ 1, 126.0f, kC });

    EXPECT_NEAR(near->score, 12.0f, 1e-4);
    EXPECT_NEAR(half->score, 13.5f + 5.0f, 1e-3);
    EXPECT_NEAR(unknown->score, 12.75f, 1e-4);
    EXPECT_EQ(order(), (std::vector<uint64_t> { 3, 4, 2, 1 }));
    ASSERT_EQ(list.count(), 3u);
    AssetListEntry* first = nullptr;
    list.getEntry(0, first);
    EXPECT_EQ(first->m_resID, AssetResID(3, kResTypeLocal));
    EXPECT_EQ(first->m_rowIndex, 0);
}

TEST_F(TimbreStage, OnlyTheFirstTwentyFiveAreCompared)
{
    writeModel(1, model(0.0f));
    // Tempos 126, 126.1, ... give falling first-pass scores, 0.15 apart.
    for (uint64_t i = 0; i < 30; ++i) {
        add({ 100 + i, 126.0f + 0.1f * float(i), kC });
        writeModel(100 + i, model(i % 2 == 0 ? 0.0f : shiftFor(3.0)));
    }
    run({ 1, 126.0f, kC });
    const auto result = order();
    for (std::size_t i = 25; i < 30; ++i) {
        EXPECT_EQ(result[i], 100 + i) << "position " << i;
        EXPECT_NEAR(candidates[i]->score, 13.5f - 0.15f * float(i), 1e-3);
    }
    // Within the first 25, the distant models (odd) gained 10 and lead.
    EXPECT_EQ(result[0], 101u);
    EXPECT_EQ(result[11], 123u); // the last of the twelve odd ones among the 25
    EXPECT_EQ(result[12], 100u);
}

TEST_F(TimbreStage, WithoutASeedModelTheFirstPassStandsAndExcludedStayOut)
{
    add({ 2, 126.0f, kC });
    add({ 1, 126.0f, kC });
    run({ 1, 126.0f, kC });
    EXPECT_EQ(order(), (std::vector<uint64_t> { 2, 1 }));
    EXPECT_EQ(list.count(), 1u);

    // With a seed model, an excluded candidate gains nothing and is not listed.
    writeModel(1, model(0.0f));
    writeModel(5, model(shiftFor(3.0)));
    history.onTrackLoaded(String(idToText(5).c_str()), kNow - 5, 0); // on a deck
    candidates.clear();
    AssetList second;
    add({ 5, 126.0f, kC });
    TrackSimilarity::buildRecommendations(
        ranked({ 1, 126.0f, kC }), candidates, second, history, kNow, {}, {}, *home.folders);
    EXPECT_EQ(candidates[0]->score, RankedAsset::kExcluded);
    EXPECT_EQ(second.count(), 0u);
}

TEST_F(TimbreStage, DamagedArchivesAndUnsafeIdsCountAsMissing)
{
    testing_support::LogCapture log;
    writeModel(1, model(0.0f));
    const std::string profiles = home.folders->getProfilesPath().c_str();
    std::ofstream(profiles + "/" + idToText(2) + ".tmbr") << "22 serialization::archive 15 nan nan";
    add({ 2, 126.0f, kC });
    RankedAsset* unsafe = add({ 0, 126.0f, kC });
    unsafe->properties.m_guid = String("../../../etc/passwd");
    run({ 1, 126.0f, kC });
    for (const RankedAsset* c : candidates) {
        EXPECT_NEAR(c->score, 13.5f, 1e-4);
    }
    EXPECT_EQ(log.count("not a file name"), 1);
    EXPECT_TRUE(TrackSimilarity::timbreArchivePath(*home.folders, String("12345abc")).length() > 0);
    EXPECT_TRUE(TrackSimilarity::timbreArchivePath(*home.folders, String("a/b")).isEmpty());
}

TEST_F(TimbreStage, ListsAtMostTwoHundredFifty)
{
    for (uint64_t i = 0; i < 300; ++i) {
        add({ 10 + i, 126.0f, kC });
    }
    run({ 1, 126.0f, kC });
    EXPECT_EQ(list.count(), TrackSimilarity::kMaxListed);
}

} // namespace
} // namespace zo::kesk
