#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/audio/stream/WaveFile.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

// The music folder's track of a started session, not decoded yet.
// Updates the session until condition holds: the decoding runs on the
// processing thread at idle priority, far slower on a loaded machine.
template <typename Condition> void updateUntil(DeckHome& home, Condition condition)
{
    testing_support::waitUntil([&] {
        home.update();
        return condition();
    });
}

AssetResID firstUndecodedTrack(DeckHome& home)
{
    for (int32_t index = 0; index < 16; ++index) {
        zo::kesk::AssetProperties properties(true);
        const AssetResID id(index, 1);
        if (home.session->assetMgr().getAssetProperties(id, properties) && properties.m_persistentID != 0)
            return id;
    }
    return AssetResID();
}

// Master output RMS in dBFS over about seconds, one update per block; each
// block waits for the deck streamers, as a sound card's pace would.
double masterLevel(DeckHome& home, double seconds)
{
    auto* device = home.device();
    if (!device)
        return -1000.0;
    double sum = 0.0;
    int64_t count = 0;
    while (count < static_cast<int64_t>(seconds * 44100.0)) {
        home.update();
        if (!device->render(1)) {
            ADD_FAILURE() << "nothing rendered (stalled: " << device->stalled() << ")";
            return -1000.0;
        }
        const auto& block = device->outputBlock();
        for (uint32_t c = 0; c < 2; ++c) {
            const float* channel = block.channel(c);
            for (uint32_t i = 0; channel && i < block.numFrames(); ++i)
                sum += static_cast<double>(channel[i]) * channel[i];
        }
        count += block.numFrames();
    }
    return 10.0 * std::log10(sum / static_cast<double>(2 * count) + 1e-30);
}

// The notices delivered are one "trackoffline" naming the track, and deck A
// is empty and stopped.
void expectTrackTakenOffline(DeckHome& home, const std::vector<UIMessage>& notices, const std::string& title)
{
    ASSERT_EQ(notices.size(), 1u) << "no notice of the track";
    String name;
    String detail;
    notices[0].getString("textstring", name);
    notices[0].getString("detail", detail);
    EXPECT_EQ(name.toStdString(), "trackoffline");
    EXPECT_EQ(detail.toStdString(), title);
    ASSERT_NE(home.deckAt(0), nullptr);
    EXPECT_TRUE(home.deckAt(0)->getLoadedTrack().isNull());
    EXPECT_FALSE(home.deckAt(0)->getPlayer()->IsPlaying());
}

} // namespace

// Both decks are loaded before the track's audio was decoded: they have no
// clip until the decoding starts, then get it, and playing them is heard.
TEST(TrackImportTest, DecksLoadedBeforeDecodingGetTheirClipAndAreHeard)
{
    DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true);
    const AssetResID track = firstUndecodedTrack(home);
    ASSERT_FALSE(track.isNull());
    home.load(0, track);
    home.load(1, track);
    ASSERT_NE(home.deckAt(0), nullptr);
    ASSERT_NE(home.deckAt(1), nullptr);
    // A first load finds no decoded file.
    ASSERT_TRUE(home.session->assetMgr().needsCaching(track));

    updateUntil(home, [&] { return home.deckAt(0)->getPlayer()->GetClipCount() > 0; });
    ASSERT_TRUE(home.deckAt(0)->getPlayer()->HasAsset(track));
    ASSERT_TRUE(home.deckAt(1)->getPlayer()->HasAsset(track));
    // Let the decoding finish: the deck keeps one clip of the track.
    updateUntil(home, [&] { return !home.session->assetMgr().needsCaching(track); });
    home.update();
    EXPECT_EQ(home.deckAt(0)->getPlayer()->GetClipCount(), 1u);

    for (int position = 0; position < 2; ++position) {
        Command play(kCmdPlayPause);
        play.setDeckId(static_cast<int>(home.session->getDeckIdAtPosition(position)));
        home.session->handleCommand(play);
        EXPECT_TRUE(home.deckAt(position)->getPlayer()->IsPlaying()) << position;
    }
    EXPECT_GT(masterLevel(home, 2.0), -40.0);
}

