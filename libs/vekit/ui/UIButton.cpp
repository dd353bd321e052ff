/*
 * Keeps five stacked images and an optional label in step with the button's enabled, pressed and
 * active state. Touch handlers change the pressed state and send a message up the tree; setters
 * change the rest. State changes end in updateAppearance, which hides every image and shows one,
 * while label colour and glow are applied separately because they depend on the active state
 * alone. Geometry runs through layoutContents, which gives the images either the button's size or
 * a fixed one.
 */
#include "vekit/ui/UIButton.h"

#include "vekit/base/CurrentTime.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIItemParts.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::vekit {

extern const bool kUIButtonRegistered = true;

namespace {

UIItemRegistrar<UIButton> s_registrar("uibutton");

// A pressed button without a highlight image dims its image to a quarter.
constexpr float kPressedAlpha = 0.25f;

} // namespace

void UIButton::nameImage(UIImage* image, const String& name)
{
    // An empty name is passed on only to an image that already has a picture, which clears it. On
    // an image without one it would count as a pending picture and make hasImage() true,
    // misleading chooseImage.
    if (!name.isEmpty() || image->hasImage()) {
        image->setImage(name, true);
    }
}

UIButton::UIButton()
    : m_normalImage(addPart<UIImage>(this))
{
    m_highlightImage = addPart<UIImage>(this);
    m_activeImage = addPart<UIImage>(this);
    m_activeHighlightImage = addPart<UIImage>(this);
    m_disabledImage = addPart<UIImage>(this);
    setSingleTouch(true);
    // updateAppearance and layoutContents dereference all five images, so every one must exist
    // before either runs.
    updateAppearance();
}

UIButton::~UIButton() = default;

void UIButton::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap>)
{
    // The label is created even when the text is empty, so a configured button always has one.
    ensureLabel();
    const String font = item.font.isEmpty() ? String("Helvetica") : item.font;
    const float size = item.fontSize > 0 ? item.fontSize : 17.0f;
    setFont(font, size);
    setText(item.text);
    m_textColor = item.textColor;
    applyLabelColor();
    // The layout copies "textcolor" into the active colour when
    // "activetextcolor" is absent; only a colour of its own (or a glow) makes
    // the button keep its label undimmed while pressed.
    const UIColor& active = item.activeTextColor;
    const UIColor& plain = item.textColor;
    // The active colour is stored when it differs from the plain one or a glow is set. Its mere
    // presence switches off label dimming in updateAppearance, so equal colours without glow must
    // not reach the setter.
    if (item.glow != 0 || active.red != plain.red || active.green != plain.green || active.blue != plain.blue
        || active.alpha != plain.alpha) {
        setActiveTextColor(active.red, active.green, active.blue, active.alpha, item.glow);
    }
    setImage(item.images[0]);
    setHighlightImage(item.images[1]);
    setActiveImage(item.images[2]);
    setActiveHighlightImage(item.images[3]);
    setDisabledImage(item.images[8]);
    setActive(item.active);
    // Both dimensions must be positive; otherwise the images go on following the button's size.
    if (item.imageWidth > 0 && item.imageHeight > 0) {
        m_imageSize = Size<float>(item.imageWidth, item.imageHeight);
        m_imageFollowsSize = false;
        layoutContents();
    }
    // A hold time of zero or less keeps the current value, one second by default.
    if (item.holdTime > 0) {
        m_holdTime = item.holdTime;
    }
    m_stringTag = item.stringTag;
}

// Setters that touch the label call this first, so they work in any order and before configure.
void UIButton::ensureLabel()
{
    if (m_label) {
        return;
    }
    m_label = new UITextLabel();
    m_label->setAlignLeft(false);
    m_label->setAlignRight(false);
    m_label->setFont("Helvetica-Bold", 16);
    m_label->setTextColor(m_textColor);
    m_label->setAlpha(getAlpha());
    // The label covers the whole button, so it is made untouchable to let hits reach the button
    // itself.
    m_label->setTouchable(false);
    addChild(m_label);
    layoutContents();
}

void UIButton::setImage(const String& name)
{
    nameImage(m_normalImage, name);
}

