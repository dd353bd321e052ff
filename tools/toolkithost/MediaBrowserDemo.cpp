/*
 * Runs a media browser over made-up lists that exist only as a map from list id to type. Creating
 * a list just records its type under a new id; row counts, cell styles and row contents are
 * computed from that type and the row number whenever the browser asks. Attaching builds the
 * browser and stores the wanted mode, which a later update applies once the first layout is done.
 * Asset ids encode type and row, so lookups between assets and rows are plain arithmetic with no
 * stored rows.
 */
#include "MediaBrowserDemo.h"

#include <cstdio>
#include <string>

#include "app/ui/browser/UIMediaBrowserPhone.h"
#include "app/ui/browser/UIMediaBrowserTablet.h"
#include "app/ui/browser/UIMediaModeBar.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "tools/screen_tour/MediaRowStyle.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UILayoutParams.h"
#include "vekit/ui/UITable.h"

namespace {

constexpr int kLibraryRows = 30;

const char* const kBrowserTitles[]
    = { "Night Drive", "A Very Long Title That Will Not Fit Into Its Row At All", "Sunrise (Extended Mix)",
          "Kaleidoskop", "Über den Wolken", "Tides", "Move Your Body All Night Long Tonight", "Zero" };
const char* const kBrowserArtists[] = { "Marlowe", "The Quiet Orchestra Of Distant Places", "Ivy", "DJ Kettle" };

} // namespace

MediaBrowserDemo::MediaBrowserDemo()
    : AssetDataSource(nullptr, nullptr)
{
}

MediaBrowserDemo::~MediaBrowserDemo() = default;

bool MediaBrowserDemo::attach(zo::vekit::UIItem& frame, int mode)
{
    // Checked before anything is built, so a rejected mode leaves the frame untouched. Every
    // accepted mode is nonzero, which lets m_pendingMode use 0 for "nothing pending".
    switch (mode) {
    case 258:
    case 259:
    case 260:
    case 261:
    case 263:
    case 265:
        break;
    default:
        std::fprintf(stderr, "--media-browser: mode %d is not one of 258, 259, 260, 261, 263, 265\n", mode);
        return false;
    }
    zo::kesk::UIMediaBrowser* browser = nullptr;
    if (zo::vekit::Device::instance().isPad()) {
        browser = new zo::kesk::UIMediaBrowserTablet();
    } else {
        browser = new zo::kesk::UIMediaBrowserPhone();
    }
    zo::vekit::UILayoutParams fill;
    fill.leftMargin = 0;
    fill.topMargin = 0;
    fill.widthFraction = 1;
    fill.heightFraction = 1;
    browser->setLayoutParams(fill);
    frame.addChild(browser);
    browser->setDataSource(this);
    // The button for mode 258 is switched on explicitly here; the other modes use their buttons as
    // the browser sets them up.
    if (mode == 258) {
        browser->modeBar()->setButtonShown(258, true);
    }
    m_browser = browser;
    m_pendingMode = mode;
    return true;
}

void MediaBrowserDemo::update()
{
    if (m_browser == nullptr) {
        return;
    }
    // The mode is held back until the first layout has happened, then applied once as if its
    // button had been released. Mode 259 is simply cleared, with no message sent.
    if (m_pendingMode != 0 && !m_browser->isFirstLayoutPending()) {
        if (m_pendingMode != 259) {
            zo::vekit::UIMessage press(kUIMsgButtonReleased);
            press.set(UIKey::kId, m_pendingMode);
            m_browser->handleMessage(press);
        }
        m_pendingMode = 0;
    }
    m_browser->update(false, false, false);
}

int MediaBrowserDemo::makeList(int type)
{
    // Ids count up from 1 and are not reused, and entries stay in the map, so an id remains valid
    // for the life of this object.
    const int id = m_nextList++;
    m_listTypes[id] = type;
    return id;
}

int MediaBrowserDemo::numberOfRows(zo::vekit::UITable* table)
{
    // An id that makeList did not hand out gives an empty table.
    return m_listTypes.count(table->getListId()) != 0 ? kLibraryRows : 0;
}

