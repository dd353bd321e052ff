#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vekit/base/UIRect.h"

namespace zo::vekit {
class Font;
class UILabel;
} // namespace zo::vekit

namespace zo::kesk {

// The layout-debugging overlay: the text of the item last touched (UI
// `kUIMsgDebugTouchInfo`), white on a dark, nearly opaque box in the view's top left
// corner, drawn last over the frame. Only shown when asked for (feature
// toggle "layout_debugging_overlay"). Main thread, GL context current.
class DebugLabelView {
public:
    // The box in view points (y down): x, y, width, height.
    static constexpr float kLeft = 5.0f;
    static constexpr float kTop = 0.0f;
    static constexpr float kWidth = 200.0f;
    static constexpr float kHeight = 100.0f;
    static constexpr float kLineHeight = 20.0f;

    DebugLabelView();
    ~DebugLabelView();
    DebugLabelView(const DebugLabelView&) = delete;
    DebugLabelView& operator=(const DebugLabelView&) = delete;

    void show() { m_shown = true; }
    bool isShown() const { return m_shown; }
    void setText(const std::string& text);
    // The lines drawn: the text split at line ends, as many as the box holds.
    const std::vector<std::string>& lines() const { return m_lines; }

    void draw(const zo::vekit::UIRect& bounds);

private:
    bool m_shown = false;
    std::vector<std::string> m_lines;
    std::shared_ptr<zo::vekit::Font> m_font;
    std::vector<std::unique_ptr<zo::vekit::UILabel>> m_labels;
};

} // namespace zo::kesk
