#include <gtest/gtest.h>

#include <set>

#include "vekit/base/UIMessage.h"

using zo::vekit::String;
using zo::vekit::UIMessage;

TEST(UIMessage, OneNameCarriesSeveralValues)
{
    UIMessage message(kUIMsgFxSlotState);
    message.setFloat("fvalue", 1.5f);
    message.setInt("fvalue", 3);
    message.setFloat2("fvalue", -2.0f);
    message.setInt64("fvalue", (int64_t(1) << 40) + 5);

    EXPECT_EQ(message.getParamCount(), 1u);
    float value = 0;
    float value2 = 0;
    int intValue = 0;
    int64_t longValue = 0;
    EXPECT_TRUE(message.getFloat("fvalue", value));
    EXPECT_TRUE(message.getFloat2("fvalue", value2));
    EXPECT_TRUE(message.getInt("fvalue", intValue));
    EXPECT_TRUE(message.getInt64("fvalue", longValue));
    EXPECT_EQ(value, 1.5f);
    EXPECT_EQ(value2, -2.0f);
    EXPECT_EQ(intValue, 3);
    EXPECT_EQ(longValue, (int64_t(1) << 40) + 5);

    // A field that no setter wrote reads as empty, and still succeeds.
    String text("unchanged");
    EXPECT_TRUE(message.getString("fvalue", text));
    EXPECT_TRUE(text.isEmpty());
}

TEST(UIMessage, MissingNamesLeaveTheOutValueAlone)
{
    UIMessage message(kUIMsgDeckPlaying);
    message.setInt("DeckUIPos", 1);
    message.setBool("enable", true);

    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = { { "deckid", false }, { "DeckUIPos", true }, { "deckuipos", false }, { "DeckUIPo", false },
        { "DeckUIPos ", false }, { "enable", true } };
    for (const Case& c : cases) {
        int value = -77;
        EXPECT_EQ(message.getInt(c.name, value), c.found) << c.name;
        if (!c.found) {
            EXPECT_EQ(value, -77) << c.name;
        }
        float f = 4.0f;
        bool b = false;
        String s("keep");
        int64_t l = 9;
        EXPECT_EQ(message.getFloat(c.name, f) || message.getFloat2(c.name, f) || message.getBool(c.name, b)
                || message.getString(c.name, s) || message.getInt64(c.name, l),
            c.found);
        if (!c.found) {
            EXPECT_EQ(f, 4.0f);
            EXPECT_FALSE(b);
            EXPECT_EQ(s, "keep");
            EXPECT_EQ(l, 9);
        }
    }
    bool enabled = false;
    EXPECT_TRUE(message.getBool("enable", enabled));
    EXPECT_TRUE(enabled);
    int asInt = 0;
    EXPECT_TRUE(message.getIntValue("enable", asInt));
    EXPECT_EQ(asInt, 1);
}

TEST(UIMessage, NamesDifferingInCaseAreTwoParametersInOrderOfFirstSetting)
{
    UIMessage message;
    message.setInt("deckid", 1);
    message.setInt("deckID", 2);
    message.setIntRef("deckid", 3);
    ASSERT_EQ(message.getParamCount(), 2u);
    EXPECT_EQ(message.getParamAt(0)->getName(), "deckid");
    EXPECT_EQ(message.getParamAt(1)->getName(), "deckID");
    int a = 0;
    int b = 0;
    EXPECT_TRUE(message.getInt("deckid", a));
    EXPECT_TRUE(message.getInt("deckID", b));
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(message.getParamAt(2), nullptr);
}

TEST(UIMessage, AssignmentDeepCopiesAndReplacesEveryParameter)
{
    UIMessage source(kUIMsgTrackInfo);
    source.setString("trackname", "Intro");
    source.setFloat("bpm", 128.0f);
    source.setInt64("assetid", 42);

    UIMessage target(kUIMsgDeckPaused);
    for (const char* name : { "a", "b", "c", "d", "e" }) {
        target.setInt(name, 1);
    }
    target = source;
    ASSERT_EQ(target.getParamCount(), 3u);
    EXPECT_EQ(target.getType(), static_cast<uint32_t>(kUIMsgTrackInfo));
    int unused = 0;
    EXPECT_FALSE(target.getInt("a", unused));

    target.setString("trackname", "Changed");
    String name;
    EXPECT_TRUE(source.getString("trackname", name));
    EXPECT_EQ(name, "Intro");
    EXPECT_NE(source.getParamAt(0), target.getParamAt(0));

    UIMessage copy(source);
    int64_t id = 0;
    EXPECT_TRUE(copy.getInt64("assetid", id));
    EXPECT_EQ(id, 42);
    // Self-assignment, through a reference so that the compiler lets it be.
    const UIMessage& itself = copy;
    copy = itself;
    EXPECT_EQ(copy.getParamCount(), 3u);
}

TEST(UIMessageType, HoldsTheFixedNumbers)
{
    EXPECT_EQ(kUIMsgButtonPressed, 1u);
    EXPECT_EQ(kUIMsgDeckPaused, 18u);
    EXPECT_EQ(kUIMsgDeckSyncState, 91u);
    EXPECT_EQ(kUIMsgRenameRecording, 122u);
    EXPECT_EQ(kUIMsgDeckCuePlay, 126u);
    EXPECT_EQ(kUIMsgWaveformZoom, 206u);
    EXPECT_EQ(kUIMsgSoundCloudPageShown, 284u);
    EXPECT_EQ(kUIMsgDismissLoadingBlock, 287u);
}
