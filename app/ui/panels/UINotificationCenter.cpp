/*
 * Shows the notification topics as a table of sections and slides over to a detail page when a
 * topic is tapped. The sections read in configure are the single store: the table pulls its rows
 * from them through the data source calls, and taps come back with a row id that packs section and
 * item index. Calls that change items only set m_dirty, and update then reloads the table once.
 * Buttons on the detail page arrive in handleMessage, which acts on the item remembered by the
 * last tap that opened the page and mostly returns to the list.
 */
#include "UINotificationCenter.h"

#include <memory>
#include <stdexcept>

#include "FindLayoutChild.h"
#include "PanelViewTypes.h"
#include "UINotificationPage2.h"
#include "UINotificationRowInfo.h"
#include "UINotificationTableCell.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Device.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

// Runs during static initialisation and ties the class to its layout name. The registrar is a
// function-local static, so it lives until the program ends.
const bool kUINotificationCenterRegistered = [] {
    static zo::vekit::UIItemRegistrar<UINotificationCenter> registrar("uinotificationcenter");
    return true;
}();

namespace {

constexpr const char* kListLayoutFile = "NotificationCenter.xml";
constexpr const char* kDetailLayoutFile = "NotificationCenterDetail.xml";
constexpr const char* kNotificationFile = "NotificationFile.xml";
constexpr float kSlideTime = 0.15f; // seconds
constexpr int kEaseInOut = 3;
constexpr float kTabletRowHeight = 64.0f; // points
constexpr float kPhoneRowHeight = 80.0f;

// Shared by every centre: the detail layout is only ever applied.
LoadOnce<Resource> s_listLayout;
LoadOnce<Resource> s_detailLayout;

// Matched against the UIKey::kId value of button messages, so a changed number must also change
// wherever the button gets its id.
enum ButtonId {
    kBack = 1500,
    kWatchVideo = 1501,
    kOpenLink = 1600,
    kVideoLink = 16000,
    kWebLink = 16001,
    kAction = 16003,
    kTourLink = 16004,
};

// Counts just the items with their shown flag set. The row arithmetic in numberOfRows and fillRow
// both rest on this count and must keep agreeing on it.
int shownCount(const UINotifySection* section)
{
    int count = 0;
    for (const UINotifyItem* item : section->items) {
        count += item->shown ? 1 : 0;
    }
    return count;
}

// Section types are strings from the notification file, hence the chain of comparisons. A section
// of another type still gets a header row, but with the kind of a plain item.
int headerKind(const UINotifySection* section)
{
    if (section->type == UINotificationCenter::kUndiscovered) {
        return UINotificationRowInfo::kUndiscoveredHeader;
    }
    if (section->type == UINotificationCenter::kFeatures) {
        return UINotificationRowInfo::kFeaturesHeader;
    }
    if (section->type == UINotificationCenter::kWarnings) {
        return UINotificationRowInfo::kWarningsHeader;
    }
    if (section->type == UINotificationCenter::kNewsfeed) {
        return UINotificationRowInfo::kNewsfeedHeader;
    }
    return UINotificationRowInfo::kItem;
}

// Negative, so rowTapped can tell a header from a packed id.
constexpr int kHeaderRowId = -1;
// The low 16 bits of a row id hold the item index and the bits above hold the section index, which
// leaves room for item indices up to 65535. The mask must change together with the bit count.
constexpr int kIndexBits = 16;
constexpr int kIndexMask = 0xffff;

} // namespace

UINotificationCenter::UINotificationCenter()
{
    // The result is not needed yet; rowTapped asks for the same layout when the first topic opens.
    s_detailLayout.get(kDetailLayoutFile);
    s_listLayout.get(kListLayoutFile).instantiate(this);
    m_table = findLayoutChild<zo::vekit::UITable>(this, "browser", kListLayoutFile);
    m_backButton = findLayoutChild<zo::vekit::UIButton>(this, "backbtn", kListLayoutFile);
    m_title = findLayoutChild<zo::vekit::UITextLabel>(this, "title", kListLayoutFile);
    m_page = findLayoutChild<UINotificationPage2>(this, "page2", kListLayoutFile);
    if (m_table != nullptr) {
        m_table->setDelegate(this);
        m_table->setDataSource(this);
        const float rowHeight = zo::vekit::Device::instance().isPad() ? kTabletRowHeight : kPhoneRowHeight;
        m_table->setDefaultRowHeight(zo::vekit::Size<float>(0, rowHeight));
    }
    m_dirty = false;
}

