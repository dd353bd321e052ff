/*
 * Drives the popup that picks a playlist or a folder, and then the box for entering a name,
 * without real touches or a real library. For the popup, a fixture fills a fake data source, and
 * each test calls open() first, because that chooses the mode and the table that taps go to. In
 * playlists mode a tap either opens a folder as a further level or sends a request to add to the
 * tapped row; in folders mode it reports the chosen row. Results are read from the popup's own
 * state and from the messages it sent. The box tests bind a layout, give it a size and compare
 * button positions.
 */
#include <gtest/gtest.h>

#include <memory>

#include "BrowserViewTest.h"
#include "app/ui/browser/AssetDataSource.h"
#include "app/ui/browser/UIMediaBrowserPopup.h"
#include "app/ui/browser/UIMediaBrowserTextEntry.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "tests/support/library/FakeAssetDataSource.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITableDataItem.h"
#include "vekit/ui/UITextLabel.h"

using browser_test::FakeAssetDataSource;
using zo::kesk::UIMediaBrowserPopup;
using zo::kesk::UIMediaBrowserTextEntry;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// A picker of 400 x 500 points over playlists 200.. (202 a folder, 203
// locked) whose folders hold playlists 300.. (302 a folder again).
class UIMediaBrowserPopupTest : public browser_test::BrowserViewTest {
protected:
    void SetUp() override
    {
        BrowserViewTest::SetUp();
        using Row = FakeAssetDataSource::Row;
        // A Row is its id, its asset, then the locked flag and the folder flag, so 203 is locked
        // and 202 is a folder. List 8 backs the playlists root, 17 the folders to choose from, and
        // -1 the contents of an opened folder.
        m_source.setDatasetRows(8,
            { Row { 200, AssetResID(1, 4) }, Row { 201, AssetResID(2, 4) }, Row { 202, AssetResID(3, 13), false, true },
                Row { 203, AssetResID(4, 4), true } });
        m_source.setDatasetRows(17, { Row { 500, AssetResID(9, 13) }, Row { 501, AssetResID(10, 13) } });
        m_source.setDatasetRows(-1, { Row { 300, AssetResID(5, 4) }, Row { 301, AssetResID(6, 4) } });
        // The cast is unchecked: the assertion below only proves that the factory knows the name,
        // not that it built this type.
        m_popup = static_cast<UIMediaBrowserPopup*>(zo::vekit::UIItemFactory::create("uimediabrowserpopup"));
        ASSERT_NE(nullptr, m_popup);
        m_root->addChild(m_popup);
        m_popup->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(400, 500));
        m_popup->setDataSource(&m_source);
    }
    void TearDown() override
    {
        m_root->removeChild(m_popup);
        BrowserViewTest::TearDown();
    }
    // Calls the handler directly on whichever table is in front, so the same helper works at the
    // root and inside a folder. It needs an opened popup.
    void tapRow(int rowId) { m_popup->rowTapped(m_popup->frontTableItem(), UIPoint(), rowId, 1); }
    // Returns whether the popup consumed the message, which is a separate matter from whether a
    // level was popped.
    bool back()
    {
        UIMessage message(kUIMsgButtonReleased);
        message.setInt("id", UIMediaBrowserPopup::kBackButtonId);
        return m_popup->handleMessage(message);
    }

    FakeAssetDataSource m_source;
    UIMediaBrowserPopup* m_popup = nullptr;
};

TEST_F(UIMediaBrowserPopupTest, OpeningChoosesTheModesHeadingAndButtons)
{
    // Both passes use the same popup, so whatever the folders pass hid must be shown again by the
    // playlists pass.
    for (bool folders : { true, false }) {
        SCOPED_TRACE(folders);
        m_popup->open(folders);
        EXPECT_STREQ(folders ? "Folders" : "Playlists", m_popup->folderName()->getText().c_str());
        EXPECT_EQ(folders, m_popup->addButton()->isHidden());
        EXPECT_EQ(!folders, m_popup->folderModeTitle()->isHidden());
        EXPECT_EQ(folders, m_popup->titleLabel()->isHidden());
        EXPECT_TRUE(m_popup->backButton()->isHidden());
        EXPECT_EQ(folders ? 10 : 9, m_popup->frontTableItem()->getId());
        // -1 means that no folder is open, that is, the root.
        EXPECT_EQ(-1, m_popup->parentFolderId());
    }
}

