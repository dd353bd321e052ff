#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vekit/base/Size.h"
#include "vekit/base/UIRect.h"
#include "vekit/graphics/TextRasterizer.h"
#include "vekit/ui/GLTextTexture.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItem.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UISwitch.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITextLabel.h"
#include "vekit/ui/UIXYPad.h"

namespace testing_support {

// What a person sees of a screen, checked for the faults that make it hard
// to read or to use: two visible controls (buttons, sliders, switches, XY
// pads) drawn over each other, a button with neither a picture nor a word,
// a picture that takes no touch (a button's look alone or a plain image)
// drawn over a control or a text before it, a text running into a control
// or such a picture other than its own, two visible texts drawn over each
// other, a text cut off by its own box, by the area it is clipped to (a
// table's or an item's clip; across it, since a page scrolls only up and
// down), by its button's edges or by the screen's edge.
//
// An item the layout marks as covering (a touch blocker, a handle over the
// place it stands for, a glow or a look that fades in over another, a touch
// area over a picture) may lie over buttons and texts; such a button needs
// no picture of its own.
//
// Items count as visible when neither they nor an ancestor are hidden or
// fully transparent and they lie at least partly on the screen. Positions
// are the toolkit's screen coordinates (points).
class ScreenLayoutCheck {
public:
    // Overlaps and cuts up to this many points pass: edges that touch, and
    // rounding.
    static constexpr float kTolerance = 1.5f;

    explicit ScreenLayoutCheck(zo::vekit::UIRect screen)
        : m_screen(screen)
    {
    }

    // Every fault of the tree under root, one line each, prefixed with the
    // state's name. Panels are items the state shows over the rest of the
    // screen (an open browser or drawer): what they cover is not seen, but
    // what is drawn after them (the root screen's own controls) is.
    std::vector<std::string> faults(
        zo::vekit::UIItem& root, const std::string& state, const std::vector<zo::vekit::UIItem*>& panels = {})
    {
        m_buttons.clear();
        m_pictures.clear();
        m_texts.clear();
        m_faults.clear();
        m_drawn = 0;
        m_panelEnds.clear();
        m_state = state;
        m_panels = panels;
        collect(root);
        checkButtons();
        checkPicturesOverButtons();
        checkTexts();
        checkTextsOverButtons();
        checkPicturesOverTexts();
        return m_faults;
    }

private:
    struct Placed {
        zo::vekit::UIItem* item;
        zo::vekit::UIRect rect;
        std::string text; // texts only
        size_t buttonsBefore = 0; // pictures only: the buttons drawn before it
        bool plainImage = false; // pictures only: not a button's look
        size_t drawn = 0; // place in the drawing order
    };

    static float right(const zo::vekit::UIRect& r) { return r.origin.x + r.size.width; }
    static float top(const zo::vekit::UIRect& r) { return r.origin.y + r.size.height; }

    // The overlap of two rectangles in each direction (negative: apart).
    static bool overlap(const zo::vekit::UIRect& a, const zo::vekit::UIRect& b)
    {
        const float across = std::min(right(a), right(b)) - std::max(a.origin.x, b.origin.x);
        const float up = std::min(top(a), top(b)) - std::max(a.origin.y, b.origin.y);
        return across > kTolerance && up > kTolerance;
    }

    static zo::vekit::UIRect rectOf(const zo::vekit::UIItem& item)
    {
        return zo::vekit::UIRect(item.getOrigin(), item.getSize());
    }

    static std::string describe(const Placed& placed)
    {
        const zo::vekit::UIRect& r = placed.rect;
        std::string text = placed.item->getPath().toStdString();
        if (!placed.text.empty()) {
            text += " \"" + placed.text + "\"";
        }
        return text + " at " + std::to_string(static_cast<int>(r.origin.x)) + ","
            + std::to_string(static_cast<int>(r.origin.y)) + " " + std::to_string(static_cast<int>(r.size.width)) + "x"
            + std::to_string(static_cast<int>(r.size.height));
    }

    bool onScreen(const zo::vekit::UIRect& r) const
    {
        return r.size.width > 0 && r.size.height > 0 && overlap(r, m_screen);
    }

    static bool contains(const zo::vekit::UIItem& outer, const zo::vekit::UIItem& inner)
    {
        for (const zo::vekit::UIItem* item = &inner; item != nullptr; item = item->getParent()) {
            if (item == &outer) {
                return true;
            }
        }
        return false;
    }

