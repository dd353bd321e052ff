#pragma once

#include <cstdint>

#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"

// How a command parameter's value is stored; 0 marks a free slot.
enum CommandParamType : int32_t {
    kParamTypeNone = 0,
    kParamTypeFloat = 1,
    kParamTypeInt = 2,
    kParamTypeUInt = 3,
    kParamTypeBool = 4,
    kParamTypeInt64 = 6,
};

// One parameter slot of a Command.
struct CommandParam {
    int32_t key = 0; // 0: free slot
    int32_t type = kParamTypeNone; // CommandParamType
    uint32_t value = 0; // the bits of a float, int, unsigned or bool (types 1 to 4)
    int64_t value64 = 0; // the value of type 6
};

// The one request record of the system: a command id and ten typed parameter
// slots addressed by small integer keys. It is fixed-size and free of
// pointers, so it is copied whole into rings and across threads.
//
// The keys are named in CommandKeys.h.
//
// Getters answer true only when the key holds exactly the type of the out
// argument; otherwise they answer false and leave the out argument alone.
// Nothing allocates, so commands can be built on any thread.
class Command {
public:
    static constexpr int kParamCount = 10;
    static constexpr int32_t kKeyDeckId = CommandKey::kDeckId;
    static constexpr int32_t kKeyDeckPosition = CommandKey::kDeckPosition;

    Command() = default;
    explicit Command(int type)
        : m_type(type)
    {
    }
    // The command id and the deck id (key 1) as an int.
    Command(int type, int deckId);
    Command(int type, int deckId, int key, int value);
    Command(int type, int deckId, int key, float value);

    int getType() const { return m_type; }
    void setType(int type) { m_type = type; }

    // Store value under key with the type of the argument, reusing the slot
    // that holds the key or else the first free one. With all ten slots in
    // use, logs one line and answers false, leaving the command unchanged.
    // Key 0 is never a parameter: it is refused.
    bool setParam(int key, int value);
    bool setParam(int key, unsigned int value);
    bool setParam(int key, float value);
    bool setParam(int key, bool value);
    bool setParam(int key, int64_t value);
    bool setDeckId(int deckId) { return setParam(kKeyDeckId, deckId); }

    bool getParam(int key, int& out) const;
    bool getParam(int key, unsigned int& out) const;
    bool getParam(int key, float& out) const;
    bool getParam(int key, bool& out) const;
    bool getParam(int key, int64_t& out) const;
    bool getIntParam(int key, int& out) const { return getParam(key, out); }
    bool getDeckId(int& out) const { return getParam(kKeyDeckId, out); }

    // True when the key is set, whatever its type.
    bool hasParam(int key) const { return findSlot(key) != nullptr; }
    // The type the key is stored with; kParamTypeNone when it is absent.
    CommandParamType getParamType(int key) const;
    // The slot at index 0..9 in slot order (key 0: free), for logs and tests.
    const CommandParam& getSlot(int index) const { return m_params[index]; }

private:
    const CommandParam* findSlot(int key) const;
    CommandParam* slotFor(int key);
    // Writes the slot of key; false when the command is full.
    bool store(int key, CommandParamType type, uint32_t value, int64_t value64);
    // The slot of key when it holds exactly type, else null.
    const CommandParam* load(int key, CommandParamType type) const;

    int32_t m_type = 0;
    CommandParam m_params[kParamCount];
};
