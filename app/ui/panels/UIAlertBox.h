#pragma once

#include <array>
#include <functional>

#include "vekit/base/AlertService.h"
#include "vekit/base/Size.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// An alert drawn inside the application's window ("AlertBox.xml"): its
// title, its message and up to three buttons with the alert's own labels.
// The box wraps both texts to a width that fits the window (words whole,
// a word longer than the line, such as a path or a command, between
// characters) and grows no taller than the window; a text too tall for it
// at the usual size is set smaller until it fits. A released button hands
// the alert's id for it to the answer. Main thread only.
class UIAlertBox : public zo::vekit::UIItem {
public:
    static constexpr const char* kLayoutFile = "AlertBox.xml";
    static constexpr std::size_t kMaxButtons = 3;
    // Space kept free between the box and each edge of the window, in points.
    static constexpr float kWindowMargin = 16;

    using Answer = std::function<void(int buttonId)>;

    // Reads the layout; a missing or broken layout throws.
    UIAlertBox();
    ~UIAlertBox() override = default;

    // Fills the box with the alert (buttons past kMaxButtons are left out,
    // with a log line) and gives the size it needs to fit a window of
    // windowSize points.
    zo::vekit::Size<float> setAlert(const zo::vekit::Alert& alert, const zo::vekit::Size<float>& windowSize);
    // Called once with the pressed button's id; cleared before it runs.
    void setAnswer(Answer answer) { m_answer = std::move(answer); }
    bool isWaitingForAnswer() const { return static_cast<bool>(m_answer); }

    void layoutContents() override;
    // Consumes its buttons' releases.
    bool handleMessage(const zo::vekit::UIMessage& message) override;

    zo::vekit::UITextLabel* title() const { return m_title; }
    zo::vekit::UITextLabel* message() const { return m_message; }
    const std::array<zo::vekit::UIButton*, kMaxButtons>& buttons() const { return m_buttons; }
    // The font size the message was set in, in points.
    float messageFontSize() const { return m_messageFontSize; }

private:
    // The texts wrapped to the width; their heights in points.
    void wrapTexts(float width, float messageFontSize);
    float boxHeight() const;
    float buttonRowWidth() const;

    zo::vekit::UITextLabel* m_title = nullptr;
    zo::vekit::UITextLabel* m_message = nullptr;
    std::array<zo::vekit::UIButton*, kMaxButtons> m_buttons {};
    std::array<int, kMaxButtons> m_buttonIds {};
    std::size_t m_buttonCount = 0;
    float m_titleHeight = 0;
    float m_messageHeight = 0;
    float m_messageFontSize = 0;
    Answer m_answer;
};

} // namespace zo::kesk
