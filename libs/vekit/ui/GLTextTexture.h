#pragma once

#include <cstdint>

#include "vekit/base/String.h"
#include "vekit/ui/GLTexture.h"
#include "vekit/ui/TextRenderBudget.h"

namespace zo::vekit {

// A texture whose pixels are a text: word-wrapped into an area, aligned
// left, right or centred, in an installed font, optionally glowing. Setters
// only record a change; the bitmap is rendered again at the next draw, so
// several changes in a frame cost one rendering, and setting a value it
// already has costs none (a glowing label takes milliseconds to render).
// Drawn inside a display frame, the rendering waits its turn in the frame's
// TextRenderBudget; meanwhile an earlier rendering of the same size is
// drawn, or nothing. Sizes are in pixels.
class GLTextTexture : public GLTexture {
public:
    GLTextTexture();
    ~GLTextTexture() override = default;

    // Renders when needed and the frame's budget allows, then draws with
    // nearest filtering whatever filter is asked.
    void draw(const UIPoint& centre, const Size<float>& size, const UIRect& clip, bool linearFilter,
        GLCornerCache cache, float alpha, float angle, float blur, float r, float g, float b, float a) override;

    void setFont(const String& name, float size);
    void setTextureSize(float width, float height);
    void setTextAreaSize(float width, float height);
    void setColor(float r, float g, float b, float a);
    void setLeftAligned(bool left);
    // Also clears left alignment: false then means centred.
    void setRightAligned(bool right);
    // Kept within 0..1.
    void setGlow(float glow);
    void setText(const String& text);
    void setTextOffset(float x, float y);
    // Drops the GL texture; the next draw renders again.
    void releaseTexture();
    void renderIfNeeded();
    void render(const String& text, const Size<float>& area, const String& fontName, float fontSize);
    // Bounding box of the wrapped text in the area; always true.
    bool measureText(float& width, float& height) const;

    const String& fontName() const { return m_fontName; }
    float fontSize() const { return m_fontSize; }
    const String& text() const { return m_text; }
    const Size<float>& textureSize() const { return m_textureSize; }
    const Size<float>& textAreaSize() const { return m_textAreaSize; }
    bool isLeftAligned() const { return m_leftAligned; }
    bool isRightAligned() const { return m_rightAligned; }
    bool isDirty() const { return m_dirty; }
    float glow() const { return m_glow; }
    const Size<float>& measuredSize() const { return m_measuredSize; }
    // Left edge of the drawing rectangle of the last rendering.
    float lastDrawX() const { return m_lastDrawX; }
    // Times the text was drawn into the last bitmap (1, or 9 with a glow).
    int lastPassCount() const { return m_lastPassCount; }

    // Renderings since the process started, for tests and benchmarks.
    static inline uint64_t s_renderCount = 0;

private:
    // A style setting changed: the text is rendered again before its next draw.
    void styleChanged();
    bool hasText() const { return !m_text.isEmpty(); }
    // The texture size a rendering of the current text area takes.
    Size<float> renderedSize() const;

    String m_fontName { "Helvetica" };
    float m_fontSize = 24.0f;
    String m_text;
    Size<float> m_textureSize { 256, 32 };
    Size<float> m_textAreaSize { 256, 32 };
    float m_color[4] = { 1, 1, 1, 1 };
    bool m_leftAligned = true;
    bool m_rightAligned = false;
    bool m_dirty = false;
    Size<float> m_measuredSize;
    float m_glow = 0;
    float m_textOffset[2] = { 0, 0 };
    float m_lastDrawX = 0;
    int m_lastPassCount = 0;
    TextRenderBudget::Place m_budgetPlace;
};

} // namespace zo::vekit
