/*
 * Covers the small records that identify and describe tracks, along with generated identifiers and
 * platform text. Ids are packed into 64 bits and sent through messages and commands; analysis
 * records lay a user value over the automatic one. An unset value has its own marker for each
 * quantity: 0 for the tempo, -1 for the downbeat and 1000 for the key. Changing a marker or a
 * default therefore changes what the checks for presence and completeness answer.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "vekit/base/AssetResID.h"
#include "vekit/base/Command.h"
#include "vekit/base/Guid.h"
#include "vekit/base/StringNS.h"
#include "vekit/base/TrackAnalysisInfo.h"
#include "vekit/base/UIMessage.h"

using zo::vekit::Guid;
using zo::vekit::String;
using zo::vekit::StringNS;
using zo::vekit::UIMessage;

TEST(AssetResID, NullAndOrder)
{
    EXPECT_TRUE(AssetResID().isNull());
    // Either half being 0 makes the id null.
    EXPECT_TRUE(AssetResID(5, 0).isNull());
    EXPECT_TRUE(AssetResID(0, 1).isNull());
    EXPECT_FALSE(AssetResID(5, kResTypeLocal).isNull());
    EXPECT_EQ(AssetResID(7, 11).toUInt64(), (uint64_t(11) << 32) | 7u);
    // The id -1 must fill only the lower 32 bits. Sign-extended to 64 bits, it would overwrite the
    // type in the upper half.
    EXPECT_EQ(AssetResID(-1, 1).toUInt64(), (uint64_t(1) << 32) | 0xFFFFFFFFu);
    EXPECT_NE(AssetResID(1, 10), AssetResID(1, 11));
    // The type is compared before the id, so 99 of type 1 sorts ahead of 1 of type 10.
    EXPECT_LT(AssetResID(99, 1), AssetResID(1, 10));
}

TEST(AssetResID, ThroughMessagesAndCommands)
{
    UIMessage message(kUIMsgShowTrackInfo);
    AssetResID(42, kResTypeRecording).writeToMessage(message);
    // Starts with values that differ from the sent ones in both halves, so equality proves that
    // both were read.
    AssetResID read(1, 1);
    read.readFromMessage(message);
    EXPECT_EQ(read, AssetResID(42, kResTypeRecording));

    // Missing parameters: resid unchanged, restype 0.
    AssetResID kept(9, 11);
    kept.readFromMessage(UIMessage(kUIMsgShowTrackInfo));
    EXPECT_EQ(kept, AssetResID(9, 0));

    Command command(kCmdPlayPause);
    EXPECT_TRUE(AssetResID(3, kResTypeSoundCloudTrack).writeToCommand(command));
    EXPECT_EQ(command.getParamType(CommandKey::kResId), kParamTypeUInt);
    EXPECT_EQ(command.getParamType(CommandKey::kResType), kParamTypeUInt);
    AssetResID fromCommand;
    EXPECT_TRUE(fromCommand.readFromCommand(command));
    EXPECT_EQ(fromCommand, AssetResID(3, kResTypeSoundCloudTrack));

    // Only unsigned values are read: int keys count as absent.
    Command wrongTypes(kCmdPlayPause);
    wrongTypes.setParam(CommandKey::kResId, 5);
    wrongTypes.setParam(CommandKey::kResType, 1);
    AssetResID untouched(8, 10);
    // The failed read still sets the type to 0, which leaves a null id rather than the old one.
    EXPECT_FALSE(untouched.readFromCommand(wrongTypes));
    EXPECT_EQ(untouched, AssetResID(8, 0));
}

TEST(TrackAnalysisInfo, EffectiveValuesAndMarkers)
{
    TrackAnalysisInfo info;
    EXPECT_EQ(info.getBPM(), 0.0f);
    EXPECT_EQ(info.getDownbeat(), -1);
    EXPECT_EQ(info.getKey(), 1000);
    EXPECT_FALSE(info.hasAutoBPM());
    EXPECT_FALSE(info.hasBPM());
    EXPECT_FALSE(info.hasKey());
    EXPECT_FALSE(info.isComplete());

    struct Case {
        const char* name;
        float autoBPM, userBPM;
        int64_t autoDownbeat, userDownbeat;
        int32_t autoKey, userKey;
        float bpm;
        int64_t downbeat;
        int32_t key;
        bool complete;
    };
    // A user value that is set wins over the automatic one, but completeness looks at the
    // automatic values only: "user without analysis" has all three effective values and is still
    // incomplete. A downbeat of 0 is a real position, and only -1 means missing.
    const Case cases[] = {
        { "analysed only", 128, 0, 4410, -1, 9, 1000, 128, 4410, 9, true },
        { "user overrides", 128, 126, 4410, 100, 9, 21, 126, 100, 21, true },
        { "user without analysis", 0, 126, -1, 100, 1000, 3, 126, 100, 3, false },
        { "no key found counts as complete", 120, 0, 0, -1, 1001, 1000, 120, 0, 1001, true },
        { "downbeat missing", 120, 0, -1, -1, 4, 1000, 120, -1, 4, false },
        { "key missing", 120, 0, 5, -1, 1000, 1000, 120, 5, 1000, false },
    };
    for (const Case& c : cases) {
        TrackAnalysisInfo record;
        record.setAutoBPM(c.autoBPM);
        record.setUserBPM(c.userBPM);
        record.setAutoDownbeat(c.autoDownbeat);
        record.setUserDownbeat(c.userDownbeat);
        record.setAutoKey(c.autoKey);
        record.setKeyUser(c.userKey);
        EXPECT_EQ(record.getBPM(), c.bpm) << c.name;
        EXPECT_EQ(record.getDownbeat(), c.downbeat) << c.name;
        EXPECT_EQ(record.getKey(), c.key) << c.name;
        // Only 1000 means no key, so the 1001 of the "no key found" row counts as present.
        EXPECT_EQ(record.hasKey(), c.key != 1000) << c.name;
        EXPECT_EQ(record.hasBPM(), c.bpm != 0) << c.name;
        EXPECT_EQ(record.hasAutoBPM(), c.autoBPM != 0) << c.name;
        EXPECT_EQ(record.isComplete(), c.complete) << c.name;
    }
}

TEST(TrackAnalysisInfo, UserValuesSurviveANewAnalysisAndResetRestoresDefaults)
{
    TrackAnalysisInfo edited;
    edited.setLocalIndex(17);
    edited.setUserBPM(90);
    edited.setUserDownbeat(300);
    edited.setUserKey(2);
    edited.setAutoBPM(45);
    EXPECT_EQ(edited.getLocalIndex(), 17);
    EXPECT_EQ(edited.getResID(), AssetResID(17, kResTypeLocal));

    TrackAnalysisInfo fresh;
    fresh.setAutoBPM(91);
    fresh.setSourceLength(44100 * 60);
    fresh.setReplayGain(-3.5f);
    fresh.setHeaderPad(1105);
    // Only the user's values come across: 90, 300 and 2 arrive, while the automatic tempo stays 91
    // instead of turning into the 45 of the edited record.
    fresh.copyUserValues(edited);
    EXPECT_EQ(fresh.getBPM(), 90.0f);
    EXPECT_EQ(fresh.getAutoBPM(), 91.0f);
    EXPECT_EQ(fresh.getDownbeat(), 300);
    EXPECT_EQ(fresh.getUserKey(), 2);

    fresh.setResID(AssetResID(4, kResTypeRecording));
    // The 4 belongs to a recording, so it is not given out as a local index.
    EXPECT_EQ(fresh.getLocalIndex(), 0);
    fresh.reset();
    EXPECT_EQ(fresh, TrackAnalysisInfo());
    EXPECT_EQ(fresh.getHeaderPad(), 0);
    EXPECT_EQ(fresh.getUserDownbeat(), -1);
}

TEST(Guid, CreateGivesUpperCaseGroupedHex)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string text = Guid::create().toString().toStdString();
        ASSERT_EQ(text.size(), 36u) << text;
        for (size_t p = 0; p < text.size(); ++p) {
            // 32 hex digits and four dashes make the 36 characters, in groups of 8, 4, 4, 4 and
            // 12.
            if (p == 8 || p == 13 || p == 18 || p == 23) {
                EXPECT_EQ(text[p], '-') << text;
            } else {
                // isxdigit accepts both cases, so lower case is ruled out separately. The cast is
                // needed because a negative char is not a valid argument for it.
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[p])) && !std::islower(text[p])) << text;
            }
        }
        seen.insert(text);
    }
    // The set drops duplicates, so 50 entries mean that no two identifiers were equal.
    EXPECT_EQ(seen.size(), 50u);

    EXPECT_TRUE(Guid().isEmpty());
    // Text passed in is kept as it stands, without being held to the grouped form.
    const Guid fixed(String("ABC"));
    Guid copy;
    copy = fixed;
    EXPECT_EQ(copy.toString(), "ABC");
    EXPECT_EQ(copy, fixed);
}

TEST(StringNS, ConvertsThroughUtf8AndStopsAtAnInnerNul)
{
    EXPECT_TRUE(StringNS(static_cast<const char*>(nullptr)).isEmpty());
    EXPECT_TRUE(StringNS(std::string()).isEmpty());
    EXPECT_EQ(StringNS(String()).toPlatformString(), "");

    const std::string utf8 = "Caf\xC3\xA9 \xE2\x99\xAB";
    const StringNS fromPlatform(utf8);
    // The length is in UTF-8 bytes: the six characters take 3 + 2 + 1 + 3 = 9.
    EXPECT_EQ(fromPlatform.length(), static_cast<int64_t>(utf8.size()));
    EXPECT_EQ(fromPlatform.toPlatformString(), utf8);

    const std::string withNul("ab\0cd", 5);
    EXPECT_EQ(StringNS(withNul).toPlatformString(), "ab");
    const String inner = String("ab") + String('\0') + String("cd");
    // The string itself counts the NUL as a byte, 2 + 1 + 2, so the shorter length below comes
    // from the conversion.
    ASSERT_EQ(inner.length(), 5);
    const StringNS cut(inner);
    EXPECT_EQ(cut.length(), 2);
    EXPECT_EQ(cut.toPlatformString(), "ab");

    StringNS assigned("old text");
    assigned = std::string("xyz");
    EXPECT_EQ(assigned, "xyz");
}