UINotificationCenter::~UINotificationCenter()
{
    // The table outlives this part of the centre; it must not call back.
    if (m_table != nullptr) {
        m_table->setDataSource(nullptr);
        m_table->setDelegate(nullptr);
    }
}

// Stores the path before reading, so reloadNotifications can read the same file later. An
// unreadable file throws here, while reloadNotifications accepts it.
void UINotificationCenter::configure(
    const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders)
{
    UIItem::configure(item, folders);
    if (!folders) {
        throw std::runtime_error("could not find requested resource");
    }
    // A missing file throws from the lookup and fails the owner's layout.
    m_filePath = folders->findResource(zo::vekit::String(kNotificationFile));
    m_sections.clear();
    if (!readNotificationFile(m_filePath, m_sections)) {
        throw std::runtime_error("UINotificationCenter : unable to load notification resources");
    }
    if (m_table != nullptr) {
        m_table->reloadData();
    }
}

// Starts again from the file: shown flags, warning texts and moves between sections made at run
// time are lost. Without an earlier configure the path is empty and the list just becomes empty.
void UINotificationCenter::reloadNotifications()
{
    m_sections.clear();
    if (!m_filePath.isEmpty()) {
        readNotificationFile(m_filePath, m_sections); // a failed read leaves the list empty
    }
    if (m_table != nullptr) {
        m_table->reloadData();
    }
}

void UINotificationCenter::layoutContents()
{
    UIItem::layoutContents();
    // Table and page are both clipped to the centre's own rectangle, so whichever is slid outside
    // it does not draw over its surroundings.
    const zo::vekit::UIRect own(getOrigin(), getSize());
    if (m_table != nullptr) {
        m_table->setClipRect(own);
    }
    if (m_page != nullptr) {
        m_page->setClipRect(own);
    }
}

// Returns the first section of that type, or null when the file has none, so callers have to
// check.
UINotifySection* UINotificationCenter::findSection(const char* type) const
{
    for (UINotifySection* section : m_sections) {
        if (section->type == type) {
            return section;
        }
    }
    return nullptr;
}

// A section takes one header row plus its shown items, and none at all when nothing in it is
// shown. Sections with 2, 0 and 3 shown items give 3 + 0 + 4 = 7 rows.
int UINotificationCenter::numberOfRows(zo::vekit::UITable*)
{
    int rows = 0;
    for (const UINotifySection* section : m_sections) {
        const int shown = shownCount(section);
        rows += shown > 0 ? shown + 1 : 0;
    }
    return rows;
}

// Hands out an empty info; fillRow puts in the texts, the id and the kind.
zo::vekit::UITableRowInfo* UINotificationCenter::rowInfo(zo::vekit::UITable*, int)
{
    return new UINotificationRowInfo();
}

// Walks the sections, with first as the header row of the current one, until the row falls inside.
// With 2, 0 and 3 shown items, row 5 lies beyond 0 + 2, so first becomes 3; the empty section is
// skipped, and 5 is within 3 + 3. It is the second shown item there, as k = 5 - 3 - 1 = 1.
void UINotificationCenter::fillRow(zo::vekit::UITable*, int row, zo::vekit::UITableRowInfo* info)
{
    auto* notification = dynamic_cast<UINotificationRowInfo*>(info);
    if (info == nullptr) {
        return;
    }
    int first = 0; // the section's header row
    for (size_t s = 0; s < m_sections.count(); ++s) {
        const UINotifySection* section = m_sections[s];
        const int shown = shownCount(section);
        if (shown == 0) {
            continue;
        }
        if (row > first + shown) {
            first += shown + 1;
            continue;
        }
        if (row == first) {
            info->title = section->title;
            info->rowId = kHeaderRowId;
            if (notification != nullptr) {
                notification->kind = headerKind(section);
            }
            return;
        }
        int k = row - first - 1;
        for (size_t i = 0; i < section->items.count(); ++i) {
            const UINotifyItem* item = section->items[i];
            // The order of the two tests matters: a hidden item leaves k alone, so k counts down
            // over shown items only.
            if (!item->shown || k-- > 0) {
                continue;
            }
            info->title = item->title;
            info->detail = item->text;
            // Packs the index into items, not the position among the shown ones, so the id still
            // finds the item when others are hidden. Section 2, item 3 gives 2 * 65536 + 3 =
            // 131075.
            info->rowId = static_cast<int>(s << kIndexBits | i);
            if (notification != nullptr) {
                notification->kind = UINotificationRowInfo::kItem;
            }
            return;
        }
        return;
    }
}

