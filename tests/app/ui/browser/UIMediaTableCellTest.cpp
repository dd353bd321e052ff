/*
 * Fills a browser list cell with row records and checks what its named children then show: text,
 * picture, colour, visibility and position. The fixture holds one cell under the root view; a test
 * makes the cell, fills it through setRowInfo and reads the children back by name. Button releases
 * and taps go in through the cell's own handlers, and their results are read from the message
 * queue, which has to be emptied first so that only the new messages count. Tests of text widths
 * install a measurer shared by the whole cell class, and choose the device before they make the
 * cell.
 */
#include <gtest/gtest.h>

#include <string>

#include "BrowserViewTest.h"
#include "app/ui/browser_cell/UIMediaTableCell.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITextLabel.h"

using zo::kesk::UIMediaTableCell;
using zo::kesk::UIMediaTableRowInfo;
using zo::vekit::Size;
using zo::vekit::String;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// A cell of 540 x 50 points at the origin, on a tablet unless a test says so.
class UIMediaTableCellTest : public browser_test::BrowserViewTest {
protected:
    // The measurer belongs to the class and not to one cell, so it would outlive this test and
    // change the cuts in the next one if it were not cleared here.
    void TearDown() override
    {
        UIMediaTableCell::setTextMeasurer(nullptr);
        BrowserViewTest::TearDown();
    }
    // Can be called again within a test, as the loops do: the earlier cell leaves the root first,
    // so a single cell is under test at a time. Pointers got from child() before the call belong
    // to the earlier cell.
    UIMediaTableCell* makeCell(int style)
    {
        if (m_cell != nullptr) {
            m_root->removeChild(m_cell);
        }
        m_cell = new UIMediaTableCell(style);
        m_root->addChild(m_cell);
        // Sized before any row is filled in, because tests read the children's positions straight
        // after this call and texts are cut to the room between them.
        m_cell->setOriginAndSize(UIPoint(0, 0), Size<float>(540, 50));
        return m_cell;
    }
    // A null type leaves the record's cell type unset, which is a case of its own: the cell then
    // keeps its style. The id 42 is what the message tests expect to get back.
    static UIMediaTableRowInfo row(const char* type, const char* title = "Title")
    {
        UIMediaTableRowInfo info;
        if (type != nullptr) {
            info.setCellType(type);
        }
        info.title = title;
        info.rowId = 42;
        return info;
    }
    // Gives null both when the name is unknown and when the child is of another class, so with the
    // default type a null means that the layout has no such child.
    template <typename T = zo::vekit::UIItem> T* child(const char* name) const
    {
        zo::vekit::UIItem* found = nullptr;
        return m_cell->findChildByName(name, found) ? dynamic_cast<T*>(found) : nullptr;
    }
    // A child that does not exist counts as not shown, so an expected false holds for a hidden
    // child and for a layout without it.
    bool shown(const char* name) const
    {
        const auto* item = child(name);
        return item != nullptr && !item->isHidden();
    }
    std::string text(const char* name) const
    {
        const auto* label = child<zo::vekit::UITextLabel>(name);
        return label != nullptr ? label->getText().c_str() : "<none>";
    }
    std::string image(const char* name) const
    {
        const auto* item = child<zo::vekit::UIImage>(name);
        return item != nullptr ? item->imageName().c_str() : "<none>";
    }
    // Sends the message a button would send, carrying just its id, and keeps the cell's answer so
    // that a test can tell a handled release from one that travels on.
    void release(int id)
    {
        UIMessage message(kUIMsgButtonReleased);
        message.setInt("id", id);
        m_consumed = m_cell->handleMessage(message);
    }
    // Plays time in frames of a sixtieth of a second, moving the clock before each animation step.
    // Part frames round up: 0.1 seconds takes at least six steps.
    void run(double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            m_clock.advance(1.0 / 60);
            m_root->stepAnimations();
        }
    }
    // A missing field fails the test by itself, so the false returned in that case cannot pass for
    // a real false.
    static bool boolOf(const UIMessage& message, const char* name)
    {
        bool value = false;
        EXPECT_TRUE(message.getBool(name, value)) << name;
        return value;
    }

    UIMediaTableCell* m_cell = nullptr;
    bool m_consumed = false;
};

