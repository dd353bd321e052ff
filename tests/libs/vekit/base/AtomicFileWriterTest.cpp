/*
 * Exercises the atomic file writers on real files in a scratch folder. A test seeds or names a
 * path, hands over a callback that fills a stdio stream or a finished text, then checks the
 * returned bool and what the disk holds: bytes, file count, mode or inode. Success must put the
 * whole new text in place, and failure must leave the old file as it was. The umask belongs to the
 * whole process, so the tests that change it put it back before any fatal assertion can return.
 */
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/AudioFixtures.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/FileUtils.h"

namespace {

using testing_support::ScratchFolder;
using zo::vekit::String;

// A short count becomes false, which the callbacks pass on as their verdict. An empty text gives 0
// == 0 and counts as written.
bool writeText(std::FILE* file, const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

TEST(AtomicFileWriter, ReplacesTheFileAndLeavesNoTemporaryBehind)
{
    ScratchFolder scratch;
    const std::string path = scratch.write("a.xml", "old");
    EXPECT_TRUE(zo::vekit::writeFileAtomically(String(path.c_str()), [](std::FILE* f) { return writeText(f, "new"); }));
    EXPECT_EQ(testing_support::readFileBytes(path), "new");
    zo::vekit::SimplePtrArray<String*> names;
    zo::vekit::listFiles(String(scratch.path().c_str()), names);
    // Only a.xml may remain; a temporary left beside it would make the count 2.
    EXPECT_EQ(names.count(), 1u);
}

TEST(AtomicFileWriter, AWriterThatFailsKeepsTheOldFileByteIdentical)
{
    ScratchFolder scratch;
    const std::string path = scratch.write("a.xml", "old contents");
    EXPECT_FALSE(zo::vekit::writeFileAtomically(String(path.c_str()), [](std::FILE* f) {
        // Bytes go into the stream before the callback reports failure, so the writer has a partly
        // filled file to discard.
        writeText(f, "half");
        return false;
    }));
    EXPECT_EQ(testing_support::readFileBytes(path), "old contents");
    zo::vekit::SimplePtrArray<String*> names;
    zo::vekit::listFiles(String(scratch.path().c_str()), names);
    EXPECT_EQ(names.count(), 1u);
}

TEST(AtomicFileWriter, AFullDiskKeepsTheOldFile)
{
    ScratchFolder scratch;
    const std::string path = scratch.write("a.xml", "old contents");
    // 65536 bytes, 64 times the limit set below, so the write cannot complete.
    const std::string big(1 << 16, 'x');
    {
        testing_support::FileSizeLimit limit(1024);
        EXPECT_FALSE(
            zo::vekit::writeFileAtomically(String(path.c_str()), [&big](std::FILE* f) { return writeText(f, big); }));
    }
    EXPECT_EQ(testing_support::readFileBytes(path), "old contents");
}

TEST(AtomicFileWriter, AMissingFolderFails)
{
    ScratchFolder scratch;
    // Neither "no" nor "such" exists, so the call passes only if the writer reports the failure
    // and does not create the folders.
    EXPECT_FALSE(zo::vekit::writeFileAtomically(
        String((scratch / "no/such/a.xml").c_str()), [](std::FILE* f) { return writeText(f, "x"); }));
}

} // namespace

// The saved file keeps the process umask: private under 077, readable by
// others under 022.
TEST(AtomicFileWriter, SavedFilesFollowTheUmask)
{
    ScratchFolder scratch;
    const std::string path = scratch / "a.xml";
    // Each expected mode is 0666 with the mask's bits cleared, as 0666 & ~027 = 0640. The path is
    // reused, so the later rounds replace a file saved under another mask and must not inherit its
    // mode.
    for (const auto& [mask, mode] : { std::pair<mode_t, mode_t> { 077, 0600 }, { 022, 0644 }, { 027, 0640 } }) {
        const mode_t previous = ::umask(mask);
        EXPECT_TRUE(
            zo::vekit::writeFileAtomically(String(path.c_str()), [](std::FILE* f) { return writeText(f, "x"); }));
        ::umask(previous);
        struct stat status { };
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        // st_mode also carries the file type; the mask leaves the permission bits.
        EXPECT_EQ(status.st_mode & 0777, mode) << std::oct << mask;
    }
}

namespace {

TEST(AtomicFileWriter, AGivenModeHoldsFromTheTemporaryFileOnWhateverTheUmask)
{
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/secret.xml";
    // A umask of 0 removes no bits, so a result of 0600 can come only from the mode argument.
    const mode_t previous = ::umask(0);
    mode_t seenWhileWriting = 0;
    // The result is kept and asserted later, so that a failure cannot return with the umask still
    // at 0.
    const bool written = zo::vekit::writeFileAtomically(
        String(path.c_str()),
        [&seenWhileWriting](std::FILE* f) {
            // Looks at the open file before the text goes in. Permissions narrowed only after
            // writing would satisfy the later stat but not this one.
            struct stat info { };
            if (::fstat(fileno(f), &info) == 0)
                seenWhileWriting = info.st_mode & 0777;
            return writeText(f, "token");
        },
        0600);
    ::umask(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(seenWhileWriting, 0600u);
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace

namespace {

// Tells replacement from reuse: a new file renamed over the path has another inode number, since
// both files exist until the rename. A failed stat gives 0.
ino_t inodeOf(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A text the file already holds leaves the file as it is (no new file is
// renamed over it); any difference, of a byte or of length, replaces it.
TEST(AtomicFileWriter, ATextTheFileAlreadyHoldsIsNotWrittenAgain)
{
    struct Case {
        const char* onDisk;
        std::string text;
        bool replaced;
    };
    const std::string large(200000, 'x'); // more than one piece of the comparison
    // "same bytez" keeps the length, so only a comparison of contents finds it; "same" and "same
    // bytes and more" agree up to the shorter end, so only the length differs.
    const Case cases[] = {
        { "same bytes", "same bytes", false },
        { "same bytes", "same bytez", true },
        { "same bytes", "same bytes and more", true },
        { "same bytes", "same", true },
        { "", "", false },
        { "", "new", true },
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const std::string path = scratch.write("catalog.xml", c.onDisk);
        const ino_t before = inodeOf(path);
        // True is expected even where nothing is written: the file holding the text is what counts
        // as success.
        EXPECT_TRUE(zo::vekit::writeTextFileAtomically(String(path.c_str()), c.text)) << c.text;
        EXPECT_EQ(testing_support::readFileBytes(path), c.text);
        EXPECT_EQ(inodeOf(path) != before, c.replaced) << c.onDisk << " -> " << c.text;
    }
    ScratchFolder scratch;
    const std::string path = scratch.write("catalog.xml", large);
    const ino_t before = inodeOf(path);
    EXPECT_TRUE(zo::vekit::writeTextFileAtomically(String(path.c_str()), large));
    EXPECT_EQ(inodeOf(path), before);
    std::string changedAtTheEnd = large;
    // Only the last of 200000 bytes differs, so a comparison that stopped after its first piece
    // would wrongly keep the old file.
    changedAtTheEnd.back() = 'y';
    EXPECT_TRUE(zo::vekit::writeTextFileAtomically(String(path.c_str()), changedAtTheEnd));
    EXPECT_NE(inodeOf(path), before);
    EXPECT_EQ(testing_support::readFileBytes(path), changedAtTheEnd);
    // A missing file is written.
    const std::string fresh = scratch / "fresh.xml";
    EXPECT_TRUE(zo::vekit::writeTextFileAtomically(String(fresh.c_str()), "new"));
    EXPECT_EQ(testing_support::readFileBytes(fresh), "new");
}

} // namespace