TEST_F(UIMediaBrowserPopupTest, AFolderRowSlidesForwardAndBackPopsTheLevel)
{
    m_popup->open(false);
    zo::vekit::UITable* rootTable = m_popup->frontTableItem();
    const int rootList = rootTable->getListId();
    tapRow(202);
    // Opening a folder stays inside the popup; a message here would make the receiver act on a
    // folder the user only wanted to look into.
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(2u, m_popup->levelCount());
    EXPECT_FALSE(m_popup->backButton()->isHidden());
    EXPECT_EQ(202, m_popup->parentFolderId());
    // While a folder is open this is still the list the folder was tapped in, not the list of its
    // contents.
    EXPECT_EQ(rootList, m_popup->currentDatasetId());
    // The new level is in front at once, while its table is still sliding, so a tap during the
    // slide goes to the folder's rows.
    zo::vekit::UITable* folderTable = m_popup->frontTableItem();
    EXPECT_NE(rootTable, folderTable);
    ASSERT_TRUE(folderTable->isPositionAnimating());
    EXPECT_EQ(2, folderTable->rowCount());
    // The slide takes a quarter second.
    m_clock.advance(0.2);
    m_root->stepAnimations();
    EXPECT_TRUE(folderTable->isPositionAnimating());
    // 0.2 + 0.1 = 0.3 seconds passes the end of the slide. Advancing the clock alone moves
    // nothing; the step applies the new time.
    m_clock.advance(0.1);
    m_root->stepAnimations();
    EXPECT_FALSE(folderTable->isPositionAnimating());
    EXPECT_TRUE(rootTable->isHidden());

    // A playlist inside asks to add there.
    tapRow(301);
    auto sent = messages();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(kUIMsgPopupCreatePlaylist, sent[0].getType());
    // The row id has meaning only together with its list, so the message carries the folder
    // table's list and not the root's.
    EXPECT_EQ(folderTable->getListId(), intOf(sent[0], "datasetid"));
    EXPECT_EQ(301, intOf(sent[0], "tableSelectedID"));

    EXPECT_TRUE(back());
    EXPECT_EQ(1u, m_popup->levelCount());
    EXPECT_EQ(-1, m_popup->parentFolderId());
    EXPECT_TRUE(m_popup->backButton()->isHidden());
    // The root's own table returns instead of a new one, and it counts as the front table without
    // any animation step.
    EXPECT_EQ(rootTable, m_popup->frontTableItem());
    EXPECT_STREQ("Playlists", m_popup->folderName()->getText().c_str());
    // At the root, back is consumed and changes nothing.
    EXPECT_TRUE(back());
    EXPECT_EQ(1u, m_popup->levelCount());
}

// The message type differs from the one for adding to a playlist, and the level count stays at 1,
// so the choice did not open the folder.
TEST_F(UIMediaBrowserPopupTest, FoldersModeChoosesWithoutNavigating)
{
    m_popup->open(true);
    tapRow(500);
    const auto sent = messages();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(kUIMsgPopupItemChosen, sent[0].getType());
    EXPECT_EQ(500, intOf(sent[0], "tableSelectedID"));
    EXPECT_EQ(1u, m_popup->levelCount());
}

TEST_F(UIMediaBrowserPopupTest, OnlyLoadedUnlockedRowsCanBeChosenAndRowZeroIsShaded)
{
    m_popup->open(false);
    EXPECT_TRUE(m_popup->canChoose(200));
    EXPECT_FALSE(m_popup->canChoose(203)); // locked
    EXPECT_FALSE(m_popup->canChoose(999)); // not loaded
    zo::vekit::UITable* table = m_popup->frontTableItem();
    for (int row : { 0, 1 }) {
        // The caller owns the record that rowInfo() returns, hence the unique_ptr; fillRow() then
        // writes the row's content into it.
        std::unique_ptr<zo::vekit::UITableRowInfo> info(m_popup->rowInfo(table, row));
        m_popup->fillRow(table, row, info.get());
        // Row 0 is "Now Playing" and row 1 is playlist 200: their shade differs, but both use the
        // same cell type.
        EXPECT_EQ(row == 0 ? 1 : 0, static_cast<zo::kesk::UIMediaTableRowInfo*>(info.get())->shade);
        EXPECT_STREQ("MediaTCPlaylist", info->cellType.c_str());
    }
    // A table with an id other than the popup's 9 and 10 gets no rows, not those of the open list.
    zo::vekit::UITable other;
    other.setId(3);
    EXPECT_EQ(0, m_popup->numberOfRows(&other));
}