// The album type belongs to style 4, so the first fill swaps the track children for album ones.
// The second fill names the style the cell already has and must keep its children: the same title
// pointer and the same count show that nothing was rebuilt.
TEST_F(UIMediaTableCellTest, ACellTypeOfAnotherStyleRestylesTheCellOnce)
{
    makeCell(1);
    ASSERT_NE(child("bpm"), nullptr); // the track layout
    m_cell->setRowInfo(row("MediaTCAlbum"));
    EXPECT_EQ(m_cell->style(), 4);
    EXPECT_EQ(child("bpm"), nullptr); // the album layout has no tempo
    ASSERT_NE(child("title"), nullptr);
    const auto* title = child("title");
    const std::size_t children = m_cell->childCount();
    m_cell->setRowInfo(row("MediaTCAlbum"));
    EXPECT_EQ(child("title"), title);
    EXPECT_EQ(m_cell->childCount(), children);
}

// A title longer than that ends in "..." within the 46, never mid-word.
TEST_F(UIMediaTableCellTest, ARowWithoutCellTypeShowsOnlyItsTitleCutTo46Characters)
{
    makeCell(2);
    UIMediaTableRowInfo info = row(nullptr, "");
    const std::string long_title(60, 'x');
    info.title = long_title.c_str();
    // Set only to show that it is ignored: without a cell type the genre label stays empty, while
    // the id, mode, alternate state and check state are still taken from the record.
    info.genreText = "never shown";
    info.cellMode = 0x2;
    info.alternate = true;
    info.rowState = 0x1;
    m_cell->setRowInfo(info);
    EXPECT_EQ(m_cell->style(), 2);
    // With a limit of 46, a title of 60 characters keeps its first 44 and gains the dots.
    EXPECT_EQ(text("title"), std::string(44, 'x') + "...");
    EXPECT_EQ(text("genre"), "");
    EXPECT_EQ(m_cell->rowId(), 42);
    EXPECT_EQ(m_cell->cellMode(), 0x2);
    EXPECT_TRUE(m_cell->alternateState());
    EXPECT_EQ(m_cell->checkState(), 0x1);

    // The effect lists' group rows get the whole fill.
    UIMediaTableRowInfo group = row("MediaTCGroup", "Delay");
    // The group type maps to style 2, which the cell already has, so the layout stays and the only
    // difference from the row above is that the genre now reaches its label.
    group.genreText = "fx";
    m_cell->setRowInfo(group);
    EXPECT_EQ(text("title"), "Delay");
    EXPECT_EQ(text("genre"), "fx");
}

TEST_F(UIMediaTableCellTest, TempoAndKeyShowWithTheirMatchIndicators)
{
    makeCell(1);
    UIMediaTableRowInfo info = row("MediaTCTrack");
    // The record still has its defaults, tempo 0 and key 1000, which stand for no tempo and no
    // key: the texts are empty and the indicators hidden.
    m_cell->setRowInfo(info);
    EXPECT_EQ(text("bpm"), "");
    EXPECT_EQ(text("key"), "");
    EXPECT_FALSE(shown("bpmicon"));
    EXPECT_FALSE(shown("keyicon"));

    // Tempo and key read separate bits of the row state: 0x1000, 0x2000 and 0x4000 for the tempo,
    // 0x100, 0x200 and 0x400 for the key, as green, yellow and red. No bit at all also gives red,
    // and when green and yellow are both set, green wins, as the last case shows for the tempo.
    struct Case {
        uint32_t state;
        const char* bpmImage;
        const char* keyImage;
    } cases[] = {
        { 0x1000 | 0x100, "browser/listitem/bpm_indic_green.png", "browser/listitem/key_indic_green.png" },
        { 0x2000 | 0x200, "browser/listitem/bpm_indic_yellow.png", "browser/listitem/key_indic_yellow.png" },
        { 0x4000 | 0x400, "browser/listitem/bpm_indic_red.png", "browser/listitem/key_indic_red.png" },
        { 0, "browser/listitem/bpm_indic_red.png", "browser/listitem/key_indic_red.png" },
        { 0x1000 | 0x2000 | 0x200, "browser/listitem/bpm_indic_green.png", "browser/listitem/key_indic_yellow.png" },
    };
    // Chosen to show rounding to one decimal: 127.96 becomes "128.0", with the zero kept.
    info.bpm = 127.96f;
    info.musicalKey = 3;
    for (const Case& c : cases) {
        info.rowState = c.state;
        m_cell->setRowInfo(info);
        EXPECT_EQ(text("bpm"), "128.0");
        EXPECT_EQ(text("key"), keyIndexToText(3).c_str());
        EXPECT_TRUE(shown("bpmicon") && shown("keyicon"));
        EXPECT_EQ(image("bpmicon"), c.bpmImage) << c.state;
        EXPECT_EQ(image("keyicon"), c.keyImage) << c.state;
    }
    // Check and reorder modes hide both texts.
    info.cellMode = 0x4;
    // Tempo and key are still set from the last case, so it is the mode alone that hides them.
    m_cell->setRowInfo(info);
    EXPECT_FALSE(shown("bpm") || shown("key"));
}

