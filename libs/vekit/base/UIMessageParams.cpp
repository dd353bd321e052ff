#include "vekit/base/UIMessageParams.h"

#include <cmath>

namespace zo::vekit {

namespace {

const UIMessageParam* holding(const UIMessage& message, const char* name, UIMessageParam::Kind kind)
{
    const UIMessageParam* param = message.getParam(String(name));
    return param != nullptr && param->holds(kind) ? param : nullptr;
}

} // namespace

int intParam(const UIMessage& message, const char* name, int fallback)
{
    const UIMessageParam* param = holding(message, name, UIMessageParam::kKindInt);
    return param ? param->m_intValue : fallback;
}

bool boolParam(const UIMessage& message, const char* name, bool fallback)
{
    const UIMessageParam* param = holding(message, name, UIMessageParam::kKindInt);
    return param ? param->m_intValue != 0 : fallback;
}

float floatParam(const UIMessage& message, const char* name, float fallback)
{
    const UIMessageParam* param = holding(message, name, UIMessageParam::kKindFloat);
    return param && std::isfinite(param->m_value) ? param->m_value : fallback;
}

String stringParam(const UIMessage& message, const char* name)
{
    const UIMessageParam* param = holding(message, name, UIMessageParam::kKindText);
    return param ? param->m_text : String();
}

} // namespace zo::vekit
