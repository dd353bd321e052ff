#include "vekit/base/Command.h"

#include <cstring>

#include "vekit/base/Logger.h"

namespace {

template <typename V>
uint32_t toBits(V value)
{
    static_assert(sizeof(V) <= sizeof(uint32_t));
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(V));
    return bits;
}

template <typename V>
V fromBits(uint32_t bits)
{
    V value;
    std::memcpy(&value, &bits, sizeof(V));
    return value;
}

} // namespace

Command::Command(int type, int deckId)
    : m_type(type)
{
    setParam(kKeyDeckId, deckId);
}

Command::Command(int type, int deckId, int key, int value)
    : Command(type, deckId)
{
    setParam(key, value);
}

Command::Command(int type, int deckId, int key, float value)
    : Command(type, deckId)
{
    setParam(key, value);
}

const CommandParam* Command::findSlot(int key) const
{
    if (key == 0) {
        return nullptr;
    }
    for (const CommandParam& param : m_params) {
        if (param.key == key) {
            return &param;
        }
    }
    return nullptr;
}

CommandParam* Command::slotFor(int key)
{
    if (key == 0) {
        return nullptr;
    }
    if (const CommandParam* existing = findSlot(key)) {
        return const_cast<CommandParam*>(existing);
    }
    for (CommandParam& param : m_params) {
        if (param.key == 0) {
            return &param;
        }
    }
    zo::logger::Logger::instance().logf("ERROR: Command unable to allocate new parameter.");
    return nullptr;
}

bool Command::setParam(int key, int value)
{
    CommandParam* slot = slotFor(key);
    if (!slot) {
        return false;
    }
    *slot = { key, kParamTypeInt, toBits(value), 0 };
    return true;
}

bool Command::setParam(int key, unsigned int value)
{
    CommandParam* slot = slotFor(key);
    if (!slot) {
        return false;
    }
    *slot = { key, kParamTypeUInt, value, 0 };
    return true;
}

bool Command::setParam(int key, float value)
{
    CommandParam* slot = slotFor(key);
    if (!slot) {
        return false;
    }
    *slot = { key, kParamTypeFloat, toBits(value), 0 };
    return true;
}

bool Command::setParam(int key, bool value)
{
    CommandParam* slot = slotFor(key);
    if (!slot) {
        return false;
    }
    *slot = { key, kParamTypeBool, value ? 1u : 0u, 0 };
    return true;
}

bool Command::setParam(int key, int64_t value)
{
    CommandParam* slot = slotFor(key);
    if (!slot) {
        return false;
    }
    *slot = { key, kParamTypeInt64, 0, value };
    return true;
}

bool Command::getParam(int key, int& out) const
{
    const CommandParam* slot = findSlot(key);
    if (!slot || slot->type != kParamTypeInt) {
        return false;
    }
    out = fromBits<int>(slot->value);
    return true;
}

bool Command::getParam(int key, unsigned int& out) const
{
    const CommandParam* slot = findSlot(key);
    if (!slot || slot->type != kParamTypeUInt) {
        return false;
    }
    out = slot->value;
    return true;
}

bool Command::getParam(int key, float& out) const
{
    const CommandParam* slot = findSlot(key);
    if (!slot || slot->type != kParamTypeFloat) {
        return false;
    }
    out = fromBits<float>(slot->value);
    return true;
}

bool Command::getParam(int key, bool& out) const
{
    const CommandParam* slot = findSlot(key);
    if (!slot || slot->type != kParamTypeBool) {
        return false;
    }
    out = slot->value != 0;
    return true;
}

bool Command::getParam(int key, int64_t& out) const
{
    const CommandParam* slot = findSlot(key);
    if (!slot || slot->type != kParamTypeInt64) {
        return false;
    }
    out = slot->value64;
    return true;
}

CommandParamType Command::getParamType(int key) const
{
    const CommandParam* slot = findSlot(key);
    return slot ? static_cast<CommandParamType>(slot->type) : kParamTypeNone;
}
