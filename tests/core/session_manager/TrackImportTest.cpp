#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/audio/stream/WaveFile.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/processing/SynthEngineCapture.h"
#include "core/session_manager/automatic/CruiseDecks.h"
#include "core/session_manager/decks/DeckQueries.h"
#include "core/session_manager/library/AnalysisResults.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

// The music folder's track of a started session, not decoded yet.
// Updates the session until condition holds: the decoding runs on the
// import thread, slower on a loaded machine.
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
// block waits for the deck streamers, as a sound card's pace would. The
// notices of those updates go to notices when given.
double masterLevel(DeckHome& home, double seconds, std::vector<UIMessage>* notices = nullptr)
{
    auto* device = home.device();
    if (!device)
        return -1000.0;
    double sum = 0.0;
    int64_t count = 0;
    while (count < static_cast<int64_t>(seconds * 44100.0)) {
        home.update();
        if (notices) {
            for (const UIMessage& notice : home.messagesOf(kUIMsgShowDialog))
                notices->push_back(notice);
        }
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

// The import's decoded audio held at a gate until released: a decoder and
// a cache writer that come late on a busy machine.
class HeldCapture : public zo::kesk::CaptureSink {
public:
    void attach(zo::kesk::SynthEngine& engine) { m_inner = std::make_unique<zo::kesk::SynthEngineCapture>(engine); }
    void release() { m_held.store(false); }
    bool BeginCapture(const String& path, const AssetResID& id, const bool& deckB, double seconds) override
    {
        return m_inner->BeginCapture(path, id, deckB, seconds);
    }
    void AppendCapture(const int16_t* frames, int64_t count) override
    {
        while (m_held.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_inner->AppendCapture(frames, count);
    }
    void EndCapture(bool keep) override { m_inner->EndCapture(keep); }

private:
    std::unique_ptr<zo::kesk::SynthEngineCapture> m_inner;
    std::atomic<bool> m_held { true };
};

// Lets the gate go however the test ends, before the session stops its import.
struct ReleaseOnExit {
    HeldCapture& capture;
    ~ReleaseOnExit() { capture.release(); }
};

// Renders one block after an update; appends its left channel.
bool renderBlock(DeckHome& home, std::vector<float>& left)
{
    home.update();
    auto* device = home.device();
    if (!device || !device->render(1))
        return false;
    const auto& block = device->outputBlock();
    const float* channel = block.channel(0);
    for (uint32_t i = 0; channel && i < block.numFrames(); ++i)
        left.push_back(channel[i]);
    return true;
}

// A stereo 16-bit WAV at 44100 Hz of noise (the same on both channels, never
// repeating), so that every stretch of it names its own place; its samples.
std::vector<int16_t> writeNoiseWav(const std::string& path, int64_t frames)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    std::mt19937 random(103);
    std::uniform_int_distribution<int> value(-8000, 8000);
    for (auto& sample : samples)
        sample = static_cast<int16_t>(value(random));
    const auto dataBytes = static_cast<uint32_t>(frames * 4);
    std::vector<unsigned char> bytes;
    const auto text = [&bytes](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
    const auto le = [&bytes](uint32_t v, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    text("RIFF");
    le(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2);
    le(2, 2);
    le(44100, 4);
    le(44100 * 4, 4);
    le(4, 2);
    le(16, 2);
    text("data");
    le(dataBytes, 4);
    for (const int16_t sample : samples)
        for (int channel = 0; channel < 2; ++channel)
            le(static_cast<uint16_t>(sample), 2);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return samples;
}

// The track frame where output[at, at + window) lies, searched within span
// of guess by normalised correlation; -1 when no place matches well.
int64_t placeOf(const std::vector<float>& output, size_t at, size_t window, const std::vector<int16_t>& track,
    int64_t guess, int64_t span)
{
    double energy = 0.0;
    for (size_t k = 0; k < window; ++k)
        energy += static_cast<double>(output[at + k]) * output[at + k];
    double best = 0.0;
    int64_t place = -1;
    for (int64_t p = std::max<int64_t>(guess - span, 0);
         p <= guess + span && p + static_cast<int64_t>(window) <= static_cast<int64_t>(track.size()); ++p) {
        double dot = 0.0;
        double own = 0.0;
        for (size_t k = 0; k < window; ++k) {
            const double t = track[static_cast<size_t>(p) + k];
            dot += t * output[at + k];
            own += t * t;
        }
        const double score = dot / std::sqrt(own * energy + 1e-30);
        if (score > best) {
            best = score;
            place = p;
        }
    }
    return best > 0.9 ? place : -1;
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
    // Let the decoding finish (its copy's header claims what is written so
    // far all along): the deck keeps one clip of the track.
    updateUntil(home, [&] {
        return !home.session->assetMgr().needsCaching(track) && !home.deckAt(0)->getPlayer()->IsStreamImporting();
    });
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
        // A played deck starts once the decoding holds its start.
        if (!pausedMeanwhile)
            updateUntil(home, [&] { return player->IsPlaying(); });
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

// A track whose file is gone since the library listed it (deleted, renamed
// or moved away) loaded onto decks holding tracks: each load is refused with
// a notice naming the file once its check (off the main thread) ends, and the
// decks keep their tracks, the playing one heard all along. The file back,
// the load goes through.
TEST(TrackImportTest, ALoadOfATrackWhoseFileIsGoneLeavesTheDecksAsTheyWere)
{
    DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true, 2);
    const AssetResID playing = home.prepareFirstTrack(120.0f);
    ASSERT_FALSE(playing.isNull());
    AssetResID gone;
    zo::kesk::AssetProperties goneProperties(true);
    for (int32_t index = 0; index < 16 && gone.isNull(); ++index) {
        const AssetResID id(index, 1);
        if (id != playing && home.session->assetMgr().getAssetProperties(id, goneProperties)
            && goneProperties.m_persistentID != 0)
            gone = id;
    }
    ASSERT_FALSE(gone.isNull());
    const std::string goneFile = home.home.path() + "/Music/tone2.wav";
    ASSERT_NE(goneProperties.getFilePath().toStdString().find("tone2.wav"), std::string::npos);
    const std::string kept = home.home.path() + "/kept.wav";
    std::filesystem::rename(goneFile, kept);

    home.load(0, playing);
    home.load(1, playing);
    home.update();
    const uint32_t deckA = home.session->getDeckIdAtPosition(0);
    const uint32_t deckB = home.session->getDeckIdAtPosition(1);
    Command play(kCmdPlayPause);
    play.setDeckId(static_cast<int>(deckA));
    home.session->handleCommand(play);
    ASSERT_GT(masterLevel(home, 0.3), -60.0);

    testing_support::LogCapture log;
    home.load(0, gone);
    home.load(1, gone);
    EXPECT_FALSE(home.session->deckQueries().hasDeckFinishedLoading(0)) << "a load under way";
    // The automatic mode sees the load wait on the deck's old track, then
    // that track still there, on the same deck: the load was refused.
    zo::kesk::SessionCruiseDecks automatic(*home.session);
    zo::kesk::CruiseDeckState seen;
    ASSERT_TRUE(automatic.state(1, seen));
    EXPECT_TRUE(seen.loadPending);
    EXPECT_FALSE(seen.ready);
    EXPECT_EQ(seen.assetIndex, playing.resid);
    std::vector<UIMessage> notices;
    double quietest = 0.0;
    EXPECT_TRUE(testing_support::waitUntil([&] {
        quietest = std::min(quietest, masterLevel(home, 0.02, &notices));
        return notices.size() >= 2;
    }));
    EXPECT_GT(quietest, -60.0) << "the music stopped";
    EXPECT_EQ(home.session->getDeckIdAtPosition(0), deckA);
    EXPECT_EQ(home.session->getDeckIdAtPosition(1), deckB);
    for (int position = 0; position < 2; ++position) {
        ASSERT_NE(home.deckAt(position), nullptr);
        EXPECT_EQ(home.deckAt(position)->getLoadedTrack(), playing) << position;
        EXPECT_TRUE(home.session->deckQueries().hasDeckFinishedLoading(position)) << position;
    }
    EXPECT_TRUE(home.deckAt(0)->getPlayer()->IsPlaying());
    EXPECT_FALSE(home.deckAt(1)->getPlayer()->IsPlaying());
    ASSERT_TRUE(automatic.state(1, seen));
    EXPECT_FALSE(seen.loadPending);
    EXPECT_TRUE(seen.ready);
    EXPECT_EQ(seen.assetIndex, playing.resid);
    EXPECT_EQ(seen.deckId, static_cast<int32_t>(deckB));
    ASSERT_EQ(notices.size(), 2u);
    for (const UIMessage& notice : notices) {
        String name;
        String detail;
        notice.getString("textstring", name);
        notice.getString("detail", detail);
        EXPECT_EQ(name.toStdString(), "trackfilemissing");
        EXPECT_EQ(detail.toStdString(), "tone2.wav");
    }
    EXPECT_EQ(log.count("Load refused: the file of track"), 2);

    std::filesystem::rename(kept, goneFile);
    home.load(1, gone);
    EXPECT_TRUE(testing_support::waitUntil([&] {
        home.update();
        for (const UIMessage& notice : home.messagesOf(kUIMsgShowDialog))
            notices.push_back(notice);
        return home.deckAt(1) && home.deckAt(1)->getLoadedTrack() == gone;
    }));
    EXPECT_NE(home.session->getDeckIdAtPosition(1), deckB);
    EXPECT_EQ(notices.size(), 2u) << "a notice for the load that went through";
}

// A deck copied onto the other while that one's load waits for its file:
// the copy is the deck's latest load and stays.
TEST(TrackImportTest, ACopyOntoADeckWhoseLoadWaitsForItsFileStays)
{
    DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true, 2);
    const AssetResID playing = home.prepareFirstTrack(120.0f);
    ASSERT_FALSE(playing.isNull());
    AssetResID waiting;
    for (int32_t index = 0; index < 16 && waiting.isNull(); ++index) {
        zo::kesk::AssetProperties properties(true);
        const AssetResID id(index, 1);
        if (id != playing && home.session->assetMgr().getAssetProperties(id, properties)
            && properties.m_persistentID != 0)
            waiting = id;
    }
    ASSERT_FALSE(waiting.isNull());
    home.load(0, playing);
    home.load(1, playing);
    home.update();

    home.load(1, waiting);
    Command copy(kCmdDuplicateDeck);
    copy.setParam(Command::kKeyDeckPosition, 1);
    home.session->handleCommand(copy);
    const uint32_t copied = home.session->getDeckIdAtPosition(1);
    // The same file checked again for the other deck: once that load has
    // gone through, the dropped check has had its answer too.
    home.load(0, waiting);
    for (int i = 0; i < 6000 && (home.deckAt(0) == nullptr || home.deckAt(0)->getLoadedTrack() != waiting); ++i) {
        home.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(home.deckAt(0), nullptr);
    ASSERT_EQ(home.deckAt(0)->getLoadedTrack(), waiting);
    home.update();
    EXPECT_EQ(home.session->getDeckIdAtPosition(1), copied);
    ASSERT_NE(home.deckAt(1), nullptr);
    EXPECT_EQ(home.deckAt(1)->getLoadedTrack(), playing);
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
// ten seconds, its data holds less. It plays what it holds, as a WAV cut
// short does, with no notice. The file is left as it is.
TEST(TrackImportTest, AMusicFileCutShortOnDiskPlaysWhatItHolds)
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
        // The cached copy is taken on a later update than the stream's end.
        testing_support::waitUntil([&] {
            home.update();
            for (const UIMessage& notice : home.messagesOf(kUIMsgShowDialog))
                notices.push_back(notice);
            return !home.session->assetMgr().needsCaching(track);
        });
        EXPECT_EQ(std::filesystem::file_size(music), kept);
        EXPECT_TRUE(notices.empty());
        EXPECT_FALSE(home.session->assetMgr().needsCaching(track));
        ASSERT_NE(home.deckAt(0), nullptr);
        EXPECT_EQ(home.deckAt(0)->getLoadedTrack(), track);
        EXPECT_TRUE(home.deckAt(0)->getPlayer()->IsPlaying());
    }
}

// A deck played while its track's decoding and its cached copy are late (the
// decoded audio held at a gate) waits for them, however the device runs, and
// then plays from its start: its first second is whole (no silence) and in
// order (a held tone's phase advances evenly, and the deck's position is the
// time it has sounded). Before, it began at once, played silence while its
// position ran on, and came in a second into the track.
TEST(TrackImportTest, ADeckWhoseDecodingComesLatePlaysItsFirstSecondWholeAndInOrder)
{
    constexpr int kRate = 44100;
    constexpr double kToneHz = 220.0; // DeckHome's music-folder track
    HeldCapture capture;
    DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true);
    ReleaseOnExit guard { capture };
    capture.attach(home.session->engine().Sampler());
    // The processing thread started again with the gate as its sink: one
    // thread at a time steps the import.
    home.session->songProcessor().stop();
    ASSERT_TRUE(home.session->songProcessor().start(home.session->folders(), capture));
    const AssetResID track = firstUndecodedTrack(home);
    ASSERT_FALSE(track.isNull());
    auto* device = home.device();
    ASSERT_NE(device, nullptr);
    home.load(0, track);
    zo::kesk::DeckPlayer* player = home.deckAt(0)->getPlayer();
    updateUntil(home, [&] { return player->GetClipCount() > 0; });
    ASSERT_TRUE(player->HasAsset(track));

    // A second as a sound card plays it, nothing decoded.
    device->setWaitsForEngine(false);
    Command play(kCmdPlayPause);
    play.setDeckId(static_cast<int>(home.session->getDeckIdAtPosition(0)));
    home.session->handleCommand(play);
    std::vector<float> left;
    while (left.size() < static_cast<size_t>(kRate))
        ASSERT_TRUE(renderBlock(home, left));
    // Then the decoding goes on; the render keeps the pace of the streams, as a
    // sound card's would a decoder faster than the music.
    capture.release();
    device->setWaitsForEngine(true);
    size_t first = 0;
    const auto sounding = [&] {
        while (first < left.size() && std::fabs(left[first]) < 1e-4f)
            ++first;
        return first < left.size();
    };
    for (int blocks = 0; !(sounding() && left.size() >= first + kRate + kRate / 10) && blocks < 4000; ++blocks)
        ASSERT_TRUE(renderBlock(home, left)) << "stalled: " << device->stalled();
    ASSERT_TRUE(sounding()) << "the deck never sounded";
    ASSERT_GE(left.size(), first + kRate);
    int64_t time = 0;
    int64_t ticks = 0;
    player->GetPosition(home.session->masterClock(), time, ticks);
    const double played = static_cast<double>(left.size() - first) / kRate;
    EXPECT_NEAR(static_cast<double>(time) / 1e7, played, 0.15) << "the deck's position is not the time it sounded";

    // Whole: no run of silence (32 frames) in its first second.
    size_t run = 0;
    size_t longest = 0;
    for (size_t i = first; i < first + kRate; ++i) {
        run = left[i] == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 32u) << "silent frames in a row after the first sound";
    // In order: the tone's phase in 10-ms windows (after the fade-in)
    // advances by the same step from each window to the next.
    constexpr size_t kWindow = kRate / 100;
    std::vector<double> phases;
    std::vector<double> levels;
    for (size_t at = first + kWindow; at + kWindow <= first + kRate; at += kWindow) {
        double c = 0.0;
        double s = 0.0;
        for (size_t k = 0; k < kWindow; ++k) {
            const double w = 2.0 * std::numbers::pi * kToneHz * static_cast<double>(k) / kRate;
            c += left[at + k] * std::cos(w);
            s += left[at + k] * std::sin(w);
        }
        phases.push_back(std::atan2(s, c));
        levels.push_back(std::hypot(c, s));
    }
    ASSERT_GT(phases.size(), 90u);
    const auto wrap = [](double a) { return std::remainder(a, 2.0 * std::numbers::pi); };
    std::vector<double> steps;
    for (size_t i = 1; i < phases.size(); ++i)
        steps.push_back(wrap(phases[i] - phases[i - 1]));
    std::vector<double> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    const double step = sorted[sorted.size() / 2];
    // A dip is a window far below the windows around it (a splice's
    // crossfade of two places, a hole). The level itself may step: the
    // track's loudness, known with its analysis, sets its gain from the next
    // note on, and under load the analysis lands after the first sound.
    constexpr size_t kAround = 5;
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_LT(std::fabs(wrap(steps[i] - step)), 0.2) << "a jump before window " << i + 2;
        const size_t from = i + 1 >= kAround ? i + 1 - kAround : 0;
        const size_t to = std::min(levels.size(), i + 2 + kAround);
        std::vector<double> around(levels.begin() + static_cast<long>(from), levels.begin() + static_cast<long>(to));
        std::nth_element(around.begin(), around.begin() + static_cast<long>(around.size() / 2), around.end());
        EXPECT_GT(levels[i + 1], 0.5 * around[around.size() / 2]) << "a dip in window " << i + 2;
    }
}

// A track's first play can come before its analysis (a first load, decoded
// as it loads): the deck plays it at its own tempo meanwhile. The analysis
// that lands while it plays gives the track its tempo and beat grid; the
// deck must play on from where it is, every frame in order. Before, the
// next note took its place from the new grid while the deck's position was
// still counted on the old one: a jump, back or forward, of up to a beat.
TEST(TrackImportTest, AnAnalysisThatLandsWhileTheDeckPlaysKeepsEveryFrameInOrder)
{
    constexpr int64_t kRate = 44100;
    DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true);
    std::vector<int16_t> noise;
    const AssetResID track = home.prepareFirstTrack(
        0.0f, [&](const String& cachePath) { noise = writeNoiseWav(cachePath.c_str(), 12 * kRate); });
    ASSERT_FALSE(track.isNull());
    // Nothing analyses it before the play: the music folder's scan analysed
    // its file already, and a load reads that analysis.
    home.session->songProcessor().stop();
    zo::kesk::AssetProperties properties(true);
    ASSERT_TRUE(home.session->assetMgr().getAssetProperties(track, properties));
    const String base = String::format("%08lX%08lX", static_cast<unsigned long>(properties.m_persistentID >> 32),
        static_cast<unsigned long>(properties.m_persistentID & 0xFFFFFFFFu));
    const String analysisFile
        = zo::vekit::joinPath(home.folders->getProfilesPath(), zo::kesk::assetMetadataFileName(base));
    std::filesystem::remove(analysisFile.c_str());
    TrackAnalysisInfo none;
    none.setResID(track);
    home.session->assetMgr().setAnalysisInfo(none, 0);
    home.load(0, track);
    zo::kesk::DeckPlayer* player = home.deckAt(0)->getPlayer();
    updateUntil(home, [&] { return player->GetClipCount() > 0; });
    float bpm = 0.0f;
    ASSERT_FALSE(player->GetTrackBpm(bpm) && bpm > 0.0f) << "the track is analysed before it plays";
    Command play(kCmdPlayPause);
    play.setDeckId(static_cast<int>(home.session->getDeckIdAtPosition(0)));
    home.session->handleCommand(play);
    std::vector<float> left;
    while (left.size() < static_cast<size_t>(kRate * 7 / 10))
        ASSERT_TRUE(renderBlock(home, left));

    // Its analysis lands: a tempo other than the 120 BPM the deck counted in,
    // its first downbeat a little into the track.
    TrackAnalysisInfo analysed;
    analysed.setAutoBPM(93.0f);
    analysed.setAutoDownbeat(3000);
    std::filesystem::create_directories(home.folders->getProfilesPath().c_str());
    ASSERT_TRUE(zo::kesk::writeAssetAnalysisFile(analysisFile, analysed));
    home.session->analysisResults().onTrackAnalysed(track);
    ASSERT_TRUE(player->GetTrackBpm(bpm));
    ASSERT_FLOAT_EQ(bpm, 93.0f);
    while (left.size() < static_cast<size_t>(kRate * 3))
        ASSERT_TRUE(renderBlock(home, left));
    ASSERT_TRUE(player->IsPlaying());

    // Every window of the output lies one window after the one before in
    // the track (a deck unsynced at its own tempo plays at rate 1).
    size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 1e-4f)
        ++first;
    constexpr size_t kWindow = 512;
    ASSERT_LT(first + 2 * kWindow, left.size());
    int64_t place = placeOf(left, first + kWindow, kWindow, noise, 0, kRate);
    ASSERT_GE(place, 0) << "the deck does not play its track";
    int jumps = 0;
    for (size_t at = first + 2 * kWindow; at + kWindow <= left.size(); at += kWindow) {
        const int64_t found = placeOf(left, at, kWindow, noise, place + static_cast<int64_t>(kWindow), 3000);
        if (found != place + static_cast<int64_t>(kWindow) && ++jumps <= 5)
            ADD_FAILURE() << "at " << (at - first) * 1000 / kRate << " ms the track goes on from frame " << found
                          << ", not " << place + static_cast<int64_t>(kWindow);
        place = found >= 0 ? found : place + static_cast<int64_t>(kWindow);
    }
    EXPECT_EQ(jumps, 0);
}