void UINotificationCenter::sendText(uint32_t type, const zo::vekit::String& text)
{
    zo::vekit::UIMessage message(type);
    message.set(UIKey::kText, text);
    sendMessage(message);
}

void UINotificationCenter::rowTapped(zo::vekit::UITable*, const zo::vekit::UIPoint&, int rowId, int)
{
    if (rowId < 0) {
        return; // a header
    }
    // Undoes the packing of fillRow: 131075 gives section 2 and item 3. Items can be removed after
    // a row was filled, so both indices are checked, the section first because it is used to reach
    // the items.
    const size_t s = static_cast<size_t>(rowId >> kIndexBits);
    const size_t i = static_cast<size_t>(rowId & kIndexMask);
    if (s >= m_sections.count() || i >= m_sections[s]->items.count()) {
        return;
    }
    const UINotifySection* section = m_sections[s];
    const UINotifyItem* item = section->items[i];
    if (m_page == nullptr) {
        return;
    }
    // An item layout takes precedence over an image. An item with neither has no detail page: its
    // id goes out as a link message and the list stays, with m_currentItemId unchanged.
    if (!item->xmluiitem.isEmpty()) {
        m_page->showItemLayout(item->xmluiitem, item->height);
    } else if (!item->linkimage.isEmpty()) {
        m_page->showImage(item->linkimage);
    } else {
        sendText(kUIMsgNotificationLink, item->id);
        return;
    }
    // The section is never null here, so a file without a warnings section simply hides the
    // button.
    m_page->setOkButtonVisible(section == findSection(kWarnings));
    // Kept for the page's buttons, whose messages are answered later in handleMessage with this
    // id.
    m_currentItemId = item->id;
    // Sets the new positions first; the animated relayout then moves the children there.
    s_detailLayout.get(kDetailLayoutFile).applyLayout(this);
    relayoutAnimated(kSlideTime, kEaseInOut);
    ::Analytics::logEvent(zo::vekit::String("Select Notify Topic"), false);
}

zo::vekit::UITableCell* UINotificationCenter::createCell(zo::vekit::UITable*)
{
    return new UINotificationTableCell();
}

void UINotificationCenter::backToList(float duration)
{
    s_listLayout.get(kListLayoutFile).applyLayout(this);
    relayoutAnimated(duration, kEaseInOut);
}

// Returns true only for the button releases handled here; other messages and unknown ids give
// false. Video, tour and web links leave the detail page open, while the other buttons go back to
// the list.
bool UINotificationCenter::handleMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() != kUIMsgButtonReleased) {
        return false;
    }
    int id = 0;
    readParam(message, UIKey::kId, id);
    zo::vekit::String link;
    readParam(message, UIKey::kStringTag, link);
    switch (id) {
    case kBack:
        backToList(kSlideTime);
        return true;
    case kWatchVideo:
        sendText(kUIMsgNotificationVideo, m_currentItemId);
        backToList(kSlideTime);
        return true;
    case kOpenLink:
        sendText(kUIMsgNotificationLink, m_currentItemId);
        // No slide here: the list is back at once, unlike after the other buttons.
        backToList(0.0f);
        return true;
    case kVideoLink:
    case kTourLink: {
        zo::vekit::UIMessage open(kUIMsgOpenVideo);
        open.set(UIKey::kStringTag, link);
        open.set(UIKey::kEnable, true);
        sendMessage(open);
        // The pressed button is passed on by serial, so the page can look it up again in
        // clearActiveLink without holding a pointer to it.
        int serial = 0;
        readParam(message, UIKey::kSerial, serial);
        if (m_page != nullptr) {
            m_page->setActiveLink(serial);
        }
        return true;
    }
    case kWebLink: {
        zo::vekit::UIMessage open(kUIMsgOpenUrl);
        open.set(UIKey::kStringTag, link);
        sendMessage(open);
        return true;
    }
    case kAction:
        sendText(kUIMsgNotificationAction, m_currentItemId);
        backToList(kSlideTime);
        return true;
    default:
        return false;
    }
}

