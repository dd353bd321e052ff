/*
 * Keeps a command's parameters in a fixed array that is searched from the front by key. Every
 * setParam goes through store, which picks a slot with slotFor; every getParam goes through load,
 * which also demands the exact type. Values of up to 32 bits travel as raw bits in one field and
 * 64-bit ones in another, so no number is rounded on the way.
 */
#include "vekit/base/Command.h"

#include <cstring>

#include "vekit/base/Logger.h"

namespace {

// Copying the bytes keeps the exact pattern without breaking the aliasing rules: 1.0f is stored as
// 0x3F800000, not as the integer 1.
template <typename V> uint32_t toBits(V value)
{
    static_assert(sizeof(V) <= sizeof(uint32_t));
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(V));
    return bits;
}

template <typename V> V fromBits(uint32_t bits)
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
    // Free slots carry key 0, so a search for it would match one and report a parameter that was
    // never set.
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
    // Looking for the key before taking a free slot keeps each key in one slot at most, so the
    // first match in findSlot is the only one.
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

// The whole slot is overwritten, type included: after key 7 is set as a float and then as an int,
// only the int getter finds it.
bool Command::store(int key, CommandParamType type, uint32_t value, int64_t value64)
{
    CommandParam* slot = slotFor(key);
    if (!slot) {
        return false;
    }
    *slot = { key, type, value, value64 };
    return true;
}

const CommandParam* Command::load(int key, CommandParamType type) const
{
    const CommandParam* slot = findSlot(key);
    // No conversion is tried: an int 3 is not readable as unsigned.
    return slot && slot->type == type ? slot : nullptr;
}

bool Command::setParam(int key, int value)
{
    return store(key, kParamTypeInt, toBits(value), 0);
}

bool Command::setParam(int key, unsigned int value)
{
    return store(key, kParamTypeUInt, value, 0);
}

bool Command::setParam(int key, float value)
{
    return store(key, kParamTypeFloat, toBits(value), 0);
}

bool Command::setParam(int key, bool value)
{
    return store(key, kParamTypeBool, value ? 1u : 0u, 0);
}

bool Command::setParam(int key, int64_t value)
{
    return store(key, kParamTypeInt64, 0, value);
}

bool Command::getParam(int key, int& out) const
{
    const CommandParam* slot = load(key, kParamTypeInt);
    if (slot) {
        out = fromBits<int>(slot->value);
    }
    return slot != nullptr;
}

bool Command::getParam(int key, unsigned int& out) const
{
    const CommandParam* slot = load(key, kParamTypeUInt);
    if (slot) {
        out = slot->value;
    }
    return slot != nullptr;
}

bool Command::getParam(int key, float& out) const
{
    const CommandParam* slot = load(key, kParamTypeFloat);
    if (slot) {
        out = fromBits<float>(slot->value);
    }
    return slot != nullptr;
}

bool Command::getParam(int key, bool& out) const
{
    const CommandParam* slot = load(key, kParamTypeBool);
    if (slot) {
        out = slot->value != 0;
    }
    return slot != nullptr;
}

bool Command::getParam(int key, int64_t& out) const
{
    const CommandParam* slot = load(key, kParamTypeInt64);
    if (slot) {
        out = slot->value64;
    }
    return slot != nullptr;
}

CommandParamType Command::getParamType(int key) const
{
    const CommandParam* slot = findSlot(key);
    return slot ? static_cast<CommandParamType>(slot->type) : kParamTypeNone;
}