// Play pressed on a deck whose track is still being decoded (no clip yet)
// starts the deck when the clip comes, and it is heard; pause before that
// forgets the play.
TEST(TrackImportTest, PlayBeforeTheClipStartsTheDeckWhenTheClipComes)
{
    for (const bool pausedMeanwhile : { false, true }) {
        SCOPED_TRACE(pausedMeanwhile);
        DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true);
        const AssetResID track = firstUndecodedTrack(home);
        ASSERT_FALSE(track.isNull());
        home.load(0, track);
        zo::kesk::DeckPlayer* player = home.deckAt(0)->getPlayer();
        ASSERT_EQ(player->GetClipCount(), 0u);
        const uint32_t deckId = home.session->getDeckIdAtPosition(0);
        Command play(kCmdPlayPause);
        play.setDeckId(static_cast<int>(deckId));
        home.session->handleCommand(play);
        if (pausedMeanwhile)
            home.session->pauseDeck(deckId); // the pause the deck answers a press with
        updateUntil(home, [&] { return player->GetClipCount() > 0; });
        ASSERT_TRUE(player->HasAsset(track));
        EXPECT_EQ(player->IsPlaying(), !pausedMeanwhile);
        if (!pausedMeanwhile) {
            // The offline render outruns a slow (sanitized) decoder: let the
            // decoding finish before rendering, as the sound card's pace would.
            updateUntil(home, [&] { return !home.session->assetMgr().needsCaching(track); });
            EXPECT_TRUE(player->IsPlaying());
            EXPECT_GT(masterLevel(home, 2.0), -60.0); // one deck's tone (silence is below -200)
        }
    }
}

// The screens learn a deck's track from the deck list when the decks change
// (as the session stands after the update) and take a track's info only for
// the track a deck shows. Imports run one at a time, so deck B gets its clip
// updates after its load: its title must come again then.
TEST(TrackImportTest, ADeckWhoseClipComesLaterIsToldItsTrackAgain)
{
    DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true, 2);
    std::vector<AssetResID> tracks;
    for (int32_t index = 0; index < 16; ++index) {
        zo::kesk::AssetProperties properties(true);
        const AssetResID id(index, 1);
        if (home.session->assetMgr().getAssetProperties(id, properties) && properties.m_persistentID != 0) {
            tracks.push_back(id);
            // Analysed already: no analysis result will name the track later.
            TrackAnalysisInfo analysed;
            analysed.setResID(id);
            analysed.setAutoBPM(120.0f);
            home.session->assetMgr().setAnalysisInfo(analysed, 0);
        }
    }
    ASSERT_EQ(tracks.size(), 2u);
    home.load(0, tracks[0]);
    home.load(1, tracks[1]);

    // What each deck view would show: its track as of the last deck change,
    // and whether the track's info reached it.
    AssetResID shown[2];
    bool titled[2] = { false, false };
    auto update = [&] {
        home.update();
        for (const UIMessage& message : home.delivered) {
            if (message.getType() == kUIMsgDecksChanged) {
                for (int position = 0; position < 2; ++position) {
                    zo::kesk::DeckController* deck = home.deckAt(position);
                    const AssetResID now = deck != nullptr && deck->getPlayer()->HasAsset(tracks[position])
                        ? tracks[position]
                        : AssetResID();
                    titled[position] = titled[position] && now == shown[position];
                    shown[position] = now;
                }
            }
            AssetResID named;
            named.readFromMessage(message);
            for (int position = 0; position < 2; ++position) {
                if (message.getType() == kUIMsgTrackInfo && !named.isNull() && named == shown[position])
                    titled[position] = true;
            }
        }
    };
    EXPECT_TRUE(testing_support::waitUntil([&] {
        update();
        return !home.session->assetMgr().needsCaching(tracks[0]) && !home.session->assetMgr().needsCaching(tracks[1]);
    }));
    update();
    for (int position = 0; position < 2; ++position) {
        EXPECT_EQ(shown[position], tracks[position]) << position;
        EXPECT_TRUE(titled[position]) << "deck " << position << " shows its track but never hears its title";
    }
}

// A track whose file is gone when its audio is decoded: the deck does not
// hold it on to play silence, and the user is told which track.
TEST(TrackImportTest, ATrackThatCannotBeDecodedLeavesItsDeckWithANotice)
{
    DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true);
    const AssetResID track = firstUndecodedTrack(home);
    ASSERT_FALSE(track.isNull());
    zo::kesk::AssetProperties properties(true);
    ASSERT_TRUE(home.session->assetMgr().getAssetProperties(track, properties));
    ASSERT_TRUE(std::filesystem::remove(home.home.path() + "/Music/tone.wav"));
    home.load(0, track);
    std::vector<UIMessage> notices;
    for (int i = 0; i < 6000 && notices.empty(); ++i) {
        home.update();
        notices = home.messagesOf(kUIMsgShowDialog);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    expectTrackTakenOffline(home, notices, properties.m_title.toStdString());
}