TEST_F(UIMediaTableCellTest, AnUnavailableRowIsGreyWithTheMissingTrackPicture)
{
    makeCell(1);
    UIMediaTableRowInfo info = row("MediaTCTrack");
    info.artistText = "Artist";
    info.bpm = 120;
    info.musicalKey = 5;
    info.unavailable = 1;
    // With this asset type and mode 0x10 an available row shows the streaming logo, as the second
    // half of the test confirms. Its absence here is therefore due to the row being unavailable.
    info.assetId = AssetResID(7, kResTypeSoundCloudTrack);
    info.cellMode = 0x10;
    m_cell->setRowInfo(info);
    EXPECT_EQ(image("coverart"), "missing_track.png");
    EXPECT_TRUE(shown("coverart"));
    EXPECT_FALSE(shown("iconblank"));
    EXPECT_TRUE(shown("shadowoverlay"));
    const zo::vekit::UIColor grey(0.3f, 0.3f, 0.3f, 0.8f);
    EXPECT_EQ(child<zo::vekit::UITextLabel>("title")->getColor(), grey);
    EXPECT_EQ(child<zo::vekit::UITextLabel>("artist")->getColor(), grey);
    EXPECT_FALSE(shown("bpm") || shown("key") || shown("bpmicon") || shown("keyicon"));
    EXPECT_FALSE(shown("soundcloudlogo"));

    // The same cell and record become available again. A reused cell has to undo all of it: the
    // grey colour, the missing-track picture, and the hidden logo.
    info.unavailable = 0;
    m_cell->setRowInfo(info);
    EXPECT_NE(child<zo::vekit::UITextLabel>("title")->getColor(), grey);
    EXPECT_FALSE(shown("coverart")); // no art: the placeholder
    EXPECT_TRUE(shown("iconblank"));
    EXPECT_TRUE(shown("soundcloudlogo"));
}

TEST_F(UIMediaTableCellTest, CoverArtShortOfItsSquareShowsThePlaceholderAndOneLogLine)
{
    makeCell(1);
    UIMediaTableRowInfo info = row("MediaTCTrack");
    // A side of 50 is stored in a 64-pixel square at four bytes a pixel, so 64 * 64 * 4 = 16384
    // bytes are needed. The second fill has 50 * 50 * 4 = 10000 bytes, which is too few for that
    // square, and must fall back to the placeholder.
    info.coverArt.side = 50; // a 64-pixel square
    info.coverArt.pixels.assign(64 * 64 * 4, 0x80);
    m_cell->setRowInfo(info);
    EXPECT_TRUE(shown("coverart"));
    EXPECT_FALSE(shown("iconblank"));

    // Capturing starts after the good fill, so the count below covers the short picture alone.
    testing_support::LogCapture log;
    info.coverArt.pixels.assign(50 * 50 * 4, 0x80);
    m_cell->setRowInfo(info);
    EXPECT_FALSE(shown("coverart"));
    EXPECT_TRUE(shown("iconblank"));
    // Waiting comes before counting, so the count is taken when the line has arrived.
    EXPECT_TRUE(log.waitFor("short of its 64-pixel square"));
    EXPECT_EQ(log.count("short of its 64-pixel square"), 1);
}

