#include <gtest/gtest.h>

#include <limits>

#include "vekit/base/UIMessageParams.h"

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One message per case: how "v" was set, and what each reader answers.
struct Case {
    const char* name;
    void (*fill)(UIMessage&);
    int asInt; // fallback 7
    bool asBool; // fallback true
    float asFloat; // fallback 0.5
    const char* asString; // fallback empty
};

TEST(UIMessageParamsTest, MissingWrongKindAndNonFiniteValuesReadAsTheFallback)
{
    const Case cases[] = {
        { "missing", [](UIMessage&) {}, 7, true, 0.5f, "" },
        { "int", [](UIMessage& m) { m.setInt("v", 3); }, 3, true, 0.5f, "" },
        { "zero int", [](UIMessage& m) { m.setInt("v", 0); }, 0, false, 0.5f, "" },
        { "bool false", [](UIMessage& m) { m.setBool("v", false); }, 0, false, 0.5f, "" },
        { "float", [](UIMessage& m) { m.setFloat("v", 2.25f); }, 7, true, 2.25f, "" },
        { "zero float", [](UIMessage& m) { m.setFloat("v", 0.0f); }, 7, true, 0.0f, "" },
        { "NaN", [](UIMessage& m) { m.setFloat("v", kNaN); }, 7, true, 0.5f, "" },
        { "infinity", [](UIMessage& m) { m.setFloat("v", kInf); }, 7, true, 0.5f, "" },
        { "minus infinity", [](UIMessage& m) { m.setFloat("v", -kInf); }, 7, true, 0.5f, "" },
        { "second float only", [](UIMessage& m) { m.setFloat2("v", 4.0f); }, 7, true, 0.5f, "" },
        { "text", [](UIMessage& m) { m.setString("v", String("12")); }, 7, true, 0.5f, "12" },
        { "64-bit int", [](UIMessage& m) { m.setInt64("v", 9); }, 7, true, 0.5f, "" },
        { "int and float",
            [](UIMessage& m) {
                m.setInt("v", 4);
                m.setFloat("v", 1.5f);
            },
            4, true, 1.5f, "" },
        { "other name", [](UIMessage& m) { m.setInt("w", 4); }, 7, true, 0.5f, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIMessage message(1);
        c.fill(message);
        EXPECT_EQ(zo::vekit::intParam(message, "v", 7), c.asInt);
        EXPECT_EQ(zo::vekit::boolParam(message, "v", true), c.asBool);
        EXPECT_EQ(zo::vekit::floatParam(message, "v", 0.5f), c.asFloat);
        EXPECT_EQ(zo::vekit::stringParam(message, "v"), String(c.asString));
    }
}

TEST(UIMessageParamsTest, ACopiedMessageKeepsWhatWasSet)
{
    UIMessage message(1);
    message.setFloat("fvalue", kNaN);
    message.setInt("deckid", 2);
    const UIMessage copy(message);
    EXPECT_EQ(zo::vekit::floatParam(copy, "fvalue", 1.0f), 1.0f);
    EXPECT_EQ(zo::vekit::intParam(copy, "deckid", 0), 2);
    EXPECT_EQ(zo::vekit::floatParam(copy, "deckid", 1.0f), 1.0f);
}

} // namespace