void UINotificationCenter::update()
{
    if (m_table != nullptr) {
        m_table->updateTick();
    }
    if (m_page != nullptr) {
        m_page->update();
    }
    // Several changes between two calls cost one reload. The scroll row is read before the reload
    // and restored after it, so the list stays where the user left it.
    if (m_dirty && m_table != nullptr) {
        const float row = m_table->getScrollRow();
        m_table->reloadData();
        m_table->scrollToRow(false, row, 0.0);
    }
    m_dirty = false;
}

// Moves a feature from the undiscovered to the discovered section and drops news with the same id.
// The move needs both sections; if one is missing, the item stays where it is. The news part runs
// either way.
void UINotificationCenter::discoverFeature(const zo::vekit::String& id)
{
    UINotifySection* undiscovered = findSection(kUndiscovered);
    UINotifySection* features = findSection(kFeatures);
    UINotifySection* news = findSection(kNewsfeed);
    if (undiscovered != nullptr && features != nullptr) {
        for (size_t i = 0; i < undiscovered->items.count();) {
            const UINotifyItem* item = undiscovered->items[i];
            if (item->id == id) {
                // The copy has to be made before the removal, since item points into the section
                // it is removed from.
                zo::vekit::addOwned(features->items, std::make_unique<UINotifyItem>(*item));
                // The index stays put after a removal, because the next item has moved into this
                // place.
                undiscovered->items.removeAt(i);
            } else {
                ++i;
            }
        }
        m_dirty = true;
    }
    if (news != nullptr) {
        for (size_t i = 0; i < news->items.count();) {
            if (news->items[i]->id == id) {
                news->items.removeAt(i);
            } else {
                ++i;
            }
        }
        m_dirty = true;
    }
}

// Shows or hides the items with this id in every section except the undiscovered one, not just
// among the warnings.
void UINotificationCenter::setWarningActive(const zo::vekit::String& id, const bool& active)
{
    const UINotifySection* undiscovered = findSection(kUndiscovered);
    for (UINotifySection* section : m_sections) {
        if (section == undiscovered) {
            continue;
        }
        for (UINotifyItem* item : section->items) {
            if (!(item->id == id)) {
                continue;
            }
            item->shown = active;
            m_dirty = true;
            if (active) {
                ::Analytics::logEvent(zo::vekit::String("Warning Message"), zo::vekit::String("warning"), id, false);
            }
        }
    }
}

// Replaces the text in memory only, and does not show the item; setWarningActive does that. A
// reload from the file brings the old text back.
void UINotificationCenter::setWarningText(const zo::vekit::String& id, const zo::vekit::String& text)
{
    const UINotifySection* section = findSection(kWarnings);
    if (section == nullptr || text.isEmpty()) {
        return;
    }
    for (UINotifyItem* item : section->items) {
        if (item->id == id) {
            item->text = text;
            m_dirty = true;
        }
    }
}

int UINotificationCenter::warningCount() const
{
    const UINotifySection* section = findSection(kWarnings);
    return section != nullptr ? shownCount(section) : 0;
}

int UINotificationCenter::newsfeedCount() const
{
    const UINotifySection* section = findSection(kNewsfeed);
    return section != nullptr ? shownCount(section) : 0;
}

// Undiscovered features count whether shown or not, warnings and news only when shown: 2 shown
// warnings, 1 shown news item and 5 undiscovered features give 8.
int UINotificationCenter::badgeCount() const
{
    const UINotifySection* undiscovered = findSection(kUndiscovered);
    const int features = undiscovered != nullptr ? static_cast<int>(undiscovered->items.count()) : 0;
    return warningCount() + newsfeedCount() + features;
}

// Counterpart of the setActiveLink call that handleMessage makes for video and tour links.
void UINotificationCenter::clearActiveLink()
{
    if (m_page != nullptr) {
        m_page->clearActiveLink();
    }
}

} // namespace zo::kesk