TEST_F(UIMediaTableCellTest, FolderRowsShowTheFolderIconAndAnArrowOnlyInPlaylistLists)
{
    makeCell(3);
    // Bit 0x10000 of the row state marks a folder. It swaps the playlist icon for the folder icon,
    // and the arrow needs both the bit and the playlist type. The folder type has a style of its
    // own, so the middle case also restyles the cell, and the last one brings it back.
    struct Case {
        const char* type;
        uint32_t state;
        bool folder, playlist, arrow;
    } cases[] = {
        { "MediaTCPlaylist", 0x10000, true, false, true },
        { "MediaTCFolder", 0x10000, true, false, false },
        { "MediaTCPlaylist", 0, false, true, false },
    };
    for (const Case& c : cases) {
        UIMediaTableRowInfo info = row(c.type);
        info.rowState = c.state;
        m_cell->setRowInfo(info);
        EXPECT_EQ(shown("folder"), c.folder) << c.type << c.state;
        EXPECT_EQ(shown("plisticon"), c.playlist) << c.type << c.state;
        EXPECT_EQ(shown("arrow"), c.arrow) << c.type << c.state;
    }
}

TEST_F(UIMediaTableCellTest, ButtonReleasesBecomeCellMessages)
{
    makeCell(1);
    UIMediaTableRowInfo info = row("MediaTCTrack");
    info.assetId = AssetResID(9, 1);
    info.cellMode = 0x1;
    m_cell->setRowInfo(info);
    // Empties the queue, so that the messages compared below come from the releases alone.
    messages();

    release(900); // delete hidden: ask to reveal it
    EXPECT_TRUE(m_consumed);
    // With the delete button revealed, the same release asks to hide it: the first 84 carries
    // enable true and the second false.
    m_cell->setAlternateState(true);
    release(900);
    release(902);
    release(903);
    auto sent = messages();
    // In the order of the releases: button 900 sends 84 each time, 902 sends 85 and 903 sends 86.
    ASSERT_EQ(types(sent), (std::vector<uint32_t> { 84, 84, 85, 86 }));
    EXPECT_EQ(intOf(sent[0], "id"), 42);
    EXPECT_TRUE(boolOf(sent[0], "enable"));
    EXPECT_FALSE(boolOf(sent[1], "enable"));
    EXPECT_EQ(intOf(sent[2], "id"), 42);
    EXPECT_TRUE(boolOf(sent[3], "enable")); // not checked yet
    // Button 903 asks for the opposite of the current check state, so a checked row now sends
    // enable false.
    m_cell->setCheckState(0x1);
    release(903);
    sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(boolOf(sent[0], "enable"));

    release(904); // retry travels on
    EXPECT_FALSE(m_consumed);
    release(901);
    EXPECT_FALSE(m_consumed);
    // A release without an id is not consumed either, and none of these last three calls may leave
    // a message behind.
    UIMessage noId(kUIMsgButtonReleased);
    EXPECT_FALSE(m_cell->handleMessage(noId));
    EXPECT_TRUE(messages().empty());
}

TEST_F(UIMediaTableCellTest, ATapOutsideTheButtonsSelectsTheRowAndOneOnTheDeleteButtonDoesNot)
{
    makeCell(1);
    UIMediaTableRowInfo info = row("MediaTCTrack");
    info.assetId = AssetResID(9, 11);
    info.cellMode = 0x1;
    info.alternate = true;
    m_cell->setRowInfo(info);
    // The delete button shows only with mode 0x1 and the alternate state together; the assertion
    // on it below keeps the refused tap from being tested against a hidden button.
    m_cell->setAlternateState(true);
    messages();
    const UIPoint onDelete = child("delete")->getCenter();
    ASSERT_TRUE(shown("delete"));
    // The tap is refused and nothing is queued, so pressing delete cannot select the row as well.
    EXPECT_FALSE(m_cell->isTapAccepted(onDelete, onDelete));
    EXPECT_TRUE(messages().empty());

    const UIPoint onTitle = child("title")->getCenter();
    // An accepted tap sends the selection itself. The message carries the row id and both halves
    // of the asset id: AssetResID(9, 11) arrives as resid 9 and restype 11.
    EXPECT_TRUE(m_cell->isTapAccepted(onTitle, onTitle));
    const auto sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getType(), 89u);
    EXPECT_EQ(intOf(sent[0], "tableSelectedID"), 42);
    EXPECT_EQ(intOf(sent[0], "resid"), 9);
    EXPECT_EQ(intOf(sent[0], "restype"), 11);
}

