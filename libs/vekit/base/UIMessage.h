#pragma once

#include <cstddef>
#include <cstdint>

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/UIMessageParam.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKey.h"

namespace zo::vekit {

// The notification record between the user interface and the core: a type
// from the UIMessageType number space and a list of named parameters in the
// order they were first set. Names are compared byte by byte, case included.
//
// Getters answer false and leave the out value untouched when the name is
// missing; they do not check which field was set, so a field no setter wrote
// reads as zero or empty. Setters add the parameter when it is missing and
// otherwise overwrite only their own field.
//
// The application sets its parameters through the typed keys of
// UIParamKeys.h (set) and reads them with UIMessageParams.h; the setters and
// getters by name serve the wire (script lines, message dumps) and tests.
class UIMessage {
public:
    explicit UIMessage(uint32_t type = 0)
        : m_type(type)
    {
    }
    UIMessage(const UIMessage& other);
    // Replaces the type and the parameters by deep copies of the source's.
    UIMessage& operator=(const UIMessage& other);
    ~UIMessage() = default;

    uint32_t getType() const { return m_type; }
    void setType(uint32_t type) { m_type = type; }

    void setFloat(const String& name, float value);
    void setFloat2(const String& name, float value);
    void setInt(const String& name, int value);
    void setIntRef(const String& name, const int& value);
    void setBool(const String& name, bool value);
    void setString(const String& name, const String& value);
    void setInt64(const String& name, int64_t value);

    void set(UIParamKey<int> key, int value) { setInt(String(key.wire), value); }
    void set(UIParamKey<bool> key, bool value) { setBool(String(key.wire), value); }
    void set(UIParamKey<float> key, float value) { setFloat(String(key.wire), value); }
    void set(UIParamKey<UISecondFloat> key, float value) { setFloat2(String(key.wire), value); }
    void set(UIParamKey<int64_t> key, int64_t value) { setInt64(String(key.wire), value); }
    void set(UIParamKey<String> key, const String& value) { setString(String(key.wire), value); }

    bool getFloat(const String& name, float& out) const;
    bool getFloat2(const String& name, float& out) const;
    bool getInt(const String& name, int& out) const;
    bool getIntValue(const String& name, int& out) const;
    bool getBool(const String& name, bool& out) const;
    bool getString(const String& name, String& out) const;
    bool getInt64(const String& name, int64_t& out) const;

    // True when a parameter of that name exists.
    bool hasParam(const String& name) const { return find(name) != nullptr; }
    template <class Kind> bool hasParam(UIParamKey<Kind> key) const { return hasParam(String(key.wire)); }
    // The parameter of that name; null when there is none.
    const UIMessageParam* getParam(const String& name) const { return find(name); }
    std::size_t getParamCount() const { return m_params.count(); }
    // The parameter at index in the order of first setting; null past the end.
    const UIMessageParam* getParamAt(std::size_t index) const { return m_params.get(index); }

private:
    const UIMessageParam* find(const String& name) const;
    UIMessageParam& findOrAdd(const String& name);
    template <typename Field, typename Out> bool read(const String& name, Field UIMessageParam::*field, Out& out) const;

    uint32_t m_type = 0;
    SimplePtrArray<UIMessageParam*> m_params;
};

} // namespace zo::vekit
