/*
 * Carries both halves of the id through UI messages as signed values and through commands as
 * unsigned ones; reader and writer of each pair share the same two keys.
 */
#include "vekit/base/AssetResID.h"

#include "vekit/base/Command.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKeys.h"

namespace {
} // namespace

void AssetResID::readFromMessage(const zo::vekit::UIMessage& message)
{
    int value = 0;
    if (readParam(message, UIKey::kResourceId, value)) {
        resid = value;
    }
    int type = 0;
    readParam(message, UIKey::kResourceType, type);
    restype = type;
}

void AssetResID::writeToMessage(zo::vekit::UIMessage& message) const
{
    message.set(UIKey::kResourceId, resid);
    message.set(UIKey::kResourceType, restype);
}

bool AssetResID::readFromCommand(const Command& command)
{
    unsigned int id = 0;
    // The cast brings negative ids back: -1 is written as 4294967295 and read as -1 again.
    if (command.getParam(CommandKey::kResId, id)) {
        resid = static_cast<int32_t>(id);
    }
    unsigned int type = 0;
    // Only the type decides the answer, so true does not prove that resid was replaced.
    const bool found = command.getParam(CommandKey::kResType, type);
    restype = static_cast<int32_t>(type);
    return found;
}

bool AssetResID::writeToCommand(Command& command) const
{
    command.setParam(CommandKey::kResId, static_cast<unsigned int>(resid));
    return command.setParam(CommandKey::kResType, static_cast<unsigned int>(restype));
}
