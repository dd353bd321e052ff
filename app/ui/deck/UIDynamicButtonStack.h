#pragma once

#include "vekit/base/Size.h"
#include "vekit/base/UIPoint.h"

namespace zo::vekit {
class UIButton;
} // namespace zo::vekit

namespace zo::kesk {

// One header button as a pair: the full-size button and its mini
// counterpart, sharing an id. On phones the pair morphs between the two
// frames as the deck changes height. Either button may be missing.
class UIDynamicButtonStack {
public:
    struct Frame {
        zo::vekit::UIPoint centre;
        zo::vekit::Size<float> size;
    };

    UIDynamicButtonStack() = default;
    virtual ~UIDynamicButtonStack() { }

    // Not owned: children of the header.
    void setFullButton(zo::vekit::UIButton* button) { m_full = button; }
    void setMiniButton(zo::vekit::UIButton* button) { m_mini = button; }
    zo::vekit::UIButton* fullButton() const { return m_full; }
    zo::vekit::UIButton* miniButton() const { return m_mini; }
    // The full button, else the mini one.
    zo::vekit::UIButton* getButton() const;

    int getId() const;
    int getSerial() const;
    float getLeft() const;
    bool isHidden() const;
    float getFullWidth() const;
    float getMiniWidth() const;

    // Records each button's frame (its animation target while it moves).
    void captureLayout();
    void setMiniFraction(const float& f);
    void setAlpha(const float& alpha);
    // Moves the buttons' left edges (seconds 0.15 when animated).
    void moveTo(const float& fullLeft, const float& miniLeft, const bool& animate, const float& alpha);
    void setActive(bool active);
    void setHidden(const bool& hidden);

    void setShown(bool shown) { m_shown = shown; }
    bool isShown() const { return m_shown; }
    float miniFraction() const { return m_miniFraction; }
    float alpha() const { return m_alpha; }
    const Frame& fullFrame() const { return m_fullFrame; }
    const Frame& miniFrame() const { return m_miniFrame; }

private:
    zo::vekit::UIButton* m_full = nullptr;
    zo::vekit::UIButton* m_mini = nullptr;
    Frame m_fullFrame;
    Frame m_miniFrame;
    bool m_shown = false;
    float m_miniFraction = 0.0f;
    float m_alpha = 1.0f;
};

} // namespace zo::kesk
