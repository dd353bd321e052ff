#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/analysis/AnalysisArchives.h"
#include "core/session_manager/tempo/BeatGridTools.h"
#include "core/session_manager/tempo/TempoControl.h"

namespace tap_refinement_test {

using namespace session_test;

constexpr float kAnalysedBpm = 128.0f;
constexpr double kFirstOnset = 0.1; // seconds

// A loaded deck whose track was analysed at 128 BPM and whose transients
// file (as the analysis writes it) holds one onset per beat at onsetBpm.
struct RefinedHome : DeckHome {
    explicit RefinedHome(double onsetBpm)
        : DeckHome({ { 0x7E7E, kAnalysedBpm, true, 30 } })
    {
        track = idOf(0x7E7E);
        load(0, track);
        update();
        deckId = session->getDeckIdAtPosition(0);
        const std::string path = session->beatGrid().transientFilePath(track).toStdString();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::vector<daz::dsp::Transient> onsets;
        for (double t = kFirstOnset; t < 25.0; t += 60.0 / onsetBpm)
            onsets.push_back({ t, 1.0f, 0.0f });
        EXPECT_TRUE(daz::dsp::writeTransientArchive(onsets, path));
    }

    // Eight taps at the deck's position (`kCmdQueryDeckTap`), gap seconds apart.
    void tap(double first, double gap)
    {
        for (int i = 0; i < 8; ++i) {
            deckAt(0)->getPlayer()->SetPosition(static_cast<int64_t>((first + gap * i) * 1e7));
            session->tempo().addDeckTap(deckId);
        }
    }

    TrackAnalysisInfo info()
    {
        TrackAnalysisInfo out;
        EXPECT_TRUE(session->assetMgr().getAnalysisInfo(track, out));
        return out;
    }

    AssetResID track;
    uint32_t deckId = 0;
};

// Distance of a from b on a circle of the given length.
double circularDistance(double a, double b, double length)
{
    const double d = std::fmod(std::fabs(a - b), length);
    return std::min(d, length - d);
}

TEST(TapRefinementTest, TapsAreRefinedAgainstTheTracksTransients)
{
    constexpr double kFirstTap = 2.3;
    struct Case {
        const char* name;
        double onsetBpm; // what the refinement finds
        double tapGap; // seconds
        float userBpm; // stored
        bool onTheOnsets; // the anchor moved by whole beats of the onsets
    };
    const Case cases[] = {
        // Ratio 0.952: the refined tempo stays, the anchor keeps the onsets'
        // phase and comes within an eighth of a bar of the first tap.
        { "refined to 126", 126.0, 0.5, 126.0f, true },
        // Ratio 0.857: the tapped 120 BPM, anchored at the first tap
        // modulo one bar (2.3 s mod 2 s).
        { "refined to 140", 140.0, 0.5, 120.0f, false },
        // The taps agree with 260 BPM, which no grid takes: the analysed
        // tempo, anchored as for 126.
        { "refined to 260", 260.0, 60.0 / 260.0, kAnalysedBpm, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefinedHome h(c.onsetBpm);
        h.tap(kFirstTap, c.tapGap);
        h.session->beatGrid().fixBeatGridFromTaps(h.deckId);
        const TrackAnalysisInfo info = h.info();
        EXPECT_NEAR(info.getUserBPM(), c.userBpm, 0.05f);
        const double anchor = static_cast<double>(info.getUserDownbeat()) / 44100.0;
        if (c.onTheOnsets) {
            const double beat = 60.0 / c.onsetBpm;
            const double bar = 4.0 * beat;
            EXPECT_LE(circularDistance(anchor, kFirstOnset, beat), 0.002) << "anchor " << anchor;
            EXPECT_LE(circularDistance(anchor, kFirstTap, bar), bar / 8.0 + 0.002) << "anchor " << anchor;
        } else {
            EXPECT_NEAR(anchor, 0.3, 1.5 / 44100.0); // truncated to whole samples
        }
    }
}

} // namespace tap_refinement_test
