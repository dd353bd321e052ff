#pragma once

#include <memory>

#include "vekit/base/String.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {

class GLTextTexture;

// The general text item: its text is drawn into a GLTextTexture (wrapped,
// aligned, coloured, glowing), the item takes the texture's size in points
// and places it on the pixel grid. Sizes in points unless said otherwise;
// the scale is the device's screen scale. Not touchable.
class UITextLabel : public UIItem {
public:
    UITextLabel();
    ~UITextLabel() override;

    void draw(const UIRect& clip) override;
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    // Drops the rendered text when forced or after 101 frames without a draw.
    void purgeTextures(bool force) override;
    void restoreTextures() override;

    void setFont(const String& name, float size);
    void setFontPixelSize(const String& name, float size);
    void setTextAreaSize(float width, float height);
    Size<float> getTextAreaSize() const;
    void setTextOffset(float x, float y);
    void setText(const String& text);
    const String& getText() const { return m_text; }
    void setGlow(float glow);
    void setAlignLeft(bool left);
    void setAlignRight(bool right);
    // Also sets the item's alpha to the colour's alpha.
    // The text colour; the item's tint (UIItem::setColor) is a separate setting.
    void setTextColor(const UIColor& color);
    void setColorFloats(float r, float g, float b, float a);
    UIColor getColor() const { return m_color; }
    // Measured size of the text in points; false when there is no text.
    bool getTextSize(Size<float>& out) const;
    void setCenteredInItem(bool centred);

    float baseline() const { return m_baseline; }
    const Size<float>& pointSize() const { return m_pointSize; }
    GLTextTexture* textTexture() const { return m_textTexture.get(); }

private:
    void computeBaseline();
    void resizeToTexture(const Size<float>& pixels);

    std::unique_ptr<GLTextTexture> m_textTexture;
    Size<float> m_textureSize;
    Size<float> m_textAreaSize;
    String m_text;
    float m_fontPixelSize = 0;
    float m_baseline = 0;
    Size<float> m_pointSize;
    UIColor m_color { 74.0f / 255.0f, 87.0f / 255.0f, 94.0f / 255.0f, 1.0f };
    bool m_centeredInItem = false;
};

} // namespace zo::vekit
