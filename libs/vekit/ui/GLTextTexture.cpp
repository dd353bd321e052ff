/*
 * Turns a string and its style into texture pixels, putting the work off until the texture is
 * drawn. The setters drop a value that is already held; otherwise they store it and mark the
 * texture dirty, which for style changes happens only when there is text. At the next draw the
 * frame's budget may run renderIfNeeded, which has the text rasterised into a power-of-two bitmap
 * and uploaded through the base class. The dirty flag is the only link between the two halves, so
 * a new setting that alters the look must set it or the old pixels stay.
 */
#include "vekit/ui/GLTextTexture.h"

#include <algorithm>
#include <cmath>

#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/graphics/RgbaBitmap.h"
#include "vekit/graphics/TextRasterizer.h"
#include "vekit/ui/TextRenderBudget.h"
#include "vekit/ui/UIDisplayDemand.h"

namespace zo::vekit {

using zo::vekit::graphics::TextRasterizer;

GLTextTexture::GLTextTexture() = default;

void GLTextTexture::draw(const UIPoint& centre, const Size<float>& size, const UIRect& clip, bool, GLCornerCache cache,
    float alpha, float angle, float blur, float r, float g, float b, float a)
{
    if (m_dirty && hasText()) {
        const bool shown = isValid();
        // If the budget does not run the lambda, m_dirty stays set and the next draw asks again.
        const bool rendered = TextRenderBudget::render(m_budgetPlace, shown, [this] { renderIfNeeded(); });
        // While it waits, the earlier rendering stands in, unless it would
        // be stretched to the new one's size.
        if (!rendered
            && !(shown && Size<float>(static_cast<float>(m_width), static_cast<float>(m_height)) == renderedSize())) {
            // For example, a 256 x 32 texture can stand in for a new text area of 200 x 30, but an
            // area of 300 x 30 takes 512 x 32, so nothing is drawn until it is rendered.
            return;
        }
    }
    GLTexture::draw(centre, size, clip, false, cache, alpha, angle, blur, r, g, b, a);
}

void GLTextTexture::styleChanged()
{
    // Without text a new style shows nothing.
    if (hasText()) {
        m_dirty = true;
        UIDisplayDemand::request();
    }
}

void GLTextTexture::setFont(const String& name, float size)
{
    if (name == m_fontName && size == m_fontSize) {
        return;
    }
    m_fontName = name;
    m_fontSize = size;
    styleChanged();
}

void GLTextTexture::setTextureSize(float width, float height)
{
    if (Size<float>(width, height) == m_textureSize) {
        return;
    }
    m_textureSize = Size<float>(width, height);
    styleChanged();
}

void GLTextTexture::setTextAreaSize(float width, float height)
{
    if (Size<float>(width, height) == m_textAreaSize) {
        return;
    }
    m_textAreaSize = Size<float>(width, height);
    styleChanged();
}

void GLTextTexture::setColor(float r, float g, float b, float a)
{
    if (r == m_color[0] && g == m_color[1] && b == m_color[2] && a == m_color[3]) {
        return;
    }
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    m_color[3] = a;
    styleChanged();
}

// Left alignment takes precedence in render while the right flag is kept, so passing false returns
// to right alignment if that was set, and to centred otherwise.
void GLTextTexture::setLeftAligned(bool left)
{
    if (left == m_leftAligned) {
        return;
    }
    m_leftAligned = left;
    styleChanged();
}

void GLTextTexture::setRightAligned(bool right)
{
    // An equal right flag changes nothing only when left alignment is off: from the defaults (left
    // true, right false), passing false must still go on, to switch from left to centred.
    if (right == m_rightAligned && !m_leftAligned) {
        return;
    }
    m_rightAligned = right;
    m_leftAligned = false;
    styleChanged();
}

void GLTextTexture::setGlow(float glow)
{
    // Clamped before the comparison, so asking for 2 when the glow is already 1 costs no
    // rendering.
    const float kept = std::clamp(glow, 0.0f, 1.0f);
    if (kept == m_glow) {
        return;
    }
    m_glow = kept;
    styleChanged();
}

void GLTextTexture::setText(const String& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    // Set for an empty text too, unlike in styleChanged; renderIfNeeded then leaves the flag set
    // until there is text to render.
    m_dirty = true;
    UIDisplayDemand::request();
}

void GLTextTexture::setTextOffset(float x, float y)
{
    if (x == m_textOffset[0] && y == m_textOffset[1]) {
        return;
    }
    m_textOffset[0] = x;
    m_textOffset[1] = y;
    m_dirty = true;
    UIDisplayDemand::request();
}

void GLTextTexture::releaseTexture()
{
    release();
    // Without the flag the next draw would skip rendering and find no valid texture to draw.
    m_dirty = true;
}

void GLTextTexture::renderIfNeeded()
{
    if (m_dirty && hasText()) {
        render(m_text, m_textAreaSize, m_fontName, m_fontSize);
        m_dirty = false;
    }
}

void GLTextTexture::render(const String& text, const Size<float>& area, const String& fontName, float fontSize)
{
    ++s_renderCount;
    const int width = nextPowerOfTwo(static_cast<int>(area.width));
    const int height = nextPowerOfTwo(static_cast<int>(area.height));
    // Replaces whatever setTextureSize stored: the bitmap's size follows from the text area alone.
    m_textureSize = Size<float>(static_cast<float>(width), static_cast<float>(height));
    zo::vekit::graphics::RgbaBitmap bitmap;
    if (!bitmap.allocate(width, height)) {
        return;
    }
    const std::string utf8 = text.toStdString();
    const std::string font = fontName.toStdString();
    float measuredWidth = 0;
    float measuredHeight = 0;
    // The measured size is only kept for callers; the drawing below does not depend on it.
    TextRasterizer::measure(utf8, font, fontSize, area.width, area.height, measuredWidth, measuredHeight);
    m_measuredSize = Size<float>(measuredWidth, measuredHeight);

    const bool centred = !m_leftAligned && !m_rightAligned;
    const TextRasterizer::Alignment alignment = m_leftAligned
        ? TextRasterizer::Alignment::kLeft
        : (m_rightAligned ? TextRasterizer::Alignment::kRight : TextRasterizer::Alignment::kCenter);
    TextRasterizer::Rect rect;
    // Centred text has its area centred in the wider bitmap: an area 200 wide in a bitmap of 256
    // starts at floor(56 * 0.5) = 28. Left and right alignment start at 0, so right-aligned text
    // ends at the area's edge, not the bitmap's. Rounding down keeps the start on a whole pixel
    // when the offset is whole.
    rect.x = m_textOffset[0] + (centred ? std::floor((static_cast<float>(width) - area.width) * 0.5f) : 0.0f);
    rect.y = m_textOffset[1];
    rect.width = area.width + m_textOffset[0];
    rect.height = area.height + m_textOffset[1];
    m_lastDrawX = rect.x;

    // A glow is the text drawn twice over a wide shadow of its own colour,
    // then seven times over a tight dark shadow.
    std::vector<TextRasterizer::Pass> passes;
    if (m_glow > 0.01f) {
        TextRasterizer::Pass wide;
        wide.hasShadow = true;
        wide.shadowBlur = 24;
        // The glow strength scales only this shadow's opacity: a glow of 0.5 on a text alpha of
        // 0.8 gives 0.4. The tight shadow below is the same at every strength.
        wide.shadowColor = { m_color[0], m_color[1], m_color[2], m_color[3] * m_glow };
        TextRasterizer::Pass tight;
        tight.hasShadow = true;
        tight.shadowBlur = 2;
        tight.shadowColor = { 0, 0.08f, 0, 1 };
        passes.assign(2, wide);
        passes.insert(passes.end(), 7, tight);
    } else {
        passes.assign(1, TextRasterizer::Pass());
    }
    m_lastPassCount = static_cast<int>(passes.size());
    TextRasterizer::draw(
        bitmap, utf8, font, fontSize, rect, alignment, { m_color[0], m_color[1], m_color[2], m_color[3] }, passes);
    // Width and height are already powers of two, so upload sees content that fills its storage
    // and the whole texture is shown, margins included.
    upload(bitmap.pixels.data(), width, height);
}

// Must round as render does, since draw compares the result with the existing texture to decide
// whether that may stand in.
Size<float> GLTextTexture::renderedSize() const
{
    return Size<float>(static_cast<float>(nextPowerOfTwo(static_cast<int>(m_textAreaSize.width))),
        static_cast<float>(nextPowerOfTwo(static_cast<int>(m_textAreaSize.height))));
}

// Measures the current text and style directly, so the result is up to date even while a rendering
// is pending, and m_measuredSize is left alone.
bool GLTextTexture::measureText(float& width, float& height) const
{
    TextRasterizer::measure(m_text.toStdString(), m_fontName.toStdString(), m_fontSize, m_textAreaSize.width,
        m_textAreaSize.height, width, height);
    return true;
}

} // namespace zo::vekit
