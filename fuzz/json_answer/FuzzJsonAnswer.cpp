// An answer of an online service read as the clients read it: parsed from the
// bytes as they arrived, then walked member by member through every accessor
// (names, texts, numbers, flags, the object and array views). Types stay in
// their range and every handle handed out is given back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/online/JsonReader.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"

using turnova_fuzz::check;
using namespace zo::kesk;

namespace {

// The walk visits at most this many nodes: a flat array of a million
// numbers is a valid answer, but says nothing more after the first few.
constexpr int kMaxNodes = 20000;

void walk(JsonNode* node, int& visited)
{
    if (node == nullptr || ++visited > kMaxNodes) {
        return;
    }
    const JsonType type = jsonGetType(node);
    check(type <= kJsonObject, "a node type is one of the six");
    jsonFree(jsonGetName(node));
    char* text = jsonGetString(node);
    check(text != nullptr, "a text is never null");
    jsonFree(text);
    (void)jsonGetInt(node);
    (void)jsonGetBool(node);
    if (type == kJsonArray || type == kJsonObject) {
        JsonNode* view = type == kJsonArray ? jsonAsArray(node) : jsonAsObject(node);
        check(view != nullptr, "a container has its own view");
        JsonNode** begin = jsonBegin(node);
        JsonNode** end = jsonEnd(node);
        check((begin == nullptr) == (end == nullptr) && begin <= end, "children form one range");
        for (JsonNode** child = begin; child != end; ++child) {
            walk(*child, visited);
        }
        jsonDelete(view);
    }
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    return { "{}", "[]",
        R"({"collection":[{"id":123,"title":"Caf\u00e9","duration":1200000,"streamable":true,)"
        R"("user":{"avatar_url":"https://host/a-large.jpg"},"artwork_url":null}],"next_href":"https://host/next"})",
        "// comment\n[1, -5, +5, 012, 0x1F, .5, 1e, \"a\\\"b\", true, false, null]",
        R"({"access_token":"t","refresh_token":"r","expires_in":3600,"scope":"non-expiring"})",
        "/* block */ {\"a\":{\"b\":[[[[]]]]}}", "\xEF\xBB\xBF{}" };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    JsonNode* root = jsonParseBytes(reinterpret_cast<const char*>(data), size);
    if (root == nullptr) {
        return 0;
    }
    int visited = 0;
    walk(root, visited);
    jsonDelete(root);
    return 0;
}
