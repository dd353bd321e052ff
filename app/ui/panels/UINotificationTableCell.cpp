/*
 * Draws one row of the notification table, either as a topic or as a coloured section header. The
 * constructor builds the children for both looks from one layout and keeps pointers to them;
 * setRowInfo then writes the row's texts and hides the look that does not apply. Each call sets
 * the visibility of both looks, so a cell can be refilled with a row of another kind. A child that
 * was not found stays null and is skipped.
 */
#include "UINotificationTableCell.h"

#include "FindLayoutChild.h"
#include "UINotificationRowInfo.h"
#include "vekit/base/Device.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

namespace {

constexpr const char* kLayoutFile = "NotificationTableCell.xml";
// The phone drawer is 320 points wide; the text starts 16 in and ends
// before the arrow, 30 points from the row's right end.
constexpr float kPhoneBodyWidth = 270;

// Shared by the cells of this file, unlike a Resource built anew in each constructor.
LoadOnce<Resource> s_layout;

// Channels run from 0 to 255 and are divided by 255 on use: kind 1 has red 221, which becomes
// about 0.87. Entry 0 only pads the table so that a row kind can index it directly.
struct SectionColour {
    unsigned char r, g, b;
};
// Header colours by row kind 1..4.
constexpr SectionColour kSectionColours[5]
    = { {}, { 221, 80, 53 }, { 42, 128, 152 }, { 238, 74, 42 }, { 25, 206, 18 } };

void show(zo::vekit::UIItem* item, bool shown)
{
    if (item != nullptr) {
        item->setHidden(!shown);
    }
}

} // namespace

UINotificationTableCell::UINotificationTableCell()
{
    // The children must exist before the lookups below can find them by name.
    s_layout.get(kLayoutFile).instantiate(this);
    m_titleLabel = findLayoutChild<zo::vekit::UITextLabel>(this, "title", kLayoutFile);
    m_section = findLayoutChild<zo::vekit::UITextLabel>(this, "section", kLayoutFile);
    m_body = findLayoutChild<zo::vekit::UITextLabel>(this, "bodytext", kLayoutFile);
    m_normalBackground = findLayoutChild<zo::vekit::UIStretchImage>(this, "bkgnormal", kLayoutFile);
    m_sectionBackground = findLayoutChild<zo::vekit::UIImage>(this, "bkgsection", kLayoutFile);
    m_highlights[UINotificationRowInfo::kUndiscoveredHeader]
        = findLayoutChild<zo::vekit::UIStretchImage>(this, "highlightorange", kLayoutFile);
    m_highlights[UINotificationRowInfo::kFeaturesHeader]
        = findLayoutChild<zo::vekit::UIStretchImage>(this, "highlightblue", kLayoutFile);
    m_highlights[UINotificationRowInfo::kWarningsHeader]
        = findLayoutChild<zo::vekit::UIStretchImage>(this, "highlightred", kLayoutFile);
    m_highlights[UINotificationRowInfo::kNewsfeedHeader]
        = findLayoutChild<zo::vekit::UIStretchImage>(this, "highlightgreen", kLayoutFile);
    m_arrow = findLayoutChild<zo::vekit::UIImage>(this, "arrow", kLayoutFile);
    // Only the pad overrides the title's area; on other devices it keeps what the layout gave it.
    if (zo::vekit::Device::instance().isPad() && m_titleLabel != nullptr) {
        m_titleLabel->setTextAreaSize(300, 32);
    }
    setTextAreas();
}

zo::vekit::UIStretchImage* UINotificationTableCell::highlight(int kind) const
{
    // Slot 0 is never filled, and a kind outside 1 to 4 must not index the array.
    return kind >= 1 && kind <= 4 ? m_highlights[kind] : nullptr;
}

void UINotificationTableCell::setTextAreas()
{
    if (m_body == nullptr) {
        return;
    }
    if (zo::vekit::Device::instance().isPad()) {
        m_body->setTextAreaSize(300, 64);
    } else {
        // The width of the drawer's row, so that a topic's text keeps to
        // two lines inside the row's border.
        m_body->setTextAreaSize(kPhoneBodyWidth, 48);
    }
}

void UINotificationTableCell::layoutContents()
{
    // The base lays out first, so the hiding of its title below has the last word.
    UITableCell::layoutContents();
    layoutChildren(getOrigin(), getSize());
    // This cell brings its own labels.
    if (m_title != nullptr) {
        m_title->setHidden(true);
    }
}

void UINotificationTableCell::setRowInfo(const zo::vekit::UITableRowInfo& info)
{
    UITableCell::setRowInfo(info);
    setTextAreas();
    // The pointer form of the cast yields null for a plain row info, which is then shown as a
    // topic instead of failing.
    const auto* row = dynamic_cast<const UINotificationRowInfo*>(&info);
    const int kind = row != nullptr ? row->kind : UINotificationRowInfo::kItem;
    if (m_titleLabel != nullptr) {
        m_titleLabel->setText(info.title);
    }
    // Both labels receive the title; the visibility set below decides which of them is seen.
    if (m_section != nullptr) {
        m_section->setText(info.title);
    }
    if (m_body != nullptr) {
        m_body->setText(info.detail);
    }
    const bool item = kind == UINotificationRowInfo::kItem;
    show(m_titleLabel, item);
    show(m_body, item);
    show(m_normalBackground, item);
    show(m_arrow, item);
    show(m_section, !item);
    show(m_sectionBackground, !item);
    // At most one highlight stays visible. For kind 3 that is the red one, and for a topic, kind
    // 0, all four are hidden.
    for (int k = 1; k <= 4; ++k) {
        show(m_highlights[k], k == kind);
    }
    if (kind >= 1 && kind <= 4 && m_section != nullptr) {
        const SectionColour& c = kSectionColours[kind];
        m_section->setColorFloats(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    }
    if (m_title != nullptr) {
        m_title->setHidden(true);
    }
}

} // namespace zo::kesk
