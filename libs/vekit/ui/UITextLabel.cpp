/*
 * Shows text by letting a GLTextTexture render it and drawing that texture at the item's place.
 * Callers work in points: setters multiply by the screen scale before passing values to the
 * texture, and sizes read back are divided by it. The item's size is the texture or text area
 * rounded to powers of two, so it can be larger than the area asked for. Because setFont() puts
 * the item back to its initial texture size, a text area has to be set after the font, as
 * configure() does.
 */
#include "vekit/ui/UITextLabel.h"

#include <cmath>

#include "vekit/base/Device.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/ui/GLTextTexture.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::vekit {

namespace {

// Constructed during static initialisation, which ties the name "uitext" to this class for the
// item factory.
UIItemRegistrar<UITextLabel> s_registrar("uitext");

// Points the text is moved down on screens with scale > 1, by font size 12..32.
const float kBaselineCorrection[21]
    = { 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f, 0, 0.5f, 1.0f, 1.0f, 0, 1.0f, 0.5f, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0.5f };

float deviceScale()
{
    return Device::instance().screenScale();
}

} // namespace

UITextLabel::UITextLabel()
{
    const float scale = deviceScale();
    // At scale 3, 256 x 32 points are 768 x 96 pixels, which become 1024 x 128, so the item
    // measures about 341 x 43 points. m_textureSize keeps this value for the label's life.
    m_textureSize = Size<float>(static_cast<float>(nextPowerOfTwo(static_cast<int>(256 * scale))),
        static_cast<float>(nextPowerOfTwo(static_cast<int>(32 * scale))));
    m_textAreaSize = m_textureSize;
    m_fontPixelSize = 24 * scale;
    m_textTexture = std::make_unique<GLTextTexture>();
    m_textTexture->setTextureSize(m_textureSize.width, m_textureSize.height);
    m_textTexture->setTextAreaSize(m_textAreaSize.width, m_textAreaSize.height);
    m_textTexture->setColor(m_color.red, m_color.green, m_color.blue, m_color.alpha);
    m_pointSize
        = scale == 0 ? Size<float>(0, 0) : Size<float>(m_textureSize.width / scale, m_textureSize.height / scale);
    setSize(m_pointSize);
    computeBaseline();
    setTouchable(false);
}

// Defined here because the header only forward-declares GLTextTexture, and unique_ptr needs the
// full type to delete it.
UITextLabel::~UITextLabel() = default;

// Half the height left over by the font, in whole points. At scale 3 with the initial 72-pixel
// font and 128-pixel texture, k is 0.501 and (128 - 36.07) / 3 * 0.5 = 15.3 gives 15; centred in
// the item, k is 1.333 and the result is 5.
void UITextLabel::computeBaseline()
{
    const float scale = deviceScale();
    float k = 1.333f;
    if (scale > 1 && !m_centeredInItem) {
        k = 3.0f - 0.833f * scale;
    }
    const float divisor = scale == 0 ? 1.0f : scale;
    m_baseline = std::floor((m_textureSize.height - k * m_fontPixelSize) / divisor * 0.5f);
}

void UITextLabel::resizeToTexture(const Size<float>& pixels)
{
    const float scale = deviceScale();
    const float w = static_cast<float>(nextPowerOfTwo(static_cast<int>(pixels.width)));
    const float h = static_cast<float>(nextPowerOfTwo(static_cast<int>(pixels.height)));
    m_pointSize = scale == 0 ? Size<float>(0, 0) : Size<float>(w / scale, h / scale);
    setSize(m_pointSize);
}

void UITextLabel::setFont(const String& name, float size)
{
    const float scale = deviceScale();
    m_fontPixelSize = scale * size;
    m_textTexture->setFont(name, m_fontPixelSize);
    computeBaseline();
    if (scale > 1) {
        // The 0.1 keeps a size just under a whole number from being cut to the entry below: 14
        // gives 2.1 and so entry 2. Draw() subtracts m_baseline, so a larger value lowers the
        // text. Must follow computeBaseline(), which overwrites the sum.
        const int index = static_cast<int>(size + 0.1f - 12.0f);
        if (index >= 0 && index <= 20) {
            m_baseline += kBaselineCorrection[index];
        }
    }
    resizeToTexture(m_textureSize);
}

void UITextLabel::setFontPixelSize(const String& name, float size)
{
    // Cut to whole pixels, so at scale 2 a size of 12.3 becomes 24, and small changes of size do
    // not set the font again.
    const float pixels = static_cast<float>(static_cast<int>(deviceScale() * size));
    if (pixels != m_fontPixelSize) {
        m_fontPixelSize = pixels;
        m_textTexture->setFont(name, m_fontPixelSize);
        computeBaseline();
    }
    resizeToTexture(m_textureSize);
}

void UITextLabel::setTextAreaSize(float width, float height)
{
    const float scale = deviceScale();
    m_textAreaSize = Size<float>(width * scale, height * scale);
    m_textTexture->setTextAreaSize(m_textAreaSize.width, m_textAreaSize.height);
    // At scale 3, an area of 100 x 20 points is 300 x 60 pixels; the item takes 512 x 64, about
    // 171 x 21 points, while getTextAreaSize() still gives 100 x 20.
    resizeToTexture(m_textAreaSize);
}

