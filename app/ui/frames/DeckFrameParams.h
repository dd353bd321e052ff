#pragma once

#include <initializer_list>

#include "vekit/base/AssetResID.h"
#include "vekit/base/Command.h"
#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"

// Reading message parameters with defaults, as the deck screens' handlers do.
namespace zo::kesk::deck_frame {

inline int intOr(const zo::vekit::UIMessage& message, const char* name, int fallback)
{
    int value = fallback;
    message.getInt(zo::vekit::String(name), value);
    return value;
}

inline bool boolOr(const zo::vekit::UIMessage& message, const char* name, bool fallback)
{
    bool value = fallback;
    message.getBool(zo::vekit::String(name), value);
    return value;
}

// NaN counts as absent: it would poison the int conversions that follow.
inline float floatOr(const zo::vekit::UIMessage& message, const char* name, float fallback)
{
    float value = fallback;
    if (message.getFloat(zo::vekit::String(name), value) && value != value) {
        value = fallback;
    }
    return value;
}

// "resid" and "restype", 0 when absent.
inline AssetResID assetOf(const zo::vekit::UIMessage& message)
{
    return AssetResID(intOr(message, "resid", 0), intOr(message, "restype", 0));
}

// Keys 103 and 104 as unsigned.
inline void setAsset(Command& command, const AssetResID& asset)
{
    command.setParam(103, static_cast<unsigned>(asset.resid));
    command.setParam(104, static_cast<unsigned>(asset.restype));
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
