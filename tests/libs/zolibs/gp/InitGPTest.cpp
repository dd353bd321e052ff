/*
 * Checks the start and stop of process-wide state: Init_GP sets the application code and name, the
 * main thread object and the file type registry, and Exit_GP clears the last two. A second Init_GP
 * without an Exit_GP between ends the process, so the fixture shuts down after a test that is
 * still initialised. Wrong arguments end the process too, which is why those cases run as death
 * tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zolibs/gp/FileTypeRegistry.h"
#include "zolibs/gp/FourCharCode.h"
#include "zolibs/gp/Init_GP.h"
#include "zolibs/gp/MainThread.h"
#include "zolibs/gp/Mutex.h"
#include "zolibs/gp/RegularAllocator.h"

using namespace ZO::GP;

namespace {

// Init_GP checks the last two arguments: 72 or 0x2030001 in their place ends the process, as the
// death tests show.
bool initForSession()
{
    return Init_GP(fourCharCode("KESK"), "KESK", 0x2030000, 71);
}

class InitGPTest : public ::testing::Test {
protected:
    // Runs even when a failed ASSERT has ended the test early. The check is needed because the
    // death tests leave this process uninitialised.
    void TearDown() override
    {
        if (isInitialised()) {
            Exit_GP();
        }
    }
};

TEST_F(InitGPTest, RegistersTheBuiltInTypesAndGroups)
{
    ASSERT_TRUE(initForSession());
    EXPECT_TRUE(isInitialised());
    EXPECT_EQ(getApplicationCode(), fourCharCode("KESK"));
    EXPECT_STREQ(getApplicationName(), "KESK");
    ASSERT_NE(MainThread::instance(), nullptr);
    EXPECT_TRUE(MainThread::isMainThread());
    EXPECT_EQ(MainThread::instance()->priority(), 31);

    FileTypeRegistry& registry = FileTypeRegistry::instance();
    EXPECT_EQ(registry.typeCount(), 16u);
    EXPECT_EQ(registry.groupCount(), 20u);
    EXPECT_EQ(registry.builtInTypeCount(), 16u);
    EXPECT_EQ(registry.builtInGroupCount(), 20u);

    const std::vector<std::string> names = { "Unknown", "Directory", "Volume", "WAV File", "AIFF File", "SD2 File",
        "MIDI File", "Executable File", "Dynamic Link Library", "GIF File", "Bitmap File", "Picture File", "JPEG File",
        "PNG File", "True Type Font", "XML File" };
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_NE(registry.builtInType(i), nullptr);
        EXPECT_EQ(registry.builtInType(i)->name, names[i]);
        // Every type sits in a group of its own names.
        ASSERT_NE(registry.builtInType(i)->group, nullptr);
        EXPECT_EQ(registry.builtInType(i)->group->name, names[i]);
    }

    const FileType* wav = registry.findType("WAV File");
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->pluralName, "WAV Files");
    EXPECT_EQ(wav->extensions, std::vector<std::string>({ "wav" }));
    EXPECT_EQ(wav->codes, std::vector<uint32_t>({ 0x57415645u, 0x57415620u, 0x2E574156u }));
    EXPECT_EQ(
        registry.findType("JPEG File")->extensions, std::vector<std::string>({ "jpeg", "jpg", "jpe", "jfif", "jif" }));
    EXPECT_EQ(registry.findType("Dynamic Link Library")->codes,
        std::vector<uint32_t>({ fourCharCode("BNDL"), fourCharCode("aPcs") }));

    const std::vector<std::string> defaultGroups
        = { "Unknown", "Audio File", "Sample File", "Bitmap File", "Midi Sequence" };
    for (std::size_t i = 0; i < defaultGroups.size(); ++i) {
        EXPECT_EQ(registry.defaultGroup(i)->name, defaultGroups[i]);
    }
    ASSERT_EQ(registry.defaultGroup(1)->types.size(), 2u);
    // The type is listed here although its own group pointer leads to the group named WAV File, so
    // a type can be listed in a group that its pointer does not name.
    EXPECT_EQ(registry.defaultGroup(1)->types[0], wav);
    EXPECT_TRUE(registry.defaultGroup(2)->types.empty());
    EXPECT_TRUE(registry.defaultGroup(3)->types.empty());
    EXPECT_EQ(registry.defaultGroup(4)->types.at(0)->name, "MIDI File");
}

TEST_F(InitGPTest, RegistrationIsClosedOutsideTheDefaults)
{
    ASSERT_TRUE(initForSession());
    EXPECT_EQ(registerFileType("Ogg File", "Ogg Files", "ogg", fourCharCode("OggS")), nullptr);
    EXPECT_EQ(registerFileTypeGroup("Stream", "Streams"), nullptr);
    // The cast is needed because findType returns a const pointer. Both calls below are ignored
    // without an error, and the lists keep their 1 extension and 3 codes.
    FileType* wav = const_cast<FileType*>(FileTypeRegistry::instance().findType("WAV File"));
    addExtension("wave", wav);
    addCode(fourCharCode("wave"), wav);
    EXPECT_EQ(wav->extensions.size(), 1u);
    EXPECT_EQ(wav->codes.size(), 3u);
    EXPECT_EQ(FileTypeRegistry::instance().typeCount(), 16u);
}

TEST_F(InitGPTest, ExitClearsTheStateAndAllowsANewStart)
{
    ASSERT_TRUE(initForSession());
    Exit_GP();
    EXPECT_FALSE(isInitialised());
    EXPECT_EQ(MainThread::instance(), nullptr);
    EXPECT_EQ(FileTypeRegistry::instance().typeCount(), 0u);
    EXPECT_FALSE(Mutex::pool().isInitialised());
    ASSERT_TRUE(initForSession());
    // 16 and not 32: the second start fills an emptied registry and does not add to the first set.
    EXPECT_EQ(FileTypeRegistry::instance().typeCount(), 16u);
    EXPECT_EQ(FileTypeRegistry::instance().groupCount(), 20u);
}

TEST(ApplicationNameTest, KeepsAtMost256Bytes)
{
    const std::string longName(300, 'n');
    setApplicationName(longName.c_str());
    EXPECT_EQ(std::string(getApplicationName()), std::string(256, 'n'));
    // The name is global and outlives the test, so the long one must not stay behind.
    setApplicationName("KESK");
}

using InitGPDeathTest = InitGPTest;

TEST_F(InitGPDeathTest, FailedChecksEndTheProcessWithTheirLine)
{
    // Runs each statement in a freshly started copy of the test program, so the global state and
    // threads of this process do not reach it, and nothing is initialised here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            initForSession();
            initForSession();
        },
        ::testing::ExitedWithCode(1), "Error sources/libs/zolibs/gp/src/Common/Init_GP:57");
    EXPECT_EXIT(Init_GP(fourCharCode("KESK"), "KESK", 0x2030000, 72), ::testing::ExitedWithCode(1),
        "Error sources/libs/zolibs/gp/src/Common/Init_GP:211");
    EXPECT_EXIT(Init_GP(fourCharCode("KESK"), "KESK", 0x2030001, 71), ::testing::ExitedWithCode(1),
        "Error sources/libs/zolibs/gp/src/Common/Init_GP:208");
    // The low 16 bits are still 71, so the check that stops 72 (211) lets this value through and a
    // different one (214) stops it.
    EXPECT_EXIT(Init_GP(fourCharCode("KESK"), "KESK", 0x2030000, 0x10000 + 71), ::testing::ExitedWithCode(1),
        "Error sources/libs/zolibs/gp/src/Common/Init_GP:214");
}

} // namespace