TEST_F(UIMediaTableCellTest, DeleteModeFadesALockedRowsTitleAndBack)
{
    makeCell(3);
    UIMediaTableRowInfo info = row("MediaTCPlaylist");
    // This bit marks the row as locked, which is what makes delete mode fade its title.
    info.rowState = 0x4;
    m_cell->setRowInfo(info);
    auto* title = child("title");
    // Read before the mode changes, because it is both the upper bound during the fade and the
    // value to return to.
    const float normal = title->getAlpha();
    ASSERT_GT(normal, 0.3f);

    m_cell->setCellMode(0x1);
    // A tenth of a second lands inside the fade, so the alpha must lie strictly between its two
    // ends; a jump straight to 0.3 would fail here.
    run(0.1);
    EXPECT_GT(title->getAlpha(), 0.3f);
    EXPECT_LT(title->getAlpha(), normal);
    run(0.2);
    EXPECT_FLOAT_EQ(title->getAlpha(), 0.3f);
    EXPECT_TRUE(m_cell->isCacheEnabled());

    m_cell->setCellMode(0);
    run(0.3);
    EXPECT_FLOAT_EQ(title->getAlpha(), normal);
}

// Tablet limits: the title keeps L - 2 characters and "..." beyond L.
TEST_F(UIMediaTableCellTest, TabletTitlesAreCutByCharacterLimitsOnCharacterBoundaries)
{
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    const std::string note = "\xF0\x9D\x84\x9E"; // four bytes
    auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) {
            out += piece;
        }
        return out;
    };
    // The limit L depends on the row and the mode: tracks have 29 in mode 0x1 and 33 in mode 0,
    // playlists 42 and 46. One character over is enough to cut: 34 letters become 31 and the dots,
    // while 33 stay whole. The limit counts characters and not bytes, so 40 four-byte notes keep
    // 31 whole notes, or 124 bytes.
    struct Case {
        int style;
        const char* type;
        int mode;
        std::string title;
        std::string shown;
    } cases[] = {
        { 1, "MediaTCTrack", 0x1, std::string(40, 'a'), std::string(27, 'a') + "..." },
        { 1, "MediaTCTrack", 0x1, std::string(29, 'a'), std::string(29, 'a') },
        { 1, "MediaTCTrack", 0, std::string(34, 'a'), std::string(31, 'a') + "..." },
        { 1, "MediaTCTrack", 0, repeat(euro, 33), repeat(euro, 33) }, // 99 bytes, 33 characters
        { 1, "MediaTCTrack", 0, repeat(note, 40), repeat(note, 31) + "..." },
        { 3, "MediaTCPlaylist", 0x1, std::string(43, 'b'), std::string(40, 'b') + "..." },
        { 3, "MediaTCPlaylist", 0, std::string(46, 'b'), std::string(46, 'b') },
        // A recording's long name: the full title's 46 characters are not the whole name.
        { 3, "MediaTCPlaylist", 0, std::string(47, 'b'), std::string(44, 'b') + "..." },
        { 3, "MediaTCPlaylist", 0, std::string(90, 'b'), std::string(44, 'b') + "..." },
        // Damaged text: each stray byte is one character; nothing is read past the end.
        { 1, "MediaTCTrack", 0, repeat("\xFF", 40), repeat("\xFF", 31) + "..." },
        { 1, "MediaTCTrack", 0, std::string(31, 'c') + "\xE2\x82", std::string(31, 'c') + "\xE2\x82" },
        { 1, "MediaTCTrack", 0, std::string(32, 'c') + "\xE2\x82", std::string(31, 'c') + "..." },
        { 1, "MediaTCTrack", 0, "", "" },
    };
    // In the damaged cases 31 letters and two stray bytes count as 33 and fit, while 32 letters
    // and two stray bytes count as 34 and are cut back to 31 letters. A new cell for each case
    // keeps one title from affecting the next.
    for (const Case& c : cases) {
        makeCell(c.style);
        UIMediaTableRowInfo info = row(c.type, c.title.c_str());
        info.cellMode = c.mode;
        m_cell->setRowInfo(info);
        EXPECT_EQ(text("title"), c.shown) << c.title;
    }
}

