/*
 * Builds the parts of one row's view, fills them from the row's info and places them inside the
 * cell's frame. The setters keep the row's state in members, and layoutContents turns style,
 * selection, highlight and size into images and positions. Selection and style changes run it at
 * once, while new row info waits for the next layout. In style 1 the detail label copies the
 * icon's frame, so its size comes from the row info too.
 */
#include "vekit/ui/UITableCell.h"

#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemParts.h"
#include "vekit/ui/UITableRowInfo.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::vekit {

namespace {

// The title's left inset in points: plain style, and beside the icon.
constexpr float kTitleInset = 15.0f;
constexpr float kTitleInsetWithIcon = 53.0f;
// The title's font size as a fraction of the row height.
constexpr float kTitleHeightFraction = 0.33f;
constexpr float kIconCenterX = 26.65f;

} // namespace

UITableCell::UITableCell()
{
    m_background = addPart<UIImage>(this);
    m_title = addPart<UITextLabel>(this);
    m_title->setColorFloats(1, 1, 1, 1);
    m_title->setFont("Helvetica-Bold", 24);
    m_title->setAlignLeft(true);
    m_title->setTextAreaSize(512, 32);
    m_icon = addPart<UIImage>(this);
    m_detail = addPart<UITextLabel>(this);
    m_detail->setColorFloats(0.515625f, 0.5859375f, 0.1171875f, 1);
    m_detail->setFont("Helvetica-Bold", 24);
    m_detail->setAlignLeft(false);
    m_detail->setAlignRight(false);
    m_detail->setHidden(true);
    m_overlay = addPart<UIImage>(this);
    m_overlay->setHidden(true);
}

UITableCell::~UITableCell() = default;

void UITableCell::setRowInfo(const UITableRowInfo& info)
{
    setFont(m_fontName, m_fontSize);
    setTextColor(m_textColor.red, m_textColor.green, m_textColor.blue, m_textColor.alpha);
    m_detail->setFont("Helvetica-Bold", 16);
    m_title->setText(info.title);
    m_detail->setText(info.detail);
    m_rowId = info.rowId;
    // The icon is filled in style 1 only, so setCellStyle has to run before this. The centre set
    // here is provisional: the layout that setSelectionState runs moves the icon to 26.65 points
    // from the left edge.
    if (m_cellStyle == 1) {
        m_icon->setSize(info.iconSize);
        m_icon->setId(info.rowId);
        m_icon->setCenter(UIPoint(getOrigin().x + info.iconSize.width, getCenter().y));
    }
    m_overlay->setHidden(true);
    m_cellMode = info.cellMode;
    m_checkState = info.checkState;
}

void UITableCell::setSelectionState(bool selected, bool highlighted)
{
    m_selected = selected;
    m_highlighted = highlighted;
    layoutContents();
}

void UITableCell::setFont(const String& name, float size)
{
    m_fontName = name;
    m_fontSize = size;
    m_title->setFont(name, size);
}

void UITableCell::setTextColor(float r, float g, float b, float a)
{
    m_textColor = UIColor(r, g, b, a);
    m_title->setColorFloats(r, g, b, a);
}

void UITableCell::setDetailTextColor(float r, float g, float b, float a, float dr, float dg, float db, float da)
{
    setTextColor(r, g, b, a);
    m_detail->setColorFloats(dr, dg, db, da);
}

bool UITableCell::isTapAccepted(const UIPoint&, const UIPoint&)
{
    return true;
}

void UITableCell::setAlternateState(bool on)
{
    m_overlay->setHidden(!on);
    m_alternate = on;
}

void UITableCell::setCellStyle(int style)
{
    m_cellStyle = style;
    m_detail->setHidden(style == 0);
    if (style != 0) {
        m_detail->setTouchable(false);
    }
    layoutContents();
}

void UITableCell::layoutContents()
{
    if (!m_overlay || (m_cellStyle != 0 && m_cellStyle != 1)) {
        return;
    }
    const UIPoint origin = getOrigin();
    const UIPoint center = getCenter();
    const float w = getWidth();
    const float h = getHeight();
    const String& backgroundName = m_selected ? m_selectedBackgroundName : m_backgroundName;
    // An empty name keeps the image already there, and an unchanged name is not set again at each
    // layout.
    if (!backgroundName.isEmpty() && backgroundName != m_background->imageName()) {
        m_background->setImage(backgroundName, true);
    }
    m_background->setCenterAndSize(center, getSize());
    const float inset = m_cellStyle == 1 ? kTitleInsetWithIcon : kTitleInset;
    m_title->setOrigin(UIPoint(origin.x + inset, origin.y + 0.2f * h));
    // Keeps the x that the origin call gave and replaces its y, which centres the title
    // vertically.
    m_title->setCenter(UIPoint(m_title->getCenter().x, origin.y + h / 2));
    m_title->setFontPixelSize("Helvetica-Bold", kTitleHeightFraction * h);
    // A square of the row's height against the right edge: in a 320 by 48 cell its centre lies 24
    // points in from that edge.
    m_overlay->setCenterAndSize(UIPoint(center.x + w / 2 - h / 2, center.y), Size<float>(h, h));
    if (m_cellStyle == 1) {
        m_icon->setCenter(UIPoint(origin.x + kIconCenterX, center.y + 1));
        // m_fixedIconAlpha starts as true, so the highlight dims or brightens the icon only after
        // setFixedIconAlpha(false).
        if (!m_fixedIconAlpha) {
            m_icon->setAlpha(m_highlighted ? 1.0f : 0.5f);
        }
        m_detail->setCenterAndSize(m_icon->getCenter(), m_icon->getSize());
    }
}

} // namespace zo::vekit