    // Drawn before the panel ends, which then lies over it.
    bool drawnBefore(const zo::vekit::UIItem* panel, size_t drawn) const
    {
        const auto end = m_panelEnds.find(panel);
        return end == m_panelEnds.end() || drawn <= end->second;
    }

    // Under a panel: inside its rectangle, not part of it, not holding it
    // and not drawn after it. Called in drawing order.
    bool underPanel(const zo::vekit::UIItem& item, const zo::vekit::UIRect& rect) const
    {
        for (const zo::vekit::UIItem* panel : m_panels) {
            const zo::vekit::UIRect cover = rectOf(*panel);
            if (!contains(*panel, item) && !contains(item, *panel) && drawnBefore(panel, m_drawn)
                && rect.origin.x >= cover.origin.x - kTolerance && right(rect) <= right(cover) + kTolerance
                && rect.origin.y >= cover.origin.y - kTolerance && top(rect) <= top(cover) + kTolerance) {
                return true;
            }
        }
        return false;
    }

    static std::optional<zo::vekit::UIRect> intersection(
        const std::optional<zo::vekit::UIRect>& a, const zo::vekit::UIRect& b)
    {
        if (!a) {
            return b;
        }
        const float x0 = std::max(a->origin.x, b.origin.x);
        const float y0 = std::max(a->origin.y, b.origin.y);
        const float x1 = std::min(right(*a), right(b));
        const float y1 = std::min(top(*a), top(b));
        return zo::vekit::UIRect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
    }

    // A widget that takes touches: a button, slider, switch or XY pad.
    static bool isControl(zo::vekit::UIItem& item)
    {
        return item.isTouchable()
            && (dynamic_cast<zo::vekit::UIButton*>(&item) != nullptr
                || dynamic_cast<zo::vekit::UISlider*>(&item) != nullptr
                || dynamic_cast<zo::vekit::UISwitch*>(&item) != nullptr
                || dynamic_cast<zo::vekit::UIXYPad*>(&item) != nullptr);
    }

    // Items under a clip (a scrolling page) show only inside it, and a text
    // the clip cuts above or below scrolls into view: it is not cut off by
    // the screen. An item's own clip holds it and its children. Parents
    // draw before their children, children in order.
    void collect(zo::vekit::UIItem& item, std::optional<zo::vekit::UIRect> clip = std::nullopt, bool inButton = false)
    {
        ++m_drawn;
        if (item.isHidden() || item.getAlpha() <= 0.0f || underPanel(item, rectOf(item))
            || (clip && !overlap(*clip, rectOf(item)))) {
            return;
        }
        const zo::vekit::UIRect& own = item.getClipRect();
        if (own.size.width > 0 && own.size.height > 0) {
            clip = intersection(clip, own);
        }
        // A table shows its rows only inside itself.
        if (dynamic_cast<zo::vekit::UITable*>(&item) != nullptr) {
            clip = intersection(clip, rectOf(item));
        }
        auto* button = dynamic_cast<zo::vekit::UIButton*>(&item);
        const bool control = isControl(item);
        // What shows of it: a clip cuts pictures and controls as it cuts texts.
        const zo::vekit::UIRect rect = *intersection(clip, rectOf(item));
        if (control && onScreen(rect)) {
            m_buttons.push_back({ &item, rect, {}, 0, false, m_drawn });
        } else if (isPicture(item, button, inButton) && onScreen(rect)) {
            // Drawn after every control and text collected so far.
            m_pictures.push_back({ &item, rect, {}, m_buttons.size(), button == nullptr, m_drawn });
        }
        if (auto* label = dynamic_cast<zo::vekit::UITextLabel*>(&item)) {
            collectText(*label, clip);
        }
        for (zo::vekit::UIItem* child : item.getChildren()) {
            collect(*child, clip, inButton || control);
        }
        if (std::find(m_panels.begin(), m_panels.end(), &item) != m_panels.end()) {
            m_panelEnds[&item] = m_drawn;
        }
    }

    // A picture that takes no touch: a button's look alone, or an image a
    // layout places by name (unnamed ones are the inner looks of controls
    // such as sliders and buttons).
    static bool isPicture(const zo::vekit::UIItem& item, const zo::vekit::UIButton* button, bool inButton)
    {
        if (button != nullptr) {
            return button->normalImage()->hasImage();
        }
        const auto* image = dynamic_cast<const zo::vekit::UIImage*>(&item);
        return image != nullptr && !inButton && !image->name().isEmpty() && image->hasImage();
    }

