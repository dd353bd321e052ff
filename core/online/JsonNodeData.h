#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/online/JsonReader.h"

namespace zo::kesk {

// One node of a parsed tree, shared by every handle that points to it.
struct JsonNodeData {
    uint8_t m_type = kJsonNull;
    std::string m_name; // unescaped member name; empty for the root and array elements
    // Unfetched container: its compacted text; string: quoted raw text until
    // fetched, its value after; number: as written; bool "true"/"false".
    std::string m_text;
    union {
        double number;
        bool flag;
    } m_value { 0.0 };
    uint64_t m_refCount = 1;
    bool m_fetched = false;
    std::string m_comment; // comments that stood before the node
    std::vector<JsonNode*> m_children; // owned handles; arrays and objects only

    JsonNodeData() = default;
    ~JsonNodeData();
    JsonNodeData(const JsonNodeData&) = delete;
    JsonNodeData& operator=(const JsonNodeData&) = delete;

    // A deep copy with a count of 1.
    JsonNodeData* copy() const;
    // Completes the node: splits a container, unescapes a string, converts a number.
    void fetch();
    void nullify();

private:
    void splitArray();
    void splitObject();
    void addChild(
        const std::string& text, size_t nameBegin, size_t nameEnd, size_t valueBegin, size_t valueEnd, bool isMember);
};

} // namespace zo::kesk
