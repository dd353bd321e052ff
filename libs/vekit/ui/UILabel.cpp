/*
 * Shows a string by rendering it into a bitmap texture and drawing that texture tinted with the
 * item's colour. Changing the text or font only sets m_dirty; draw() then asks TextRenderBudget to
 * run render(), which fills the texture and stores the text's measurements in pixels. The offset
 * methods turn those measurements into points, so they describe the last text rendered, which may
 * be older than m_text.
 */
#include "vekit/ui/UILabel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "vekit/base/Device.h"
#include "vekit/base/Logger.h"
#include "vekit/ui/Font.h"
#include "vekit/ui/FontRenderer.h"
#include "vekit/ui/GLTextTexture.h"
#include "vekit/ui/TextRenderBudget.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::vekit {

namespace {

UIItemRegistrar<UILabel> s_registrar("uilabel");

// The scale the label's font renders at (Font::setPixelSize); 0 counts as 1.
float deviceScale()
{
    const float scale = Device::instance().screenScale();
    return scale == 0 ? 1.0f : scale;
}

} // namespace

UILabel::UILabel()
    : m_bitmapTexture(std::make_shared<GLTextTexture>())
{
    setTouchable(false);
}

UILabel::~UILabel() = default;

void UILabel::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders)
{
    m_directoryMap = folders;
    try {
        m_font = g_fontRenderer.getFont(item, folders);
    } catch (const std::exception& e) {
        // A missing or damaged font costs the label its text, not the screen.
        m_font.reset();
        zo::logger::Logger::instance().logf(
            "UILabel: font %s %d: %s\n", item.font.c_str(), static_cast<int>(item.fontSize), e.what());
    }
    // Left wins over right and right over centre; with none of them set, the current alignment
    // stays.
    if (item.alignLeft) {
        m_alignment = kLeft;
    } else if (item.alignRight) {
        m_alignment = kRight;
    } else if (item.alignCenter) {
        m_alignment = kCenter;
    }
    setText(item.text.toStdString());
    UIItem::setColor(item.textColor);
    setAlpha(item.alpha);
}

void UILabel::setText(const std::string& text)
{
    if (text != m_text) {
        m_text = text;
        m_dirty = true;
        UIDisplayDemand::requestFor(*this);
    }
}

void UILabel::setFont(std::shared_ptr<Font> font)
{
    m_font = std::move(font);
    m_dirty = true;
}

void UILabel::render()
{
    if (!m_font) {
        return;
    }
    const float scale = Device::instance().screenScale();
    std::vector<uint8_t> bitmap;
    RenderedText result;
    try {
        // The box is passed in whole pixels, rounded down: 50.5 points at scale 1.5 is 75.75, so
        // the text gets 75.
        result = m_font->renderText(
            m_text, bitmap, static_cast<int>(getWidth() * scale), static_cast<int>(getHeight() * scale));
    } catch (const std::exception& e) {
        zo::logger::Logger::instance().logf("UILabel: text not drawn: %s\n", e.what());
        // Cleared on failure too, so the same text is not tried again in each frame; a new text or
        // font sets it again.
        m_dirty = false;
        return;
    }
    m_bitmapSize = Size<float>(result.bitmapWidth, result.bitmapHeight);
    m_textWidth = static_cast<int32_t>(result.textWidth);
    m_ascent = static_cast<int32_t>(result.ascent);
    m_lineAscent = result.lineAscent;
    m_lineDescent = result.lineDescent;
    m_dirty = false;
    invalidate();
    m_bitmapTexture->upload(bitmap.data(), static_cast<int>(result.bitmapWidth), static_cast<int>(result.bitmapHeight));
    if (!m_bitmapTexture->isValid()) {
        zo::logger::Logger::instance().logf("UILabel: \"%s\": no texture of %d x %d pixels for its text\n",
            name().c_str(), static_cast<int>(result.bitmapWidth), static_cast<int>(result.bitmapHeight));
    }
}

int UILabel::alignmentOffset() const
{
    return static_cast<int>(std::lround(horizontalOffset()));
}

float UILabel::horizontalOffset() const
{
    const float scale = deviceScale();
    // Negative when the text is wider than the box; the max() below turns that into 0. A box of
    // 100 points with 45 pixels of text at scale 2 leaves 77.5, so centred text starts at 38.75,
    // rounded to 39.
    const float free = getWidth() - static_cast<float>(m_textWidth) / scale;
    float offset = 0;
    switch (m_alignment) {
    case kRight:
        offset = free;
        break;
    case kCenter:
        offset = free / 2;
        break;
    default:
        return 0;
    }
    // On the pixel grid, and never left of the box.
    return std::max(0.0f, std::round(offset * scale) / scale);
}

float UILabel::baselineOffset() const
{
    // The font's line (ascent over descent) centred in the box, in points.
    const float scale = deviceScale();
    const float ascent = m_lineAscent / scale;
    const float descent = m_lineDescent / scale;
    // The descent is a positive distance below the baseline. With height 20, ascent 22 and descent
    // 6 pixels at scale 2, the line is 14 points high, 3 are left below it, and the baseline sits
    // at 6.
    return std::round(((getHeight() - ascent - descent) / 2 + descent) * scale) / scale;
}

void UILabel::draw(const UIRect& clip)
{
    setLastDrawnFrame(UIFrameCounter::value());
    // Empty text leaves here before any rendering, so the previous bitmap is not shown although
    // the texture still holds it.
    if (!m_bitmapTexture || m_text.empty() || isHidden()) {
        return;
    }
    // While the new text waits its turn (TextRenderBudget), the old one stays.
    if (m_dirty && m_font) {
        TextRenderBudget::render(m_budgetPlace, m_bitmapTexture->isValid(), [this] { render(); });
    }
    // Covers a label whose first text has not had its turn yet, and a bitmap that got no texture.
    if (!m_bitmapTexture->isValid()) {
        return;
    }
    const float scale = deviceScale();
    const UIPoint origin = getOrigin();
    // The bitmap's top row lies m_ascent pixels above the baseline.
    const float top = origin.y + baselineOffset() + static_cast<float>(m_ascent) / scale;
    const Size<float> size(m_bitmapSize.width / scale, m_bitmapSize.height / scale);
    const UIPoint centre(origin.x + horizontalOffset() + size.width / 2, top - size.height / 2);
    const UIRect& own = getClipRect();
    // The item's own clip replaces the caller's rather than being intersected with it; one
    // non-zero dimension is enough for it to count as set.
    const UIRect visible = (own.size.width != 0 || own.size.height != 0) ? own : clip;
    const UIColor tint = getColor();
    m_bitmapTexture->draw(centre, size, visible, false, matrixEntry(0), getAlpha(), getRotation(), 0, tint.red,
        tint.green, tint.blue, tint.alpha);
}

} // namespace zo::vekit
