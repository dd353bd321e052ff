/*
 * Shared support for the deck screen tests: a fake session that stands in for the engine and the
 * library, and fixtures that put a real phone or tablet frame over it. A test fills the session's
 * plain fields, has the frame rebuild or handle a message, steps display frames by hand, then
 * compares what the session recorded. Time moves only when a test calls the stepping helpers, so
 * animations run the same way on each run. The frame reads the session when it rebuilds its decks,
 * so fields that describe decks are set before rebuildDecks.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/ui/browser/UIMediaBrowser.h"
#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/deck/UIBaseDeck.h"
#include "app/ui/deck/UITrackDeck.h"
#include "app/ui/frames/IDeckFrameSession.h"
#include "app/ui/frames/UIDeckFramePhone.h"
#include "app/ui/frames/UIDeckFrameTablet.h"
#include "core/library/records/CoverArt.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingAnalytics.h"
#include "tests/support/ui/AppViewTest.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIDisplayDemand.h"

namespace deck_frame_test {

// A session that records the commands, deferred messages and library calls
// of a deck frame and answers its queries from plain fields.
class FakeDeckFrameSession : public zo::kesk::IDeckFrameSession {
public:
    // A deferred message is only stored with its arguments; the fake never delivers it, so a test
    // that needs its effect has to send it to the frame itself.
    struct Deferred {
        zo::vekit::UIMessage message;
        int frames;
        bool keepDuplicates;
    };

    std::vector<Command> commands;
    std::vector<Deferred> deferred;
    std::vector<std::string> features;
    // The position in this vector is the index getDeckInfo is asked for; it is separate from the
    // deck id and the deck position held in each entry.
    std::vector<zo::kesk::DeckFrameDeckInfo> decks;
    std::map<int, zo::kesk::ClipData> clips; // by deck id
    std::set<int> audiblePositions;
    std::set<int> loopingDecks;
    std::set<int> nearEndDecks; // less than 30 s left
    std::map<int, int64_t> playTimes; // by deck id, 100-ns ticks
    std::map<int, std::pair<int64_t, int64_t>> activeRanges; // by deck id
    bool loadBlock = false;
    int64_t masterTick = 0;
    // Counts each getDeckClipData call, also those for a deck without a clip, so a test can tell
    // whether the frame asked again.
    int clipQueries = 0;
    std::string lastRename;
    zo::kesk::AssetDataSource* dataSource = nullptr;
    std::map<int, zo::kesk::CoverArt> coverArt; // by resid
    // One library call: its name and arguments, -9 for those it lacks.
    struct ListCall {
        std::string op;
        int list = -9;
        int row = -9;
        int source = -9;
        std::vector<uint32_t> ids;
        std::string name;
        // All six fields take part in the comparison, so an expected call must give -9 for each
        // number the recorded one lacks.
        bool operator==(const ListCall&) const = default;
        // GoogleTest finds this by argument lookup and prints a readable call when a comparison
        // fails; only the number of ids is shown, so two calls that differ just in their ids print
        // alike.
        friend void PrintTo(const ListCall& call, std::ostream* out)
        {
            *out << call.op << "(list " << call.list << ", row " << call.row << ", source " << call.source << ", "
                 << call.ids.size() << " ids, \"" << call.name << "\")";
        }
    };
    std::vector<ListCall> listCalls;

    void handleCommand(Command& command) override
    {
        // The command is stored as a copy and for each type, before the loop handling below, so
        // the record holds the loop button's presses too.
        commands.push_back(command);
        int deck = 0;
        // The loop button toggles the deck's loop, as the engine does.
        if (command.getType() == kCmdBeatLoop && command.getParam(CommandKey::kDeckId, deck)) {
            // erase returns how many entries it removed, so one call both tests and clears: with
            // no loop on deck 1 it returns 0 and the deck is inserted, and the next press returns
            // 1 and leaves it out.
            if (!loopingDecks.erase(deck)) {
                loopingDecks.insert(deck);
            }
        }
    }
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) override
    {
        deferred.push_back({ message, frames, keepDuplicates });
    }
    void onFeatureUsed(const zo::vekit::String& feature) override { features.push_back(feature.toStdString()); }
    bool getDeckInfo(int index, zo::kesk::DeckFrameDeckInfo& out) override
    {
        // With two decks, indexes 0 and 1 are answered, while -1 and 2 return false and leave the
        // output as it was.
        if (index < 0 || index >= static_cast<int>(decks.size())) {
            return false;
        }
        out = decks[static_cast<std::size_t>(index)];
        return true;
    }
    bool isDeckAudible(int position) override { return audiblePositions.count(position) > 0; }
    bool isLoadBlockEnabled() const override { return loadBlock; }
    bool isDeckLoopActive(int deckId) override { return loopingDecks.count(deckId) > 0; }
    // Both times are zero even for a deck in loopingDecks; only isDeckLoopActive tells a looping
    // deck apart here.
    void getDeckLoopTimes(int, int64_t& loopIn, int64_t& loopOut) override { loopIn = loopOut = 0; }
    void getDeckClipData(int deckId, std::vector<zo::kesk::ClipData>& out) override
    {
        ++clipQueries;
        if (auto it = clips.find(deckId); it != clips.end()) {
            // The clip is appended and the output is not emptied first; a deck without an entry
            // adds nothing.
            out.push_back(it->second);
        }
    }
    void getDeckHotCues(
        int, zo::vekit::SimplePtrArray<zo::kesk::CuePoint*>&, std::optional<zo::kesk::CuePoint>&) override
    {
    }
    bool getHotCueTouchTime(int, int64_t& time) override
    {
        time = -10000000;
        return false;
    }
    void getDeckPlayPosition(int deckId, DeckPlayPosition& out) override
    {
        // The near-end flag is written on each call, but the play time only for a deck listed in
        // playTimes; for others the caller's own value stays.
        out.m_nearEnd = nearEndDecks.count(deckId) > 0 ? 1 : 0;
        if (auto it = playTimes.find(deckId); it != playTimes.end()) {
            out.m_playTime = it->second;
        }
    }
    // A deck without an entry returns false and leaves all three outputs untouched; a listed range
    // is reported as not momentary.
    bool getDeckActiveRange(int deckId, int64_t& start, int64_t& end, bool& momentary) override
    {
        auto it = activeRanges.find(deckId);
        if (it == activeRanges.end()) {
            return false;
        }
        start = it->second.first;
        end = it->second.second;
        momentary = false;
        return true;
    }
    int64_t getMasterTick() const override { return masterTick; }
    zo::kesk::PlotStreamRef recordingStripeStream(const AssetResID&) override { return {}; }
    zo::kesk::PlotStreamRef recordingPlotStream(const AssetResID&) override { return {}; }
    bool getCoverArt(const AssetResID& asset, zo::kesk::CoverArt& out) override
    {
        // Only the resid is looked up, so assets that share a resid but differ in their other part
        // get the same cover.
        auto it = coverArt.find(asset.resid);
        if (it == coverArt.end()) {
            return false;
        }
        out = it->second;
        return true;
    }
    zo::kesk::AssetDataSource* assetDataSource() override { return dataSource; }
    void insertAssetsIntoPlaylist(int32_t list, int32_t row, const std::vector<uint32_t>& ids, int32_t source) override
    {
        listCalls.push_back({ "insertAssets", list, row, source, ids, "" });
    }
    void insertAssetIntoPlaylist(int32_t list, int32_t row, uint32_t id) override
    {
        listCalls.push_back({ "insertAsset", list, row, -9, { id }, "" });
    }
    void queueForAutomaticMode(const std::vector<uint32_t>& ids, int32_t source) override
    {
        // List and row are recorded as 0 here rather than -9, so an expected queue call has to
        // name both zeros.
        listCalls.push_back({ "queue", 0, 0, source, ids, "" });
    }
    void movePlaylistEntries(int32_t list, int32_t target, int32_t row, const std::vector<uint32_t>& ids) override
    {
        // The target list goes into the list field and the list the entries come from into source,
        // which differs from the parameter order.
        listCalls.push_back({ "move", target, row, list, ids, "" });
    }
    void deletePlaylists(const std::vector<int32_t>& rows) override
    {
        // Recorded under the name collect, with the rows in the ids field. They are converted to
        // unsigned, so a row of -1 would be recorded as 4294967295.
        listCalls.push_back({ "collect", -9, -9, -9, std::vector<uint32_t>(rows.begin(), rows.end()), "" });
    }
    void createPlaylistWithAssets(const zo::vekit::String& name, const std::vector<uint32_t>& ids, int32_t source,
        int32_t parentList, int32_t parentRow) override
    {
        listCalls.push_back({ "createWithAssets", parentList, parentRow, source, ids, name.toStdString() });
    }
    void createPlaylist(const zo::vekit::String& name, uint32_t asset, int32_t parentList, int32_t parentRow) override
    {
        // The asset is recorded as given, so ids has exactly one element here even when the asset
        // is 0.
        listCalls.push_back({ "create", parentList, parentRow, -9, { asset }, name.toStdString() });
    }
    void renamePlaylist(int32_t, const AssetResID&, const zo::vekit::String& name) override
    {
        // Shared with renameRecording and not entered in listCalls, so a test sees the latest name
        // but not which of the two calls brought it.
        lastRename = name.toStdString();
    }
    bool renameRecording(const AssetResID&, const zo::vekit::String& name) override
    {
        lastRename = name.toStdString();
        return true;
    }
    void createPlaylistFolder(const zo::vekit::String& name, int32_t parentList, int32_t parentRow) override
    {
        listCalls.push_back({ "folder", parentList, parentRow, -9, {}, name.toStdString() });
    }
    bool getListAssetIds(int32_t, std::vector<int32_t>&) override { return false; }
    void addRecentSearchString(const zo::vekit::String&) override { }

    // Command ids in order, and the ones of a type.
    std::vector<int> commandIds() const
    {
        std::vector<int> out;
        for (const Command& command : commands) {
            out.push_back(command.getType());
        }
        return out;
    }
    int count(int type) const
    {
        int n = 0;
        for (const Command& command : commands) {
            n += command.getType() == type ? 1 : 0;
        }
        return n;
    }
    const Command* last(int type) const
    {
        // Searches from the newest command back. The pointer returned points into commands, so it
        // must not be used after another command is recorded or the vector is cleared; it is null
        // when no command of the type was sent.
        for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
            if (it->getType() == type) {
                return &*it;
            }
        }
        return nullptr;
    }
};

// Reads one parameter of a recorded command. A missing key fails the test without stopping it, and
// the value returned is then T's zero value, so later checks may fail as a consequence.
template <typename T> T param(const Command& command, int key)
{
    T value {};
    EXPECT_TRUE(command.getParam(key, value)) << "command " << command.getType() << " key " << key;
    return value;
}

// A deck view that records the engine messages it receives.
class RecordingDeck : public zo::kesk::UIBaseDeck {
public:
    // The base class's handling is not called, so the deck only notes the type and does not react
    // to the message.
    void handleEngineMessage(const zo::vekit::UIMessage& message) override { received.push_back(message.getType()); }
    std::vector<uint32_t> received;
};

// The phone screen with a door for deck views made by a test.
class TestPhoneFrame : public zo::kesk::UIDeckFramePhone {
public:
    using UIDeckFramePhone::UIDeckFramePhone;
    // Adds the view to the item tree and to the frame's deck list alike, without an entry in the
    // session's decks.
    void addDeckView(zo::kesk::UIBaseDeck* deck)
    {
        addChild(deck);
        m_decks.push_back(deck);
    }
};

// A deck screen of type Frame over a recording session, with the display
// frames and decks the phone and tablet tests drive it by.
template <typename Frame> class DeckFrameFixture : public testing_support::AppViewTest {
protected:
    // Two engine decks, 1 at position 0 and 2 at position 1, with tracks.
    void twoDecks()
    {
        session.decks = { { 1, 0, AssetResID(11, 1) }, { 2, 1, AssetResID(22, 1) } };
        zo::kesk::ClipData a;
        a.asset = AssetResID(11, 1);
        zo::kesk::ClipData b;
        b.asset = AssetResID(22, 1);
        session.clips = { { 1, a }, { 2, b } };
        frame->rebuildDecks();
        // Drops the commands sent while the views were built, so a test counts only those its own
        // actions cause.
        session.commands.clear();
    }
    // Null both when no view has the id and when the view is not a track deck.
    zo::kesk::UITrackDeck* trackDeck(int id) const
    {
        zo::kesk::UIBaseDeck* deck = frame->findDeck(id);
        return deck != nullptr ? deck->asTrackDeck() : nullptr;
    }
    // Display frames: the clock, the animations and the frame's tick.
    void frames(int count = 1)
    {
        // Each step is a sixtieth of a second, so 60 of them make one second. The clock moves
        // first, so that the animations and the tick see the new time. Nothing is drawn, and
        // updateBeforeDraw is not called.
        for (int i = 0; i < count; ++i) {
            m_clock.advance(1.0 / 60);
            m_root->stepAnimations();
            frame->updateTick(1);
        }
    }

    // Display ticks as the frame loop runs them: a frame is drawn (the
    // positions shown first) only in a tick that found one asked for.
    int drawnFramesIn(int ticks)
    {
        int drawn = 0;
        for (int i = 0; i < ticks; ++i) {
            // The demand is looked at before the tick runs, so a frame asked for during one tick
            // counts in the next, and one asked for in the last tick is not counted. What is
            // counted is the draws due; no pixels are produced.
            if (zo::vekit::UIDisplayDemand::take()) {
                frame->updateBeforeDraw();
                ++drawn;
            }
            frames();
        }
        return drawn;
    }

    FakeDeckFrameSession session;
    testing_support::RecordingAnalytics analytics;
    testing_support::LogCapture log;
    // Null until the SetUp of a derived fixture has made the frame, and still null if that SetUp
    // returns early.
    Frame* frame = nullptr;
};

// The phone deck screen at 1136 x 640 on a phone, with a recording session.
class PhoneFrameTest : public DeckFrameFixture<TestPhoneFrame> {
protected:
    static constexpr float kWidth = 1136;
    static constexpr float kHeight = 640;

    void SetUp() override
    {
        AppViewTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it is checked here before
        // anything else is built.
        if (IsSkipped()) {
            return;
        }
        // The device kind is set before the frame is made and laid out: false for the phone here,
        // true in the tablet fixture.
        useDevice(false, 1);
        ASSERT_TRUE(zo::kesk::deckViewTypesRegistered());
        m_root->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(kWidth, kHeight));
        frame = new TestPhoneFrame(session);
        m_root->addChild(frame);
        frame->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(kWidth, kHeight));
        frame->relayoutAnimated(0.0f, 3);
        session.commands.clear(); // the browser reports its first layout
    }

    // 40 frames are two thirds of a second of animation time.
    void settle() { frames(40); }
    // Builds a message with integer values only and hands it straight to the frame, returning the
    // frame's own answer.
    bool send(uint32_t type, std::initializer_list<std::pair<const char*, int>> ints = {})
    {
        zo::vekit::UIMessage message(type);
        for (const auto& [name, value] : ints) {
            message.setInt(name, value);
        }
        return frame->handleMessage(message);
    }
    zo::vekit::UIPoint centreOf(zo::vekit::UIItem* item) const { return item->getCenter(); }
};

// The tablet deck screen at 1024 x 768 with a recording session.
class TabletFrameFixture : public DeckFrameFixture<zo::kesk::UIDeckFrameTablet> {
protected:
    static constexpr float kWidth = 1024;
    static constexpr float kHeight = 768;

    void SetUp() override
    {
        AppViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        useDevice(true, 1);
        ASSERT_TRUE(zo::kesk::deckViewTypesRegistered());
        m_root->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(kWidth, kHeight));
        frame = new zo::kesk::UIDeckFrameTablet(session);
        m_root->addChild(frame);
        frame->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(kWidth, kHeight));
        // Unlike the phone fixture, the recorded commands are not cleared here, so anything sent
        // during the first layout stays in the session until a test or twoDecks clears it.
        frame->relayoutAnimated(0.0f, 3);
    }

    // Frames until the slide is done (at most two seconds' worth).
    void runSlide()
    {
        // The limit of 120 frames turns a slide that never ends into a failed assertion instead of
        // an endless loop. The assertion returns only from this helper, so the test goes on unless
        // it checks for a fatal failure.
        for (int i = 0; i < 120 && !frame->slide().isDone(); ++i) {
            frames();
        }
        ASSERT_TRUE(frame->slide().isDone());
        // Another half a second after the slide itself is done, for whatever else is still moving.
        frames(30);
    }
};

} // namespace deck_frame_test
