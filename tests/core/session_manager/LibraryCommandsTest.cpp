/*
 * Sends library and browser commands to a session and checks which messages the next update
 * delivers, in which order and with which fields. libraryCommand builds the command from key and
 * value pairs, and ListHome::send hands it over, checks that a handler took it and runs one
 * update. intOf, boolOf and messagesOf read the messages of that latest update, so they must be
 * called before the next one. One table covers the single commands; the other tests cover
 * behaviour that depends on earlier scrolls, settings, list entries or a playing deck.
 */
#include <functional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/PlaylistData.h"
#include "core/session_manager/preferences/Preferences.h"
#include "vekit/base/CommandKeys.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

constexpr uint64_t kListedTrack = 0x5151;

// A command's parameter: an int, an unsigned id, a float or a bool.
using Param = std::variant<int, unsigned, float, bool>;

struct KeyValue {
    int key;
    Param value;
};

// std::visit unpacks the variant, so setParam receives a plain int, unsigned, float or bool. The
// literal in a test therefore decides the parameter's type: 3 is passed as an int, 3u as an
// unsigned. An empty list gives a command with nothing but its id.
Command libraryCommand(int id, const std::vector<KeyValue>& params)
{
    Command command(id);
    for (const KeyValue& p : params)
        std::visit([&](auto value) { command.setParam(p.key, value); }, p.value);
    return command;
}

struct ListHome : DeckHome {
    ListHome()
        : DeckHome({ { kListedTrack, 120.0f } })
    {
        // The start-up request (`kUIMsgStartSession`) waits for the second frame.
        update();
        // Without this second frame the start-up messages would arrive together with those of the
        // first command and upset the exact comparisons in the tests.
        update();
    }

    // Sends the command, then answers the messages of the next update;
    // the command must have reached its handler.
    std::vector<uint32_t> send(int id, const std::vector<KeyValue>& params)
    {
        // The count is compared with its earlier value, not with zero, so a command left unhandled
        // before does not fail this one.
        const unsigned before = session->unhandledCommands().count();
        Command command = libraryCommand(id, params);
        session->handleCommand(command);
        EXPECT_EQ(session->unhandledCommands().count(), before) << "command " << id;
        return update();
    }

    // Reads the field from the first message of the type. The odd start value comes back when
    // there is no such message or the message lacks the field, which lets a test tell a missing
    // field from a real 0.
    int intOf(uint32_t type, const char* name)
    {
        int value = -12345;
        const auto found = messagesOf(type);
        if (!found.empty())
            found[0].getInt(name, value);
        return value;
    }

    // Gives nullopt both for a missing message and for a missing field, so a field that is absent
    // differs from one that is false. The "back" cases expect it absent, while a scroll of the
    // current pane expects an explicit false.
    std::optional<bool> boolOf(uint32_t type, const char* name)
    {
        bool value = false;
        const auto found = messagesOf(type);
        if (found.empty() || !found[0].getBool(name, value))
            return std::nullopt;
        return value;
    }
};

constexpr int kToolTipMessage = 50;