    // A label's text where it is drawn: its texture hangs from the label's
    // top edge less the baseline, the text at the texture's top, aligned
    // left, centred or right.
    void collectText(zo::vekit::UITextLabel& label, const std::optional<zo::vekit::UIRect>& clip)
    {
        zo::vekit::Size<float> size;
        if (!label.getTextSize(size) || size.width <= 0) {
            return;
        }
        const zo::vekit::UIRect box = rectOf(label);
        if (!onScreen(box)) {
            return;
        }
        const zo::vekit::GLTextTexture& texture = *label.textTexture();
        const zo::vekit::Size<float>& drawn = label.pointSize();
        float x = label.getCenter().x - size.width / 2;
        if (texture.isLeftAligned()) {
            x = box.origin.x;
        } else if (texture.isRightAligned()) {
            x = box.origin.x + drawn.width - size.width;
        }
        const float y = box.origin.y - label.baseline() + drawn.height - size.height;
        const Placed placed { &label, zo::vekit::UIRect(x, y, size.width, size.height), label.getText().toStdString(),
            0, false, m_drawn };
        m_texts.push_back(placed);
        // The text is laid out in its text area and drawn in the label's
        // texture size: what the texture lacks is cut.
        if (isCutByItsBox(texture) || size.width > drawn.width + kTolerance) {
            m_faults.push_back(m_state + ": text cut off its box: " + describe(placed));
        }
        const zo::vekit::UIRect& r = placed.rect;
        const bool beyond = r.origin.x < m_screen.origin.x - kTolerance || right(r) > right(m_screen) + kTolerance
            || r.origin.y < m_screen.origin.y - kTolerance || top(r) > top(m_screen) + kTolerance;
        if (beyond && !clip) {
            m_faults.push_back(m_state + ": text cut off by the screen: " + describe(placed));
        }
        // A clip lets a text scroll into view from above or below, never
        // from the side.
        if (clip && r.origin.y >= clip->origin.y - kTolerance && top(r) <= top(*clip) + kTolerance
            && (r.origin.x < clip->origin.x - kTolerance || right(r) > right(*clip) + kTolerance)) {
            m_faults.push_back(m_state + ": text cut off by its clip: " + describe(placed));
        }
        // A button's own word stays on the button.
        const auto* button = dynamic_cast<const zo::vekit::UIButton*>(label.getParent());
        if (button != nullptr && button->label() == &label && onScreen(rectOf(*button))) {
            const zo::vekit::UIRect face = rectOf(*button);
            if (r.origin.x < face.origin.x - kTolerance || right(r) > right(face) + kTolerance) {
                m_faults.push_back(m_state + ": text wider than its button: " + describe(placed));
            }
        }
    }

    // More lines than the text area holds, at its width.
    static bool isCutByItsBox(const zo::vekit::GLTextTexture& texture)
    {
        const zo::vekit::Size<float>& area = texture.textAreaSize();
        float width = 0;
        float whole = 0;
        float shown = 0;
        const std::string text = texture.text().toStdString();
        const std::string font = texture.fontName().toStdString();
        zo::vekit::graphics::TextRasterizer::measure(text, font, texture.fontSize(), area.width, 1e6f, width, whole);
        zo::vekit::graphics::TextRasterizer::measure(
            text, font, texture.fontSize(), area.width, area.height, width, shown);
        return whole > shown + 0.5f;
    }

    void checkButtons()
    {
        for (size_t i = 0; i < m_buttons.size(); ++i) {
            zo::vekit::UIItem* control = m_buttons[i].item;
            auto* button = dynamic_cast<zo::vekit::UIButton*>(control);
            if (button != nullptr) {
                const bool pictured = button->normalImage()->hasImage() || button->activeImage()->hasImage();
                const bool worded = button->label() != nullptr && !button->label()->getText().isEmpty();
                if (!pictured && !worded && !button->isCovering()) {
                    m_faults.push_back(m_state + ": a button with neither picture nor text: " + describe(m_buttons[i]));
                }
            }
            for (size_t j = i + 1; j < m_buttons.size(); ++j) {
                zo::vekit::UIItem* other = m_buttons[j].item;
                if (control->isCovering() || other->isCovering() || contains(*control, *other)
                    || contains(*other, *control)) {
                    continue;
                }
                if (overlap(m_buttons[i].rect, m_buttons[j].rect)) {
                    const bool twoButtons = button != nullptr && dynamic_cast<zo::vekit::UIButton*>(other) != nullptr;
                    m_faults.push_back(m_state + (twoButtons ? ": buttons overlap: " : ": controls overlap: ")
                        + describe(m_buttons[i]) + " and " + describe(m_buttons[j]));
                }
            }
        }
    }

