/*
 * Draws the text field from the state of a TextEntry, which it reads and does not change: the
 * text, the preedit with its underline, the caret, then the clear button. TextEntry's rectangles
 * have y pointing down and drawing has it pointing up, so toUI converts them just before use,
 * while hit tests stay in TextEntry's coordinates. In draw, the x position in end runs from the
 * text through the preedit to the caret.
 */
#include "app/shell/text_field/TextFieldView.h"

#include <algorithm>

#include "vekit/base/Device.h"
#include "vekit/ui/FontRenderer.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UILabel.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::kesk {

namespace {

// The field's font and colour: bold 14 points, white at 60 %.
constexpr const char* kFontName = "Helvetica-Bold";
constexpr float kFontSize = 14.0f;
constexpr zo::vekit::UIColor kTextColor(1.0f, 1.0f, 1.0f, 0.6f);
constexpr float kCaretWidth = 1.0f;

std::shared_ptr<zo::vekit::Font> fieldFont()
{
    zo::vekit::UIResourceItem item;
    item.font = zo::vekit::String(kFontName);
    item.fontSize = kFontSize;
    return zo::vekit::g_fontRenderer.getFont(item, nullptr);
}

float screenScale()
{
    const float scale = zo::vekit::Device::instance().screenScale();
    // draw divides by this value, so a scale of zero or less counts as 1.
    return scale > 0 ? scale : 1.0f;
}

} // namespace

TextFieldView::TextFieldView(const TextEntry& entry)
    : m_entry(entry)
    , m_text(std::make_unique<zo::vekit::UILabel>())
    , m_preedit(std::make_unique<zo::vekit::UILabel>())
    , m_clearSkin(std::make_unique<zo::vekit::UIImage>())
{
    const std::shared_ptr<zo::vekit::Font> font = fieldFont();
    for (zo::vekit::UILabel* label : { m_text.get(), m_preedit.get() }) {
        label->setFont(font);
        label->setColor(kTextColor);
    }
    m_clearSkin->setImage(zo::vekit::String(kClearSkinImage), true);
}

TextFieldView::~TextFieldView() = default;

zo::vekit::UIRect TextFieldView::toUI(const TextEntry::Rect& rect, float viewHeight)
{
    // The origin moves from the upper to the lower left corner, so the height comes off as well:
    // in a view 600 high, a field at y 100 and 18.2 high lands at 481.8.
    return zo::vekit::UIRect(rect.x, viewHeight - rect.y - rect.height, rect.width, rect.height);
}

TextEntry::Rect TextFieldView::clearButtonRect(const TextEntry::Rect& field)
{
    TextEntry::Rect button;
    button.width = kClearButtonSize;
    button.height = kClearButtonSize;
    button.x = field.x + field.width - kClearButtonSize;
    button.y = field.y + (field.height - kClearButtonSize) / 2;
    return button;
}

bool TextFieldView::hitsClearButton(float x, float y) const
{
    // The same two conditions under which draw shows the button, so an unseen button takes no
    // clicks. Points on its edges count as hits.
    if (!m_entry.isVisible() || m_entry.text().empty()) {
        return false;
    }
    const TextEntry::Rect button = clearButtonRect(m_entry.fieldRect());
    return x >= button.x && x <= button.x + button.width && y >= button.y && y <= button.y + button.height;
}

void TextFieldView::draw(const zo::vekit::UIRect& bounds)
{
    const float viewHeight = bounds.size.height;
    if (!m_entry.isVisible()) {
        return;
    }
    const TextEntry::Rect& field = m_entry.fieldRect();
    const zo::vekit::UIRect area = toUI(field, viewHeight);
    // The text stops short of the clear button.
    const float textWidth = std::max(0.0f, field.width - kClearButtonSize);
    m_text->setOriginAndSize(area.origin, zo::vekit::Size<float>(textWidth, area.size.height));
    m_text->setText(m_entry.text());
    m_text->draw(bounds);
    // The label's width is divided by the screen scale to get points: at scale 2, a width of 90
    // moves end by 45.
    float end = area.origin.x + static_cast<float>(m_text->textWidth()) / screenScale();
    if (!m_entry.preedit().empty()) {
        // Text can measure wider than its label. Without the limit the preedit's width would go
        // negative: with 100 points of room and 130 of text, it starts at 100 with width 0.
        const float left = std::min(end, area.origin.x + textWidth);
        m_preedit->setOriginAndSize(zo::vekit::UIPoint(left, area.origin.y),
            zo::vekit::Size<float>(area.origin.x + textWidth - left, area.size.height));
        m_preedit->setText(m_entry.preedit());
        m_preedit->draw(bounds);
        const float preeditEnd = left + static_cast<float>(m_preedit->textWidth()) / screenScale();
        // With y pointing up, adding 2 puts the underline two points above the field's lower edge.
        zo::vekit::g_glRenderer.drawLine(zo::vekit::UIPoint(left, area.origin.y + 2),
            zo::vekit::UIPoint(preeditEnd, area.origin.y + 2), kTextColor.red, kTextColor.green, kTextColor.blue,
            kTextColor.alpha, 1.0f);
        end = preeditEnd;
    }
    if (m_entry.isEditing()) {
        // The limit is applied again because the preedit may have carried end past the text area,
        // and the caret would then run into the clear button.
        end = std::min(end, area.origin.x + textWidth);
        zo::vekit::g_glRenderer.fillRect(zo::vekit::UIPoint(end + 1, area.origin.y + 2), kCaretWidth,
            area.size.height - 4, kTextColor.red, kTextColor.green, kTextColor.blue, kTextColor.alpha, 0, 0, 0, 0, 0);
    }
    if (!m_entry.text().empty()) {
        const zo::vekit::UIRect button = toUI(clearButtonRect(field), viewHeight);
        // The skin has its own size, so it is placed by the centre of the clickable square and not
        // by its corner.
        m_clearSkin->setCenterAndSize(
            zo::vekit::UIPoint(button.origin.x + button.size.width / 2, button.origin.y + button.size.height / 2),
            zo::vekit::Size<float>(kClearSkinSize, kClearSkinSize));
        m_clearSkin->draw(bounds);
    }
}

} // namespace zo::kesk
