/*
 * Turns a list of choices into rows, each a button and a label kept at the same index of two
 * parallel vectors and sharing one item id. configure takes the styling and adds the choices;
 * adding a row or changing the visible count ends in layoutContents, which places frame, rows and
 * check mark together. A tap only sends a message, and the mark changes when setSelected is
 * called. Since y grows upwards, rows are placed by subtracting from the top edge.
 */
#include "UIPrefsPicker.h"

#include "PrefsChildren.h"
#include "PrefsViewTypes.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/ResourceItem.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

const bool kUIPrefsPickerRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsPicker> registrar("uiprefspicker");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "PrefsPicker.xml";
// The group's frame starts this far below the background's top edge, and
// its last row ends this far above the end cap (points).
constexpr float kFrameInset = 4.0f;
constexpr float kCapOverlap = 6.0f;
constexpr float kRowInset = 4.0f;
constexpr float kSelectedGlow = 0.7f;

} // namespace

float UIPrefsPicker::rowHeight()
{
    return zo::vekit::Device::instance().isPad() ? 48.0f : 40.0f;
}

void layoutPickerFrame(zo::vekit::UIStretchImage* background, zo::vekit::UIStretchImage* bottomLite,
    zo::vekit::UIStretchImage* bottomDark, int rowCount)
{
    if (background == nullptr) {
        return;
    }
    const float backgroundTop = topEdge(background);
    const float top = backgroundTop - kFrameInset;
    // With the background's top at 300 and three rows of 40, top is 296 and bottom is 296 - 120 +
    // 6 = 182. The last row reaches down to 176, so the end cap, hung from 182, overlaps its
    // lowest 6 points.
    const float bottom = top - static_cast<float>(rowCount) * UIPrefsPicker::rowHeight() + kCapOverlap;
    // The background is clipped to the rows rather than resized, so its own origin and size stay
    // valid as the reference for the next layout.
    background->setClipRect(
        zo::vekit::UIRect(background->getOrigin().x, bottom, background->getWidth(), backgroundTop - bottom));
    const bool odd = rowCount % 2 != 0;
    for (zo::vekit::UIStretchImage* cap : { bottomLite, bottomDark }) {
        if (cap != nullptr) {
            cap->setOrigin(zo::vekit::UIPoint(cap->getOrigin().x, bottom - cap->getHeight()));
        }
    }
    // Exactly one cap shows: the dark one for an even number of rows, the light one for an odd
    // number.
    showItem(bottomDark, !odd);
    showItem(bottomLite, odd);
}

UIPrefsPicker::UIPrefsPicker()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_background = findPrefsChild<zo::vekit::UIStretchImage>(this, "background", kLayoutFile, true);
    m_bottomLite = findPrefsChild<zo::vekit::UIStretchImage>(this, "bottomlite", kLayoutFile, true);
    m_bottomDark = findPrefsChild<zo::vekit::UIStretchImage>(this, "bottomdark", kLayoutFile, true);
    m_checkmark = findPrefsChild<zo::vekit::UIImage>(this, "checkmark", kLayoutFile, true);
    // Nothing is chosen until setSelected finds a matching row.
    showItem(m_checkmark, false);
}

void UIPrefsPicker::configure(const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap>)
{
    // Font and colours must be stored before the choices are added, because addItem copies them
    // into each new label. An empty font name or a size of 0 selects the default.
    m_fontName = item.font.isEmpty() ? zo::vekit::String("Helvetica") : item.font;
    m_fontSize = item.fontSize == 0 ? 17.0f : item.fontSize;
    m_textColor = item.textColor;
    m_activeTextColor = item.activeTextColor;
    const auto* withChoices = dynamic_cast<const ResourceItem*>(&item);
    // Only a ResourceItem carries choices; for another kind the picker keeps the styling and gets
    // no rows from here.
    if (withChoices == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < withChoices->pickerItems.count(); ++i) {
        const ResourcePickerItem* choice = withChoices->pickerItems.get(i);
        addItem(choice->text, choice->id);
    }
}

void UIPrefsPicker::addItem(const zo::vekit::String& text, int itemId)
{
    auto* button = new zo::vekit::UIButton();
    button->setId(itemId);
    // The row's touch area; its label, a sibling, shows what it is.
    button->setCovering(true);
    addChild(button);
    m_buttons.push_back(button);
    // Adding a row makes all rows visible again, whatever setVisibleCount had set before.
    m_visibleCount = static_cast<int>(m_buttons.size());

    auto* label = new zo::vekit::UITextLabel();
    label->setFont(m_fontName, m_fontSize);
    label->setTextColor(m_textColor);
    label->setText(text);
    label->setAlignLeft(true);
    label->setTextAreaSize(256, 64);
    label->setTextOffset(14, 16);
    label->setId(itemId);
    // Touches are meant for the button that shares this row, so the label must not take them.
    label->setTouchable(false);
    addChild(label);
    m_labels.push_back(label);

    // The new button and label were added after the check mark, so it is brought back in front of
    // them.
    if (m_checkmark != nullptr) {
        bringChildToFront(m_checkmark);
    }
    // Runs last because layoutContents uses each button's index for m_labels too; both vectors
    // must have grown by then.
    layoutContents();
}