// Counts the calls to the fake measurer, which is a free function and cannot reach the fixture.
// The test sets it to zero just before the fill it counts.
int g_renders = 0;

// The fake renders every byte 10 points wide.
float tenPerByte(zo::vekit::UITextLabel&, const String& text)
{
    ++g_renders;
    return 10.0f * static_cast<float>(text.length());
}

TEST_F(UIMediaTableCellTest, PhoneTitlesAreCutToTheRoomBeforeTheArtist)
{
    // The device and the measurer are set before the cell exists, so that it is laid out and
    // filled for the phone from the start.
    useDevice(false, 1);
    UIMediaTableCell::setTextMeasurer(&tenPerByte);
    makeCell(1);
    // A text's room runs from its own left edge to the next item's, less a gap of 8 points. The
    // assertions below ask for more than 40 points, since the dots alone take 30 with the fake
    // measurer.
    const float titleRoom = child("artist")->getOrigin().x - child("title")->getOrigin().x - 8;
    const float artistRoom = child("keyicon")->getOrigin().x - child("artist")->getOrigin().x - 8;
    ASSERT_GT(titleRoom, 40);
    ASSERT_GT(artistRoom, 40);
    const auto roomChars = static_cast<std::size_t>(titleRoom / 10);

    UIMediaTableRowInfo info = row("MediaTCTrack", "");
    // Twice as many letters as fit, so a cut is certain whatever the layout's widths are: a room
    // of 200 points holds 20 letters and gets 40.
    const std::string title(2 * roomChars, 't');
    const std::string artist(100, 'r');
    info.title = title.c_str();
    info.artistText = artist.c_str();
    g_renders = 0;
    m_cell->setRowInfo(info);
    const std::string cut = text("title");
    EXPECT_LE(10.0f * static_cast<float>(cut.size()), titleRoom);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_LE(10.0f * static_cast<float>(text("artist").size()), artistRoom);
    // The bound rules out a search that measures again for each letter it drops.
    EXPECT_LE(g_renders, 8); // glyph width, full text and one cut, for each text

    // A short title is left whole.
    info.title = "Short";
    m_cell->setRowInfo(info);
    EXPECT_EQ(text("title"), "Short");

    // A visible streaming logo ends the artist's room instead of the key icon.
    const float logoRoom = child("soundcloudlogo")->getOrigin().x - child("artist")->getOrigin().x - 8;
    // The logo must take away more than 20 points, or two letters, or the check below could pass
    // with the artist still cut at the key icon.
    ASSERT_LT(logoRoom, artistRoom - 20);
    info.cellMode = 0x10;
    info.assetId = AssetResID(4, kResTypeSoundCloudTrack);
    m_cell->setRowInfo(info);
    ASSERT_TRUE(shown("soundcloudlogo"));
    EXPECT_LE(10.0f * static_cast<float>(text("artist").size()), logoRoom);
    // The lower bound catches a cut that is too eager: the artist has to use the room up to its
    // last 40 points.
    EXPECT_GT(10.0f * static_cast<float>(text("artist").size()), logoRoom - 40);
}

// Long titles and artists end before the next text of their row: the
// title before the artist, the artist before the tempo's digits, on both
// devices, in track rows and in suggestions.
TEST_F(UIMediaTableCellTest, LongTitlesAndArtistsEndBeforeTheNextTextOfTheirRow)
{
    UIMediaTableCell::setTextMeasurer(&tenPerByte);
    for (bool tablet : { true, false }) {
        for (const auto& [style, type] : { std::pair { 1, "MediaTCTrack" }, std::pair { 6, "MediaTCRecommend" } }) {
            SCOPED_TRACE(std::string(tablet ? "tablet " : "phone ") + type);
            useDevice(tablet, 1);
            makeCell(style);
            UIMediaTableRowInfo info = row(type, "A Very Long Title That Keeps Going On And On");
            info.artistText = "An Artist With A Rather Long Stage Name";
            info.bpm = 87.8f;
            m_cell->setRowInfo(info);
            // Works out where the drawn text ends, not the label: left edge plus ten points a
            // byte. It reads the label at each call, so it follows the latest fill.
            auto right = [&](const char* name) {
                return child(name)->getOrigin().x + 10.0f * static_cast<float>(text(name).size());
            };
            const auto* bpm = child("bpm");
            ASSERT_NE(bpm, nullptr);
            // The tempo is right-aligned, so its digits begin at the label's right edge less their
            // own width: "87.8" takes the last 40 points.
            const float tempoLeft
                = bpm->getOrigin().x + bpm->getWidth() - 10.0f * static_cast<float>(text("bpm").size());
            EXPECT_LE(right("title"), child("artist")->getOrigin().x);
            EXPECT_LE(right("artist"), tempoLeft);
            // Makes sure the artist really was cut; otherwise the check before it could pass on a
            // text that fits anyway.
            EXPECT_EQ(text("artist").substr(text("artist").size() - 3), "...");
            // A short artist stays whole.
            info.artistText = "Lana Orr";
            m_cell->setRowInfo(info);
            EXPECT_EQ(text("artist"), "Lana Orr");
        }
    }
}

