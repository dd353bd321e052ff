#pragma once

#include <memory>

#include "app/shell/text_field/TextEntry.h"
#include "vekit/base/UIRect.h"

namespace zo::vekit {
class UIImage;
class UILabel;
} // namespace zo::vekit

namespace zo::kesk {

// Draws the text field with GL over the frame: the typed text (bold, white
// at 60 %; the input method's pre-edit text after it, underlined), the caret
// while editing, and the clear button's skin "textfield_bnt_del.png" at the
// field's right end while there is text. The field itself has no
// background: the frame draws its box. Main thread, GL context current.
class TextFieldView {
public:
    // The clear button's side and its skin's, in points.
    static constexpr float kClearButtonSize = 19.0f;
    static constexpr float kClearSkinSize = 21.0f;
    static constexpr const char* kClearSkinImage = "textfield_bnt_del.png";

    // Loads the field's font; a font that cannot be found throws.
    explicit TextFieldView(const TextEntry& entry);
    ~TextFieldView();
    TextFieldView(const TextFieldView&) = delete;
    TextFieldView& operator=(const TextFieldView&) = delete;

    // The field over the view's bounds (UI points, y up).
    void draw(const zo::vekit::UIRect& bounds);

    // The clear button of a field, in view points (y down): at its right
    // end, centred vertically.
    static TextEntry::Rect clearButtonRect(const TextEntry::Rect& field);
    // True when a tap at this view point hits the visible clear button.
    bool hitsClearButton(float x, float y) const;

private:
    // The UI rectangle (y up) of a view rectangle (y down).
    static zo::vekit::UIRect toUI(const TextEntry::Rect& rect, float viewHeight);

    const TextEntry& m_entry;
    std::unique_ptr<zo::vekit::UILabel> m_text;
    std::unique_ptr<zo::vekit::UILabel> m_preedit;
    std::unique_ptr<zo::vekit::UIImage> m_clearSkin;
};

} // namespace zo::kesk