// "Now Playing", the automatic mode's queue, leads the playlists' root and
// only there: not inside a folder, not among the folders of a move.
TEST_F(UIMediaBrowserPopupTest, NowPlayingLeadsTheRootOfThePlaylistsOnly)
{
    // The record of a row, loaded as the table shows it.
    const auto rowAt = [](zo::vekit::UITable* table, int row) -> zo::vekit::UITableRowInfo* {
        // Null when the table has no record for the row or the record has no info yet.
        const zo::vekit::UITableDataItem* record = table->rowRecord(row);
        return record != nullptr ? record->rowInfo.get() : nullptr;
    };
    m_popup->open(false);
    zo::vekit::UITable* root = m_popup->frontTableItem();
    // Four playlists plus the leading row make 5, so each playlist sits one row lower than in its
    // list: 200 at row 1, 203 at row 4.
    ASSERT_EQ(5, root->rowCount());
    ASSERT_NE(nullptr, rowAt(root, 0));
    EXPECT_EQ(UIMediaBrowserPopup::kNowPlayingRowId, rowAt(root, 0)->rowId);
    EXPECT_STREQ("Now Playing", rowAt(root, 0)->title.c_str());
    EXPECT_EQ(200, rowAt(root, 1)->rowId);
    EXPECT_EQ(203, rowAt(root, 4)->rowId);
    EXPECT_TRUE(m_popup->canChoose(UIMediaBrowserPopup::kNowPlayingRowId));

    // Inside a folder the rows are the folder's alone.
    tapRow(202);
    EXPECT_EQ(2, m_popup->frontTableItem()->rowCount());
    EXPECT_EQ(300, rowAt(m_popup->frontTableItem(), 0)->rowId);
    // The answer depends on the open level: the same id could be chosen at the root a moment ago.
    EXPECT_FALSE(m_popup->canChoose(UIMediaBrowserPopup::kNowPlayingRowId));
    // Back at the root it leads again, in a row record a playlist used:
    // nothing of that row stays (a folder's mark would open it).
    back();
    ASSERT_EQ(5, m_popup->frontTableItem()->rowCount());
    auto* queue = static_cast<zo::kesk::UIMediaTableRowInfo*>(rowAt(m_popup->frontTableItem(), 0));
    // Puts folder 202's mark and asset into the record by hand, so the refill has something to
    // clear.
    queue->rowState = zo::kesk::AssetDataSource::kRowIsFolder;
    queue->assetId = AssetResID(3, 13);
    m_popup->fillRow(m_popup->frontTableItem(), 0, queue);
    EXPECT_EQ(0u, queue->rowState);
    EXPECT_TRUE(queue->assetId.isNull());
    EXPECT_STREQ("Now Playing", queue->title.c_str());

    // A tap asks to add there, as a playlist's row does.
    tapRow(UIMediaBrowserPopup::kNowPlayingRowId);
    auto sent = messages();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(kUIMsgPopupCreatePlaylist, sent[0].getType());
    EXPECT_EQ(UIMediaBrowserPopup::kNowPlayingRowId, intOf(sent[0], "tableSelectedID"));
    EXPECT_EQ(1u, m_popup->levelCount());

    // Moving a list into a folder offers folders only.
    m_popup->open(true);
    // No extra row here, so the list's first folder, 500, is at row 0.
    EXPECT_EQ(2, m_popup->frontTableItem()->rowCount());
    EXPECT_EQ(500, rowAt(m_popup->frontTableItem(), 0)->rowId);
    // Opened for playlists again, the new root list leads with it.
    m_popup->open(false);
    EXPECT_EQ(5, m_popup->frontTableItem()->rowCount());
    EXPECT_EQ(UIMediaBrowserPopup::kNowPlayingRowId, rowAt(m_popup->frontTableItem(), 0)->rowId);
}

TEST_F(UIMediaBrowserPopupTest, ALongFolderNameIsCutToWholeCharacters)
{
    m_popup->open(false);
    const zo::vekit::String longName(
        "Ünïcödé late night selections for the long drive home, volume two, the extended edition");
    // Give the folder row that name through the data source's title.
    zo::vekit::UITableRowInfo* info = nullptr;
    // Hands out the record the table itself holds, so the title written to it is the one the tap
    // reads for the heading.
    ASSERT_TRUE(m_popup->frontTableItem()->findRowInfo(202, &info));
    info->title = longName;
    tapRow(202);
    const zo::vekit::String shown = m_popup->folderName()->getText();
    const std::string text = shown.c_str();
    ASSERT_GT(text.size(), 3u);
    EXPECT_EQ("...", text.substr(text.size() - 3));
    const std::string kept = text.substr(0, text.size() - 3);
    // Found at position 0, the kept text is an unchanged beginning of the name.
    EXPECT_EQ(0, std::string(longName.c_str()).find(kept));
    // Whole characters only: the kept part is valid UTF-8 of that many characters.
    EXPECT_EQ(longName.left(static_cast<long>(zo::vekit::String(kept.c_str()).characterCount())),
        zo::vekit::String(kept.c_str()));
    zo::vekit::Size<float> size;
    ASSERT_TRUE(m_popup->folderName()->getTextSize(size));
    // The heading has the room between the two buttons, less 5 points on either side; the
    // shortened text, dots included, must fit in it.
    const float left = m_popup->backButton()->getOrigin().x + m_popup->backButton()->getWidth() + 5.0f;
    EXPECT_LE(size.width, m_popup->addButton()->getOrigin().x - 5.0f - left);

    // A short name is shown whole.
    back();
    ASSERT_TRUE(m_popup->frontTableItem()->findRowInfo(202, &info));
    // The same folder opened again must take its heading from the new title and not keep the
    // shortened one.
    info->title = "Sets";
    tapRow(202);
    EXPECT_STREQ("Sets", m_popup->folderName()->getText().c_str());
}