    // One of the two is part of a panel and the other, drawn before the
    // panel, is not: the panel is drawn over the other.
    bool acrossPanel(const Placed& a, const Placed& b) const
    {
        for (const zo::vekit::UIItem* panel : m_panels) {
            const bool inA = contains(*panel, *a.item);
            const bool inB = contains(*panel, *b.item);
            if (inA != inB && drawnBefore(panel, inA ? b.drawn : a.drawn)) {
                return true;
            }
        }
        return false;
    }

    static bool inside(const zo::vekit::UIRect& inner, const zo::vekit::UIRect& outer)
    {
        return inner.origin.x >= outer.origin.x - kTolerance && right(inner) <= right(outer) + kTolerance
            && inner.origin.y >= outer.origin.y - kTolerance && top(inner) <= top(outer) + kTolerance;
    }

    static bool covers(const zo::vekit::UIItem& item) { return item.isCovering(); }

    void checkPicturesOverButtons()
    {
        for (const Placed& picture : m_pictures) {
            for (size_t i = 0; i < picture.buttonsBefore; ++i) {
                const Placed& button = m_buttons[i];
                if (!covers(*picture.item) && !covers(*button.item) && !contains(*button.item, *picture.item)
                    && !acrossPanel(picture, button) && overlap(picture.rect, button.rect)) {
                    m_faults.push_back(m_state + ": a picture drawn over a button: " + describe(picture) + " over "
                        + describe(button));
                }
            }
        }
    }

    void checkTextsOverButtons()
    {
        // Texts stand on plain images (backgrounds, frames) by design.
        std::vector<Placed> shown = m_buttons;
        std::copy_if(m_pictures.begin(), m_pictures.end(), std::back_inserter(shown),
            [](const Placed& picture) { return !picture.plainImage; });
        for (const Placed& text : m_texts) {
            for (const Placed& button : shown) {
                if (!covers(*button.item) && !contains(*button.item, *text.item) && !acrossPanel(text, button)
                    && overlap(text.rect, button.rect) && !inside(text.rect, button.rect)) {
                    m_faults.push_back(
                        m_state + ": a text runs into a button: " + describe(text) + " and " + describe(button));
                }
            }
        }
    }

    // A picture drawn after a text lies over it; texts stand on the
    // pictures drawn before them.
    void checkPicturesOverTexts()
    {
        for (const Placed& picture : m_pictures) {
            for (const Placed& text : m_texts) {
                if (text.drawn < picture.drawn && !covers(*picture.item) && !contains(*picture.item, *text.item)
                    && !acrossPanel(picture, text) && overlap(picture.rect, text.rect)) {
                    m_faults.push_back(
                        m_state + ": a picture drawn over a text: " + describe(picture) + " over " + describe(text));
                }
            }
        }
    }

    void checkTexts()
    {
        for (size_t i = 0; i < m_texts.size(); ++i) {
            for (size_t j = i + 1; j < m_texts.size(); ++j) {
                // The same words in the same place are one text in two looks
                // (a glow fading over it).
                const bool sameText = m_texts[i].text == m_texts[j].text && m_texts[i].rect == m_texts[j].rect;
                if (!sameText && !acrossPanel(m_texts[i], m_texts[j]) && overlap(m_texts[i].rect, m_texts[j].rect)) {
                    m_faults.push_back(
                        m_state + ": texts overlap: " + describe(m_texts[i]) + " and " + describe(m_texts[j]));
                }
            }
        }
    }

    zo::vekit::UIRect m_screen;
    std::string m_state;
    std::vector<zo::vekit::UIItem*> m_panels;
    size_t m_drawn = 0; // items met so far in drawing order
    std::map<const zo::vekit::UIItem*, size_t> m_panelEnds; // the last item each panel draws
    std::vector<Placed> m_buttons;
    std::vector<Placed> m_pictures;
    std::vector<Placed> m_texts;
    std::vector<std::string> m_faults;
};

} // namespace testing_support
