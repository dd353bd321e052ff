#include <gtest/gtest.h>

#include <string>

#include "core/library/files/FileContentKeyReader.h"
#include "tests/support/ScratchFolder.h"

namespace {

using zo::kesk::FileContentKey;
using zo::kesk::kContentKeyEndBytes;
using zo::kesk::readFileContentKey;

// Bytes that differ from place to place, so that a changed byte shows.
std::string songBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return bytes;
}

// A file keeps its key wherever it lies; its size and both its ends tell it
// apart; a file that cannot be read, an empty one or a folder has none.
TEST(FileContentKeyReader, TheSameContentAnywhereAndTheEndsAndSizeTellFilesApart)
{
    testing_support::ScratchFolder folder;
    const std::size_t size = 3 * kContentKeyEndBytes + 17;
    const std::string song = songBytes(size);
    const FileContentKey original = readFileContentKey(folder.write("Music/a.mp3", song));
    ASSERT_TRUE(original.isKnown());
    EXPECT_EQ(original.size, size);
    EXPECT_EQ(readFileContentKey(folder.write("Other drive/renamed.mp3", song)), original);

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string firstByte = song;
    firstByte[0] ^= 1;
    std::string lastByte = song;
    lastByte[size - 1] ^= 1;
    std::string longer = song + "x";
    const Case others[] = {
        { "its first byte", firstByte },
        { "its last byte", lastByte },
        { "one byte longer", longer },
        { "a small file", song.substr(0, 100) },
    };
    for (const Case& other : others) {
        SCOPED_TRACE(other.name);
        const FileContentKey key = readFileContentKey(folder.write(std::string(other.name) + ".mp3", other.bytes));
        EXPECT_TRUE(key.isKnown());
        EXPECT_NE(key, original);
    }
    EXPECT_EQ(readFileContentKey(folder.write("small copy.mp3", song.substr(0, 100))),
        readFileContentKey(folder / "a small file.mp3"));

    EXPECT_FALSE(readFileContentKey(folder / "missing.mp3").isKnown());
    EXPECT_FALSE(readFileContentKey(folder.write("empty.mp3", "")).isKnown());
    EXPECT_FALSE(readFileContentKey(folder / "Music").isKnown());
}

} // namespace
