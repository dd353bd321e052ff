/*
 * Checks the path text helpers with a table, and the file helpers against real files in scratch
 * folders. The file tests look at both the return value and what is left on disk, since a failed
 * copy or write must report itself and leave no partial file. Some cases rely on the platform:
 * symbolic links, Unix sockets and the /dev/full device.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "tests/support/AudioFixtures.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/FileUtils.h"

using namespace zo::vekit;
using testing_support::ScratchFolder;

namespace {

TEST(PathFunctionsTest, TableOfPathTexts)
{
    // b is passed on only for "join" and "replace"; the other functions take a alone.
    struct Case {
        const char* function;
        std::string a;
        std::string b;
        std::string expected;
    };
    // join leaves exactly one slash between the parts, even when both bring one or one part is
    // empty. An extension starts at the last dot of the file name, but a leading dot is part of
    // the name: stripping keeps ".hidden" whole and replacing gives ".hidden.xml". A dot in a
    // folder name, as in "a.b/c", does not count. A backslash separates only when there is no
    // slash, so "a/b\c" has the name "b\c".
    const std::vector<Case> cases = {
        { "join", "a", "x", "a/x" },
        { "join", "a/", "/b", "a/b" },
        { "join", "", "x", "/x" },
        { "join", "a", "", "a/" },
        { "join", "/h", "/tmp", "/h/tmp" },
        { "ext", "name.tar.gz", "", "gz" },
        { "ext", "noext", "", "" },
        { "extLower", "X.WAV", "", "wav" },
        { "name", "a/b", "", "b" },
        { "name", "a\\b", "", "b" },
        { "name", "a/b\\c", "", "b\\c" },
        { "name", "plain", "", "plain" },
        { "strip", ".Private", "", ".Private" },
        { "strip", "dir/.hidden", "", "dir/.hidden" },
        { "strip", "a.b/c", "", "a.b/c" },
        { "strip", "dir/name.tar.gz", "", "dir/name.tar" },
        { "strip", "song.mp3", "", "song" },
        { "replace", "dir/song.mp3", "wav", "dir/song.wav" },
        { "replace", "dir/.hidden", "xml", "dir/.hidden.xml" },
        { "sanitize", "a\\b/c.d*e\"f'g", "", "abcdefg" },
    };
    for (const Case& c : cases) {
        const String a(c.a);
        const String b(c.b);
        String result;
        const std::string f = c.function;
        if (f == "join") {
            result = joinPath(a, b);
        } else if (f == "ext") {
            result = getFileExtension(a);
        } else if (f == "extLower") {
            result = getFileExtensionLower(a);
        } else if (f == "name") {
            result = getFileName(a);
        } else if (f == "strip") {
            result = removeFileExtension(a);
        } else if (f == "replace") {
            result = replaceFileExtension(a, b);
        } else {
            result = sanitizeFileName(a);
        }
        EXPECT_EQ(result.toStdString(), c.expected) << f << "('" << c.a << "', '" << c.b << "')";
    }
}

TEST(FileFunctionsTest, CopyFileCopiesWholeFilesOnly)
{
    ScratchFolder folder;
    std::string big(600000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        // The pattern repeats after 256 bytes and holds one zero byte each time, so a copy that
        // treated the data as text would stop short and fail.
        big[i] = static_cast<char>(i * 7);
    }
    const std::string source = folder.write("big.bin", big);
    EXPECT_TRUE(copyFile(String(source), String(folder / "copy.bin")));
    EXPECT_EQ(testing_support::readFileBytes(folder / "copy.bin"), big);

    // An empty or missing source gives false and no destination.
    const std::string empty = folder.write("empty.bin", "");
    EXPECT_FALSE(copyFile(String(empty), String(folder / "e.bin")));
    EXPECT_FALSE(fileExists(String(folder / "e.bin")));
    EXPECT_FALSE(copyFile(String(folder / "missing"), String(folder / "m.bin")));
    EXPECT_FALSE(fileExists(String(folder / "m.bin")));
    // No destination folder: false.
    EXPECT_FALSE(copyFile(String(source), String(folder / "no/such/dir.bin")));
}

TEST(FileFunctionsTest, FailedWritesAreReportedAndLeaveNoFile)
{
    ScratchFolder folder;
    const std::string path = folder / "out.bin";
    const std::string data(10000, 'x');
    EXPECT_EQ(writeFile(String(path), data.data(), static_cast<long>(data.size())), 10000);
    EXPECT_EQ(testing_support::readFileBytes(path), data);
    EXPECT_EQ(getFileSize(String(path)), 10000);

    // Length 0 empties the file and removes it.
    EXPECT_EQ(writeFile(String(path), data.data(), 0), 0);
    EXPECT_FALSE(fileExists(String(path)));
    // A missing file reports size 0 just like an empty one; only fileExists tells the two apart.
    EXPECT_EQ(getFileSize(String(path)), 0);

    // A folder that does not exist: nothing written.
    EXPECT_EQ(writeFile(String(folder / "no/such/file"), data.data(), 10), 0);
    // A device that refuses every write: 0, not the length, and the device stays.
    EXPECT_EQ(writeFile(String("/dev/full"), data.data(), 10), 0);
    EXPECT_TRUE(fileExists(String("/dev/full")));
    // Opening the device works and the write is what fails, so this goes through the clean-up
    // after a failed copy, which must not remove the device.
    EXPECT_FALSE(copyFile(String(folder.write("src", "abc")), String("/dev/full")));
    EXPECT_TRUE(fileExists(String("/dev/full")));
}

TEST(FileFunctionsTest, ListFilesKeepsFilesLinksAndSockets)
{
    ScratchFolder folder;
    folder.write("a.txt", "a");
    folder.write("sub/inner.txt", "i");
    ASSERT_EQ(::symlink((folder / "a.txt").c_str(), (folder / "link").c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder / "sock";
    // The path goes into a small fixed array. Being strictly shorter leaves at least one of the
    // zeroes set above as its terminator.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    SimplePtrArray<String*> names;
    listFiles(String(folder.path()), names);
    // A set, because the order in which a folder is read is not defined. Neither "sub" nor its
    // inner.txt may appear: folders are left out and not descended into.
    std::set<std::string> listed;
    for (const String* name : names) {
        listed.insert(name->toStdString());
    }
    EXPECT_EQ(listed, std::set<std::string>({ "a.txt", "link", "sock" }));
    ::close(sock);

    // A folder that cannot be read leaves the array empty rather than raising an error.
    SimplePtrArray<String*> none;
    listFiles(String(folder / "missing"), none);
    EXPECT_EQ(none.count(), 0u);
}

TEST(FileFunctionsTest, FolderAndRenameHelpers)
{
    ScratchFolder folder;
    // The name brings its own slash, and the result must still contain just one between the parts.
    const String made = makeSubdirectory(String(folder.path()), String("/made"));
    EXPECT_EQ(made.toStdString(), folder / "made");
    EXPECT_TRUE(boost::filesystem::is_directory(made.toStdString()));
    const std::string file = folder.write("one", "1");
    EXPECT_TRUE(renameFile(String(file), String(folder / "two")));
    // The first rename took the source away, so repeating it from the same name has to fail.
    EXPECT_FALSE(renameFile(String(file), String(folder / "three")));
    removeFile(String(folder / "two"));
    EXPECT_FALSE(fileExists(String(folder / "two")));
}

} // namespace
