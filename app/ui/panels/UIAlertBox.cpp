#include "UIAlertBox.h"

#include <algorithm>
#include <cmath>

#include "FindLayoutChild.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

namespace {

// Box geometry, in points.
constexpr float kPreferredWidth = 560;
constexpr float kSidePadding = 24;
constexpr float kTopPadding = 20;
constexpr float kTitleGap = 12; // between the title and the message
constexpr float kMessageGap = 20; // between the message and the buttons
constexpr float kBottomPadding = 28; // the frame takes 16 of it: the buttons stand clear of it
constexpr float kButtonSpacing = 12;
// Set here, not read from the layout: the layout sizes the buttons only
// once the box itself has a size, after the alert has been measured.
constexpr zo::vekit::Size<float> kButtonSize(150, 44);
// Taller than any text the box measures; the text area is set to the
// measured height afterwards, so no texture of this size is ever made.
constexpr float kMeasureHeight = 8192;
// The message's usual size first, then smaller ones for a text that would
// not fit the window's height otherwise.
constexpr float kMessageFontSizes[] = { 15, 13, 11 };
constexpr float kTitleFontSize = 20;
constexpr const char* kTitleFont = "Helvetica-Bold";
constexpr const char* kMessageFont = "Helvetica";
constexpr const char* kButtonFont = "Helvetica-Bold";
constexpr float kButtonFontSize = 15;
// Dark text on the light frame.
const zo::vekit::UIColor kTextColor(0.11f, 0.12f, 0.14f, 1.0f);
// The label of the button an alert without buttons gets, which answers
// as closing it does.
constexpr const char* kCloseLabel = "OK";

// The label's text area set to width and the height its wrapped text needs.
float wrapLabel(zo::vekit::UITextLabel& label, float width)
{
    label.setTextAreaSize(width, kMeasureHeight);
    zo::vekit::Size<float> measured(0, 0);
    if (!label.getTextSize(measured)) {
        label.setTextAreaSize(width, 1);
        return 0;
    }
    const float height = std::ceil(measured.height);
    label.setTextAreaSize(width, height + 1);
    return height;
}

// Places the label so that its text's top edge lies at top; left-aligned
// text starts at left, centred text is centred on centreX.
void placeText(zo::vekit::UITextLabel& label, float left, float centreX, float top, bool centred)
{
    const zo::vekit::Size<float> size = label.pointSize();
    // The label draws its text from the top of its texture, which hangs
    // from the label's bottom edge less the baseline.
    const float bottom = top + label.baseline() - size.height;
    const float x = centred ? centreX - size.width / 2 : left;
    label.setOriginAndSize(zo::vekit::UIPoint(x, bottom), size);
}

} // namespace

