#include "vekit/ui/UILabel.h"

#include <exception>
#include <vector>

#include "vekit/base/Device.h"
#include "vekit/base/Logger.h"
#include "vekit/ui/Font.h"
#include "vekit/ui/FontRenderer.h"
#include "vekit/ui/GLTextTexture.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::vekit {

namespace {

UIItemRegistrar<UILabel> s_registrar("uilabel");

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
            "UILabel: font %s %d: %s", item.font.c_str(), static_cast<int>(item.fontSize), e.what());
    }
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
        result = m_font->renderText(
            m_text, bitmap, static_cast<int>(getWidth() * scale), static_cast<int>(getHeight() * scale));
    } catch (const std::exception& e) {
        zo::logger::Logger::instance().logf("UILabel: text not drawn: %s", e.what());
        m_dirty = false;
        return;
    }
    m_bitmapSize = Size<float>(result.bitmapWidth, result.bitmapHeight);
    m_textWidth = static_cast<int32_t>(result.textWidth);
    m_ascent = static_cast<int32_t>(result.ascent);
    m_dirty = false;
    invalidate();
    m_bitmapTexture->upload(bitmap.data(), static_cast<int>(result.bitmapWidth), static_cast<int>(result.bitmapHeight));
}

int UILabel::alignmentOffset() const
{
    const float scale = Device::instance().screenScale();
    const float divisor = scale == 0 ? 1.0f : scale;
    switch (m_alignment) {
    case kRight:
        return static_cast<int>(getWidth() - static_cast<float>(m_textWidth) / divisor);
    case kCenter:
        return static_cast<int>(getWidth() / 2 - static_cast<float>(m_textWidth / 2) / divisor);
    default:
        return 0;
    }
}

void UILabel::draw(const UIRect& clip)
{
    setLastDrawnFrame(UIFrameCounter::value());
    if (!m_bitmapTexture || m_text.empty() || isHidden()) {
        return;
    }
    if (m_dirty) {
        render();
    }
    const float scale = Device::instance().screenScale();
    if (scale == 0 || !m_bitmapTexture->isValid()) {
        return;
    }
    const UIPoint origin = getOrigin();
    const UIPoint centre(origin.x + m_bitmapSize.width / 2 / scale + static_cast<float>(alignmentOffset()),
        origin.y - m_bitmapSize.height / 2 / scale + static_cast<float>(m_ascent));
    const UIRect& own = getClipRect();
    const UIRect visible = (own.size.width != 0 || own.size.height != 0) ? own : clip;
    const UIColor tint = getColor();
    m_bitmapTexture->draw(centre, Size<float>(m_bitmapSize.width / scale, m_bitmapSize.height / scale), visible, false,
        matrixEntry(0), getAlpha(), getRotation(), 0, tint.red, tint.green, tint.blue, tint.alpha);
}

} // namespace zo::vekit