Size<float> UITextLabel::getTextAreaSize() const
{
    const float scale = deviceScale();
    return scale == 0 ? Size<float>(0, 0) : Size<float>(m_textAreaSize.width / scale, m_textAreaSize.height / scale);
}

void UITextLabel::setTextOffset(float x, float y)
{
    const float scale = deviceScale();
    const UIDisplayDemand::Within within(*this);
    m_textTexture->setTextOffset(x * scale, y * scale);
}

void UITextLabel::setText(const String& text)
{
    const UIDisplayDemand::Within within(*this);
    m_textTexture->setText(text);
    // The label's own copy decides whether draw() and getTextSize() do anything, so it must change
    // together with the texture's text.
    m_text = text;
}

void UITextLabel::setGlow(float glow)
{
    m_textTexture->setGlow(glow);
}

void UITextLabel::setAlignLeft(bool left)
{
    m_textTexture->setLeftAligned(left);
}

void UITextLabel::setAlignRight(bool right)
{
    m_textTexture->setRightAligned(right);
}

void UITextLabel::setTextColor(const UIColor& color)
{
    setColorFloats(color.red, color.green, color.blue, color.alpha);
}

void UITextLabel::setColorFloats(float r, float g, float b, float a)
{
    m_color = UIColor(r, g, b, a);
    m_textTexture->setColor(r, g, b, a);
    setAlpha(a);
}

bool UITextLabel::getTextSize(Size<float>& out) const
{
    // Leaves out untouched when there is no text.
    if (m_text.isEmpty()) {
        return false;
    }
    float width = 0;
    float height = 0;
    m_textTexture->measureText(width, height);
    const float scale = deviceScale();
    out = scale == 0 ? Size<float>(0, 0) : Size<float>(width / scale, height / scale);
    return true;
}

void UITextLabel::setCenteredInItem(bool centred)
{
    m_centeredInItem = centred;
    computeBaseline();
}

void UITextLabel::purgeTextures(bool force)
{
    if (force || UIFrameCounter::value() - lastDrawnFrame() >= 101) {
        m_textTexture->releaseTexture();
    }
}

void UITextLabel::restoreTextures()
{
    m_textTexture->renderIfNeeded();
}

void UITextLabel::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap>)
{
    const float scale = deviceScale();
    if (!item.font.isEmpty() && item.fontSize > 0) {
        setFont(item.font, item.fontSize);
    }
    // A dimension that is not positive keeps its present value, which is read back in points
    // because setTextAreaSize() scales it again.
    if (item.imageWidth > 0 || item.imageHeight > 0) {
        const Size<float> area = getTextAreaSize();
        setTextAreaSize(
            item.imageWidth > 0 ? item.imageWidth : area.width, item.imageHeight > 0 ? item.imageHeight : area.height);
    }
    if (item.markerWidth > 0 || item.markerHeight > 0) {
        m_textTexture->setTextOffset(item.markerWidth * scale, item.markerHeight * scale);
    }
    m_textTexture->setText(item.text);
    m_text = item.text;
    m_color = item.textColor;
    m_textTexture->setColor(m_color.red, m_color.green, m_color.blue, m_color.alpha);
    setAlpha(m_color.alpha);
    m_textTexture->setGlow(item.glow);
    // Left wins over right and right over centre; with no flag set, the texture's alignment stays
    // as it was.
    if (item.alignLeft) {
        m_textTexture->setLeftAligned(true);
    } else if (item.alignRight) {
        m_textTexture->setRightAligned(true);
    } else if (item.alignCenter) {
        m_textTexture->setLeftAligned(false);
        m_textTexture->setRightAligned(false);
    }
}

void UITextLabel::draw(const UIRect& clip)
{
    // Recorded before the early return, so a hidden or empty label that is still asked to draw
    // does not age towards purgeTextures().
    setLastDrawnFrame(UIFrameCounter::value());
    if (!m_textTexture || m_text.isEmpty() || isHidden()) {
        return;
    }
    const UIPoint origin = getOrigin();
    float x = origin.x;
    float y = origin.y - m_baseline;
    if (!m_textTexture->isLeftAligned() && !m_textTexture->isRightAligned()) {
        x = getCenter().x - m_pointSize.width / 2;
        if (m_centeredInItem) {
            y = getCenter().y - m_baseline - m_pointSize.height / 2;
        }
    }
    const float s = toolkitScale();
    // The corner is rounded, not the centre passed to the texture, so the texture's edge falls on
    // the pixel grid. At a scale of 2, 10.3 becomes 21 / 2 = 10.5.
    x = std::round(x * s) / s;
    y = std::round(y * s) / s;
    UIRect visible = clip;
    const UIRect& own = getClipRect();
    // An own clip rectangle of 0 x 0 means none is set; intersecting with it would hide the text.
    if (own.size.width != 0 || own.size.height != 0) {
        visible = intersectRects(visible, own);
    }
    // Qualified because this class's getColor() returns the text colour, which the texture already
    // has from setColor().
    const UIColor tint = UIItem::getColor();
    m_textTexture->draw(UIPoint(x + m_pointSize.width / 2, y + m_pointSize.height / 2), m_pointSize, visible, false,
        matrixEntry(0), getAlpha(), getRotation(), 0, tint.red, tint.green, tint.blue, tint.alpha);
}

} // namespace zo::vekit
