#pragma once

#include <memory>
#include <string>

#include "vekit/ui/TextRenderBudget.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {

class Font;
class GLTextTexture;

// A light text item for small read-outs (clock, battery, tempo): one line
// drawn with a FreeType font into a bitmap, shortened with "…" when wider
// than the item, rendered again only when the text changes, in its turn
// within the frame's TextRenderBudget. Not touchable.
class UILabel : public UIItem {
public:
    enum Alignment { kLeft = 0, kCenter = 1, kRight = 2 };

    UILabel();
    ~UILabel() override;

    void draw(const UIRect& clip) override;
    // "font" and "fontsize", "align", "text", "textcolor" (the item's tint),
    // "alpha". A font that cannot be loaded leaves the label without text
    // and logs one line.
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;

    void setText(const std::string& text);
    const std::string& text() const { return m_text; }
    void setFont(std::shared_ptr<Font> font);
    void setAlignment(int alignment) { m_alignment = alignment; }
    // How far the text is moved right of the item's left edge, in whole
    // points (horizontalOffset rounded).
    int alignmentOffset() const;
    // The same on the pixel grid: from the width of the text drawn, never
    // left of the item's left edge.
    float horizontalOffset() const;
    // Height of the baseline above the item's bottom edge, in points: the
    // font's line is centred in the item at every scale.
    float baselineOffset() const;
    bool isDirty() const { return m_dirty; }
    int textWidth() const { return m_textWidth; }

private:
    void render();

    int32_t m_alignment = kLeft;
    std::string m_text;
    std::shared_ptr<Font> m_font;
    std::shared_ptr<GLTextTexture> m_bitmapTexture;
    bool m_dirty = true;
    int32_t m_ascent = 0;
    int32_t m_textWidth = 0;
    float m_lineAscent = 0; // pixels
    float m_lineDescent = 0; // pixels
    Size<float> m_bitmapSize;
    std::shared_ptr<FileDirectoryMap> m_directoryMap;
    TextRenderBudget::Place m_budgetPlace;
};

} // namespace zo::vekit
