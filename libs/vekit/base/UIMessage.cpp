/*
 * Stores a message's values as a list of named entries and finds them by walking that list from
 * the front. Setters end in findOrAdd, write one field and mark its bit in m_kinds; getters end in
 * find and copy one field out without looking at the bits. Names stay unique because an entry is
 * added only after a whole search has failed.
 */
#include "vekit/base/UIMessage.h"

namespace zo::vekit {

// The members start from their defaults, so the assignment clears an empty list and both ways of
// copying share one loop.
UIMessage::UIMessage(const UIMessage& other)
{
    *this = other;
}

UIMessage& UIMessage::operator=(const UIMessage& other)
{
    // Without this test a self-assignment would clear the very list it is about to copy.
    if (this == &other) {
        return *this;
    }
    m_type = other.m_type;
    m_params.clear();
    m_params.reserve(other.m_params.count());
    for (const UIMessageParam* param : other.m_params) {
        // A fresh entry for each parameter, so a later set on one message does not show in the
        // other.
        m_params.add(new UIMessageParam(*param));
    }
    return *this;
}

const UIMessageParam* UIMessage::find(const String& name) const
{
    for (const UIMessageParam* param : m_params) {
        if (param->m_name == name) {
            return param;
        }
    }
    return nullptr;
}

UIMessageParam& UIMessage::findOrAdd(const String& name)
{
    for (UIMessageParam* param : m_params) {
        if (param->m_name == name) {
            return *param;
        }
    }
    auto* param = new UIMessageParam(name);
    m_params.add(param);
    return *param;
}

void UIMessage::setFloat(const String& name, float value)
{
    UIMessageParam& param = findOrAdd(name);
    param.m_value = value;
    // The bit is or-ed in to keep earlier kinds marked: setInt, then setFloat on one name gives 8
    // | 2 = 10, and both values stay readable.
    param.m_kinds |= UIMessageParam::kKindFloat;
}

void UIMessage::setFloat2(const String& name, float value)
{
    UIMessageParam& param = findOrAdd(name);
    param.m_value2 = value;
    param.m_kinds |= UIMessageParam::kKindFloat2;
}

void UIMessage::setInt(const String& name, int value)
{
    UIMessageParam& param = findOrAdd(name);
    param.m_intValue = value;
    param.m_kinds |= UIMessageParam::kKindInt;
}

void UIMessage::setIntRef(const String& name, const int& value)
{
    setInt(name, value);
}

void UIMessage::setBool(const String& name, bool value)
{
    UIMessageParam& param = findOrAdd(name);
    // Shares the integer's field and bit, so this replaces an int of the same name.
    param.m_intValue = value ? 1 : 0;
    param.m_kinds |= UIMessageParam::kKindInt;
}

void UIMessage::setString(const String& name, const String& value)
{
    UIMessageParam& param = findOrAdd(name);
    param.m_text = value;
    param.m_kinds |= UIMessageParam::kKindText;
}

void UIMessage::setInt64(const String& name, int64_t value)
{
    UIMessageParam& param = findOrAdd(name);
    param.m_longValue = value;
    param.m_kinds |= UIMessageParam::kKindInt64;
}

// The member pointer selects the field, which lets one body serve the getters; true means only
// that the name exists.
template <typename Field, typename Out>
bool UIMessage::read(const String& name, Field UIMessageParam::*field, Out& out) const
{
    const UIMessageParam* param = find(name);
    if (!param) {
        return false;
    }
    out = param->*field;
    return true;
}

bool UIMessage::getFloat(const String& name, float& out) const
{
    return read(name, &UIMessageParam::m_value, out);
}

bool UIMessage::getFloat2(const String& name, float& out) const
{
    return read(name, &UIMessageParam::m_value2, out);
}

bool UIMessage::getInt(const String& name, int& out) const
{
    return read(name, &UIMessageParam::m_intValue, out);
}

bool UIMessage::getIntValue(const String& name, int& out) const
{
    return getInt(name, out);
}

bool UIMessage::getBool(const String& name, bool& out) const
{
    int value = 0;
    if (!read(name, &UIMessageParam::m_intValue, value)) {
        return false;
    }
    // Any non-zero integer counts as true, so a stored 5 reads as true.
    out = value != 0;
    return true;
}

bool UIMessage::getString(const String& name, String& out) const
{
    return read(name, &UIMessageParam::m_text, out);
}

bool UIMessage::getInt64(const String& name, int64_t& out) const
{
    return read(name, &UIMessageParam::m_longValue, out);
}

} // namespace zo::vekit
