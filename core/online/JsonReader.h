#pragma once

#include <cstddef>
#include <cstdint>

// A small, lenient, read-only JSON reader behind opaque handles. It accepts
// comments, splits arrays and objects only when they are first read, and
// turns malformed parts into null nodes instead of failing the parse. Texts
// are bytes; only the backslash-u escape produces UTF-8. One thread at a
// time per tree.

namespace zo::kesk {

struct JsonNodeData;

// A handle of one node. Handles from jsonParse, jsonAsObject and jsonAsArray
// belong to the caller (jsonDelete); those reached through jsonBegin and
// jsonEnd belong to their parent.
struct JsonNode {
    JsonNodeData* data = nullptr;
};

enum JsonType : uint8_t {
    kJsonNull = 0,
    kJsonString = 1,
    kJsonNumber = 2,
    kJsonBool = 3,
    kJsonArray = 4,
    kJsonObject = 5
};

// The root of a NUL-terminated text; null for a null text or when the text is
// not one bracket pair (comments before it allowed) or nests too deeply.
JsonNode* jsonParse(const char* text);
// The same over a byte buffer, which need not end in NUL.
JsonNode* jsonParseBytes(const char* bytes, size_t length);

// The first child handle and one past the last; null for no children or a
// node that is neither array nor object. The handle must not be null.
JsonNode** jsonBegin(JsonNode* node);
JsonNode** jsonEnd(JsonNode* node);

// Texts are new blocks the caller gives back with jsonFree; "" for a null handle.
char* jsonGetName(const JsonNode* node);
char* jsonGetString(JsonNode* node);
int64_t jsonGetInt(JsonNode* node);
bool jsonGetBool(JsonNode* node);
JsonType jsonGetType(JsonNode* node);

// New handles (caller releases) of the node seen as an object or an array.
JsonNode* jsonAsObject(JsonNode* node);
JsonNode* jsonAsArray(JsonNode* node);

void jsonFree(void* text);
void jsonDelete(JsonNode* node);

} // namespace zo::kesk
