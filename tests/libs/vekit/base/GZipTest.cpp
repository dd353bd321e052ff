/*
 * Checks GZip::zip and GZip::unzip on real files, comparing results byte by byte and errors by
 * their exact text. The system's gzip, zcat and cmp serve as a second opinion, so the tests need a
 * shell that can find them. Good files must survive the round trip. Bad input, or a target that is
 * the source, must throw and leave existing files as they were.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/AudioFixtures.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/GZip.h"

using zo::kesk::GZip;
namespace fs = boost::filesystem;
using testing_support::ScratchFolder;

namespace {

// Turns a thrown error into text that can be compared. An action that succeeds gives a text
// matching none of the expected messages, so a missing error fails the comparison as well.
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(GZipTest, RoundTripsFilesByteForByte)
{
    ScratchFolder folder;
    // 4095, 4096 and 4097 lie around a likely buffer size, where a last partial or exactly full
    // block is easily mishandled. Size 0 must still give a valid gzip file.
    for (std::size_t size : { 0u, 1u, 4095u, 4096u, 4097u, 1u << 20 }) {
        SCOPED_TRACE(size);
        std::string data(size, '\0');
        uint32_t state = 12345;
        for (std::size_t i = 0; i < size; ++i) {
            // A fixed starting state gives the same bytes on every run, and unsigned overflow
            // wraps by definition. The top byte is used because the low bits of such a generator
            // repeat after short periods. With i / 1000, bytes 0 to 999 are text, 1000 to 1999
            // noise, and so on.
            state = state * 1103515245u + 12345u;
            // Half noise, half text, so both stored and deflated blocks occur.
            data[i] = (i / 1000) % 2 ? static_cast<char>(state >> 24) : "0123456789abcdef"[i % 16];
        }
        const std::string source = folder.write("plain.bin", data);
        const std::string packed = folder / "packed.gz";
        const std::string restored = folder / "restored.bin";
        GZip::zip(source, packed);
        // Header: magic, deflate, no flags, modification time 0.
        const std::string header = testing_support::readFileBytes(packed).substr(0, 8);
        // The length 8 is given explicitly, since the zero bytes would otherwise end the text
        // early.
        EXPECT_EQ(header, std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8));
        EXPECT_EQ(std::system(("gzip -t '" + packed + "'").c_str()), 0);
        EXPECT_EQ(std::system(("zcat '" + packed + "' | cmp -s - '" + source + "'").c_str()), 0);
        GZip::unzip(packed, restored);
        EXPECT_EQ(testing_support::readFileBytes(restored), data);
    }
}

TEST(GZipTest, OpenFailuresThrowTheirTextsAndTouchNothing)
{
    ScratchFolder folder;
    EXPECT_EQ(messageOf([&] { GZip::zip(folder / "missing", folder / "out.gz"); }),
        "GZip zip_impl: could not open source file");
    EXPECT_FALSE(fs::exists(folder / "out.gz"));
    // unzip reports with the same "zip_impl" prefix as zip, so the texts do not tell the two
    // directions apart.
    EXPECT_EQ(messageOf([&] { GZip::unzip(folder / "missing", folder / "out"); }),
        "GZip zip_impl: could not open source file");
    EXPECT_FALSE(fs::exists(folder / "out"));
    const std::string source = folder.write("plain", "data");
    EXPECT_EQ(messageOf([&] { GZip::zip(source, folder / "no/such/folder.gz"); }),
        "GZip zip_impl: could not open target file");
}

TEST(GZipTest, BadInputThrowsAndLeavesNoTarget)
{
    ScratchFolder folder;
    std::string big(100000, 'x');
    // The varied bytes keep the packed file from shrinking too far: the corrupt body case below
    // cuts at byte 104, and substr throws when that lies beyond the end.
    for (std::size_t i = 0; i < big.size(); i += 7) {
        big[i] = static_cast<char>(i);
    }
    GZip::zip(folder.write("plain", big), folder / "good.gz");
    const std::string packed = testing_support::readFileBytes(folder / "good.gz");

    // A byte of the trailer changed: CRC-32 at size-8, length at size-4.
    auto flipped = [&](std::size_t fromEnd) {
        std::string bytes = packed;
        // Flipping the lowest bit is certain to change the byte. The length is stored low byte
        // first, so 100000 turns into 100001.
        bytes[bytes.size() - fromEnd] ^= 0x01;
        return bytes;
    };
    struct Case {
        std::string name;
        std::string bytes;
        std::string message;
    };
    // Cutting 4 bytes keeps the CRC but loses the length, and 10 bytes are just the fixed header
    // without any data. The corrupt body replaces bytes 40 to 103 and keeps the total size. Where
    // the decoder notices that is not fixed, so its message is left empty and only the prefix is
    // checked.
    const std::vector<Case> inputs = {
        { "not gzip", "this is plain text, not a gzip stream at all", "not a gzip file" },
        { "empty", "", "not a gzip file" },
        { "zlib stream, not gzip", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8), "not a gzip file" },
        { "truncated", packed.substr(0, packed.size() / 2), "truncated" },
        { "no footer", packed.substr(0, packed.size() - 4), "truncated" },
        { "header only", packed.substr(0, 10), "truncated" },
        { "wrong CRC", flipped(8), "CRC or length mismatch" },
        { "wrong length", flipped(4), "CRC or length mismatch" },
        { "corrupt body", packed.substr(0, 40) + std::string(64, '\xff') + packed.substr(104), "" },
        { "trailing garbage", packed + "garbage", "data after the end of the gzip stream" },
    };
    for (const Case& c : inputs) {
        SCOPED_TRACE(c.name);
        const std::string source = folder.write("bad.gz", c.bytes);
        const std::string message = messageOf([&] { GZip::unzip(source, folder / "out"); });
        if (c.message.empty()) {
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the prefix.
            EXPECT_EQ(message.rfind("GZip zip_impl: ", 0), 0u) << message;
        } else {
            EXPECT_EQ(message, "GZip zip_impl: " + c.message);
        }
        EXPECT_FALSE(fs::exists(folder / "out"));
        // An existing target stays byte-identical (it was once deleted),
        // and no temporary file is left beside it.
        const std::string existing = folder.write("existing", "the user's file");
        EXPECT_NE(messageOf([&] { GZip::unzip(source, existing); }), "");
        EXPECT_EQ(testing_support::readFileBytes(existing), "the user's file");
        int files = 0;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            // Counts names that begin with "existing", so a leftover named after the target with a
            // suffix would raise the count above 1.
            files += entry.path().filename().string().rfind("existing", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(files, 1);
        // What unzip refuses, gzip -t refuses too.
        EXPECT_NE(std::system(("gzip -t '" + source + "' 2>/dev/null").c_str()), 0);
    }
}

TEST(GZipTest, ReadsEveryMemberOfAConcatenatedFile)
{
    ScratchFolder folder;
    GZip::zip(folder.write("one", "first part\n"), folder / "one.gz");
    GZip::zip(folder.write("two", "second part\n"), folder / "two.gz");
    // Gzip files joined end to end are themselves valid, and unpack to their contents in sequence.
    // This separates a second member, which must be read, from the trailing garbage refused above.
    const std::string both = folder.write("both.gz",
        testing_support::readFileBytes(folder / "one.gz") + testing_support::readFileBytes(folder / "two.gz"));
    GZip::unzip(both, folder / "out");
    EXPECT_EQ(testing_support::readFileBytes(folder / "out"), "first part\nsecond part\n");
}

// Writing the target would destroy the source: refused before anything is
// opened for writing, by path, symbolic link or hard link.
TEST(GZipTest, RefusesATargetThatIsTheSource)
{
    ScratchFolder folder;
    const std::string plain = folder.write("plain", std::string(10000, 'p'));
    GZip::zip(plain, folder / "packed.gz");
    const std::string packed = testing_support::readFileBytes(folder / "packed.gz");
    fs::create_symlink(plain, folder / "plain-link");
    fs::create_hard_link(plain, folder / "plain-hard");
    fs::create_symlink(folder / "packed.gz", folder / "packed-link");

    // The hard link and the "./plain" spelling have different path texts but name the same file,
    // so comparing the texts would not be enough to catch them.
    for (const std::string& target : { plain, folder / "plain-link", folder / "plain-hard", folder / "./plain" }) {
        SCOPED_TRACE(target);
        EXPECT_EQ(messageOf([&] { GZip::zip(plain, target); }), "GZip zip_impl: target is the source file");
        // Read again after each attempt, because opening the target for writing would already have
        // emptied the source even if the error came later.
        EXPECT_EQ(testing_support::readFileBytes(plain), std::string(10000, 'p'));
    }
    for (const std::string& target : { folder / "packed.gz", folder / "packed-link" }) {
        SCOPED_TRACE(target);
        EXPECT_EQ(
            messageOf([&] { GZip::unzip(folder / "packed.gz", target); }), "GZip zip_impl: target is the source file");
        EXPECT_EQ(testing_support::readFileBytes(folder / "packed.gz"), packed);
    }
}

} // namespace
