/*
 * Hands out a JSON tree through counted handles. jsonParseBytes compacts the text, checks its
 * outer brackets and makes an unfetched root; the value readers call fetch before they look at a
 * node's type or value, so the work is done when a node is first read. jsonAsObject and
 * jsonAsArray may let several handles share one node, in which case jsonBegin first gives its
 * handle a private copy. jsonDelete gives back the handle's count.
 */
#include "core/online/JsonReader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/online/JsonNodeData.h"
#include "core/online/JsonText.h"
#include "vekit/base/SaturatingCast.h"

namespace zo::kesk {

namespace {

char* copyText(const std::string& text)
{
    // malloc pairs with the free in jsonFree; a failed allocation gives null.
    auto* block = static_cast<char*>(std::malloc(text.size() + 1));
    if (block != nullptr) {
        std::memcpy(block, text.data(), text.size());
        block[text.size()] = 0;
    }
    return block;
}

// Points the handle at a private copy when its node is shared.
void makeOwn(JsonNode* node)
{
    if (node->data->m_refCount > 1) {
        // Other holders remain, so the count cannot reach 0 here.
        --node->data->m_refCount;
        node->data = node->data->copy();
    }
}

JsonNode* emptyContainer(JsonType type)
{
    auto* data = new JsonNodeData;
    data->m_type = type;
    // Without this mark, fetch would find no brackets in the empty text and turn the container
    // into null.
    data->m_fetched = true;
    data->m_text.clear();
    return new JsonNode { data };
}

JsonNode* share(JsonNode* node)
{
    ++node->data->m_refCount;
    return new JsonNode { node->data };
}

} // namespace

JsonNode* jsonParseBytes(const char* bytes, size_t length)
{
    if (bytes == nullptr) {
        return nullptr;
    }
    std::string work = JsonText::compact(bytes, length);
    std::string comment;
    if (!JsonText::parseRoot(work, comment)) {
        return nullptr;
    }
    auto* data = new JsonNodeData;
    // parseRoot has left a bracket pair with no comments before it, so the first byte decides the
    // type. It must be read before work is moved away.
    data->m_type = work.front() == '[' ? kJsonArray : kJsonObject;
    data->m_text = std::move(work);
    data->m_comment = std::move(comment);
    return new JsonNode { data };
}

JsonNode* jsonParse(const char* text)
{
    return text == nullptr ? nullptr : jsonParseBytes(text, std::strlen(text));
}

JsonNode** jsonBegin(JsonNode* node)
{
    // A shared node is copied, with the levels already split below it, before its children are
    // given out. Child pointers taken earlier through this handle then belong to the old node.
    makeOwn(node);
    JsonNodeData* data = node->data;
    data->fetch();
    if ((data->m_type != kJsonArray && data->m_type != kJsonObject) || data->m_children.empty()) {
        return nullptr;
    }
    return data->m_children.data();
}

JsonNode** jsonEnd(JsonNode* node)
{
    // If an object is shared through jsonAsObject between jsonBegin and this call, the copy is
    // made here and the two pointers belong to different arrays.
    JsonNode** first = jsonBegin(node);
    return first == nullptr ? nullptr : first + node->data->m_children.size();
}

char* jsonGetName(const JsonNode* node)
{
    return copyText(node == nullptr ? std::string() : node->data->m_name);
}

char* jsonGetString(JsonNode* node)
{
    if (node == nullptr) {
        return copyText(std::string());
    }
    // Fetches in place even when the node is shared: the other handles then find the finished
    // value.
    node->data->fetch();
    return copyText(node->data->m_text);
}

int64_t jsonGetInt(JsonNode* node)
{
    if (node == nullptr) {
        return 0;
    }
    JsonNodeData* data = node->data;
    data->fetch();
    double value = 0.0;
    switch (data->m_type) {
    case kJsonString:
        // atof reads the leading number: "12abc" gives 12 and "abc" gives 0.
        value = std::atof(data->m_text.c_str());
        break;
    case kJsonBool:
        return data->m_value.flag ? 1 : 0;
    case kJsonNumber:
        value = data->m_value.number;
        break;
    default:
        return 0;
    }
    // Out of range or not a number: the nearest value that fits.
    return zo::vekit::saturateToInt64(value);
}

bool jsonGetBool(JsonNode* node)
{
    if (node == nullptr) {
        return false;
    }
    JsonNodeData* data = node->data;
    data->fetch();
    if (data->m_type == kJsonBool) {
        return data->m_value.flag;
    }
    if (data->m_type == kJsonNumber) {
        // Numbers within 0.00001 of zero count as false: 0.000001 is false, 0.5 is true.
        return !(data->m_value.number > -0.00001 && data->m_value.number < 0.00001);
    }
    return false;
}

JsonType jsonGetType(JsonNode* node)
{
    if (node == nullptr) {
        return kJsonNull;
    }
    // Fetching can change the type: {1} passes for an object until the split finds no colon and
    // makes it null.
    node->data->fetch();
    return static_cast<JsonType>(node->data->m_type);
}

JsonNode* jsonAsObject(JsonNode* node)
{
    if (node == nullptr) {
        return nullptr;
    }
    if (node->data->m_type == kJsonObject) {
        return share(node);
    }
    if (node->data->m_type == kJsonArray) {
        JsonNodeData* copy = node->data->copy();
        copy->m_type = kJsonObject;
        return new JsonNode { copy };
    }
    // A scalar or null gives an empty object, for which jsonBegin returns null.
    return emptyContainer(kJsonObject);
}

JsonNode* jsonAsArray(JsonNode* node)
{
    if (node == nullptr) {
        return nullptr;
    }
    if (node->data->m_type == kJsonArray) {
        return share(node);
    }
    if (node->data->m_type == kJsonObject) {
        JsonNodeData* copy = node->data->copy();
        copy->m_type = kJsonArray;
        for (JsonNode* child : copy->m_children) {
            makeOwn(child);
            child->data->m_name.clear();
        }
        return new JsonNode { copy };
    }
    return emptyContainer(kJsonArray);
}

void jsonFree(void* text)
{
    std::free(text);
}

void jsonDelete(JsonNode* node)
{
    if (node == nullptr) {
        return;
    }
    // Deleting the data releases its children in turn; the handle itself goes in either case.
    if (node->data != nullptr && --node->data->m_refCount == 0) {
        delete node->data;
    }
    delete node;
}

} // namespace zo::kesk