TEST(LibraryCommandsTest, EachListCommandAnswersWithItsMessages)
{
    ListHome h;
    const AssetResID listed = h.idOf(kListedTrack);
    ASSERT_FALSE(listed.isNull());
    const auto resId = static_cast<unsigned>(listed.resid);
    const auto resType = static_cast<unsigned>(listed.restype);
    using K = std::vector<KeyValue>;
    // One command and its expected outcome. types is the complete list of messages in order, so an
    // empty list means that the update must deliver nothing. check may be null; otherwise it runs
    // straight after the send, while the messages are still those of this command.
    struct Case {
        const char* name;
        int id;
        K params;
        std::vector<uint32_t> types;
        std::function<void(ListHome&)> check;
    };
    // The cases share one home and run in this order, so a change made by one command is still
    // there for those after it.
    const std::vector<Case> cases = {
        { "a playlist deleted: tree, lists, genres, lists again", kCmdRemoveListItem,
            K { { CommandKey::kListId, 999 }, { CommandKey::kRowId, 3 } },
            { kUIMsgPlaylistsChanged, kUIMsgTrackListsChanged, kUIMsgPlaylistsExist, kUIMsgTrackListsChanged },
            nullptr },
        { "an entry removed from a list the library lacks", kCmdRemoveFromPrepList,
            K { { CommandKey::kListId, 999 }, { CommandKey::kRowId, 0 } },
            { kUIMsgTrackListsChanged, kUIMsgTrackListsChanged }, nullptr },
        { "a move within a list the library lacks", kCmdMoveListItems,
            K { { CommandKey::kListId, 999 }, { CommandKey::kRowId, 1 }, { CommandKey::Library::kFromIndex, 0 },
                { CommandKey::Library::kToIndex, 2 } },
            {}, nullptr },
        { "an unknown row counts as editable", kCmdQueryListFlag,
            K { { CommandKey::kListId, 0 }, { CommandKey::kRowId, 0 } }, { kUIMsgQueryListFlag },
            [](ListHome& s) { EXPECT_EQ(s.boolOf(kUIMsgQueryListFlag, "enable"), true); } },
        { "the sort mode of an unknown list", kCmdQueryDataSetCount, K { { CommandKey::kListId, 5 } },
            { kUIMsgDataSetCount },
            [](ListHome& s) {
                // The requested list id is echoed even though the list is unknown, and the sort
                // mode falls back to 0.
                EXPECT_EQ(s.intOf(kUIMsgDataSetCount, "datasetid"), 5);
                EXPECT_EQ(s.intOf(kUIMsgDataSetCount, "ivalue"), 0);
            } },
        { "a history row without a recording", kCmdQueryTableAsset, K { { CommandKey::kRowId, 4u } },
            { kUIMsgTableAsset },
            [](ListHome& s) {
                // A row without a recording is still answered: the asset id is 0 and the row
                // number comes back as it was sent.
                EXPECT_EQ(s.intOf(kUIMsgTableAsset, "assetid"), 0);
                EXPECT_EQ(s.intOf(kUIMsgTableAsset, "tableSelectedID"), 4);
            } },
        { "back", kCmdBrowserBack, K {}, { kUIMsgBrowserBack },
            [](ListHome& s) { EXPECT_EQ(s.boolOf(kUIMsgBrowserBack, "prevpane"), std::nullopt); } },
        { "back, previous pane off", kCmdBrowserBack, K { { CommandKey::Library::kPreviousPane, false } },
            { kUIMsgBrowserBack },
            [](ListHome& s) { EXPECT_EQ(s.boolOf(kUIMsgBrowserBack, "prevpane"), std::nullopt); } },
        { "back to the previous pane", kCmdBrowserBack, K { { CommandKey::Library::kPreviousPane, true } },
            { kUIMsgBrowserBack }, [](ListHome& s) { EXPECT_EQ(s.boolOf(kUIMsgBrowserBack, "prevpane"), true); } },
        { "a scroll of the current pane goes at once", kCmdBrowserScroll, K { { CommandKey::kSteps, -3 } },
            { kUIMsgBrowserScroll },
            [](ListHome& s) {
                EXPECT_EQ(s.intOf(kUIMsgBrowserScroll, "ivalue"), -3);
                EXPECT_EQ(s.boolOf(kUIMsgBrowserScroll, "prevpane"), false);
            } },
        { "load to the right deck", kCmdSelectDeckForLoad, K { { CommandKey::kDeckPosition, 1 } },
            { kUIMsgBrowserLoadToDeck },
            [](ListHome& s) { EXPECT_EQ(s.intOf(kUIMsgBrowserLoadToDeck, "DeckUIPos"), 1); } },
        { "load to the left deck", kCmdSelectDeckForLoad, K { { CommandKey::kDeckPosition, 0 } },
            { kUIMsgBrowserLoadToDeck },
            [](ListHome& s) { EXPECT_EQ(s.intOf(kUIMsgBrowserLoadToDeck, "DeckUIPos"), 0); } },
        { "load to no deck in particular", kCmdSelectDeckForLoad, K {}, { kUIMsgBrowserLoadToDeck },
            [](ListHome& s) { EXPECT_EQ(s.intOf(kUIMsgBrowserLoadToDeck, "DeckUIPos"), -12345); } },
        { "browser focus", kCmdQueryBrowserFocus, K {}, { kUIMsgToggleBrowser }, nullptr },
        { "list state", kCmdQueryListState, K { { CommandKey::kListId, 7u }, { CommandKey::kRowId, 3u } },
            { kUIMsgListState },
            [](ListHome& s) {
                EXPECT_EQ(s.intOf(kUIMsgListState, "datasetid"), 7);
                EXPECT_EQ(s.intOf(kUIMsgListState, "tableSelectedID"), 3);
                EXPECT_EQ(s.boolOf(kUIMsgListState, "enable"), false);
            } },
        { "track information by id", kCmdShowTrackInfo,
            K { { CommandKey::kResId, resId }, { CommandKey::kResType, resType } }, { kUIMsgTrackInfo },
            [](ListHome& s) {
                String name;
                // A failed ASSERT leaves only this lambda. It keeps the next line from indexing an
                // empty vector, and the loop goes on with the next case.
                ASSERT_EQ(s.messagesOf(kUIMsgTrackInfo).size(), 1u);
                s.messagesOf(kUIMsgTrackInfo)[0].getString("trackname", name);
                // The name carries the hexadecimal digits of kListedTrack, 0x5151.
                EXPECT_EQ(name.toStdString(), "Track 5151");
            } },
        { "track information of a row the library lacks", kCmdShowTrackInfo,
            K { { CommandKey::kListId, 999 }, { CommandKey::kRowId, 2 } }, { kUIMsgTrackInfo },
            [](ListHome& s) { EXPECT_EQ(s.boolOf(kUIMsgTrackInfo, "trackisinvalid"), true); } },
        { "a tooltip at the pointer", kCmdShowTrackTooltip,
            K { { CommandKey::kResId, resId }, { CommandKey::kResType, resType }, { CommandKey::kScreenX, 1.5f },
                { CommandKey::kScreenY, 2.5f } },
            { kToolTipMessage },
            [](ListHome& s) {
                // The comparison of types does not stop a failing case, so this can run without a
                // tooltip message; at() then throws instead of reading past the end.
                const UIMessage tip = s.messagesOf(kToolTipMessage).at(0);
                float x = 0.0f;
                float y = 0.0f;
                String path("unset");
                EXPECT_TRUE(tip.getFloat("xpos", x));
                EXPECT_TRUE(tip.getFloat("ypos", y));
                EXPECT_TRUE(tip.getString("textstring", path));
                // Both coordinates have an exact binary form, so comparing them without a
                // tolerance works. The path is only checked for being there, not for its text.
                EXPECT_EQ(x, 1.5f);
                EXPECT_EQ(y, 2.5f);
            } },
        { "no tooltip for an unknown track", kCmdShowTrackTooltip,
            K { { CommandKey::kResId, 999u }, { CommandKey::kResType, 1u } }, {}, nullptr },
        { "no streaming request for an unknown track", kCmdSoundCloudTrackAction,
            K { { CommandKey::Library::kFavorite, true }, { CommandKey::kResId, 999u }, { CommandKey::kResType, 11u } },
            {}, nullptr },
        { "the fixed lists rebuilt", kCmdAssetMgrRefresh, K {}, {}, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT: after a mismatch the case's own check and the remaining cases
        // still run.
        EXPECT_EQ(h.send(c.id, c.params), c.types);
        if (c.check)
            c.check(h);
    }
}

TEST(LibraryCommandsTest, ScrollsOfThePreviousPaneAddUpInOneDeferredMessage)
{
    ListHome h;
    const std::vector<KeyValue> up { { 13, 2 }, { 57, true } };
    const std::vector<KeyValue> down { { 13, -5 }, { 57, true } };
    EXPECT_TRUE(h.send(kCmdBrowserScroll, up).empty());
    EXPECT_TRUE(h.send(kCmdBrowserScroll, up).empty());
    // The current pane's scroll goes at once and does not join them.
    EXPECT_EQ(h.send(kCmdBrowserScroll, { { CommandKey::kSteps, 7 } }), std::vector<uint32_t> { kUIMsgBrowserScroll });
    EXPECT_EQ(h.intOf(kUIMsgBrowserScroll, "ivalue"), 7);
    // Joining a waiting message changes its sum but not its due time. This scroll comes three
    // updates after the first, yet the message still goes out at update 7.
    EXPECT_TRUE(h.send(kCmdBrowserScroll, down).empty());
    // Sent at updates 1, 2 and 4: the first message is due at update 7.
    std::vector<UIMessage> scrolls;
    // Messages are gone after the next update, so they are collected frame by frame; this also
    // shows that nothing comes early and nothing comes twice.
    for (int frame = 5; frame <= 7; ++frame) {
        h.update();
        for (const UIMessage& m : h.messagesOf(kUIMsgBrowserScroll))
            scrolls.push_back(m);
        EXPECT_EQ(scrolls.size(), frame == 7 ? 1u : 0u) << frame;
    }
    ASSERT_EQ(scrolls.size(), 1u);
    int steps = 0;
    bool previousPane = false;
    EXPECT_TRUE(scrolls[0].getInt("ivalue", steps));
    EXPECT_TRUE(scrolls[0].getBool("prevpane", previousPane));
    // 2 + 2 - 5 = -1. The current pane's 7 is not part of it; with it the sum would be 6.
    EXPECT_EQ(steps, -1);
    EXPECT_TRUE(previousPane);

    // Once delivered, the next scroll starts a new message (its sending
    // update counts as the first).
    EXPECT_TRUE(h.send(kCmdBrowserScroll, down).empty());
    // The send was update 1 and these are updates 2 to 6, all silent. The update after the loop is
    // the seventh, the same wait as for the first message.
    for (int frame = 0; frame < 5; ++frame) {
        h.update();
        EXPECT_TRUE(h.messagesOf(kUIMsgBrowserScroll).empty()) << frame;
    }
    h.update();
    // Just the new -5: the -1 already delivered is not carried over, which would give -6.
    EXPECT_EQ(h.intOf(kUIMsgBrowserScroll, "ivalue"), -5);
}

TEST(LibraryCommandsTest, TheSearchHistoryStopsAtTheFirstEmptyString)
{
    ListHome h;
    h.session->settings()->setString(String("SearchString0"), String("house"), 0);
    h.session->settings()->setString(String("SearchString1"), String("techno"), 0);
    // Number 2 is left unset, so the query ends there and this entry is not reported although it
    // has a text.
    h.session->settings()->setString(String("SearchString3"), String("never shown"), 0);
    EXPECT_EQ(h.send(kCmdQuerySearchHistory, {}),
        (std::vector<uint32_t> { kUIMsgSearchHistoryItem, kUIMsgSearchHistoryItem }));
    for (int index = 0; index < 2; ++index) {
        String text;
        int position = -1;
        EXPECT_TRUE(h.delivered[static_cast<size_t>(index)].getString("textstring", text));
        EXPECT_TRUE(h.delivered[static_cast<size_t>(index)].getInt("ivalue", position));
        // The messages come in the order of the setting numbers, and ivalue repeats the number:
        // "house" at 0, "techno" at 1.
        EXPECT_EQ(text.toStdString(), index == 0 ? "house" : "techno");
        EXPECT_EQ(position, index);
    }
}

TEST(LibraryCommandsTest, RemovingFromNowPlayingTakesTheEntryOut)
{
    ListHome h;
    auto nowPlaying = h.session->assetMgr().database()->getNowPlaying();
    // The same track is added twice, so the track's id cannot tell the entries apart; only the
    // entry's own id can.
    nowPlaying->addTrackByPersistentID(kListedTrack, false, 1);
    nowPlaying->addTrackByPersistentID(kListedTrack, false, 1);
    ASSERT_EQ(nowPlaying->m_items.size(), 2u);
    // List 0 addresses "Now Playing" while it is no list of the tree.
    nowPlaying->m_runningID = 0;
    // The row parameter carries the entry's id, not its index. It is read before the command
    // because the first item is a different one afterwards.
    const int entry = static_cast<int>(nowPlaying->m_items[0]->getID());
    EXPECT_EQ(h.send(kCmdRemoveFromPrepList, { { CommandKey::kListId, 0 }, { CommandKey::kRowId, entry } }),
        (std::vector<uint32_t> { kUIMsgTrackListsChanged, kUIMsgTrackListsChanged }));
    ASSERT_EQ(nowPlaying->m_items.size(), 1u);
    // The remaining entry has another id, so exactly the addressed copy went and its twin stayed.
    EXPECT_NE(static_cast<int>(nowPlaying->m_items[0]->getID()), entry);
}

TEST(LibraryCommandsTest, ChoosingABlockedDeckShowsTheBlockThenTheChoice)
{
    ListHome h;
    SessionMgr& session = *h.session;
    h.load(0, h.idOf(kListedTrack));
    Command play(kCmdPlayPause);
    // Playing addresses the deck by its id, while the load command below uses the position, so the
    // id is looked up from position 0.
    play.setDeckId(static_cast<int>(session.getDeckIdAtPosition(0)));
    session.handleCommand(play);
    // Delivers the messages of loading and playing now, so they do not mix with those of the
    // choice below.
    h.update();
    session.preferences().setLoadBlock(true);
    const std::vector<uint32_t> types = h.send(kCmdSelectDeckForLoad, { { CommandKey::kDeckPosition, 0 } });
    // Only the two types of interest are located, so other messages in the same update do not
    // matter.
    const auto blocked = std::find(types.begin(), types.end(), kUIMsgLoadBlocked);
    const auto chosen = std::find(types.begin(), types.end(), kUIMsgBrowserLoadToDeck);
    ASSERT_NE(blocked, types.end());
    // Without this check a missing choice would go unnoticed: chosen would be end(), which lies
    // after blocked, and the order test would pass.
    ASSERT_NE(chosen, types.end());
    EXPECT_LT(blocked, chosen);
    EXPECT_EQ(h.intOf(kUIMsgLoadBlocked, "DeckUIPos"), 0);
    EXPECT_EQ(h.intOf(kUIMsgBrowserLoadToDeck, "DeckUIPos"), 0);

    // The deck on the other side plays nothing: no block there.
    EXPECT_EQ(h.send(kCmdSelectDeckForLoad, { { CommandKey::kDeckPosition, 1 } }),
        std::vector<uint32_t> { kUIMsgBrowserLoadToDeck });
}

} // namespace