// The decoded copy a playing deck reads is cut short under it: the deck does
// not play on in silence; it is emptied with a notice naming the track, and
// the copy is dropped so that the next load decodes the track again.
TEST(TrackImportTest, ACopyCutShortUnderAPlayingDeckTakesItsTrackOffline)
{
    DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true);
    // Decoded before the load: the deck streams the copy from the file.
    const AssetResID track = home.prepareFirstTrack(120.0f);
    ASSERT_FALSE(track.isNull());
    home.load(0, track);
    home.update();
    Command play(kCmdPlayPause);
    play.setDeckId(static_cast<int>(home.session->getDeckIdAtPosition(0)));
    home.session->handleCommand(play);
    ASSERT_TRUE(home.deckAt(0)->getPlayer()->IsPlaying());
    ASSERT_GT(masterLevel(home, 0.5), -60.0);

    zo::kesk::AssetProperties properties(true);
    ASSERT_TRUE(home.session->assetMgr().getAssetProperties(track, properties));
    const std::string copy = properties.getCacheFilePath().toStdString();
    // A quarter of a second of the ten is left.
    std::filesystem::resize_file(copy, zo::kesk::WaveFile::kWrittenDataOffset + 11025 * 4);

    std::vector<UIMessage> notices;
    for (int block = 0; block < 2000 && notices.empty(); ++block) {
        home.update();
        if (!home.device()->render(1))
            break;
        notices = home.messagesOf(kUIMsgShowDialog);
    }
    expectTrackTakenOffline(home, notices, properties.m_title.toStdString());
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(home.session->assetMgr().needsCaching(track));
}

// The music file is cut short on disk (a partial download): its header states
// ten seconds, its data holds far less. Its deck is not left to play silence
// where the rest should be: the decoding fails, the deck is emptied with a
// notice naming the track, and the file is left as it is. A file that lacks
// only its last bytes still plays.
TEST(TrackImportTest, AMusicFileCutShortOnDiskTakesItsTrackOffline)
{
    for (const bool cutToHalf : { true, false }) {
        SCOPED_TRACE(cutToHalf);
        DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true);
        const AssetResID track = firstUndecodedTrack(home);
        ASSERT_FALSE(track.isNull());
        zo::kesk::AssetProperties properties(true);
        ASSERT_TRUE(home.session->assetMgr().getAssetProperties(track, properties));
        // The decoder goes by the file's content, not its name: the track's
        // file becomes a FLAC stream whose header states ten seconds.
        const std::string flac = home.home.path() + "/tone.flac";
        ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 " + flac + " synth 10 sine 220 vol 0.5").c_str()), 0);
        const std::string music = home.home.path() + "/Music/tone.wav";
        std::filesystem::copy_file(flac, music, std::filesystem::copy_options::overwrite_existing);
        const uintmax_t kept
            = cutToHalf ? std::filesystem::file_size(flac) / 2 : std::filesystem::file_size(flac) - 500;
        std::filesystem::resize_file(music, kept);

        home.load(0, track);
        Command play(kCmdPlayPause);
        play.setDeckId(static_cast<int>(home.session->getDeckIdAtPosition(0)));
        home.session->handleCommand(play);
        // Until the decoding has ended (its end is told to the screens).
        std::vector<UIMessage> notices;
        int finished = 0;
        for (int i = 0; i < 6000 && finished == 0; ++i) {
            home.update();
            finished += static_cast<int>(home.messagesOf(kUIMsgStreamImportFinished).size());
            for (const UIMessage& notice : home.messagesOf(kUIMsgShowDialog))
                notices.push_back(notice);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(finished, 1);
        for (int i = 0; i < 3; ++i) { // the notice may come with the next update
            home.update();
            for (const UIMessage& notice : home.messagesOf(kUIMsgShowDialog))
                notices.push_back(notice);
        }
        EXPECT_EQ(std::filesystem::file_size(music), kept);
        if (cutToHalf) {
            expectTrackTakenOffline(home, notices, properties.m_title.toStdString());
            continue;
        }
        EXPECT_TRUE(notices.empty());
        EXPECT_FALSE(home.session->assetMgr().needsCaching(track));
        ASSERT_NE(home.deckAt(0), nullptr);
        EXPECT_EQ(home.deckAt(0)->getLoadedTrack(), track);
        EXPECT_TRUE(home.deckAt(0)->getPlayer()->IsPlaying());
    }
}
