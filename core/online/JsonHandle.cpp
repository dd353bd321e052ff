/*
 * Turns the text blocks of the JSON reader into strings, giving the blocks back with jsonFree, and
 * wraps two common tests so that they accept a null node.
 */
#include "core/online/JsonHandle.h"

#include <cstring>

namespace zo::kesk {

zo::vekit::String jsonText(JsonNode* node)
{
    char* text = jsonGetString(node);
    zo::vekit::String result(text);
    jsonFree(text);
    return result;
}

zo::vekit::String jsonName(const JsonNode* node)
{
    char* text = jsonGetName(node);
    zo::vekit::String result(text);
    jsonFree(text);
    return result;
}

bool jsonNameIs(const JsonNode* node, const char* name)
{
    return node != nullptr && node->data != nullptr && std::strcmp(jsonName(node).c_str(), name) == 0;
}

bool jsonHasChildren(JsonNode* node)
{
    // The null test must come first, because jsonBegin reads through the handle.
    return node != nullptr && jsonBegin(node) != nullptr;
}

} // namespace zo::kesk
