#pragma once

#include <memory>

#include "vekit/base/Size.h"
#include "vekit/base/String.h"
#include "vekit/base/UIColor.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {

class UIImage;
class UITextLabel;

// The toolkit's push and toggle button: one image child per visual state,
// an optional text label, and touches reported up the tree as UI messages
// (`kUIMsgButtonPressed`, `kUIMsgButtonReleased`, `kUIMsgButtonHeld`,
// `kUIMsgButtonCancelled`). The button never toggles
// itself: its owner decides what a message means and calls setActive.
class UIButton : public UIItem {
public:
    UIButton();
    ~UIButton() override;

    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    // A disabled button still claims the touch, so nothing below it gets it.
    void touchBegan(const UIPoint& p, int touchId, UIItem** handler) override;
    bool touchHeld(const UIPoint& p, int touchId) override;
    void touchEnded(const UIPoint& p, int touchId) override;
    void touchCancelled(const UIPoint& p, int touchId) override;
    // Tints the normal, highlight, active and active-highlight images.
    void setColor(UIColor color) override;
    void layoutContents() override;

    // Image names, loaded at their first draw.
    virtual void setImage(const String& name);
    virtual void setHighlightImage(const String& name);
    virtual void setActiveImage(const String& name);
    virtual void setActiveHighlightImage(const String& name);
    // The pictures drawn at this size, centred, whatever the button's size.
    void setImageSize(Size<float> size);
    virtual void setText(const String& text);
    // No effect when unchanged.
    virtual void setActive(bool active);
    // Once per frame from the owner of a button that needs hold detection:
    // `kUIMsgButtonHeld` on every call from the third after the press once the hold
    // time (seconds) has passed.
    virtual void checkHold();
    virtual void setDisabledImage(const String& name);
    virtual void updateAppearance();

    void setFont(const String& name, float size);
    void setTextAreaSize(float width, float height, float offsetX, float offsetY);
    void setTextColor(const UIColor& color);
    void setTextColor(float r, float g, float b, float a);
    void setActiveTextColor(float r, float g, float b, float a, float glow);
    // Disabling an enabled button first cancels its touch (`kUIMsgButtonCancelled`).
    void setEnabled(bool enabled);
    void setHoldTime(float seconds) { m_holdTime = seconds; }
    void setStringTag(const String& tag) { m_stringTag = tag; }

    bool isEnabled() const { return m_enabled; }
    bool isPressed() const { return m_pressed; }
    bool isActive() const { return m_active; }
    UITextLabel* label() const { return m_label; }
    UIImage* normalImage() const { return m_normalImage; }
    UIImage* highlightImage() const { return m_highlightImage; }
    UIImage* activeImage() const { return m_activeImage; }
    UIImage* activeHighlightImage() const { return m_activeHighlightImage; }
    UIImage* disabledImage() const { return m_disabledImage; }

protected:
    // An empty name leaves an image without a picture (UIImage counts a
    // pending name, even an empty one, as an image).
    static void nameImage(UIImage* image, const String& name);
    // Creates the label on first use ("Helvetica-Bold" 16, centred).
    void ensureLabel();
    // Centre and size every image takes.
    void placeImage(UIImage* image);
    // The image a pressed or released button shows among the four given.
    static UIImage* chooseImage(
        bool pressed, bool active, UIImage* normal, UIImage* highlight, UIImage* activeImage, UIImage* activeHighlight);
    void sendButtonMessage(uint32_t type, const UIPoint* releasePoint);
    void applyLabelColor();

    UIImage* m_activeImage;
    UIImage* m_normalImage;
    UIImage* m_highlightImage;
    UIImage* m_activeHighlightImage;
    UITextLabel* m_label = nullptr;
    Size<float> m_imageSize;
    bool m_imageFollowsSize = true;
    UIImage* m_disabledImage;
    bool m_enabled = true;
    bool m_pressed = false;
    bool m_active = false;
    int32_t m_touchId = 0;
    // Wall-clock seconds of the press.
    double m_pressTime = 0;
    float m_holdTime = 1.0f;
    UIColor m_textColor { 1, 1, 1, 1 };
    std::unique_ptr<UIColor> m_activeTextColor;
    float m_glow = 0;
    int32_t m_heldFrames = 0;
    String m_stringTag;
};

} // namespace zo::vekit
