#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LibraryTestSupport.h"
#include "core/analysis/AnalysisArchives.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/files/FileContentKeyReader.h"
#include "core/library/files/PlaylistDeletionTracker.h"
#include "core/library/files/PlaylistFolder.h"
#include "core/media/AudioFileDecoder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UnreadableFile.h"
#include "vekit/base/UserDefaults.h"

namespace {

using library_test::ScratchHome;
using library_test::str;

bool isFifo(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

bool isRegular(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs work on a thread of its own; true when it ended within the generous
// bound. A work stuck on the pipe at fifo (waiting for its other end to
// open, or for data) is freed by opening and closing that other end, so that
// the test ends either way.
bool endsWithoutWaitingOn(const std::string& fifo, const std::function<void()>& work)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> done { false };
    std::thread worker([&] {
        work();
        done.store(true);
    });
    const bool ended = testing_support::waitUntil([&] { return done.load(); });
    const bool freed = testing_support::waitUntil(
        [&] {
            for (const int flags : { O_WRONLY, O_RDONLY }) {
                const int end = ::open(fifo.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
                if (end >= 0) {
                    ::close(end);
                }
            }
            return done.load();
        },
        testing_support::kGenerousWait, std::chrono::milliseconds(1));
    if (!freed)
        ADD_FAILURE() << "the work is stuck elsewhere than on the pipe at " << fifo;
    worker.join();
    return ended;
}

// What the user learns of a refused file.
enum class Told {
    byTheCaller, // the reader answers a failure; its caller names the file
    inTheLog, // a log line names the file
    keptAside, // a log line, the pipe moved out of the next save's way, a notice
};

struct SpecialFileCase {
    const char* what;
    Told told;
    // The file's path in a home.
    std::function<std::string(const ScratchHome&)> path;
    // Reads or writes it as the application does.
    std::function<void(const ScratchHome&, const std::string& path)> use;
};

std::string inPrivate(const ScratchHome& home, const char* name)
{
    return home.privatePath(name);
}

std::string inProfiles(const ScratchHome& home, const char* name)
{
    return std::string(home.folders->getProfilesPath().c_str()) + "/" + name;
}

} // namespace

// A named pipe where the application keeps a file of its own (another
// program made it, or a mistaken command): every reader and writer of such a
// file ends at once, the pipe is never waited on, and the reader says which
// file it refused in the log. A list or setting that cannot be read is kept
// aside unopened, so its next save is not lost and the user is told.
TEST(SpecialFiles, ANamedPipeAtAnyFileOfTheHomeIsRefusedWithoutWaiting)
{
    const std::vector<SpecialFileCase> cases {
        { "settings", Told::keptAside, [](const ScratchHome& h) { return inPrivate(h, "settings.xml"); },
            [](const ScratchHome& h, const std::string&) { zo::kesk::SettingsMgr settings(h.folders); } },
        { "user defaults", Told::keptAside, [](const ScratchHome& h) { return inPrivate(h, "userdefaults.xml"); },
            [](const ScratchHome&, const std::string& path) { zo::vekit::UserDefaults defaults(path); } },
        { "catalog", Told::keptAside,
            [](const ScratchHome& h) { return std::string(h.folders->getCatalogPath().c_str()); },
            [](const ScratchHome&, const std::string& path) {
                std::vector<zo::kesk::AssetItem*> items;
                EXPECT_EQ(zo::kesk::probeAssetListFile(str(path)), zo::kesk::AssetListFileState::Unreadable);
                EXPECT_FALSE(zo::kesk::readAssetListFile(str(path), str(""), str(""), items));
                EXPECT_TRUE(items.empty());
                zo::kesk::keepUnreadableAssetListAside(str(path), "Test");
            } },
        { "playlist", Told::keptAside, [](const ScratchHome& h) { return inPrivate(h, "lists/Warm-up.xml"); },
            [](const ScratchHome& h, const std::string&) {
                zo::kesk::readPlaylistFolder(str(inPrivate(h, "lists")), "Test",
                    [](std::vector<std::shared_ptr<zo::kesk::PlaylistData>>&) { ADD_FAILURE() << "read a pipe"; });
            } },
        { "deleted playlists", Told::inTheLog, [](const ScratchHome& h) { return inPrivate(h, "deleted.xml"); },
            [](const ScratchHome&, const std::string& path) {
                zo::kesk::PlaylistDeletionTracker tracker;
                tracker.read(path.c_str());
            } },
        { "analysis", Told::byTheCaller, [](const ScratchHome& h) { return inProfiles(h, "00000000000000AB.xml"); },
            [](const ScratchHome&, const std::string& path) {
                TrackAnalysisInfo info;
                EXPECT_FALSE(zo::kesk::readAssetAnalysisFile(str(path), info));
            } },
        { "timbre", Told::byTheCaller, [](const ScratchHome& h) { return inProfiles(h, "00000000000000AB.tmbr"); },
            [](const ScratchHome&, const std::string& path) { EXPECT_ANY_THROW(daz::dsp::loadTimbreFeatures(path)); } },
        { "music file", Told::inTheLog, [](const ScratchHome& h) { return inPrivate(h, "song.mp3"); },
            [](const ScratchHome&, const std::string& path) {
                zo::kesk::AudioFileDecoder decoder;
                EXPECT_FALSE(decoder.Open(path));
                EXPECT_FALSE(zo::kesk::readFileContentKey(path).isKnown());
            } },
        { "save", Told::byTheCaller, [](const ScratchHome& h) { return inPrivate(h, "RunningSession.xml"); },
            [](const ScratchHome&, const std::string& path) {
                // The save replaces the pipe: the list is written, not lost.
                EXPECT_TRUE(zo::vekit::writeTextFileAtomically(str(path), "<document/>\n"));
                EXPECT_TRUE(isRegular(path));
            } },
        { "copy", Told::byTheCaller, [](const ScratchHome& h) { return inPrivate(h, "copy.wav"); },
            [](const ScratchHome&, const std::string& path) {
                EXPECT_FALSE(zo::vekit::copyFile(str(path), str(path + ".copy")));
                EXPECT_EQ(zo::vekit::writeFile(str(path), "x", 1), 0);
            } },
    };
    for (const SpecialFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchHome home;
        const std::string path = c.path(home);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        zo::vekit::takeUnreadableFileNotices();
        testing_support::LogCapture log;
        EXPECT_TRUE(endsWithoutWaitingOn(path, [&] { c.use(home, path); }));
        const std::vector<std::string> lines = log.take();
        if (c.told == Told::byTheCaller) {
            continue;
        }
        int naming = 0;
        for (const std::string& line : lines) {
            naming += line.find(std::filesystem::path(path).filename().string()) != std::string::npos ? 1 : 0;
        }
        EXPECT_GE(naming, 1) << "no line names the pipe";
        if (c.told == Told::keptAside) {
            EXPECT_FALSE(isFifo(path));
            EXPECT_EQ(zo::vekit::takeUnreadableFileNotices().size(), 1u);
        }
    }
}