void UIPrefsPicker::layoutContents()
{
    layoutPickerFrame(m_background, m_bottomLite, m_bottomDark, m_visibleCount);
    if (m_background == nullptr) {
        return;
    }
    const float rowH = rowHeight();
    const float top = topEdge(m_background) - kFrameInset;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        // An origin is a row's lower edge, hence i + 1: with top at 296 and rows of 40, row 0
        // starts at 256 and row 1 at 216.
        const zo::vekit::UIPoint origin(
            m_background->getOrigin().x + kRowInset, top - static_cast<float>(i + 1) * rowH);
        zo::vekit::UIButton* button = m_buttons[i];
        button->setOriginAndSize(origin, zo::vekit::Size<float>(getWidth() - 2 * kRowInset, rowH));
        zo::vekit::UITextLabel* label = m_labels[i];
        label->setOrigin(origin);
        // Keeps the label's x from the line above and only aligns it vertically with its button.
        label->setCenter(zo::vekit::UIPoint(label->getCenter().x, button->getCenter().y));
        // Rows past the visible count are still placed, just hidden, so they can be shown again
        // later.
        const bool hidden = static_cast<int>(i) >= m_visibleCount;
        button->setHidden(hidden);
        label->setHidden(hidden);
    }
    placeCheckmark();
}

// Moves the mark to the first active visible row and keeps its x. It reads the buttons' centres,
// so it has to run after they are placed; whether the mark shows is up to setSelected.
void UIPrefsPicker::placeCheckmark()
{
    if (m_checkmark == nullptr) {
        return;
    }
    for (int i = 0; i < m_visibleCount && i < static_cast<int>(m_buttons.size()); ++i) {
        if (m_buttons[i]->isActive()) {
            m_checkmark->setCenter(zo::vekit::UIPoint(m_checkmark->getCenter().x, m_buttons[i]->getCenter().y));
            return;
        }
    }
}

bool UIPrefsPicker::handleMessage(const zo::vekit::UIMessage& message)
{
    int id = 0;
    // Other messages, and releases without an id, are reported as not handled. A release with an
    // id counts as handled even when no visible row matches it.
    if (message.getType() != kUIMsgButtonReleased || !readParam(message, UIKey::kId, id)) {
        return false;
    }
    const int shown = m_visibleCount;
    if (shown >= 1 && shown <= static_cast<int>(m_buttons.size())) {
        for (int i = 0; i < shown; ++i) {
            if (m_buttons[i]->getId() == id) {
                zo::vekit::UIMessage picked(kUIMsgPrefsPicked);
                picked.set(UIKey::kId, getId());
                picked.set(UIKey::kIntValue, id);
                sendMessage(picked);
                // Stops at the first match, so one tap sends one message even if two rows share an
                // id.
                break;
            }
        }
    }
    return true;
}

void UIPrefsPicker::setSelected(int itemId)
{
    bool any = false;
    for (int i = 0; i < m_visibleCount && i < static_cast<int>(m_buttons.size()); ++i) {
        const bool selected = m_buttons[i]->getId() == itemId;
        any = any || selected;
        m_buttons[i]->setActive(selected);
        m_labels[i]->setTextColor(selected ? m_activeTextColor : m_textColor);
        m_labels[i]->setGlow(selected ? kSelectedGlow : 0.0f);
    }
    // An id that matches no visible row clears the highlighting of those rows and hides the mark.
    showItem(m_checkmark, any);
    if (any) {
        // Comes after the loop because placeCheckmark finds the row by the active flags set there.
        placeCheckmark();
    }
}

void UIPrefsPicker::setVisibleCount(int n)
{
    const int rows = static_cast<int>(m_buttons.size());
    // With five rows, 9 becomes 5 and -1 becomes 0.
    m_visibleCount = n < 0 ? 0 : (n > rows ? rows : n);
    layoutContents();
}

void UIPrefsPicker::setItemText(const zo::vekit::String& text, int itemId)
{
    // Changes the first label with this id; an unknown id changes nothing.
    for (zo::vekit::UITextLabel* label : m_labels) {
        if (label->getId() == itemId) {
            label->setText(text);
            return;
        }
    }
}

zo::vekit::String UIPrefsPicker::getItemText(int itemId) const
{
    for (zo::vekit::UITextLabel* label : m_labels) {
        if (label->getId() == itemId) {
            return label->getText();
        }
    }
    // An unknown id gives an empty string.
    return zo::vekit::String();
}

} // namespace zo::kesk
