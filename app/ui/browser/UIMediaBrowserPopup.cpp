/*
 * Lets the user pick a playlist or a folder by walking down a tree of lists shown in two
 * alternating tables. The popup is data source and delegate of both tables and passes their
 * requests on to the AssetDataSource, adding a row of its own at the playlists' root. m_stack
 * holds the path from the root to the shown level, and m_frontTable tells which table shows it.
 * Going deeper fills the back table, pushes a level and slides; going back pops a level, gives the
 * back table the parent's list and slides the other way. setDataSource() has to come before open()
 * for the lists to have rows.
 */
#include "UIMediaBrowserPopup.h"

#include <memory>

#include "BrowserViewHelpers.h"
#include "BrowserViewTypes.h"
#include "app/ui/browser/AssetDataSource.h"
#include "app/ui/browser_cell/UIMediaTableCell.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

using namespace browser_view;
using zo::vekit::Size;
using zo::vekit::String;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;
using zo::vekit::UITable;

// Initialising this constant runs the lambda once at start-up; the static registrar inside it then
// lives as long as the program.
const bool kUIMediaBrowserPopupRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIMediaBrowserPopup> registrar("uimediabrowserpopup");
    return true;
}();

namespace {

constexpr int kListPlaylists = 8;
constexpr int kListFolders = 17;
constexpr int kPickerCellStyle = 3;
constexpr float kNameGap = 5.0f; // points between the folder name and the buttons

void prepareTable(UITable* table)
{
    if (table == nullptr) {
        return;
    }
    table->scrollToRow(false, 0.0f, 0.0);
    table->setCellStyle(1);
    table->setIndexBar(true, false);
    table->setCellMode(8);
}

} // namespace

UIMediaBrowserPopup::UIMediaBrowserPopup()
{
    {
        // The children have to exist before bindChild() can look them up, and the layout is needed
        // no longer than this block.
        Resource layout("MediaBrowserPopup.xml");
        layout.instantiate(this);
    }
    m_firstTable = bindChild<UITable>(this, "browser");
    m_secondTable = bindChild<UITable>(this, "browser2");
    m_backButton = bindChild<zo::vekit::UIButton>(this, "backbtn");
    m_clipRect = bindChild<zo::vekit::UIImage>(this, "cliprect");
    m_folderName = bindChild<zo::vekit::UITextLabel>(this, "foldername");
    m_addButton = bindChild<zo::vekit::UIButton>(this, "addbtn");
    m_titleLabel = bindChild<zo::vekit::UITextLabel>(this, "title");
    m_folderModeTitle = bindChild<zo::vekit::UITextLabel>(this, "titlefoldmode");
    prepareTable(m_firstTable);
    prepareTable(m_secondTable);
    hideItem(m_secondTable);
    hideItem(m_backButton);
    hideItem(m_folderModeTitle);
    if (m_folderModeTitle != nullptr) {
        m_folderModeTitle->setTextAreaSize(512, 32);
    }
    if (m_folderName != nullptr) {
        // One line wide enough to measure any name before it is cut to fit.
        m_folderName->setTextAreaSize(1024, 32);
    }
    m_frontTable = 1;
}