zo::vekit::UITableRowInfo* MediaBrowserDemo::rowInfo(zo::vekit::UITable* table, int)
{
    auto* info = new zo::kesk::UIMediaTableRowInfo();
    auto found = m_listTypes.find(table->getListId());
    // An unknown list falls back to type 1, the same default fillRow uses, so cell style and
    // contents agree.
    info->setCellType(screen_tour::mediaRowStyleOf(found != m_listTypes.end() ? found->second : 1).cellType);
    return info;
}

void MediaBrowserDemo::fillRow(zo::vekit::UITable* table, int row, zo::vekit::UITableRowInfo* info)
{
    auto* media = static_cast<zo::kesk::UIMediaTableRowInfo*>(info);
    auto found = m_listTypes.find(table->getListId());
    const int type = found != m_listTypes.end() ? found->second : 1;
    // Row ids start at 100, and getRowAsset and findRowsOfAsset rely on that offset. The moduli
    // below for titles and artists must match the lengths of their arrays.
    media->rowId = 100 + row;
    media->title = kBrowserTitles[row % 8];
    media->artistText = kBrowserArtists[row % 4];
    media->albumText = "Album " + std::to_string(row / 4 + 1);
    // Row 9 gives 2 + 9 % 7 = 4 minutes and 63 % 60 = 3 seconds, shown as "4:03".
    media->durationText = zo::vekit::String::format("%d:%02d", 2 + row % 7, row * 7 % 60);
    media->bpm = 118.0f + static_cast<float>(row);
    media->musicalKey = row % 24;
    media->shade = row % 2;
    // The number is 1000 * type + row + 1: row 5 of a type 2 list becomes 2006. Rows stay far
    // below 1000, so types cannot overlap.
    media->assetId = AssetResID(1000 * type + row + 1, screen_tour::mediaRowStyleOf(type).restype);
    // In type 8 lists rows 0, 4, 8 and so on are folders.
    if (type == 8 && row % 4 == 0) {
        media->rowState = kRowIsFolder;
        media->checkState = 0x10000;
    }
}

int MediaBrowserDemo::createList(int type)
{
    return makeList(type);
}

int MediaBrowserDemo::createChildList(int listId, int)
{
    auto found = m_listTypes.find(listId);
    // A child of a type 8 list gets type 2; a child of any other list, known or not, gets type 1.
    return makeList(found != m_listTypes.end() && found->second == 8 ? 2 : 1);
}

int MediaBrowserDemo::createSearchList(int, zo::vekit::String)
{
    return makeList(21);
}

bool MediaBrowserDemo::findRowsOfAsset(int32_t listId, const AssetResID& resID, std::vector<int32_t>& rows)
{
    auto found = m_listTypes.find(listId);
    if (found == m_listTypes.end()) {
        return false;
    }
    // Undoes the numbering of fillRow: 2006 in a type 2 list gives row 5, reported as row id 105.
    // An asset numbered for another type lands outside the row range and is refused, as 8004 gives
    // 6003 here.
    const int row = resID.resid - 1000 * found->second - 1;
    if (row < 0 || row >= kLibraryRows) {
        return false;
    }
    rows.push_back(100 + row);
    return true;
}

bool MediaBrowserDemo::getRowAsset(int32_t listId, int32_t rowNumber, AssetResID& out)
{
    auto found = m_listTypes.find(listId);
    if (found == m_listTypes.end() || rowNumber < 100 || rowNumber >= 100 + kLibraryRows) {
        return false;
    }
    // Subtracting 99 removes the row id base of 100 and adds the 1 that asset numbers start from:
    // row id 105 in a type 2 list gives 2006.
    out = AssetResID(1000 * found->second + rowNumber - 99, screen_tour::mediaRowStyleOf(found->second).restype);
    return true;
}

bool MediaBrowserDemo::getListType(int32_t listId, uint32_t& type)
{
    auto found = m_listTypes.find(listId);
    if (found == m_listTypes.end()) {
        return false;
    }
    type = static_cast<uint32_t>(found->second);
    return true;
}
