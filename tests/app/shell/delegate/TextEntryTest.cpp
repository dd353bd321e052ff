/*
 * Exercises the text entry field from the request that opens it to the end of editing. Messages of
 * type 70, 71 and 72 go into show(), hide() and read(), while keys, paste and the clear button
 * call the entry directly. What the entry reports is read back from the fake session, and the
 * keyboard's starts and stops from the fake platform. Live text goes out as 75, or deferred for
 * the search field, and accepted text as 80 between 81 and 82.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/text_field/TextEntry.h"
#include "tests/app/shell/support/FakeShellSession.h"

namespace {

using zo::kesk::TextEntry;
using zo::vekit::String;
using zo::vekit::UIMessage;

// Records only that the keyboard was started or stopped, not the rectangle it was given; the tests
// read the placement from the entry itself.
class FakePlatform : public zo::kesk::ITextInputPlatform {
public:
    std::vector<std::string> calls;
    std::string clipboard;
    void startTextInput(float, float, float, float) override { calls.push_back("start"); }
    void stopTextInput() override { calls.push_back("stop"); }
    std::string clipboardText() override { return clipboard; }
};

std::string textOf(const UIMessage& message)
{
    String text("<none>");
    message.getString(String("textstring"), text);
    return text.toStdString();
}

class TextEntryTest : public testing::Test {
protected:
    // Leaves out the enable flag, which show() takes as a request to open. The geometry is that of
    // the first placement case.
    void open(int type, const char* text = "")
    {
        UIMessage show(70);
        show.setInt(String("texttype"), type);
        show.setString(String("textstring"), String(text));
        show.setFloat(String("xpos"), 200);
        show.setFloat(String("ypos"), 300);
        show.setFloat(String("xsize"), 200);
        show.setFloat(String("ysize"), 40);
        entry.show(show, 768);
    }
    // Posted types, with the text where there is one.
    std::vector<std::string> posted()
    {
        std::vector<std::string> out;
        // A type followed by a space and nothing else means an empty text was sent, while a bare
        // type means the message had no text at all. "80 " and "81" therefore differ on purpose.
        for (const UIMessage& message : session.posted) {
            String text;
            out.push_back(std::to_string(message.getType())
                + (message.getString(String("textstring"), text) ? " " + text.toStdString() : ""));
        }
        // Emptied on each call, so an expectation covers only what was posted since the previous
        // one.
        session.posted.clear();
        return out;
    }

    shell_test::FakeShellSession session;
    FakePlatform platform;
    TextEntry entry { session, platform };
};

// The request gives the centre of an area, with ypos measured up from the bottom of the view. For
// the first case the left edge is 200 - 100 = 100 and the top 768 - 300 - 20 = 448. The field
// starts 5 further right, is 20 narrower, and its height of 18.2 is centred: 448 + (40 - 18.2) / 2
// = 458.9. A size of zero is not clamped, hence the width of -20 in the last case.
TEST_F(TextEntryTest, FieldPlacement)
{
    struct Case {
        float xpos, ypos, xsize, ysize, viewHeight;
        TextEntry::Rect field;
    };
    const Case cases[] = {
        // Area (100, 448, 200, 40) in view points: the field from 105 to 285,
        // centred vertically.
        { 200, 300, 200, 40, 768, { 105, 458.9f, 180, 18.2f } },
        // Near the bottom of the screen it stays where it was asked for.
        { 512, 30, 400, 40, 768, { 317, 728.9f, 380, 18.2f } },
        { 0, 0, 0, 0, 640, { 5, 630.9f, -20, 18.2f } },
    };
    for (const Case& c : cases) {
        const TextEntry::Rect field = TextEntry::placeField(c.xpos, c.ypos, c.xsize, c.ysize, c.viewHeight);
        EXPECT_FLOAT_EQ(field.x, c.field.x) << c.xpos << "," << c.ypos;
        EXPECT_FLOAT_EQ(field.y, c.field.y) << c.xpos << "," << c.ypos;
        EXPECT_FLOAT_EQ(field.width, c.field.width) << c.xpos << "," << c.ypos;
        EXPECT_FLOAT_EQ(field.height, c.field.height) << c.xpos << "," << c.ypos;
    }
}

// Control characters are dropped, including DEL and the two-byte one in the "c1" case. Bytes that
// are not valid UTF-8 go too, but the valid text around them stays: in the "bad" case a lead byte
// without its continuation vanishes while the bracket after it is kept. Overlong forms and encoded
// surrogates count as invalid.
TEST_F(TextEntryTest, TypedTextIsCleanedAndCapped)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        { "Friday mix", "Friday mix" },
        { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5" },
        { "line\nbreak\ttab\x7f", "linebreaktab" },
        { "bad\xFF\xC3(\xE2\x82", "bad(" },
        { "overlong\xC0\xAF and surrogate \xED\xA0\x80", "overlong and surrogate " },
        { "c1\xC2\x85", "c1" },
        { std::string(300, 'a'), std::string(255, 'a') },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextEntry::sanitize(c.in), c.out);
    }
    // A 255-character cap counts characters, not bytes.
    std::string euros;
    for (int i = 0; i < 300; ++i) {
        euros += "\xE2\x82\xAC";
    }
    // The euro sign takes three bytes, so 255 characters make 765 bytes. A cap on bytes would have
    // kept only 85 signs.
    EXPECT_EQ(TextEntry::sanitize(euros).size(), 255u * 3);
}

// The last character of the opening text is two bytes long, and removing just one of them would
// leave broken UTF-8. The pasted line break is dropped without a space in its place, so "ve" and
// "night" join up.
TEST_F(TextEntryTest, BackspaceRemovesOneCharacterAndPasteIsOneLine)
{
    open(157, "na\xC3\xAF");
    entry.backspace();
    EXPECT_EQ(entry.text(), "na");
    platform.clipboard = "ve\r\nnight";
    entry.paste();
    EXPECT_EQ(entry.text(), "navenight");
}

TEST_F(TextEntryTest, ReturnReportsTheTextThenTheKeyboardGoes)
{
    // Type 161 refuses an empty text, in contrast to the search field: the return key then posts
    // nothing and leaves the keyboard up.
    open(161);
    entry.returnKey();
    EXPECT_TRUE(posted().empty()) << "an empty field of this kind has no Done";
    EXPECT_TRUE(entry.isVisible());
    entry.typeText("Friday");
    entry.returnKey();
    // The text goes out between the 81 and the 82, so a receiver has it before the closing message
    // arrives.
    EXPECT_EQ(posted(), (std::vector<std::string> { "81", "80 Friday", "82" }));
    EXPECT_FALSE(entry.isVisible());
    EXPECT_EQ(platform.calls, (std::vector<std::string> { "start", "stop" }));
}

TEST_F(TextEntryTest, EmptySearchFieldStillAcceptsDone)
{
    open(TextEntry::kSearchTextType);
    entry.returnKey();
    EXPECT_EQ(posted(), (std::vector<std::string> { "81", "80 ", "82" }));
}

// Escape sends 81 and 82 without an 80 between them, so leaving this way does not report the text
// as accepted.
TEST_F(TextEntryTest, EscapeEndsEditingAndTheClearButtonReportsAtOnceAndAgain)
{
    open(157, "Set");
    entry.clearButton();
    EXPECT_EQ(posted(), std::vector<std::string> { "75 " });
    entry.poll();
    EXPECT_EQ(posted(), std::vector<std::string> { "75 " }) << "the live poll reports the empty text once more";
    entry.escape();
    EXPECT_EQ(posted(), (std::vector<std::string> { "81", "82" }));
    EXPECT_FALSE(entry.isVisible());
}

// A poll compares with the text last seen, starting from the text the field was opened with. That
// is why "A" alone reports nothing and the second of two polls after "b" adds no message.
TEST_F(TextEntryTest, LivePollingReportsEachChangedTickAndDefersTheSearch)
{
    open(158, "A");
    entry.poll();
    EXPECT_TRUE(posted().empty()) << "unchanged";
    entry.typeText("b");
    entry.poll();
    entry.poll();
    entry.typeText("c");
    entry.poll();
    EXPECT_EQ(posted(), (std::vector<std::string> { "75 Ab", "75 Abc" }));

    open(TextEntry::kSearchTextType);
    for (const char* key : { "r", "e", "x" }) {
        entry.typeText(key);
        entry.poll();
    }
    EXPECT_TRUE(posted().empty());
    // The fake keeps all the deferred messages, so three keys give three entries. The settings
    // checked below are what lets a session hold on to the newest alone.
    ASSERT_EQ(session.deferred.size(), 3u);
    EXPECT_EQ(textOf(session.deferred.back().message), "rex");
    EXPECT_EQ(session.deferred.back().frames, 30);
    EXPECT_FALSE(session.deferred.back().keepDuplicates) << "a newer report replaces the queued one";
}

// The search asks for its field at the tap and again where the settled
// screen puts it: letters typed in between stay. Any other request starts
// the field afresh.
TEST_F(TextEntryTest, TheSameRequestAgainMovesTheFieldAndKeepsWhatWasTyped)
{
    // Typed text survives only if the type and the initial text are the same and editing is still
    // going on. Each row after the first breaks one of these conditions, and the field then starts
    // from the new initial text.
    struct Case {
        const char* name;
        int type;
        const char* initial;
        bool endFirst; // editing ended before the second request
        const char* text;
    };
    const Case cases[] = {
        { "the same request", TextEntry::kSearchTextType, "", false, "la" },
        { "another initial text", TextEntry::kSearchTextType, "house", false, "house" },
        { "another kind of field", 158, "", false, "" },
        { "after editing ended", TextEntry::kSearchTextType, "", true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(TextEntry::kSearchTextType);
        entry.typeText("la");
        if (c.endFirst) {
            entry.escape();
        }
        UIMessage again(70);
        again.setInt(String("texttype"), c.type);
        again.setString(String("textstring"), String(c.initial));
        again.setFloat(String("xpos"), 200);
        // Only the position differs from the request made by open(), which shows that a new place
        // alone does not make it a different request.
        again.setFloat(String("ypos"), 600);
        again.setFloat(String("xsize"), 200);
        again.setFloat(String("ysize"), 40);
        entry.show(again, 768);
        EXPECT_EQ(entry.text(), c.text);
        EXPECT_TRUE(entry.isEditing());
        EXPECT_FLOAT_EQ(entry.fieldRect().y, TextEntry::placeField(200, 600, 200, 40, 768).y);
        EXPECT_EQ(platform.calls.back(), "start");
        // Editing must end before the next round. Otherwise its open() could count as the same
        // request, keep "la" and turn the typed text into "lala".
        entry.escape();
    }
}

// Hiding with 71 ends editing but leaves the field on screen, while a 70 with enable set to false
// takes away both.
TEST_F(TextEntryTest, HideShowAndReadMessages)
{
    open(157, "One");
    UIMessage keep(71);
    entry.hide(keep);
    EXPECT_TRUE(entry.isEditing()) << "71 without enable does nothing";
    // The flag must be present and false to end editing; a missing one is not read as false here,
    // unlike in the screen saver message.
    keep.setBool(String("enable"), false);
    entry.hide(keep);
    EXPECT_EQ(posted(), (std::vector<std::string> { "81", "82" }));
    EXPECT_TRUE(entry.isVisible()) << "the field stays when only the keyboard goes";

    entry.read(UIMessage(72));
    EXPECT_TRUE(posted().empty()) << "72 without text changes and sends nothing";
    UIMessage read(72);
    read.setString(String("textstring"), String("Two"));
    // Despite its name, read() takes over the text carried by the message and reports it at once
    // as live text, without waiting for a poll.
    entry.read(read);
    EXPECT_EQ(posted(), std::vector<std::string> { "75 Two" });
    EXPECT_EQ(entry.text(), "Two");

    entry.clearText();
    EXPECT_EQ(entry.text(), "");

    // Opened afresh because the earlier 71 had ended editing, so the 70 below has both a visible
    // field and a running edit to close.
    open(157, "Three");
    UIMessage off(70);
    off.setBool(String("enable"), false);
    entry.show(off, 768);
    EXPECT_FALSE(entry.isVisible());
    EXPECT_FALSE(entry.isEditing());
    EXPECT_EQ(platform.calls.back(), "stop");
}

} // namespace