void UIButton::setHighlightImage(const String& name)
{
    nameImage(m_highlightImage, name);
}

void UIButton::setActiveImage(const String& name)
{
    nameImage(m_activeImage, name);
}

void UIButton::setActiveHighlightImage(const String& name)
{
    nameImage(m_activeHighlightImage, name);
}

void UIButton::setDisabledImage(const String& name)
{
    nameImage(m_disabledImage, name);
    updateAppearance();
}

void UIButton::setText(const String& text)
{
    ensureLabel();
    m_label->setText(text);
}

void UIButton::setFont(const String& name, float size)
{
    ensureLabel();
    m_label->setFont(name, size);
}

void UIButton::setTextAreaSize(float width, float height, float offsetX, float offsetY)
{
    ensureLabel();
    m_label->setTextAreaSize(width, height);
    m_label->setTextOffset(offsetX, offsetY);
}

void UIButton::setTextColor(const UIColor& color)
{
    ensureLabel();
    m_textColor = color;
    applyLabelColor();
}

void UIButton::setTextColor(float r, float g, float b, float a)
{
    setTextColor(UIColor(r, g, b, a));
}

void UIButton::setActiveTextColor(float r, float g, float b, float a, float glow)
{
    ensureLabel();
    // The pointer doubles as the "active colour was set" flag, so it stays null until a colour is
    // given. The label is recoloured at once only if the button is active.
    if (!m_activeTextColor) {
        m_activeTextColor = std::make_unique<UIColor>();
    }
    *m_activeTextColor = UIColor(r, g, b, a);
    m_glow = glow;
    if (m_active) {
        applyLabelColor();
    }
}

void UIButton::applyLabelColor()
{
    if (!m_label) {
        return;
    }
    // An active button without an active colour keeps the plain one but still takes the glow,
    // which is zero by default.
    const bool useActive = m_active && m_activeTextColor;
    m_label->setTextColor(useActive ? *m_activeTextColor : m_textColor);
    m_label->setGlow(m_active ? m_glow : 0.0f);
}

void UIButton::setActive(bool active)
{
    if (active == m_active) {
        return;
    }
    m_active = active;
    applyLabelColor();
    updateAppearance();
}

void UIButton::setEnabled(bool enabled)
{
    if (enabled == m_enabled) {
        return;
    }
    if (!enabled) {
        // The cancel must come before the flag changes, because touchCancelled returns at once on
        // a disabled button. It would then send no message and leave the button pressed.
        touchCancelled(UIPoint(0, 0), 0);
    }
    m_enabled = enabled;
    updateAppearance();
}

void UIButton::setColor(UIColor color)
{
    UIItem::setColor(color);
    for (UIImage* image : { m_normalImage, m_highlightImage, m_activeImage, m_activeHighlightImage }) {
        image->setColor(color);
    }
}

// Falls back step by step to an image that has a picture. Pressed and active with no
// active-highlight picture gives the highlight image, even if an active image exists; without a
// highlight the active image follows, then the normal one. The normal image is returned without a
// check, so the result may have no picture.
UIImage* UIButton::chooseImage(
    bool pressed, bool active, UIImage* normal, UIImage* highlight, UIImage* activeImage, UIImage* activeHighlight)
{
    if (pressed) {
        if (active && activeHighlight->hasImage()) {
            return activeHighlight;
        }
        if (highlight->hasImage()) {
            return highlight;
        }
        return active && activeImage->hasImage() ? activeImage : normal;
    }
    return active && activeImage->hasImage() ? activeImage : normal;
}

void UIButton::updateAppearance()
{
    for (UIImage* image : { m_normalImage, m_highlightImage, m_activeImage, m_activeHighlightImage, m_disabledImage }) {
        image->setHidden(true);
    }
    if (!m_enabled) {
        // The disabled image is shown even if it has no picture; there is no fallback to the
        // normal image.
        m_disabledImage->setHidden(false);
        return;
    }
    UIImage* shown
        = chooseImage(m_pressed, m_active, m_normalImage, m_highlightImage, m_activeImage, m_activeHighlightImage);
    shown->setHidden(false);
    // The dimmed alpha goes to the normal and active images alone, so a highlight picture shown
    // for the press is not dimmed. On release both return to the button's own alpha.
    const float alpha = m_pressed ? kPressedAlpha : getAlpha();
    m_activeImage->setAlpha(alpha);
    m_normalImage->setAlpha(alpha);
    // With an active colour set the label's alpha is left alone, whether or not the button is
    // active now.
    if (m_label && !m_activeTextColor) {
        m_label->setAlpha(alpha);
    }
}