// --- The name entry box ---

using UIMediaBrowserTextEntryTest = browser_test::BrowserViewTest;

TEST_F(UIMediaBrowserTextEntryTest, ButtonsFormACentredRow)
{
    useDevice(false, 1);
    auto* box = static_cast<UIMediaBrowserTextEntry*>(zo::vekit::UIItemFactory::create("uimediabrowsertext"));
    ASSERT_NE(nullptr, box);
    m_root->addChild(box);
    // Bound before the size is set, so the buttons exist when the box gets its width.
    box->bindChildren("MediaBrowserTextEntry.xml");
    box->setOriginAndSize(UIPoint(10, 100), zo::vekit::Size<float>(400, 160));
    ASSERT_NE(nullptr, box->okButton());
    ASSERT_NE(nullptr, box->folderButton());
    ASSERT_NE(nullptr, box->cancelButton());
    EXPECT_FLOAT_EQ(8.0f, box->buttonSpacing());
    const float centre = box->getCenter().x;
    // Three buttons 100 wide with two gaps of 8 take 316, so the row starts 158 left of the centre
    // and advances by 108: -158, -50, +58.
    EXPECT_FLOAT_EQ(centre - 158.0f, box->cancelButton()->getOrigin().x);
    EXPECT_FLOAT_EQ(centre - 50.0f, box->folderButton()->getOrigin().x);
    EXPECT_FLOAT_EQ(centre + 58.0f, box->okButton()->getOrigin().x);

    // Hiding the folder button closes its gap: two buttons and one gap take 208, so the row starts
    // at -104 and ok follows at -104 + 108 = +4.
    box->setFolderShown(false);
    EXPECT_FLOAT_EQ(centre - 104.0f, box->cancelButton()->getOrigin().x);
    EXPECT_FLOAT_EQ(centre + 4.0f, box->okButton()->getOrigin().x);

    box->setOkEnabled(false);
    // Ok and folder are switched together, in look and in touch, and both must come back fully
    // when enabled again.
    for (const zo::vekit::UIButton* button : { box->okButton(), box->folderButton() }) {
        EXPECT_FLOAT_EQ(0.4f, button->getAlpha());
        EXPECT_FALSE(button->isTouchable());
    }
    box->setOkEnabled(true);
    for (const zo::vekit::UIButton* button : { box->okButton(), box->folderButton() }) {
        EXPECT_FLOAT_EQ(1.0f, button->getAlpha());
        EXPECT_TRUE(button->isTouchable());
    }
    m_root->removeChild(box);
}

TEST_F(UIMediaBrowserTextEntryTest, TheMixNameBoxHasNoFolderButton)
{
    auto* box = new UIMediaBrowserTextEntry();
    m_root->addChild(box);
    box->bindChildren("NameYerMixBox.xml");
    box->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(400, 160));
    // This layout has no such button, so the pointer is null and the layout and enabling code must
    // do without it.
    EXPECT_EQ(nullptr, box->folderButton());
    EXPECT_FLOAT_EQ(12.0f, box->buttonSpacing());
    EXPECT_EQ(1705, box->okButton()->getId());
    EXPECT_EQ(1706, box->cancelButton()->getId());
    // The box is centred on 200, and two buttons of 100 with a gap of 12 take 212, half of which
    // is 106: cancel starts at 94.
    EXPECT_FLOAT_EQ(200.0f - 106.0f, box->cancelButton()->getOrigin().x);
    box->setOkEnabled(false); // no folder button: only ok dims
    EXPECT_FLOAT_EQ(0.4f, box->okButton()->getAlpha());
    m_root->removeChild(box);
}

} // namespace
