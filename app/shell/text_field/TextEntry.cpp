#include "app/shell/text_field/TextEntry.h"

#include "app/ui/frames/IHostFrameSession.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;

// Length of the UTF-8 sequence starting with lead, or 0 when it cannot start one.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

bool validSequence(const std::string& text, std::size_t at, std::size_t length)
{
    if (at + length > text.size()) {
        return false;
    }
    const auto byte = [&text, at](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return false;
        }
    }
    // No overlong forms, surrogates or values past U+10FFFF.
    if (length == 3) {
        if ((byte(0) == 0xE0 && byte(1) < 0xA0) || (byte(0) == 0xED && byte(1) >= 0xA0)) {
            return false;
        }
    } else if (length == 4) {
        if ((byte(0) == 0xF0 && byte(1) < 0x90) || (byte(0) == 0xF4 && byte(1) >= 0x90)) {
            return false;
        }
    }
    return true;
}

} // namespace

TextEntry::TextEntry(IHostFrameSession& session, ITextInputPlatform& platform)
    : m_session(session)
    , m_platform(platform)
{
}

std::string TextEntry::sanitize(const std::string& text, std::size_t maxCharacters)
{
    std::string out;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size() && characters < maxCharacters;) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = sequenceLength(lead);
        if (length == 0 || !validSequence(text, at, length)) {
            ++at;
            continue;
        }
        // Control characters (line breaks and tabs included) and DEL: the
        // field holds one line.
        const bool control = length == 1 && (lead < 0x20 || lead == 0x7F);
        // C1 controls, U+0080 to U+009F.
        const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (!control && !c1) {
            out.append(text, at, length);
            ++characters;
        }
        at += length;
    }
    return out;
}

TextEntry::Rect TextEntry::placeField(float xpos, float ypos, float xsize, float ysize, float viewHeight)
{
    // The UI rectangle's upper edge in view points (y down).
    const Rect area { xpos - xsize / 2, viewHeight - (ypos + ysize / 2), xsize, ysize };
    Rect field;
    field.x = area.x + 5;
    field.width = area.width - 20;
    field.height = kFieldHeight;
    field.y = area.y + (area.height - kFieldHeight) / 2;
    return field;
}

void TextEntry::show(const UIMessage& message, float viewHeight)
{
    bool enable = true;
    if (readParam(message, UIKey::kEnable, enable) && !enable) {
        m_exitTextEdit = true;
        m_visible = false;
        endEditing();
        return;
    }
    int textType = 0;
    readParam(message, UIKey::kTextType, textType);
    float xsize = 0;
    float ysize = 0;
    float xpos = 0;
    float ypos = 0;
    readParam(message, UIKey::kXSize, xsize);
    readParam(message, UIKey::kYSize, ysize);
    readParam(message, UIKey::kXPos, xpos);
    readParam(message, UIKey::kYPos, ypos);
    String initial;
    readParam(message, UIKey::kText, initial);
    m_field = placeField(xpos, ypos, xsize, ysize, viewHeight);
    // The same request again while its field is edited (the frame asks once
    // at the tap and once its screen has settled) moves the field and keeps
    // what has been typed since.
    const bool again = m_editing && textType == m_textType && initial.toStdString() == m_requestedText;
    if (again) {
        m_platform.startTextInput(m_field.x, m_field.y, m_field.width, m_field.height);
        return;
    }
    m_textType = textType;
    m_requestedText = initial.toStdString();
    m_text = sanitize(initial.toStdString());
    m_preedit.clear();
    // The search field's Done works also when empty.
    m_returnNeedsText = m_textType != kSearchTextType;
    m_visible = true;
    m_editing = true;
    m_currKeyboardText = initial.toStdString();
    // No on-screen keyboard covers the lower half here: the field stays put.
    m_platform.startTextInput(m_field.x, m_field.y, m_field.width, m_field.height);
}

void TextEntry::hide(const UIMessage& message)
{
    bool enable = true;
    if (readParam(message, UIKey::kEnable, enable) && !enable) {
        m_exitTextEdit = false;
        endEditing();
    }
}

void TextEntry::read(const UIMessage& message)
{
    String text;
    if (!readParam(message, UIKey::kText, text)) {
        return;
    }
    m_currKeyboardText = text.toStdString();
    m_text = sanitize(m_currKeyboardText);
    post(kUIMsgTextEntryResult, true, m_currKeyboardText);
}

void TextEntry::query()
{
    post(kUIMsgTextEntryResult, true, m_currKeyboardText);
}

void TextEntry::clearText()
{
    m_text.clear();
}

void TextEntry::poll()
{
    if (!m_visible || m_text == m_currKeyboardText) {
        return;
    }
    UIMessage report(kUIMsgTextEntryResult);
    report.set(UIKey::kText, String(m_text.c_str()));
    report.set(UIKey::kTextType, m_textType);
    if (m_textType == kSearchTextType) {
        // A newer report replaces a waiting one and starts the count again.
        m_session.postDeferredUIMessage(report, kSearchReportDelayFrames, false);
    } else {
        m_session.postUIMessage(report);
    }
    m_currKeyboardText = m_text;
}

void TextEntry::typeText(const std::string& utf8)
{
    if (!m_editing) {
        return;
    }
    m_preedit.clear();
    m_text = sanitize(m_text + utf8);
}

void TextEntry::backspace()
{
    if (!m_editing || m_text.empty()) {
        return;
    }
    // One whole character: back over the continuation bytes.
    std::size_t end = m_text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80) {
        --end;
    }
    m_text.erase(end);
}

void TextEntry::paste()
{
    if (m_editing) {
        typeText(m_platform.clipboardText());
    }
}

void TextEntry::returnKey()
{
    if (!m_editing || (m_returnNeedsText && m_text.empty())) {
        return;
    }
    const std::string text = m_text;
    // As the platform field ends: editing ends (`kUIMsgTextFieldEnded`), the field
    // goes, Done (`kUIMsgTextFieldReturn`), then the keyboard-hidden report
    // (`kUIMsgKeyboardHidden`).
    m_editing = false;
    post(kUIMsgTextFieldEnded, false, "");
    m_visible = false;
    post(kUIMsgTextFieldReturn, true, text);
    m_platform.stopTextInput();
    post(kUIMsgKeyboardHidden, false, "");
}

void TextEntry::escape()
{
    endEditing();
}

void TextEntry::clearButton()
{
    // The text the core last heard of stays, so the live poll reports the
    // empty field once more.
    m_text.clear();
    post(kUIMsgTextEntryResult, true, "");
}

void TextEntry::endEditing()
{
    if (!m_editing) {
        return;
    }
    m_editing = false;
    post(kUIMsgTextFieldEnded, false, "");
    if (m_exitTextEdit) {
        m_visible = false;
    }
    m_platform.stopTextInput();
    post(kUIMsgKeyboardHidden, false, "");
}

void TextEntry::post(uint32_t type, bool withText, const std::string& text)
{
    UIMessage message(type);
    message.set(UIKey::kTextType, m_textType);
    if (withText) {
        message.set(UIKey::kText, String(text.c_str()));
    }
    m_session.postUIMessage(message);
}

} // namespace zo::kesk
