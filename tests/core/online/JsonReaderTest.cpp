/*
 * Checks a JSON reader that builds child nodes on demand: parsing gives a root, and jsonBegin
 * fetches its children. Most checks turn a tree into compact text and compare it with a table. The
 * rest look at the getters, at who owns and shares nodes, and at limits on depth and length. Roots
 * and converted nodes are held in a JsonHandle, while children are plain pointers that belong to
 * their parent.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/online/JsonHandle.h"
#include "core/online/JsonReader.h"

using namespace zo::kesk;

namespace {

std::string text(JsonNode* node)
{
    return jsonText(node).toStdString();
}

// The tree in a compact form: strings quoted, members as name:value.
std::string dump(JsonNode* node)
{
    switch (jsonGetType(node)) {
    case kJsonNull:
        return "null";
    case kJsonString:
        return "\"" + text(node) + "\"";
    case kJsonNumber:
    case kJsonBool:
        return text(node);
    case kJsonArray:
    case kJsonObject: {
        const bool object = jsonGetType(node) == kJsonObject;
        std::string out = object ? "{" : "[";
        // An empty container gives a null begin, hence the test before the end is asked for.
        for (JsonNode** it = jsonBegin(node); it != nullptr && it != jsonEnd(node); ++it) {
            // The opening bracket is already one character, so a longer text means a child came
            // before and needs a comma.
            if (out.size() > 1) {
                out += ",";
            }
            if (object) {
                out += jsonName(*it).toStdString() + ":";
            }
            out += dump(*it);
        }
        return out + (object ? "}" : "]");
    }
    }
    return "?";
}

std::string parsed(const std::string& input)
{
    JsonHandle root(jsonParse(input.c_str()));
    return root ? dump(root.get()) : "<none>";
}

} // namespace

TEST(JsonReader, EdgeCases)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // Bad input shows up in three ways. An unclosed or mismatched container, as in {"a":1], gives
    // no root. A value that can't be read becomes a null child and its neighbours survive, so [1,]
    // gives [1,null]. A named member inside an array turns the whole root into null.
    const Case cases[] = {
        { "[]", "[]" },
        { "{}", "{}" },
        { " { \"a\" : 1 , \"b\" : [1, 2], \"c\": {\"d\": true} } ", "{a:1,b:[1,2],c:{d:true}}" },
        // Comments of all three kinds between tokens.
        { "/* lead */ [ // line\n 1, # hash\n 2 /* x */ ]", "[1,null]" },
        { "[/*c*/1, #c\n2]", "[1,2]" },
        { "{\"a\": /*c*/ 1}", "{a:null}" },
        { "[1] // trailing", "<none>" },
        { "{\"a\":1]", "<none>" },
        { "[1,]", "[1,null]" },
        { "[1, \"a\":2]", "null" },
        { "{\"a\": True, \"b\": true, \"c\": null, \"d\": nul}", "{a:null,b:true,c:null,d:null}" },
        { "[-5, +5, 1.5e-3, 012, 0x1F, .5, 0e+]", "[-5,+5,1.5e-3,012,0x1F,.5,0e+]" },
        { "[-.5, 1e, 1.2.3, 00, 08, 1e5.5]", "[null,null,null,null,null,null]" },
        { "[\"a\\\"b\", \"\\q\", \"\\u00e9\"]", "[\"a\"b\",\"q\",\"\xC3\xA9\"]" },
        { "{\"a\":1,\"a\":2}", "{a:1,a:2}" },
        { "[\"\xC3\xA9\"] \xFF", "[\"\xC3\xA9\"]" },
        { "[1, \xFF]", "<none>" },
        { "\xEF\xBB\xBF[1]", "<none>" },
        { "", "<none>" },
        { "/* only */", "<none>" },
        { "[\"unterminated]", "[null]" },
        { "{:1}", "{:1}" },
        { "{abc:1}", "{b:1}" },
        { "[\"\"\"]", "[\"\"\"]" },
        { "[\"]", "[null]" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parsed(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(JsonReader, EmptyContainersHaveNoChildren)
{
    for (const char* input : { "[]", "{}" }) {
        JsonHandle root(jsonParse(input));
        ASSERT_TRUE(root);
        EXPECT_EQ(jsonBegin(root.get()), nullptr);
        EXPECT_EQ(jsonEnd(root.get()), nullptr);
    }
}

TEST(JsonReader, ShortOctalAndHexEscapesGiveNul)
{
    JsonHandle root(jsonParse("[\"\\123\", \"\\x41\", \"\\101z\", \"\\x41zz\"]"));
    JsonNode** it = jsonBegin(root.get());
    ASSERT_NE(it, nullptr);
    char* value = jsonGetString(it[0]);
    // The value begins with a NUL, so the length is given outright. The expected literal is split
    // because "\023" would be read as one octal character.
    EXPECT_EQ(std::string(value, 3),
        std::string("\0"
                    "23",
            3));
    // Strings from jsonGetString belong to the caller, so this one is freed before the pointer is
    // used again.
    jsonFree(value);
    value = jsonGetString(it[1]);
    EXPECT_EQ(std::string(value, 3),
        std::string("\0"
                    "41",
            3));
    jsonFree(value);
    EXPECT_EQ(text(it[2]), "Az");
    EXPECT_EQ(text(it[3]), "Azz");
}

TEST(JsonReader, GettersAndNullHandles)
{
    JsonHandle root(jsonParse("{\"n\": 42.9, \"s\": \"-7\", \"b\": false, \"z\": 0.000001, \"big\": 1e300}"));
    JsonNode** m = jsonBegin(root.get());
    ASSERT_NE(m, nullptr);
    // Fractions are cut off, not rounded: 42.9 gives 42.
    EXPECT_EQ(jsonGetInt(m[0]), 42);
    EXPECT_EQ(jsonGetInt(m[1]), -7);
    EXPECT_FALSE(jsonGetBool(m[2]));
    // 0.000001 is close enough to zero to count as false.
    EXPECT_FALSE(jsonGetBool(m[3]));
    EXPECT_TRUE(jsonGetBool(m[0]));
    // 1e300 doesn't fit in 64 bits and is held at the largest value.
    EXPECT_EQ(jsonGetInt(m[4]), INT64_MAX);
    EXPECT_EQ(jsonGetInt(nullptr), 0);
    EXPECT_FALSE(jsonGetBool(nullptr));
    EXPECT_EQ(jsonAsObject(nullptr), nullptr);
    EXPECT_EQ(jsonAsArray(nullptr), nullptr);
    // Even a null node gives an allocated empty string that must be freed.
    char* empty = jsonGetString(nullptr);
    EXPECT_STREQ(empty, "");
    jsonFree(empty);
    jsonDelete(nullptr);
    EXPECT_EQ(jsonParse(nullptr), nullptr);
}

TEST(JsonReader, AsArrayOfFetchedAndUnfetchedObjects)
{
    JsonHandle fetched(jsonParse("{\"a\":1,\"b\":\"x\"}"));
    // This call has a side effect the test needs: it fetches the children. The second object below
    // skips it, and its conversion gives a null node.
    ASSERT_NE(jsonBegin(fetched.get()), nullptr);
    JsonHandle array(jsonAsArray(fetched.get()));
    EXPECT_EQ(dump(array.get()), "[1,\"x\"]");
    EXPECT_EQ(jsonName(jsonBegin(array.get())[0]).toStdString(), "");
    // The array has lost the names, but the source must keep its own.
    EXPECT_EQ(dump(fetched.get()), "{a:1,b:\"x\"}");

    JsonHandle unfetched(jsonParse("{\"a\":1}"));
    JsonHandle converted(jsonAsArray(unfetched.get()));
    EXPECT_EQ(jsonGetType(converted.get()), kJsonNull);
}

TEST(JsonReader, IteratingASharedChildCopiesItOnce)
{
    JsonHandle root(jsonParse("{\"child\":{\"x\":1,\"y\":2}}"));
    JsonNode* child = jsonBegin(root.get())[0];
    JsonHandle view(jsonAsObject(child));
    EXPECT_EQ(view->data, child->data); // shared until iterated
    JsonNode** first = jsonBegin(view.get());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(view->data, child->data);
    // The same address again shows that the second call reused the copy.
    EXPECT_EQ(jsonBegin(view.get()), first); // the copy is made once
    EXPECT_EQ(dump(root.get()), "{child:{x:1,y:2}}");
}

TEST(JsonReader, DeepNestingParsesToNull)
{
    // The depth limit lies somewhere between the 200 levels accepted below and these 100000.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(jsonParse(deep.c_str()), nullptr);
    const std::string fine = std::string(200, '[') + std::string(200, ']');
    JsonHandle root(jsonParse(fine.c_str()));
    EXPECT_TRUE(root);
    const std::string unbalanced = "[" + std::string(100000, '{') + "]";
    EXPECT_EQ(jsonParse(unbalanced.c_str()), nullptr);
}

TEST(JsonReader, ParsesFromAByteBuffer)
{
    const char bytes[] = { '[', '1', ',', '2', ']', 'x', 'y' };
    // The buffer has no terminator, so only the length 5 keeps the reader from x and y. With 4 the
    // text is "[1,2", which is never closed.
    JsonHandle root(jsonParseBytes(bytes, 5));
    EXPECT_EQ(dump(root.get()), "[1,2]");
    EXPECT_EQ(jsonParseBytes(bytes, 4), nullptr);
}