UIMediaBrowserPopup::~UIMediaBrowserPopup()
{
    // The tables go with the item's children after this part of the popup.
    for (UITable* table : { m_firstTable, m_secondTable }) {
        if (table != nullptr) {
            // setDataSource() gave the tables plain pointers to this popup; they are cleared so
            // that no table calls back into it while being destroyed.
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
    }
}

void UIMediaBrowserPopup::setDataSource(const zo::vekit::IUITableDataSource* source)
{
    // Another kind of source turns into null here, and the popup then reports no rows and hands
    // out list id 0.
    m_dataSource = dynamic_cast<AssetDataSource*>(const_cast<zo::vekit::IUITableDataSource*>(source));
    for (UITable* table : { m_firstTable, m_secondTable }) {
        if (table == nullptr) {
            continue;
        }
        // The id comes before the list, because isPickerTable() refuses rows to a table with any
        // other id.
        table->setId(kTablePlaylists);
        table->setDelegate(this);
        table->setDataSource(this);
        table->showList(kListPlaylists);
    }
}

// Guards the data source methods: a table with a foreign id gets no rows and no content from this
// popup.
bool UIMediaBrowserPopup::isPickerTable(const UITable* table)
{
    return table != nullptr && (table->getId() == kTablePlaylists || table->getId() == kTableFolders);
}

UITable* UIMediaBrowserPopup::frontTableItem() const
{
    return m_frontTable == 2 ? m_secondTable : m_firstTable;
}

UITable* UIMediaBrowserPopup::backTableItem() const
{
    return m_frontTable == 2 ? m_firstTable : m_secondTable;
}

void UIMediaBrowserPopup::releaseLevel(const UIPopupSelectMap& level)
{
    if (m_dataSource != nullptr) {
        m_dataSource->releaseList(level.datasetId);
    }
}

void UIMediaBrowserPopup::open(bool folders)
{
    // The lists of the last visit are released while their ids can still be read from the stack.
    for (std::size_t i = 0; i < m_stack.size(); ++i) {
        releaseLevel(*m_stack[i]);
    }
    m_stack.clear();
    hideItem(m_firstTable, false);
    hideItem(m_secondTable);
    if (m_firstTable != nullptr) {
        if (m_clipRect != nullptr) {
            // An earlier slide may have left the first table outside the clip window, so it is
            // centred again.
            m_firstTable->setCenter(m_clipRect->getCenter());
        }
        m_firstTable->setId(folders ? kTableFolders : kTablePlaylists);
        m_firstTable->showList(folders ? kListFolders : kListPlaylists);
    }
    m_frontTable = 1;
    auto* root = zo::vekit::addOwned(m_stack, std::make_unique<UIPopupSelectMap>());
    // Read after showList(), so the root level holds the id of the list just shown; rowTapped()
    // later finds the level by this id.
    root->datasetId = m_firstTable != nullptr ? m_firstTable->getListId() : 0;
    root->title = folders ? "Folders" : "Playlists";
    showFolderName(root->title);
    hideItem(m_backButton);
    // The folder picker has no add button and swaps the normal title for its own.
    hideItem(m_addButton, folders);
    hideItem(m_folderModeTitle, !folders);
    hideItem(m_titleLabel, folders);
}

void UIMediaBrowserPopup::update()
{
    for (UITable* table : { m_firstTable, m_secondTable }) {
        // Both tables are visible during a slide and both are updated; at rest the hidden one is
        // left out.
        if (table != nullptr && !table->isHidden()) {
            table->updateTick();
        }
    }
}

int UIMediaBrowserPopup::currentDatasetId() const
{
    const UITable* behind = backTableItem();
    return behind != nullptr ? behind->getListId() : 0;
}

int UIMediaBrowserPopup::parentFolderId() const
{
    // rowTapped() notes the tapped row in the level it leaves before pushing the next. After a tap
    // on row 7 at the root the stack holds two levels, and the lower one gives 7.
    return m_stack.size() >= 2 ? m_stack[m_stack.size() - 2]->selectedId : -1;
}

bool UIMediaBrowserPopup::canChoose(const int& rowId) const
{
    UITable* front = frontTableItem();
    zo::vekit::UITableRowInfo* info = nullptr;
    if (front == nullptr || !front->findRowInfo(rowId, &info) || info == nullptr) {
        return false;
    }
    // A row record of another type carries no lock state and counts as choosable.
    const auto* media = dynamic_cast<const UIMediaTableRowInfo*>(info);
    return media == nullptr || (media->rowState & AssetDataSource::kRowLocked) == 0;
}

// --- Item ---

void UIMediaBrowserPopup::layoutContents()
{
    UIItem::layoutContents();
    if (m_clipRect == nullptr) {
        return;
    }
    // Taken after the base class has laid out the children, so the tables are clipped to the
    // window's present frame.
    const zo::vekit::UIRect clip(m_clipRect->getOrigin(), m_clipRect->getSize());
    for (UITable* table : { m_firstTable, m_secondTable }) {
        if (table != nullptr) {
            table->setClipRect(clip);
        }
    }
}

// slide() has already switched m_frontTable, so the back table is the one that has just moved out.
// The serial is not looked at: whichever child's animation ends, the same table is hidden.
void UIMediaBrowserPopup::animationFinished(int)
{
    hideItem(m_frontTable == 2 ? m_firstTable : m_secondTable);
}

bool UIMediaBrowserPopup::handleMessage(const UIMessage& message)
{
    if (message.getType() != kUIMsgButtonReleased) {
        return false;
    }
    switch (intParam(message, UIKey::kId, 0)) {
    case kBackButtonId: {
        // The root has no parent to return to; the press still counts as handled.
        if (m_stack.size() < 2) {
            return true;
        }
        releaseLevel(*m_stack[m_stack.size() - 1]);
        m_stack.removeAt(m_stack.size() - 1);
        const UIPopupSelectMap& top = *m_stack[m_stack.size() - 1];
        if (UITable* behind = backTableItem()) {
            // Two tables serve any depth, so the back one need not hold the parent's list. Going
            // down A, B, C puts A and then C into the first table and B into the second. Back from
            // C the second still has B, but back from B the first still has C and must be given A.
            behind->resetList(top.datasetId);
            behind->clearSelection();
        }
        showFolderName(top.title);
        // The button disappears once only the root is left.
        hideItem(m_backButton, m_stack.size() < 2);
        slide(false);
        return true;
    }
    case kAddButtonId: {
        UIMessage create(kUIMsgPopupCreatePlaylist);
        // -1 tells this request for a new playlist from the taps in rowTapped(), which send the
        // same message type with the row's own id.
        create.set(UIKey::kSelectedRowId, -1);
        sendMessage(create);
        return true;
    }
    default:
        return false;
    }
}

// Moves the front table out and the back table in, then swaps their roles. The tables are looked
// up before the swap, while animationFinished() relies on it having happened.
void UIMediaBrowserPopup::slide(bool forward)
{
    UITable* leaving = frontTableItem();
    UITable* entering = backTableItem();
    if (leaving == nullptr || entering == nullptr || m_clipRect == nullptr) {
        // Without both tables and the clip window nothing can move, but the roles still change, so
        // the front table stays in step with the stack.
        m_frontTable = m_frontTable == 1 ? 2 : 1;
        return;
    }
    leaving->setHidden(false);
    entering->setHidden(false);
    // The sign sets the direction. With a window at x 10 and 300 wide, the centre is 160: forward,
    // the new table starts at 310 and the old one's centre goes to -140; backward, the new one
    // starts at -290 and the old centre goes to 460.
    const float d = forward ? m_clipRect->getWidth() : -m_clipRect->getWidth();
    const UIPoint centre = m_clipRect->getCenter();
    leaving->animateFrame(
        UIPoint(centre.x - d, leaving->getCenter().y), leaving->getSize(), kSlideSeconds, kSlideEasing, false);
    entering->setOrigin(UIPoint(m_clipRect->getOrigin().x + d, m_clipRect->getOrigin().y));
    entering->animateFrame(centre, entering->getSize(), kSlideSeconds, kSlideEasing, false);
    m_frontTable = m_frontTable == 1 ? 2 : 1;
}

void UIMediaBrowserPopup::showFolderName(const String& text)
{
    if (m_folderName == nullptr) {
        return;
    }
    // The full text is set first because its rendered width decides both the alignment and the
    // cut.
    m_folderName->setText(text);
    Size<float> rendered;
    if (!m_folderName->getTextSize(rendered)) {
        return;
    }
    const float w = rendered.width;
    const float left = m_backButton != nullptr ? m_backButton->getOrigin().x + m_backButton->getWidth() + kNameGap
                                               : getOrigin().x + kNameGap;
    const float right = m_addButton != nullptr ? m_addButton->getOrigin().x : getOrigin().x + getWidth();
    const float centreX = getCenter().x;
    const UIPoint origin = m_folderName->getOrigin();
    // A centred name must not reach past left with its half width. With the centre at 160 and left
    // at 60, a width of 200 still fits centred, while 240 is aligned left at 60.
    if (w > 2.0f * (centreX - left)) {
        m_folderName->setAlignLeft(true);
        m_folderName->setAlignRight(false);
        m_folderName->setOrigin(UIPoint(left, origin.y));
    } else {
        m_folderName->setAlignLeft(false);
        m_folderName->setAlignRight(false);
        m_folderName->setCenter(UIPoint(centreX, m_folderName->getCenter().y));
    }
    const float available = right - kNameGap - left;
    const auto bytes = text.length();
    if (w > available && bytes > 0) {
        // Cuts by the average width per unit of length and gives up two units for the dots. A
        // width of 240 at length 30 makes 8 each; with 215 available that is 26.9, rounded to 27,
        // so 25 are kept. With room for fewer than two, only the dots remain.
        const float per = w / static_cast<float>(bytes);
        int keep = 0;
        if (per > 0.0f && available / per >= 2.0f) {
            keep = static_cast<int>(available / per + 0.5f) - 2;
        }
        m_folderName->setText(text.left(keep > 0 ? keep : 0) + String("..."));
    }
}

// --- Table data ---

bool UIMediaBrowserPopup::showsQueueRow(const UITable* table) const
{
    // The test for 0 keeps a table without a list from matching before the root list has been
    // made.
    return table != nullptr && table->getId() == kTablePlaylists && m_rootPlaylistsList != 0
        && table->getListId() == m_rootPlaylistsList;
}

int UIMediaBrowserPopup::numberOfRows(UITable* table)
{
    if (!isPickerTable(table) || m_dataSource == nullptr) {
        return 0;
    }
    // The popup's own row is added on top: five rows in the source make six here, and table row 5
    // is source row 4.
    return m_dataSource->numberOfRows(table) + (showsQueueRow(table) ? 1 : 0);
}

zo::vekit::UITableRowInfo* UIMediaBrowserPopup::rowInfo(UITable* table, int)
{
    // Only the cell type is set here and the popup keeps no pointer to the record; fillRow()
    // supplies the content.
    auto* info = new UIMediaTableRowInfo();
    info->setCellType(table != nullptr && table->getId() == kTableFolders ? "MediaTCFolder" : "MediaTCPlaylist");
    return info;
}

void UIMediaBrowserPopup::fillRow(UITable* table, int row, zo::vekit::UITableRowInfo* info)
{
    if (!isPickerTable(table) || m_dataSource == nullptr || info == nullptr) {
        return;
    }
    if (showsQueueRow(table)) {
        if (row == 0) {
            // Row records are reused: nothing of a former row may stay.
            info->title = "Now Playing";
            info->rowId = kNowPlayingRowId;
            if (auto* media = dynamic_cast<UIMediaTableRowInfo*>(info)) {
                media->artistText = String();
                media->albumText = String();
                media->iconPath = String();
                media->rowState = 0;
                media->assetId = AssetResID();
                media->unavailable = 0;
                media->readOnly = 0;
                media->indentLevel = 0;
                media->checkable = 0;
            }
        } else {
            // Row 0 belongs to the popup, so the source is asked for the row one above.
            m_dataSource->fillRow(table, row - 1, info);
        }
    } else {
        m_dataSource->fillRow(table, row, info);
    }
    if (auto* media = dynamic_cast<UIMediaTableRowInfo*>(info)) {
        // Set after the source has filled the record and from the table's own row, so the shading
        // keeps alternating across the added row.
        media->shade = row % 2 == 0 ? 1 : 0;
    }
}

int UIMediaBrowserPopup::createList(int type)
{
    const int list = m_dataSource != nullptr ? m_dataSource->createList(type) : 0;
    // Only the root list is remembered. Child lists come from createChildList() and leave the id
    // alone, so folders get no "Now Playing" row.
    if (type == kListPlaylists) {
        m_rootPlaylistsList = list;
    }
    return list;
}

int UIMediaBrowserPopup::createChildList(int listId, int rowId)
{
    return m_dataSource != nullptr ? m_dataSource->createChildList(listId, rowId) : 0;
}

void UIMediaBrowserPopup::rowTapped(UITable* table, const UIPoint&, int rowId, int)
{
    if (table == nullptr) {
        return;
    }
    // In the folder picker a tap is the choice itself and never leads deeper.
    if (table->getId() == kTableFolders) {
        UIMessage chosen(kUIMsgPopupItemChosen);
        chosen.set(UIKey::kDataSetId, table->getListId());
        chosen.set(UIKey::kSelectedRowId, rowId);
        sendMessage(chosen);
        return;
    }
    if (table->getId() != kTablePlaylists) {
        return;
    }
    zo::vekit::UITableRowInfo* info = nullptr;
    const auto* media = table->findRowInfo(rowId, &info) ? dynamic_cast<UIMediaTableRowInfo*>(info) : nullptr;
    // Whatever is not known to be a folder is a choice, which includes "Now Playing" with its
    // state of 0 and a row whose record is not found.
    if (media == nullptr || (media->rowState & AssetDataSource::kRowIsFolder) == 0) {
        UIMessage create(kUIMsgPopupCreatePlaylist);
        create.set(UIKey::kDataSetId, table->getListId());
        create.set(UIKey::kSelectedRowId, rowId);
        sendMessage(create);
        return;
    }
    const String title = media->title;
    // Worked out from the tapped table, so the child list goes into the other one.
    UITable* behind = table == m_firstTable ? m_secondTable : m_firstTable;
    if (behind == nullptr) {
        return;
    }
    behind->setId(kTablePlaylists);
    behind->showChildList(table->getListId(), rowId);
    // Notes the chosen row in the level being left, found by its list id; parentFolderId() reads
    // it from there.
    for (std::size_t i = 0; i < m_stack.size(); ++i) {
        if (m_stack[i]->datasetId == table->getListId()) {
            m_stack[i]->selectedId = rowId;
            break;
        }
    }
    showFolderName(title);
    auto* level = zo::vekit::addOwned(m_stack, std::make_unique<UIPopupSelectMap>());
    // The child list exists only since showChildList() above, so its id can be stored now and
    // released when the level is left.
    level->datasetId = behind->getListId();
    level->title = title;
    hideItem(m_backButton, m_stack.size() < 2);
    slide(true);
}

zo::vekit::UITableCell* UIMediaBrowserPopup::createCell(UITable*)
{
    return new UIMediaTableCell(kPickerCellStyle);
}

} // namespace zo::kesk