UIAlertBox::UIAlertBox()
{
    {
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    m_title = findLayoutChild<zo::vekit::UITextLabel>(this, "title", kLayoutFile);
    m_message = findLayoutChild<zo::vekit::UITextLabel>(this, "message", kLayoutFile);
    const char* names[kMaxButtons] = { "button1", "button2", "button3" };
    for (std::size_t i = 0; i < kMaxButtons; ++i) {
        m_buttons[i] = findLayoutChild<zo::vekit::UIButton>(this, names[i], kLayoutFile);
    }
    if (m_title == nullptr || m_message == nullptr
        || std::find(m_buttons.begin(), m_buttons.end(), nullptr) != m_buttons.end()) {
        throw std::runtime_error(std::string(kLayoutFile) + " lacks a title, a message or a button");
    }
    m_title->setFont(zo::vekit::String(kTitleFont), kTitleFontSize);
    m_title->setTextColor(kTextColor);
    m_message->setAlignLeft(true);
    m_message->setTextColor(kTextColor);
    for (zo::vekit::UIButton* button : m_buttons) {
        button->setHidden(true);
        button->setFont(zo::vekit::String(kButtonFont), kButtonFontSize);
        button->setTextColor(1, 1, 1, 0.9f);
    }
}

float UIAlertBox::buttonRowWidth() const
{
    const float count = static_cast<float>(m_buttonCount);
    return count * kButtonSize.width + std::max(0.0f, count - 1) * kButtonSpacing;
}

float UIAlertBox::boxHeight() const
{
    const float title = m_titleHeight > 0 ? m_titleHeight + kTitleGap : 0.0f;
    return kTopPadding + title + m_messageHeight + kMessageGap + kButtonSize.height + kBottomPadding;
}

void UIAlertBox::wrapTexts(float width, float messageFontSize)
{
    m_messageFontSize = messageFontSize;
    m_message->setFont(zo::vekit::String(kMessageFont), messageFontSize);
    m_titleHeight = wrapLabel(*m_title, width);
    m_messageHeight = wrapLabel(*m_message, width);
}

zo::vekit::Size<float> UIAlertBox::setAlert(const zo::vekit::Alert& alert, const zo::vekit::Size<float>& windowSize)
{
    m_title->setText(zo::vekit::String(alert.title.c_str()));
    m_message->setText(zo::vekit::String(alert.message.c_str()));
    if (alert.buttons.size() > kMaxButtons) {
        zo::logger::Logger::instance().log(
            "Alert \"" + zo::vekit::loggableText(alert.title) + "\": buttons past the third left out\n");
    }
    m_buttonCount = std::max<std::size_t>(1, std::min(alert.buttons.size(), kMaxButtons));
    for (std::size_t i = 0; i < kMaxButtons; ++i) {
        zo::vekit::UIButton* button = m_buttons[i];
        button->setHidden(i >= m_buttonCount);
        if (i >= m_buttonCount) {
            continue;
        }
        const bool given = i < alert.buttons.size();
        m_buttonIds[i] = given ? alert.buttons[i].id : zo::vekit::AlertService::kClosed;
        button->setText(zo::vekit::String(given ? alert.buttons[i].label.c_str() : kCloseLabel));
        button->setTag(static_cast<int>(i));
    }

    const float availableWidth = std::max(1.0f, windowSize.width - 2 * kWindowMargin);
    const float availableHeight = std::max(1.0f, windowSize.height - 2 * kWindowMargin);
    const float narrowest = buttonRowWidth() + 2 * kSidePadding;
    const float preferred = std::min(std::max(kPreferredWidth, narrowest), availableWidth);
    // The usual size at the usual width, then wider, then smaller type.
    float width = preferred;
    bool fits = false;
    for (const float fontSize : kMessageFontSizes) {
        for (const float candidate : { preferred, availableWidth }) {
            width = candidate;
            wrapTexts(width - 2 * kSidePadding, fontSize);
            if (boxHeight() <= availableHeight) {
                fits = true;
                break;
            }
        }
        if (fits) {
            break;
        }
    }
    if (!fits) {
        zo::logger::Logger::instance().log(
            "Alert \"" + zo::vekit::loggableText(alert.title) + "\" is taller than the window\n");
    }
    return zo::vekit::Size<float>(width, boxHeight());
}

void UIAlertBox::layoutContents()
{
    UIItem::layoutContents();
    if (m_title == nullptr) {
        return; // the constructor has not finished
    }
    const zo::vekit::UIPoint origin = getOrigin();
    const zo::vekit::Size<float> size = getSize();
    const float centreX = origin.x + size.width / 2;
    const float left = origin.x + kSidePadding;
    float top = origin.y + size.height - kTopPadding;
    placeText(*m_title, left, centreX, top, true);
    if (m_titleHeight > 0) {
        top -= m_titleHeight + kTitleGap;
    }
    placeText(*m_message, left, centreX, top, false);
    float x = centreX - buttonRowWidth() / 2;
    for (std::size_t i = 0; i < m_buttonCount; ++i) {
        m_buttons[i]->setOriginAndSize(zo::vekit::UIPoint(x, origin.y + kBottomPadding), kButtonSize);
        x += kButtonSize.width + kButtonSpacing;
    }
}

bool UIAlertBox::handleMessage(const zo::vekit::UIMessage& message)
{
    int serial = -1;
    if (!readParam(message, UIKey::kSerial, serial)) {
        return false;
    }
    for (std::size_t i = 0; i < m_buttonCount; ++i) {
        if (m_buttons[i]->getSerial() != serial) {
            continue;
        }
        if (message.getType() == kUIMsgButtonReleased && m_answer) {
            // Cleared first: the answer may show the next alert in this box.
            Answer answer = std::move(m_answer);
            m_answer = nullptr;
            answer(m_buttonIds[i]);
        }
        return true;
    }
    return false;
}

} // namespace zo::kesk
