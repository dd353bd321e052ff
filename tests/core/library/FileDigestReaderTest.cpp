#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/library/files/FileContentKeyReader.h"
#include "core/library/files/FileDigestReader.h"
#include "tests/support/ScratchFolder.h"

namespace {

using zo::kesk::FileDigest;
using zo::kesk::kContentKeyEndBytes;
using zo::kesk::readFileContentKey;
using zo::kesk::readFileDigest;

FileDigest digestFromText(const std::string& hex)
{
    FileDigest digest;
    for (std::size_t i = 0; i < digest.bytes.size(); ++i)
        digest.bytes[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return digest;
}

// The SHA-256 of the whole content, across many read blocks too: a middle
// byte the content key does not see tells files apart; a file that cannot
// be read, an empty one, a folder, a link and a read cut short have none.
TEST(FileDigestReader, TheWholeContentTellsFilesApartWhereTheirEndsAgree)
{
    testing_support::ScratchFolder folder;
    EXPECT_EQ(readFileDigest(folder.write("abc.mp3", "abc")),
        digestFromText("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    std::string song(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < song.size(); ++i)
        song[i] = static_cast<char>((i * 131) ^ (i >> 9));
    std::string otherMiddle = song;
    otherMiddle[song.size() / 2] ^= 1;
    const std::string a = folder.write("a.mp3", song);
    const std::string b = folder.write("b.mp3", otherMiddle);
    ASSERT_EQ(readFileContentKey(a), readFileContentKey(b)) << "the ends agree";
    const FileDigest digest = readFileDigest(a);
    EXPECT_TRUE(digest.isKnown());
    EXPECT_EQ(readFileDigest(folder.write("Other drive/renamed.mp3", song)), digest);
    EXPECT_NE(readFileDigest(b), digest);

    std::filesystem::create_symlink(a, folder / "link.mp3");
    EXPECT_FALSE(readFileDigest(folder / "link.mp3").isKnown());
    EXPECT_FALSE(readFileDigest(folder / "missing.mp3").isKnown());
    EXPECT_FALSE(readFileDigest(folder.write("empty.mp3", "")).isKnown());
    EXPECT_FALSE(readFileDigest(folder / "Other drive").isKnown());
    int blocks = 0;
    EXPECT_FALSE(readFileDigest(a, [&blocks] { return ++blocks < 2; }).isKnown()) << "stopped after a block";
    EXPECT_EQ(blocks, 2);
}

} // namespace
