#pragma once

#include <memory>

#include "core/online/JsonReader.h"
#include "vekit/base/String.h"

namespace zo::kesk {

struct JsonNodeDeleter {
    void operator()(JsonNode* node) const { jsonDelete(node); }
};

// An owned handle of the JSON reader.
using JsonHandle = std::unique_ptr<JsonNode, JsonNodeDeleter>;

// The node's text after fetching ("null" for a JSON null, a number as written).
zo::vekit::String jsonText(JsonNode* node);
// The member name.
zo::vekit::String jsonName(const JsonNode* node);
// True when the node's name is name.
bool jsonNameIs(const JsonNode* node, const char* name);
// True when the node is an array or object with at least one child.
bool jsonHasChildren(JsonNode* node);

} // namespace zo::kesk