void UIButton::setImageSize(Size<float> size)
{
    m_imageSize = size;
    // From here on a resize of the button recentres the images but no longer scales them.
    m_imageFollowsSize = false;
    layoutContents();
}

void UIButton::placeImage(UIImage* image)
{
    image->setCenterAndSize(getCenter(), m_imageFollowsSize ? getSize() : m_imageSize);
}

void UIButton::layoutContents()
{
    if (m_label) {
        m_label->setCenterAndSize(getCenter(), getSize());
    }
    for (UIImage* image : { m_normalImage, m_highlightImage, m_activeImage, m_activeHighlightImage, m_disabledImage }) {
        placeImage(image);
    }
}

// The fields depend on the type: pressed and released carry the active state, held and cancelled
// do not. The in-bounds flag is added when a point is given, and the string tag goes with released
// alone.
void UIButton::sendButtonMessage(uint32_t type, const UIPoint* releasePoint)
{
    UIMessage message(type);
    message.set(UIKey::kId, getId());
    message.set(UIKey::kTag, getTag());
    message.set(UIKey::kSerial, getSerial());
    if (type != kUIMsgButtonHeld && type != kUIMsgButtonCancelled) {
        message.set(UIKey::kEnable, m_active);
    }
    if (releasePoint) {
        message.set(UIKey::kReleasedInBounds, containsPoint(*releasePoint));
    }
    if (type == kUIMsgButtonReleased) {
        message.set(UIKey::kStringTag, m_stringTag);
    }
    sendMessage(message);
}

void UIButton::touchBegan(const UIPoint&, int touchId, UIItem** handler)
{
    // Claiming comes before the enabled check, so a disabled button also takes the touch but sends
    // nothing and stays unpressed.
    claimTouch(handler);
    if (!m_enabled) {
        return;
    }
    m_pressed = true;
    m_touchId = touchId;
    // Frame count and press time restart together, since checkHold needs both to measure this
    // press.
    m_heldFrames = 0;
    m_pressTime = currentTime();
    sendButtonMessage(kUIMsgButtonPressed, nullptr);
    updateAppearance();
}

void UIButton::checkHold()
{
    if (!m_enabled || !m_pressed) {
        return;
    }
    ++m_heldFrames;
    // Both conditions must hold, so one long stall after the press is not taken for a hold. With a
    // hold time of 1 second and a first call 2 seconds after the press, the message still waits
    // for the third call. It then repeats on each call until the press ends.
    if (currentTime() - m_pressTime > m_holdTime && m_heldFrames >= 3) {
        touchHeld(getCenter(), m_touchId);
    }
}

bool UIButton::touchHeld(const UIPoint&, int)
{
    if (m_enabled) {
        sendButtonMessage(kUIMsgButtonHeld, nullptr);
    }
    return false;
}

void UIButton::touchEnded(const UIPoint& p, int)
{
    if (!m_enabled) {
        return;
    }
    // The message goes out while the button still counts as pressed and carries the active state
    // from before any change by the owner. The release point tells the owner whether the finger
    // was still on the button.
    sendButtonMessage(kUIMsgButtonReleased, &p);
    m_pressed = false;
    m_touchId = 0;
    updateAppearance();
}

void UIButton::touchCancelled(const UIPoint& p, int)
{
    if (!m_enabled) {
        return;
    }
    // Differs from a release in the message type, which lets an owner undo a press without acting
    // on it.
    sendButtonMessage(kUIMsgButtonCancelled, &p);
    m_pressed = false;
    m_touchId = 0;
    updateAppearance();
}

} // namespace zo::vekit