// While the rows offer reorder handles, the handle stands clear of the
// row's time and of the tempo and key marks (the tempo and key texts make
// way for it), in every track row variant of the tablet's half-width panes.
TEST_F(UIMediaTableCellTest, TheReorderHandleStandsClearOfTheRowsTimeAndMarks)
{
    UIMediaTableCell::setTextMeasurer(&tenPerByte);
    // Each mode contains 0x2, which brings up the handle, alone and then together with the check
    // bit 0x4 and the delete bit 0x1.
    for (int mode : { 0x2, 0x2 | 0x4, 0x2 | 0x1 }) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        makeCell(1);
        UIMediaTableRowInfo info = row("MediaTCTrack");
        info.bpm = 124.0f;
        info.musicalKey = 3;
        info.durationText = "12:07";
        info.cellMode = mode;
        m_cell->setRowInfo(info);
        const auto* handle = child("reorder");
        const auto* time = child<zo::vekit::UITextLabel>("tracktime");
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(time, nullptr);
        ASSERT_FALSE(handle->isHidden());
        // The time is right-aligned in its label; ten points a character is more than it takes.
        const float timeRight = time->getOrigin().x + time->getWidth();
        const float timeLeft = timeRight - 10.0f * static_cast<float>(text("tracktime").size());
        const float handleLeft = handle->getOrigin().x;
        const float handleRight = handleLeft + handle->getWidth();
        // The handle may stand on either side of the time, and touching edges are allowed; only an
        // overlap fails. The icons below get the same test with their full width.
        EXPECT_TRUE(handleRight <= timeLeft || handleLeft >= timeRight)
            << "handle " << handleLeft << "-" << handleRight << ", time " << timeLeft << "-" << timeRight;
        for (const char* mark : { "bpmicon", "keyicon" }) {
            const auto* icon = child(mark);
            ASSERT_NE(icon, nullptr) << mark;
            const float left = icon->getOrigin().x;
            EXPECT_TRUE(handleRight <= left || handleLeft >= left + icon->getWidth()) << mark;
        }
    }
}

