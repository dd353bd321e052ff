#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKey.h"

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

// Keys of every kind on one wire name, as a message from another build of
// the other side could carry it.
constexpr zo::vekit::UIParamKey<int> kIntKey { "v" };
constexpr zo::vekit::UIParamKey<bool> kBoolKey { "v" };
constexpr zo::vekit::UIParamKey<float> kFloatKey { "v" };
constexpr zo::vekit::UIParamKey<zo::vekit::UISecondFloat> kSecondFloatKey { "v" };
constexpr zo::vekit::UIParamKey<int64_t> kInt64Key { "v" };
constexpr zo::vekit::UIParamKey<String> kTextKey { "v" };

TEST(UIMessageParamsTest, ATypedKeyWritesItsOwnFieldUnderTheWireName)
{
    UIMessage message(1);
    message.set(kIntKey, 3);
    message.set(kSecondFloatKey, 4.5f);
    message.set(kInt64Key, int64_t { 1 } << 40);
    message.set(kTextKey, String("t"));
    int asInt = 0;
    float second = 0.0f;
    int64_t asInt64 = 0;
    String text;
    EXPECT_TRUE(message.getInt("v", asInt));
    EXPECT_TRUE(message.getFloat2("v", second));
    EXPECT_TRUE(message.getInt64("v", asInt64));
    EXPECT_TRUE(message.getString("v", text));
    EXPECT_EQ(asInt, 3);
    EXPECT_EQ(second, 4.5f);
    EXPECT_EQ(asInt64, int64_t { 1 } << 40);
    EXPECT_EQ(text, String("t"));
    EXPECT_EQ(message.getParamCount(), 1u);
    EXPECT_TRUE(message.hasParam(kFloatKey)) << "a key names the entry whatever its kind";
    EXPECT_FALSE(message.hasParam(zo::vekit::UIParamKey<int> { "V" }));
}

TEST(UIMessageParamsTest, ATypedReadAnswersFalseAndKeepsTheValueOnMissingOrWrongKind)
{
    const struct {
        const char* name;
        void (*fill)(UIMessage&);
        bool intRead, boolRead, floatRead, secondRead, int64Read, textRead;
    } cases[] = {
        { "missing", [](UIMessage&) {}, false, false, false, false, false, false },
        { "int", [](UIMessage& m) { m.set(kIntKey, 2); }, true, true, false, false, false, false },
        { "float", [](UIMessage& m) { m.set(kFloatKey, 2.0f); }, false, false, true, false, false, false },
        { "second float", [](UIMessage& m) { m.set(kSecondFloatKey, 2.0f); }, false, false, false, true, false, false },
        { "64-bit int", [](UIMessage& m) { m.set(kInt64Key, int64_t { 2 }); }, false, false, false, false, true,
            false },
        { "text", [](UIMessage& m) { m.set(kTextKey, String("2")); }, false, false, false, false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIMessage message(1);
        c.fill(message);
        int asInt = 7;
        bool asBool = false;
        float asFloat = 0.5f;
        float second = 0.5f;
        int64_t asInt64 = 7;
        String text("x");
        EXPECT_EQ(readParam(message, kIntKey, asInt), c.intRead);
        EXPECT_EQ(readParam(message, kBoolKey, asBool), c.boolRead);
        EXPECT_EQ(readParam(message, kFloatKey, asFloat), c.floatRead);
        EXPECT_EQ(readParam(message, kSecondFloatKey, second), c.secondRead);
        EXPECT_EQ(readParam(message, kInt64Key, asInt64), c.int64Read);
        EXPECT_EQ(readParam(message, kTextKey, text), c.textRead);
        EXPECT_EQ(asInt, c.intRead ? 2 : 7);
        EXPECT_EQ(asBool, c.boolRead);
        EXPECT_EQ(asFloat, c.floatRead ? 2.0f : 0.5f);
        EXPECT_EQ(second, c.secondRead ? 2.0f : 0.5f);
        EXPECT_EQ(asInt64, c.int64Read ? 2 : 7);
        EXPECT_EQ(text, String(c.textRead ? "2" : "x"));
        // The value forms agree with the reading form.
        EXPECT_EQ(floatParam(message, kSecondFloatKey, 0.5f), c.secondRead ? 2.0f : 0.5f);
        EXPECT_EQ(int64Param(message, kInt64Key, 7), c.int64Read ? 2 : 7);
    }
}

// The reading form hands a non-finite float to the reader that judges it;
// the value form reads it as the fallback.
TEST(UIMessageParamsTest, ANonFiniteFloatIsPassedOnByTheReadingFormAndFallsBackInTheValueForm)
{
    UIMessage message(1);
    message.set(kFloatKey, kNaN);
    message.set(kSecondFloatKey, -kInf);
    float first = 0.0f;
    float second = 0.0f;
    EXPECT_TRUE(readParam(message, kFloatKey, first));
    EXPECT_TRUE(readParam(message, kSecondFloatKey, second));
    EXPECT_TRUE(std::isnan(first));
    EXPECT_EQ(second, -kInf);
    EXPECT_EQ(floatParam(message, kFloatKey, 0.5f), 0.5f);
    EXPECT_EQ(floatParam(message, kSecondFloatKey, 0.5f), 0.5f);
}

} // namespace
