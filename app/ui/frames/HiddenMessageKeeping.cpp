/*
 * Keeps a capped backlog of copied UI messages in which a newer message supersedes an older one on
 * the same subject. keepWhileHidden scans the backlog with replacesKeptMessage, removes the first
 * match, trims the front and appends the copy, so a superseding message moves to the end of the
 * order.
 */
#include "app/ui/frames/HiddenMessageKeeping.h"

#include <memory>

#include "vekit/base/AddOwned.h"
#include "vekit/base/UIMessageParam.h"

namespace zo::kesk {

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;
using zo::vekit::UIMessageParam;

bool isValueParam(const String& name)
{
    return name == String("fvalue") || name == String("ivalue") || name == String("enable");
}

bool sameParam(const UIMessageParam& a, const UIMessageParam& b)
{
    return a.m_text == b.m_text && a.m_value == b.m_value && a.m_value2 == b.m_value2 && a.m_intValue == b.m_intValue
        && a.m_longValue == b.m_longValue;
}

const UIMessageParam* paramNamed(const UIMessage& message, const String& name)
{
    for (std::size_t i = 0; i < message.getParamCount(); ++i) {
        if (message.getParamAt(i)->getName() == name) {
            return message.getParamAt(i);
        }
    }
    return nullptr;
}

} // namespace

bool replacesKeptMessage(const UIMessage& later, const UIMessage& earlier)
{
    if (later.getType() != earlier.getType() || later.getParamCount() != earlier.getParamCount()) {
        return false;
    }
    // Parameters pair by name, not position, so the two messages may list them in different
    // orders; value parameters need only exist in both.
    for (std::size_t i = 0; i < later.getParamCount(); ++i) {
        const UIMessageParam* param = later.getParamAt(i);
        const UIMessageParam* other = paramNamed(earlier, param->getName());
        if (other == nullptr || (!isValueParam(param->getName()) && !sameParam(*param, *other))) {
            return false;
        }
    }
    return true;
}

void keepWhileHidden(zo::vekit::SimplePtrArray<UIMessage*>& kept, const UIMessage& message)
{
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (replacesKeptMessage(message, *kept[i])) {
            kept.removeAt(i);
            break;
        }
    }
    // Runs before the append, so a full backlog of 256 drops to 255 and is then back at 256.
    while (kept.size() >= kMaxMessagesKeptWhileHidden) {
        kept.removeAt(0);
    }
    zo::vekit::addOwned(kept, std::make_unique<UIMessage>(message));
}

} // namespace zo::kesk