// In the edit modes a row's texts stop before its drag handle, and before
// its delete confirmation while that shows, then take their room back: on
// the tablet's half-width panes and the phone's, for tracks (the queue's
// EDIT) and playlists.
TEST_F(UIMediaTableCellTest, EditRowTextsStopBeforeTheHandleAndTheConfirmation)
{
    UIMediaTableCell::setTextMeasurer(&tenPerByte);
    struct Case {
        bool tablet;
        int style;
        const char* type;
        const char* label; // the text that reaches furthest right
        float width; // of the pane
    };
    for (const Case& c :
        { Case { true, 1, "MediaTCTrack", "artist", 484 }, Case { false, 1, "MediaTCTrack", "artist", 540 },
            Case { true, 3, "MediaTCPlaylist", "title", 484 }, Case { false, 3, "MediaTCPlaylist", "title", 540 } }) {
        SCOPED_TRACE(std::string(c.tablet ? "tablet " : "phone ") + c.type);
        useDevice(c.tablet, 1);
        makeCell(c.style);
        // makeCell gives 540 points, so the pane's own width is set before the fill, which cuts
        // the texts to it.
        m_cell->setOriginAndSize(UIPoint(0, 0), Size<float>(c.width, 50));
        UIMediaTableRowInfo info = row(c.type, "A Title That Runs On Past Every Control Of Its Row");
        info.artistText = "Kaleidoscope Collective International Orchestra";
        info.durationText = "4:07";
        info.cellMode = 0x1 | 0x2;
        m_cell->setRowInfo(info);
        const auto right
            = [&] { return child(c.label)->getOrigin().x + 10.0f * static_cast<float>(text(c.label).size()); };
        const auto* handle = child("reorder");
        const auto* confirm = child("delete");
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(confirm, nullptr);
        ASSERT_FALSE(handle->isHidden());
        EXPECT_LE(right(), handle->getOrigin().x);
        // Remembered so that the end of the test can tell whether the text got all its room back.
        const std::size_t withHandle = text(c.label).size();
        // Reveals the confirmation without a new fill, so the cell has to cut the texts again by
        // itself.
        m_cell->setAlternateState(true);
        ASSERT_FALSE(confirm->isHidden());
        EXPECT_LE(right(), confirm->getOrigin().x);
        EXPECT_LE(confirm->getOrigin().x + confirm->getWidth(), c.width);
        // The length can only return if the cell cuts from the full text; a text shortened from
        // the shortened one could not grow back.
        m_cell->setAlternateState(false);
        EXPECT_EQ(text(c.label).size(), withHandle);
    }
}

// Styles without a layout show nothing and take every call.
TEST_F(UIMediaTableCellTest, ACellWithoutLayoutIgnoresEverything)
{
    for (int style : { 0, 9, 12 }) {
        makeCell(style);
        // Counted before any call, so that parts added by a later fill or state change would show
        // up as a difference.
        const std::size_t parts = m_cell->childCount();
        // The record names no cell type, since a named one could give the cell a style that has a
        // layout.
        UIMediaTableRowInfo info = row(nullptr, "Bare");
        m_cell->setRowInfo(info);
        m_cell->setCellMode(0x1);
        m_cell->setAlternateState(true);
        m_cell->setCheckState(0x5);
        m_cell->setSelectionState(true, true);
        // With no controls there is nothing to hit, so a tap anywhere in the row is accepted.
        EXPECT_FALSE(m_cell->isAccessoryHit(UIPoint(10, 10)));
        EXPECT_TRUE(m_cell->isTapAccepted(UIPoint(10, 10), UIPoint(10, 10)));
        EXPECT_EQ(m_cell->childCount(), parts);
        for (const auto* part : m_cell->getChildren()) {
            EXPECT_TRUE(part->isHidden()); // the base cell's own parts never show
        }
    }
}

// A reused cell places title and folder icon at the layout position plus 20
// points per level, whatever the previous row's level was.
TEST_F(UIMediaTableCellTest, IndentFollowsEachRowWithoutDrifting)
{
    makeCell(3);
    UIMediaTableRowInfo info = row("MediaTCPlaylist");
    // The folder bit is set so that the row uses its folder icon, which has to move together with
    // the title.
    info.rowState = 0x10000;
    m_cell->setRowInfo(info);
    // Positions at level 0, the record's default, are the base for all the levels below.
    const float titleX = child("title")->getCenter().x;
    const float folderX = child("folder")->getCenter().x;
    // The levels go up and down so that an indent added to the previous one would show: level 1
    // after level 3 must give 20 points, not 80.
    for (int level : { 0, 3, 1, 0, 2 }) {
        info.indentLevel = level;
        m_cell->setRowInfo(info);
        // A further layout pass on the same row must not add the indent a second time.
        m_cell->layoutContents();
        EXPECT_FLOAT_EQ(child("title")->getCenter().x, titleX + 20.0f * level) << level;
        EXPECT_FLOAT_EQ(child("folder")->getCenter().x, folderX + 20.0f * level) << level;
    }
    // Moving the cell lays the children out again: the indent stays once.
    m_cell->setOriginAndSize(UIPoint(10, 0), Size<float>(540, 50));
    // Child positions move with the cell: 10 points for the move and 40 for level 2, the last one
    // filled in.
    EXPECT_FLOAT_EQ(child("title")->getCenter().x, titleX + 10 + 40.0f);
}

} // namespace
