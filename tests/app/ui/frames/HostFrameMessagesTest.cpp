/*
 * Sends widget messages, engine messages and touches into a host frame and checks where each
 * effect comes out. There are four places to look: the session's recorded commands and calls, the
 * messages the deck received, the queue for the native layer, and the state of the widgets
 * themselves. The session and deck records grow until a test clears them, while reading the native
 * queue empties it. So a test drains that queue, often discarding the result, just before the step
 * whose output it wants to see alone. Buttons and switches are mostly driven by their ids, and
 * only a few tests go through real touch routing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HostFrameLayoutFixture.h"
#include "app/ui/browser/UIMediaBrowserPopup.h"
#include "app/ui/browser/UIMediaBrowserTextEntry.h"
#include "app/ui/panels/UIDialogBox.h"
#include "app/ui/panels/UINotificationCenter.h"
#include "app/ui/panels/UIPopupBox.h"
#include "app/ui/panels/UISoundCloudIntroPopup.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ui/TestClock.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITextLabel.h"

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

// The result of getInt is not looked at, so a missing number shows up as the fallback, provided
// getInt leaves its argument alone. The odd default keeps a missing value from passing as a real 0
// or -1.
int intOf(const UIMessage& message, const char* name, int fallback = -12345)
{
    int value = fallback;
    message.getInt(String(name), value);
    return value;
}

// Starts from an empty string, so a missing text and an empty one look alike here. The text is
// copied into the returned std::string before the local value goes away.
std::string stringOf(const UIMessage& message, const char* name)
{
    String value;
    message.getString(String(name), value);
    return value.c_str();
}

// An absent flag reads as false. Where absence itself matters the tests ask hasParam instead, as
// for the folder flag after the return key.
bool flagOf(const UIMessage& message, const char* name)
{
    bool value = false;
    message.getBool(String(name), value);
    return value;
}

// The host frame's widget messages on the shipped layout, with the picker
// over the fixture's library.
class HostFrameMessagesTest : public frames_test::HostFrameLayoutTest {
protected:
    // The result tells whether the frame took the message as its own. Some messages are taken
    // without any effect, so true alone does not prove that something happened.
    bool send(const UIMessage& message) { return m_host->handleMessage(message); }
    // Hands the frame a release carrying nothing but the id, so no button has to be visible,
    // touchable or even present in the layout for it.
    bool press(int id)
    {
        UIMessage released(kUIMsgButtonReleased);
        released.setInt(String("id"), id);
        return send(released);
    }
    bool flip(int id, bool on)
    {
        UIMessage changed(kUIMsgSwitchChanged);
        changed.setInt(String("id"), id);
        changed.setBool(String("enable"), on);
        return send(changed);
    }
    // Engine messages of one drawn frame.
    void deliver(std::vector<UIMessage> batch)
    {
        // Replaces whatever batch was waiting, so several messages meant for one tick must be
        // passed together in one call.
        m_session.next = std::move(batch);
        m_host->updateTick(1);
    }
    // What went up to the native layer, oldest first.
    std::vector<UIMessage> nativeQueue()
    {
        std::vector<UIMessage> out;
        UIMessage message;
        // Popping removes the message, so a second call returns just what was queued since the
        // first.
        while (m_host->popMessage(message)) {
            out.push_back(message);
        }
        return out;
    }
    // A null text leaves textstring out altogether, while "" puts in an empty one. The emptied
    // upload name depends on that difference.
    static UIMessage textMessage(uint32_t type, int kind, const char* text = nullptr)
    {
        UIMessage message(type);
        message.setInt(String("texttype"), kind);
        if (text != nullptr) {
            message.setString(String("textstring"), String(text));
        }
        return message;
    }
    // An item id of 0 is left out of the message, which is how a test opens the picker with no
    // item remembered.
    static UIMessage pickerRequest(int itemId = 0)
    {
        UIMessage open(kUIMsgOpenPicker);
        if (itemId != 0) {
            open.setInt(String("tableSelectedID"), itemId);
        }
        return open;
    }
    // The -1 marks a request for a new list. The same message type with a real id, such as 200, is
    // the choice of an existing playlist.
    static UIMessage newPlaylistFromPicker()
    {
        UIMessage add(kUIMsgPopupCreatePlaylist);
        add.setInt(String("tableSelectedID"), -1);
        return add;
    }
    // Searches from the newest message back and returns null if the type never arrived. The
    // pointer goes into the deck's vector, which may move its elements when it grows, so fetch it
    // again after sending more. An older message of the same type is found if no new one came.
    const UIMessage* lastToDeck(uint32_t type) const
    {
        for (auto it = m_deck->received.rbegin(); it != m_deck->received.rend(); ++it) {
            if (it->getType() == type) {
                return &*it;
            }
        }
        return nullptr;
    }
    // Looks at the item's own hidden flag and not at its parents. A null item counts as not
    // visible, so EXPECT_FALSE also passes for a widget that was never made.
    bool visible(const zo::vekit::UIItem* item) const { return item != nullptr && !item->isHidden(); }
};

// Follows both ways into the text entry. With item 17 remembered, the frame first queries the
// session and opens the pad when message 97 brings the answer; with no item it opens the pad in
// the same call and sends no command.
TEST_F(HostFrameMessagesTest, NewPlaylistFromThePickerAsksForTheRecordingDateOrOpensTheEntry)
{
    ASSERT_TRUE(send(pickerRequest(17)));
    EXPECT_TRUE(visible(m_host->browserPopup()));
    EXPECT_TRUE(visible(m_host->touchBlock()));
    EXPECT_EQ(m_host->pickerItemId(), 17);
    // Discards what opening the picker queued, so that the emptiness checked below speaks for the
    // new playlist request alone.
    nativeQueue();

    // A recording's entry is named after its date, which the session answers.
    EXPECT_TRUE(send(newPlaylistFromPicker()));
    ASSERT_EQ(m_session.commands.size(), 1u);
    EXPECT_EQ(m_session.commands[0].getType(), kCmdQueryRecordingDate);
    int item = 0;
    EXPECT_TRUE(m_session.commands[0].getParam(CommandKey::kRowId, item));
    EXPECT_EQ(item, 17);
    EXPECT_TRUE(nativeQueue().empty()) << "nothing opens before the answer";
    EXPECT_FALSE(visible(m_host->textPad()));

    // The answer's text becomes the proposed name. It must reach both the native field and the
    // deck, or the two would start from different texts.
    deliver({ textMessage(97, 0, "Mix 14.12.2026") });
    ASSERT_TRUE(visible(m_host->textPad()));
    EXPECT_FALSE(visible(m_host->browserPopup()));
    EXPECT_EQ(m_host->textPad()->titleLabel()->getText(), String("Create a new Playlist"));
    EXPECT_TRUE(m_host->textPad()->folderButton()->isHidden());
    EXPECT_EQ(m_host->textEntryType(), 156);
    // -1 stands for no position in a list, since this entry was opened from the picker. Opened
    // from a list button it takes that button's tag instead.
    EXPECT_EQ(m_host->originIndex(), -1);
    EXPECT_TRUE(m_host->returnsToPicker());
    const std::vector<UIMessage> field = nativeQueue();
    ASSERT_EQ(field.size(), 1u);
    EXPECT_EQ(field[0].getType(), kUIMsgShowTextEntry);
    EXPECT_EQ(stringOf(field[0], "textstring"), "Mix 14.12.2026");
    EXPECT_EQ(intOf(field[0], "texttype"), 156);
    float width = 0;
    EXPECT_TRUE(field[0].getFloat(String("xsize"), width));
    EXPECT_GT(width, 0.0f) << "the field lies over the pad's text box";
    const UIMessage* typed = lastToDeck(kUIMsgTextEntryResult);
    ASSERT_NE(typed, nullptr) << "the browser starts from the same text";
    EXPECT_EQ(stringOf(*typed, "textstring"), "Mix 14.12.2026");

    // Without a remembered item the entry opens at once with a proposal.
    press(1001);
    EXPECT_TRUE(visible(m_host->browserPopup())) << "cancel returns to the picker";
    // Each request replaces the item: one closes the open picker, one reopens it.
    send(pickerRequest());
    send(pickerRequest());
    // The 17 from the first request must be gone, otherwise the next new playlist would query the
    // date of an old item.
    EXPECT_EQ(m_host->pickerItemId(), 0);
    m_session.commands.clear();
    nativeQueue();
    send(newPlaylistFromPicker());
    EXPECT_TRUE(m_session.commands.empty());
    EXPECT_TRUE(visible(m_host->textPad()));
    const std::vector<UIMessage> proposed = nativeQueue();
    ASSERT_FALSE(proposed.empty());
    EXPECT_EQ(stringOf(proposed.back(), "textstring"), "New Playlist");
}

// Follows the result message that leaves the text entry. A rename reports which resource was
// edited, a new list reports the folder and list it belongs in, and each leaves out the other's
// place keys so the deck cannot mix them up.
TEST_F(HostFrameMessagesTest, OkReportsTheRenamedEntryOrWhereTheNewListGoes)
{
    // A rename on a fresh frame: the entry's index and resource.
    m_session.listEntryName = String("");
    UIMessage rename = textMessage(kUIMsgOpenTextEntry, 158);
    rename.setInt(String("datasetid"), 8);
    rename.setInt(String("tableSelectedID"), 5);
    rename.setInt(String("resid"), 77);
    rename.setInt(String("restype"), 4);
    ASSERT_TRUE(send(rename));
    // The two numbers are the datasetid and tableSelectedID of the request, in that order; the
    // frame uses them to look up the current name.
    EXPECT_EQ(m_session.calls.back(), "getListEntryDetail 8 5");
    EXPECT_EQ(m_host->textPad()->titleLabel()->getText(), String("Rename playlist"));
    EXPECT_TRUE(m_host->textPad()->folderButton()->isHidden());
    std::vector<UIMessage> field = nativeQueue();
    ASSERT_EQ(field.size(), 1u);
    // The session was set to answer with an empty name, so the field shows this default instead of
    // staying blank.
    EXPECT_EQ(stringOf(field[0], "textstring"), "My playlist");
    EXPECT_FALSE(m_host->returnsToPicker());

    ASSERT_TRUE(press(1000));
    const UIMessage* result = lastToDeck(kUIMsgListEditResult);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(intOf(*result, "texttype"), 158);
    EXPECT_FALSE(flagOf(*result, "folder"));
    // The result carries 0 here and not the 5 sent as tableSelectedID; the position and the
    // looked-up entry are separate numbers.
    EXPECT_EQ(intOf(*result, "origindex"), 0);
    EXPECT_EQ(intOf(*result, "resid"), 77);
    EXPECT_EQ(intOf(*result, "restype"), 4);
    EXPECT_FALSE(result->hasParam(String("parentplistid")));
    EXPECT_TRUE(m_host->editResId().isNull()) << "cleared after use";
    EXPECT_FALSE(visible(m_host->textPad()));
    EXPECT_FALSE(visible(m_host->touchBlock()));
    field = nativeQueue();
    // Only the last message is checked, because closing may queue others before it.
    ASSERT_FALSE(field.empty());
    EXPECT_EQ(field.back().getType(), kUIMsgShowTextEntry);
    EXPECT_FALSE(flagOf(field.back(), "enable")) << "the native field goes off";

    // A new folder from inside a picker folder: the picker's place.
    send(pickerRequest());
    zo::kesk::UIMediaBrowserPopup* picker = m_host->browserPopup();
    // Read before the tap, because tapping a folder can bring another table to the front. The
    // result further down must name this first list, with 202 as the folder within it.
    const int rootList = picker->frontTableItem()->getListId();
    picker->rowTapped(picker->frontTableItem(), UIPoint(), 202, 1);
    ASSERT_EQ(picker->parentFolderId(), 202);
    send(newPlaylistFromPicker());
    // 1002 reports just as 1000 does, but with the folder flag set.
    ASSERT_TRUE(press(1002));
    result = lastToDeck(kUIMsgListEditResult);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(intOf(*result, "texttype"), 156);
    EXPECT_TRUE(flagOf(*result, "folder"));
    EXPECT_EQ(intOf(*result, "parentplistid"), 202);
    EXPECT_EQ(intOf(*result, "datasetid"), rootList);
    // A place given by parent folder and list needs no position, so the key must be absent and not
    // merely 0.
    EXPECT_FALSE(result->hasParam(String("origindex")));

    // The return key reports as ok does, without the folder choice.
    m_session.listEntryName = String("Warm-up");
    UIMessage renameRecording = textMessage(kUIMsgOpenTextEntry, 157);
    renameRecording.setInt(String("resid"), 9);
    renameRecording.setInt(String("restype"), 10);
    ASSERT_TRUE(send(renameRecording));
    EXPECT_EQ(m_host->textPad()->titleLabel()->getText(), String("Rename recording"));
    // Message 80 is the return key, and its texttype has to match the entry that is open, here
    // 157.
    deliver({ textMessage(80, 157) });
    result = lastToDeck(kUIMsgListEditResult);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(intOf(*result, "texttype"), 157);
    // Asks hasParam because flagOf would read false both for an absent flag and for one that was
    // sent as false.
    EXPECT_FALSE(result->hasParam(String("folder")));
    EXPECT_EQ(intOf(*result, "resid"), 9);

    // Other kinds are not this frame's and forget the edited entry.
    send(rename);
    // The rename is sent again just to fill the edited entry, so that the next message can be seen
    // to clear it.
    EXPECT_FALSE(m_host->editResId().isNull());
    // Refusing the message still has a side effect: false is returned, yet the edited entry is
    // emptied. A leftover resource could otherwise end up in a later result.
    EXPECT_FALSE(send(textMessage(kUIMsgOpenTextEntry, 3)));
    EXPECT_TRUE(m_host->editResId().isNull());
}

// Cancel, 1001, has two outcomes that depend on who opened the entry. From the picker, the picker
// and the touch block come back; from a list button both stay away.
TEST_F(HostFrameMessagesTest, CancelBringsThePickerBackOnlyWhenItOpenedTheEntry)
{
    send(pickerRequest());
    send(newPlaylistFromPicker());
    ASSERT_FALSE(visible(m_host->browserPopup()));
    press(1001);
    EXPECT_FALSE(visible(m_host->textPad()));
    EXPECT_TRUE(visible(m_host->browserPopup()));
    EXPECT_TRUE(visible(m_host->touchBlock()));

    press(1011); // the picker's close
    EXPECT_FALSE(visible(m_host->browserPopup()));
    UIMessage fromList(kUIMsgButtonReleased);
    fromList.setInt(String("id"), 400);
    // The button's tag becomes the origin index, the position the new list is to take.
    fromList.setInt(String("tag"), 6);
    ASSERT_TRUE(send(fromList));
    EXPECT_EQ(m_host->originIndex(), 6);
    // Opened from a list the entry offers a folder as well, so the title names both and the folder
    // button shows. From the picker, with an item remembered, it offered a playlist alone.
    EXPECT_EQ(m_host->textPad()->titleLabel()->getText(), String("Create a new Playlist or Folder"));
    EXPECT_FALSE(m_host->textPad()->folderButton()->isHidden());
    press(1001);
    EXPECT_FALSE(visible(m_host->browserPopup()));
    EXPECT_FALSE(visible(m_host->touchBlock()));
}

// Follows an upload from the proposed name to the session call and then to the deck. The deck is
// told in a later step than the session, and a pending flag bridges the gap between the two.
TEST_F(HostFrameMessagesTest, UploadNamingProposesATitleAndUploadsTheTypedNameUnchanged)
{
    UIMessage upload(kUIMsgUploadRecording);
    upload.setInt(String("resid"), 9);
    upload.setInt(String("restype"), 10);
    ASSERT_TRUE(send(upload));
    zo::kesk::UIMediaBrowserTextEntry* box = m_host->nameMixBox();
    ASSERT_TRUE(visible(box));
    EXPECT_TRUE(visible(m_host->touchBlock()));
    EXPECT_EQ(m_host->mixName(), String("My Mix")) << "an untitled recording";
    // The proposed name is enough to go on with; nothing has to be typed first.
    EXPECT_TRUE(box->okButton()->isTouchable());
    std::vector<UIMessage> field = nativeQueue();
    ASSERT_EQ(field.size(), 1u);
    EXPECT_EQ(intOf(field[0], "texttype"), 161);
    EXPECT_EQ(stringOf(field[0], "textstring"), "My Mix");

    // An emptied name keeps the box open.
    deliver({ textMessage(kUIMsgTextEntryResult, 161, "") });
    // The press is taken, so true comes back, but an empty name starts no upload and the box
    // remains for another try.
    EXPECT_TRUE(press(1705));
    EXPECT_TRUE(m_session.calls.empty());
    EXPECT_TRUE(visible(box));

    // Leading spaces, a path prefix and angle brackets are there to show any trimming or escaping.
    // The session must get the very same characters, after 9/10 from resid and restype.
    const char* typed = "  ../Late <Set>";
    deliver({ textMessage(kUIMsgTextEntryResult, 161, typed) });
    ASSERT_TRUE(press(1705));
    ASSERT_EQ(m_session.calls.size(), 1u);
    EXPECT_EQ(m_session.calls[0], std::string("prepareMixUpload 9/10 ") + typed);
    EXPECT_FALSE(visible(box));
    // Closing the box does not finish the job: the flag stays set until message 82 arrives for
    // text type 161.
    EXPECT_TRUE(m_host->isUploadNamePending());

    // The deck learns of the upload once the keyboard is gone.
    deliver({ textMessage(82, 157) });
    // Message 82 for type 157 belongs to another entry, so it neither tells the deck nor uses up
    // the pending flag.
    EXPECT_EQ(lastToDeck(256), nullptr);
    // Both copies arrive in one tick, but the first clears the flag and the second finds nothing
    // pending. The count below covers everything the deck has received so far, so 256 must have
    // gone out exactly once.
    deliver({ textMessage(82, 161), textMessage(82, 161) });
    const std::vector<uint32_t> toDeck = m_deck->types();
    EXPECT_EQ(std::count(toDeck.begin(), toDeck.end(), 256u), 1);
    EXPECT_FALSE(m_host->isUploadNamePending());

    // A titled recording proposes its title; the return key uploads too.
    m_session.assetTitle = String("Friday Set");
    send(upload);
    EXPECT_EQ(m_host->mixName(), String("Friday Set"));
    deliver({ textMessage(80, 161) });
    // Calls are not cleared between the uploads, so the second one stands at index 1.
    ASSERT_EQ(m_session.calls.size(), 2u);
    EXPECT_EQ(m_session.calls[1], "prepareMixUpload 9/10 Friday Set");
    press(1706);
    EXPECT_FALSE(visible(box));
}

// Switch 562 has two effects: the deck is told, and the frame starts to draw a marker under each
// touch. The other two switches turn into session commands, and an unknown id is refused.
TEST_F(HostFrameMessagesTest, SwitchesAndTouchMarkers)
{
    ASSERT_TRUE(flip(562, true));
    const UIMessage* display = lastToDeck(kUIMsgTouchDisplay);
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(flagOf(*display, "enable"));

    const UIPoint first(600, 300);
    // The returned number identifies the touch and 0 means that none was started. The marker takes
    // this number as its id, which is how the two are matched below.
    const int touch = m_host->routeTouchBegan(first);
    ASSERT_NE(touch, 0);
    ASSERT_EQ(m_host->touchMarkerCount(), 1u);
    // The marker is the newest child, and later children draw over earlier ones, so it lies on top
    // of the frame's other content.
    zo::vekit::UIItem* marker = m_host->getChildren().back();
    EXPECT_EQ(marker->getId(), touch);
    ASSERT_NE(dynamic_cast<zo::vekit::UIImage*>(marker), nullptr);
    // The cast holds because the ASSERT above ends the test for any other type.
    EXPECT_EQ(static_cast<zo::vekit::UIImage*>(marker)->imageName(), String("touchpoint.png"));
    EXPECT_FLOAT_EQ(marker->getSize().width, 40.0f);
    const UIPoint moved(610, 305);
    // The new position comes first and the previous one second. The marker's centre follows the
    // new one, from 600 to 610.
    m_host->routeTouchMoved(moved, first);
    EXPECT_FLOAT_EQ(marker->getCenter().x, 610.0f);
    m_host->routeTouchEnded(moved, moved);
    EXPECT_EQ(m_host->touchMarkerCount(), 0u);

    m_host->routeTouchBegan(UIPoint(100, 100));
    m_host->routeTouchBegan(UIPoint(300, 300));
    EXPECT_EQ(m_host->touchMarkerCount(), 2u);
    // Counted while both markers are children, so that their removal must lower it by exactly 2.
    const std::size_t children = m_host->childCount();
    // The touches are still held at this point: deactivating has to take the markers away without
    // waiting for them to end. The touches themselves are ended afterwards, so the next ones start
    // afresh.
    m_host->deactivate();
    EXPECT_EQ(m_host->touchMarkerCount(), 0u);
    EXPECT_EQ(m_host->childCount(), children - 2);
    m_host->endAllTouches();

    ASSERT_TRUE(flip(562, false));
    EXPECT_FALSE(flagOf(*lastToDeck(kUIMsgTouchDisplay), "enable"));
    m_host->routeTouchBegan(first);
    EXPECT_EQ(m_host->touchMarkerCount(), 0u);

    // The output and recording switches become commands.
    EXPECT_TRUE(flip(1302, true));
    EXPECT_TRUE(flip(1704, false));
    ASSERT_EQ(m_session.commands.size(), 2u);
    bool on = false;
    EXPECT_EQ(m_session.commands[0].getType(), kCmdSetSplitOutput);
    EXPECT_TRUE(m_session.commands[0].getParam(CommandKey::kEnable, on) && on);
    EXPECT_EQ(m_session.commands[1].getType(), kCmdSetRecordMixMetadata);
    // The variable still holds true from the command before, so reading false here shows that this
    // command really carried the value.
    EXPECT_TRUE(m_session.commands[1].getParam(CommandKey::kEnable, on) && !on);
    EXPECT_FALSE(flip(999, true));
}

// Runs a table of button ids, each with the commands it must give the session, the one message it
// may send up and whether the intro popup closes. The checks are exact counts, so an extra command
// or message fails too.
TEST_F(HostFrameMessagesTest, ButtonsSendCommandsOrAskTheNativeLayer)
{
    m_session.helpUrl = String("https://help.example/turnova");
    // An empty upKey means that the message's type alone is checked. For the key "enable" the flag
    // is compared as "1" or "0", for other keys the text itself.
    struct Case {
        int id;
        std::vector<std::pair<int, int>> commands; // id, key 11 (-1 absent, 0 false, 1 true)
        uint32_t up; // 0: nothing
        const char* upKey;
        std::string upValue;
        bool closesIntro;
    };
    const std::vector<Case> cases {
        { 2200, { { 206, 1 }, { 207, 1 } }, 0, "", "", false },
        { 2202, { { 206, 1 }, { 207, -1 } }, 0, "", "", true },
        { 2203, { { 206, 1 } }, 0, "", "", true },
        { 1801, { { 6, 1 } }, 0, "", "", false },
        { 1802, { { 6, 0 } }, 0, "", "", false },
        { 1700, {}, 247, "enable", "1", false },
        { 1701, {}, 247, "enable", "1", false },
        { 1703, {}, 247, "enable", "0", false },
        { 2201, {}, 285, "", "", false },
        { 1811, {}, 204, "stringTag", "https://help.example/turnova", false },
        { 16001, {}, 204, "stringTag", "https://example.org/link", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        m_session.commands.clear();
        nativeQueue();
        // Opened anew for each row, since some rows close it and closesIntro would otherwise be
        // met by the row before.
        m_host->showIntroPopup(true);
        UIMessage released(kUIMsgButtonReleased);
        released.setInt(String("id"), c.id);
        // Every press carries this link, but only 16001 may pass it on. For 1811 the session's
        // help address must win, which shows that the button ignores its tag.
        released.setString(String("stringTag"), String("https://example.org/link"));
        ASSERT_TRUE(send(released));
        ASSERT_EQ(m_session.commands.size(), c.commands.size());
        for (std::size_t i = 0; i < c.commands.size(); ++i) {
            EXPECT_EQ(m_session.commands[i].getType(), c.commands[i].first);
            bool enable = false;
            const bool has = m_session.commands[i].getParam(CommandKey::kEnable, enable);
            // Folds presence and value into one number. For 2202 the command 207 has no enable key
            // and gives -1, where 2200 sends the same command with true and gives 1.
            EXPECT_EQ(has ? int(enable) : -1, c.commands[i].second);
        }
        const std::vector<UIMessage> up = nativeQueue();
        if (c.up == 0) {
            EXPECT_TRUE(up.empty());
        } else {
            ASSERT_EQ(up.size(), 1u);
            EXPECT_EQ(up[0].getType(), c.up);
            if (std::string(c.upKey) == "enable") {
                EXPECT_EQ(flagOf(up[0], "enable") ? "1" : "0", c.upValue);
            } else if (*c.upKey != '\0') {
                EXPECT_EQ(stringOf(up[0], c.upKey), c.upValue);
            }
        }
        EXPECT_EQ(m_host->introPopup()->isHidden(), c.closesIntro);
        if (c.closesIntro) {
            // The darkening behind the popup must stop taking touches as well, or it would go on
            // blocking the frame after the popup has closed.
            EXPECT_FALSE(m_host->darkening()->isTouchable());
        }
    }
    EXPECT_FALSE(press(4242));

    // No help address is built in: without the setting nothing opens.
    testing_support::LogCapture log;
    m_session.helpUrl = String("");
    // The button still counts as handled; the missing setting shows in the log and not in the
    // result.
    EXPECT_TRUE(press(1811));
    EXPECT_TRUE(nativeQueue().empty());
    EXPECT_EQ(log.count("Help URL"), 1);
}

// The open state flips at the press, while the slide runs on the test clock. Until the slide back
// has ended the centre is closed by its state but still visible, so the two must not be taken for
// one another.
TEST_F(HostFrameMessagesTest, NotificationToggleOpensThenClosesTheCentre)
{
    testing_support::TestClock clock;
    ASSERT_TRUE(press(509));
    EXPECT_TRUE(m_host->isNotificationCenterOpen());
    EXPECT_TRUE(visible(m_host->notificationCenter()));
    clock.advance(0.3);
    // Advancing the clock moves nothing by itself; the animations take their new positions in this
    // call.
    m_host->stepAnimations();
    EXPECT_GT(m_host->deckFrame()->getOrigin().x, 0.0f);
    ASSERT_TRUE(press(509));
    EXPECT_FALSE(m_host->isNotificationCenterOpen());
    clock.advance(0.1);
    m_host->stepAnimations();
    EXPECT_TRUE(visible(m_host->notificationCenter())) << "still sliding";
    // Together with the 0.1 before, 0.3 s have passed since the closing press, enough for the deck
    // to be back at 0 and the centre to be hidden.
    clock.advance(0.2);
    m_host->stepAnimations();
    EXPECT_FLOAT_EQ(m_host->deckFrame()->getOrigin().x, 0.0f);
    EXPECT_FALSE(visible(m_host->notificationCenter()));
    // The close cover closes an open centre.
    press(509);
    press(508);
    EXPECT_FALSE(m_host->isNotificationCenterOpen());
}

// Here the frame acts on a message and also lets it travel on. A handler that swallowed either of
// the two would leave the native queue short.
TEST_F(HostFrameMessagesTest, SearchAndSoundCloudPageAreActedOnAndStillReachTheNativeLayer)
{
    auto* widget = new zo::vekit::UIItem();
    m_host->addChild(widget);
    UIMessage search(kUIMsgSearchSubmit);
    search.setString(String("textstring"), String("deep house"));
    // Sent from a child instead of through send, so that the message climbs through the frame and
    // on to the native queue as a real widget's would.
    widget->sendMessage(search);
    widget->sendMessage(UIMessage(kUIMsgSoundCloudPageShown));
    EXPECT_EQ(m_session.calls, std::vector<std::string> { "search deep house" });
    ASSERT_EQ(m_session.commands.size(), 1u);
    EXPECT_EQ(m_session.commands[0].getType(), kCmdSetSoundCloudIntroShown);
    const std::vector<UIMessage> up = nativeQueue();
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0].getType(), kUIMsgSearchSubmit);
    EXPECT_EQ(up[1].getType(), kUIMsgSoundCloudPageShown);
}

// The frame sits between the picker and the deck as a filter. A refused row is still taken as
// handled but leaves the picker open and the deck untouched; an accepted one is passed on and
// closes both picker and touch block.
TEST_F(HostFrameMessagesTest, OnlyChoosableRowsOfThePickerReachTheDeckFrame)
{
    send(pickerRequest());
    // The same popup object is used again when the picker reopens, so this pointer serves the
    // whole test.
    zo::kesk::UIMediaBrowserPopup* picker = m_host->browserPopup();
    ASSERT_TRUE(visible(picker));
    for (int row : { 203, 999 }) { // locked; not shown
        UIMessage chosen(kUIMsgPopupItemChosen);
        chosen.setInt(String("tableSelectedID"), row);
        EXPECT_TRUE(send(chosen));
    }
    // This also shows that opening the picker sends nothing to the deck.
    EXPECT_TRUE(m_deck->received.empty());
    EXPECT_TRUE(visible(picker));
    UIMessage chosen(kUIMsgPopupItemChosen);
    chosen.setInt(String("tableSelectedID"), 201);
    EXPECT_TRUE(send(chosen));
    EXPECT_EQ(m_deck->types(), std::vector<uint32_t> { kUIMsgPopupItemChosen });
    EXPECT_FALSE(visible(picker));
    EXPECT_FALSE(visible(m_host->touchBlock()));

    // A playlist tapped in the picker is a choice as well.
    send(pickerRequest());
    UIMessage playlist(kUIMsgPopupCreatePlaylist);
    // Names the list that the row belongs to, taken from the table in front, so that id 200 is
    // looked for where it is shown.
    playlist.setInt(String("datasetid"), picker->frontTableItem()->getListId());
    playlist.setInt(String("tableSelectedID"), 200);
    EXPECT_TRUE(send(playlist));
    EXPECT_EQ(m_deck->types().back(), kUIMsgPopupCreatePlaylist);
    EXPECT_FALSE(visible(picker));

    // Folders mode opens on the folders.
    UIMessage folders = pickerRequest();
    folders.setBool(String("folder"), true);
    send(folders);
    EXPECT_EQ(picker->frontTableItem()->getId(), zo::kesk::UIMediaBrowserPopup::kTableFolders);
}

// A touch outside closes the picker, which loses nothing, but a dialog stays until one of its
// buttons answers it. The first part uses real touches, the second sends the touch block's id
// directly.
TEST_F(HostFrameMessagesTest, TheTouchBlockClosesThePickerButNotADialog)
{
    send(pickerRequest());
    ASSERT_TRUE(visible(m_host->browserPopup()));
    // Clears the messages from opening the picker, so that the two counted below come from the tap
    // alone.
    nativeQueue();
    // A real tap on the touch block beside the picker.
    const UIPoint beside(900, 100);
    m_host->routeTouchBegan(beside);
    m_host->routeTouchEnded(beside, beside);
    EXPECT_FALSE(visible(m_host->browserPopup()));
    EXPECT_FALSE(visible(m_host->touchBlock()));
    EXPECT_FALSE(m_host->isNotificationCenterOpen());
    // The press itself goes up unheeded; the release turns the field off.
    const std::vector<UIMessage> up = nativeQueue();
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0].getType(), kUIMsgButtonPressed);
    EXPECT_EQ(up[1].getType(), kUIMsgShowTextEntry);
    EXPECT_FALSE(flagOf(up[1], "enable"));

    // Streamed tracks get an explanation instead of the picker.
    UIMessage streams = pickerRequest(4);
    // With this flag the request ends in a dialog; the picker follows only after 1810 is pressed
    // there.
    streams.setBool(String("hasstreams"), true);
    send(streams);
    EXPECT_FALSE(visible(m_host->browserPopup()));
    ASSERT_TRUE(visible(m_host->popover()));
    EXPECT_EQ(m_host->popover()->dialogName(), String("soundcloudhistory"));
    EXPECT_TRUE(press(507));
    EXPECT_TRUE(visible(m_host->popover())) << "a dialog is answered by its buttons";
    press(1810); // "Playlists"
    EXPECT_FALSE(visible(m_host->popover()));
    EXPECT_TRUE(visible(m_host->browserPopup()));
}

// The session's sync state picks the dialog when a linked message arrives. States 1 and 2 have
// their own, and both 0 and 5 get the same third one, so a state without a dialog of its own does
// not leave the user without a notice.
TEST_F(HostFrameMessagesTest, ContentSyncNoticeChoosesItsDialogUntilDismissed)
{
    struct Case {
        int state;
        const char* dialog;
    };
    for (const Case& c : { Case { 1, "dropboxdeprecatedios9" }, Case { 2, "dropboxdeprecated" },
             Case { 0, "dropboxdeprecatedicloudoff" }, Case { 5, "dropboxdeprecatedicloudoff" } }) {
        SCOPED_TRACE(c.state);
        m_session.collectionSyncState = c.state;
        UIMessage linked(kUIMsgDropboxLinked);
        linked.setBool(String("dropboxislinked"), true);
        deliver({ linked });
        ASSERT_TRUE(visible(m_host->popover()));
        EXPECT_EQ(m_host->popover()->dialogName(), String(c.dialog));
        // 1808 closes the dialog without recording a dismissal, which is why the next round can
        // show one again.
        press(1808);
        EXPECT_FALSE(visible(m_host->popover()));
    }
    deliver({ UIMessage(kUIMsgDropboxLinked) });
    EXPECT_FALSE(visible(m_host->popover())) << "not linked";

    UIMessage linked(kUIMsgDropboxLinked);
    linked.setBool(String("dropboxislinked"), true);
    deliver({ linked });
    ASSERT_TRUE(press(1812));
    // Unlike 1808, this button has the session remember the answer.
    EXPECT_EQ(m_session.calls.back(), "dropboxDialogDismissed true");
    EXPECT_FALSE(visible(m_host->popover()));
    // The test sets the remembered answer itself before the message comes again; with it in place
    // the same linked message opens nothing.
    m_session.dropboxDialogDismissed = true;
    deliver({ linked });
    EXPECT_FALSE(visible(m_host->popover()));
    EXPECT_TRUE(m_deck->received.empty());
}

// Each of the three messages is sent once bare and once with a key. The bare one is taken but must
// not reach the session, so exactly three calls are left, in the order of the types.
TEST_F(HostFrameMessagesTest, NotificationActionsNeedTheirKey)
{
    for (uint32_t type : { kUIMsgNotificationVideo, kUIMsgNotificationLink, kUIMsgNotificationAction }) {
        EXPECT_TRUE(send(UIMessage(type)));
        UIMessage keyed(type);
        keyed.setString(String("textstring"), String("newfeaturemixcloud"));
        EXPECT_TRUE(send(keyed));
    }
    EXPECT_EQ(m_session.calls,
        (std::vector<std::string> {
            "seen newfeaturemixcloud", "opened newfeaturemixcloud", "dismissed newfeaturemixcloud" }));

    zo::vekit::UIItem* button = nullptr;
    ASSERT_TRUE(m_host->findChildByName("notifybtn", button));
    // A message without the enable flag counts as off and hides the button.
    EXPECT_TRUE(send(UIMessage(165)));
    EXPECT_TRUE(button->isHidden());
    UIMessage shown(165);
    shown.setBool(String("enable"), true);
    send(shown);
    EXPECT_FALSE(button->isHidden());
}

// Being signed in makes the intro needless, so the frame closes it and tells the session not to
// count it as unseen. The deck gets the message all the same.
TEST_F(HostFrameMessagesTest, ASignInClosesTheIntroAndMarksItShown)
{
    m_host->showIntroPopup(true);
    UIMessage signedIn(280);
    signedIn.setBool(String("enable"), true);
    deliver({ signedIn });
    EXPECT_TRUE(m_host->introPopup()->isHidden());
    ASSERT_EQ(m_session.commands.size(), 1u);
    EXPECT_EQ(m_session.commands[0].getType(), kCmdSetSoundCloudIntroShown);
    EXPECT_EQ(m_deck->types(), std::vector<uint32_t> { 280 });
    // Without the enable flag the same message means a sign-out. The count stays at the 1 from the
    // sign-in, as commands were not cleared.
    deliver({ UIMessage(280) });
    EXPECT_EQ(m_session.commands.size(), 1u) << "a sign-out marks nothing";
}

// A touch anywhere cuts the hardware value popup short: a flashing popup
// fades quickly, one that is not animating goes at once.
TEST_F(HostFrameMessagesTest, ATouchCutsTheHardwarePopupShort)
{
    testing_support::TestClock clock;
    UIMessage tempo(201);
    tempo.setFloat(String("fvalue"), 8.0f);
    deliver({ tempo });
    zo::vekit::UIItem* popup = m_host->hardwarePopup();
    ASSERT_TRUE(visible(popup));
    m_host->routeTouchBegan(UIPoint(500, 300));
    clock.advance(0.25); // well before the flash's own 0.7-s delay ends
    // The popup is already fully faded here, so the touch must have replaced the flash's slower
    // course with a quick one.
    m_host->stepAnimations();
    EXPECT_FLOAT_EQ(popup->getAlpha(), 0.0f);

    popup->setAlpha(1.0f);
    popup->setHidden(false);
    // Alpha and visibility were just restored by hand, which starts no animation. This makes sure
    // that the touch below meets a popup at rest and takes the other path.
    ASSERT_FALSE(popup->isAlphaAnimating());
    m_host->routeTouchBegan(UIPoint(520, 300));
    // No clock step comes between the touch and this check, so the popup has to be hidden within
    // the touch call itself.
    EXPECT_TRUE(popup->isHidden());
    EXPECT_FLOAT_EQ(popup->getAlpha(), 0.0f);
}

} // namespace
