#pragma once

#include <string>

#include "vekit/base/UIMessage.h"

namespace zo::kesk {

class IHostFrameSession;

// The platform's text input as the text field uses it: on-screen keyboard
// or input method area, and the clipboard.
class ITextInputPlatform {
public:
    virtual ~ITextInputPlatform() = default;
    // x, y, width, height in view points (origin top left).
    virtual void startTextInput(float x, float y, float width, float height) = 0;
    virtual void stopTextInput() = 0;
    virtual std::string clipboardText() = 0;
};

// The native text field laid over the GL frames for typed names and
// searches: shown and read through UI messages, it reports what is typed
// back to the session (at once when editing ends, and on each tick in which
// the text changed; the search field's reports wait 30 frames for typing to
// pause). Text is kept as valid single-line UTF-8 of at most 255 characters.
// Main thread only.
class TextEntry {
public:
    static constexpr float kFieldHeight = 18.2f;
    static constexpr int kSearchTextType = 154;
    static constexpr int kSearchReportDelayFrames = 30;
    static constexpr std::size_t kMaxCharacters = 255;

    struct Rect {
        float x = 0;
        float y = 0;
        float width = 0;
        float height = 0;
    };

    TextEntry(IHostFrameSession& session, ITextInputPlatform& platform);

    // Native message pump: 70, 71, 72, 83, 124. viewHeight: the view's
    // height in points, for the placement.
    void show(const zo::vekit::UIMessage& message, float viewHeight);
    void hide(const zo::vekit::UIMessage& message);
    void read(const zo::vekit::UIMessage& message);
    void clearText();
    void query();
    // Live polling, once per core update after the pump.
    void poll();

    // Keyboard and input method.
    void typeText(const std::string& utf8);
    void setPreedit(const std::string& utf8) { m_preedit = sanitize(utf8); }
    void backspace();
    void paste();
    // Return or keypad Enter.
    void returnKey();
    // Escape.
    void escape();
    // The clear button over the field's right end.
    void clearButton();

    bool isVisible() const { return m_visible; }
    bool isEditing() const { return m_editing; }
    const std::string& text() const { return m_text; }
    const std::string& preedit() const { return m_preedit; }
    int textType() const { return m_textType; }
    const Rect& fieldRect() const { return m_field; }

    // The field for a request centred at (xpos, ypos) of size (xsize, ysize)
    // in UI points (y up): 18.2 points high, centred vertically, from 5
    // points right of the area's left edge to 15 points short of its right.
    static Rect placeField(float xpos, float ypos, float xsize, float ysize, float viewHeight);
    // Valid UTF-8 without control characters, at most maxCharacters long.
    static std::string sanitize(const std::string& text, std::size_t maxCharacters = kMaxCharacters);

private:
    void post(uint32_t type, bool withText, const std::string& text);
    // The keyboard goes: 81, the field hidden too when editing is to end
    // there, text input stopped, 82.
    void endEditing();

    IHostFrameSession& m_session;
    ITextInputPlatform& m_platform;
    bool m_visible = false;
    bool m_editing = false;
    bool m_exitTextEdit = true;
    bool m_returnNeedsText = true;
    int m_textType = 0;
    std::string m_text;
    std::string m_preedit;
    std::string m_currKeyboardText;
    // The initial text of the request that opened the field.
    std::string m_requestedText;
    Rect m_field;
};

} // namespace zo::kesk
