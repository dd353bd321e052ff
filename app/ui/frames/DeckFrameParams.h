#pragma once

#include <initializer_list>

#include "vekit/base/AssetResID.h"
#include "vekit/base/Command.h"
#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKeys.h"

// Message and command helpers of the deck screens' handlers.
namespace zo::kesk::deck_frame {

using zo::vekit::boolParam;
using zo::vekit::floatParam;
using zo::vekit::intParam;

// "resid" and "restype", 0 when absent.
inline AssetResID assetOf(const zo::vekit::UIMessage& message)
{
    return AssetResID(intParam(message, UIKey::kResourceId, 0), intParam(message, UIKey::kResourceType, 0));
}

// Keys 103 and 104 as unsigned.
inline void setAsset(Command& command, const AssetResID& asset)
{
    command.setParam(CommandKey::kResId, static_cast<unsigned>(asset.resid));
    command.setParam(CommandKey::kResType, static_cast<unsigned>(asset.restype));
}

inline bool isOneOf(int value, std::initializer_list<int> set)
{
    for (int item : set) {
        if (item == value) {
            return true;
        }
    }
    return false;
}

} // namespace zo::kesk::deck_frame
