#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ToolRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TiedChild.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/InstanceLock.h"

using testing_support::ScratchFolder;
using tool_run::lineCount;
using tool_run::readAll;
using tool_run::run;
using tool_run::ToolResult;

namespace {

// Every file below folder with its content, to tell that nothing was written.
std::map<std::string, std::string> filesBelow(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[entry.path().string()] = readAll(entry.path().string());
    }
    return files;
}

void makeSong(const std::string& path)
{
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=2 "
                                "-ar 44100 -ac 2 '"
        + path + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A home with a library of one song and its settings, as a DJ's looks.
void makeHome(const ScratchFolder& dir)
{
    std::filesystem::create_directories(dir / "music");
    makeSong(dir / "music/a.wav");
    const ToolResult scanned = run(dir,
        tool_run::kToolsDir + "/turnova-library-tool --home '" + (dir / "home") + "' --scan '" + (dir / "music") + "'");
    ASSERT_EQ(scanned.status, 0) << scanned.err;
    const ToolResult set
        = run(dir, tool_run::kToolsDir + "/turnova-config settings '" + (dir / "home") + "' 'Music Folder=/dj'");
    ASSERT_EQ(set.status, 0) << set.err;
    std::filesystem::create_directories(dir / "sync");
    std::filesystem::create_directories(dir / "scratch");
    dir.write("script", "frames 3\n");
}

} // namespace

// While the application runs on a home, every tool that would write it
// refuses in one line that names the application and says to quit it first,
// with status 1, and leaves every file of the home as it was (the
// application's next save would otherwise undo the tool's change, or the
// tool's overwrite the application's); looking at the home still works.
// Once the application has quit, the same write goes through.
TEST(HomeClaim, EveryToolThatWritesRefusesAHomeTheApplicationRunsOn)
{
    const ScratchFolder dir;
    makeHome(dir);
    const std::string home = dir / "home";
    const std::string sync = dir / "sync";
    const std::vector<std::string> writers = {
        "turnova-config settings HOME 'Music Folder=/elsewhere'",
        "turnova-library-tool --home HOME --save",
        "turnova-library-tool --home HOME --scan MUSIC",
        "turnova-library-tool --home HOME --delete-playlist 0000000000000001",
        "turnova-collection-sync export HOME SYNC",
        "turnova-collection-sync import HOME SYNC --save",
        "turnova-session --home HOME --script SCRIPT",
        "turnova-online-run --base http://127.0.0.1:9 --home HOME",
    };
    auto command = [&](std::string line) {
        for (const auto& [name, value] :
            std::map<std::string, std::string> { { "HOME", "'" + home + "'" }, { "SYNC", "'" + sync + "'" },
                { "MUSIC", "'" + (dir / "music") + "'" }, { "SCRIPT", "'" + (dir / "script") + "'" } }) {
            for (std::size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + value.size()))
                line.replace(at, name.size(), value);
        }
        return tool_run::kToolsDir + "/" + line;
    };
    {
        const zo::kesk::InstanceLock application(home);
        ASSERT_FALSE(application.heldElsewhere());
        const std::map<std::string, std::string> before = filesBelow(home);
        const std::string refusal = "Turnova DJ (process " + std::to_string(::getpid())
            + ") is running on the home folder " + home + "; quit it first\n";
        for (const std::string& writer : writers) {
            const ScratchFolder out;
            const ToolResult result = run(out, command(writer));
            EXPECT_EQ(result.status, 1) << writer << ": " << result.err;
            EXPECT_EQ(lineCount(result.err), 1u) << writer << ": " << result.err;
            EXPECT_NE(result.err.find(refusal), std::string::npos) << writer << ": " << result.err;
            EXPECT_EQ(filesBelow(home), before) << writer << " wrote the running application's home";
        }
        // Reading is no write: the settings and the library can be looked at.
        for (const char* reader :
            { "turnova-config settings HOME", "turnova-library-tool --home HOME --list tracks" }) {
            const ScratchFolder out;
            const ToolResult result = run(out, command(reader));
            EXPECT_EQ(result.status, 0) << reader << ": " << result.err;
        }
        EXPECT_EQ(filesBelow(home), before);
    }
    const ScratchFolder out;
    const ToolResult set = run(out, command(writers[0]));
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_NE(readAll(set.out.substr(0, set.out.find('\n'))).find("/elsewhere"), std::string::npos);
}

// A session run on a home claims it as the application does for its whole
// run, so neither the application nor another tool starts on it meanwhile;
// the claim names the session, and goes with it.
TEST(HomeClaim, ASessionHoldsItsHomeWhileItRuns)
{
    const ScratchFolder dir;
    const std::string home = dir / "home";
    dir.write("wait.script", "frames 1\nwait 60\n");
    const pid_t session = testing_support::startTiedChild(
        { tool_run::kToolsDir + "/turnova-session", "--home", home, "--script", dir / "wait.script" },
        { dir / "session.out", dir / "session.err" });
    ASSERT_GT(session, 0);
    // The script's first frame comes after the claim.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        return readAll(dir / "session.out").find("UI ") != std::string::npos;
    })) << readAll(dir / "session.err");
    {
        const zo::kesk::InstanceLock application(home);
        EXPECT_TRUE(application.heldElsewhere());
        EXPECT_EQ(application.holder(), "turnova-session (process " + std::to_string(session) + ")");
    }
    const ScratchFolder out;
    const ToolResult config
        = run(out, tool_run::kToolsDir + "/turnova-config settings '" + home + "' 'Music Folder=/x'");
    EXPECT_EQ(config.status, 1);
    EXPECT_NE(config.err.find("turnova-session (process " + std::to_string(session) + ") is running on the home"),
        std::string::npos)
        << config.err;
    ::kill(session, SIGUSR1); // ends the wait
    int status = 0;
    ASSERT_EQ(::waitpid(session, &status, 0), session);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(dir / "session.err");
    EXPECT_FALSE(zo::kesk::InstanceLock(home).heldElsewhere());
}

// Without --home a session touches nothing of the user's own data: it runs on
// a temporary home of its own (its --help says so), which is gone afterwards,
// whatever TURNOVADJ_HOME names. With --home, --music is the run's music folder
// only: the home's saved "Music Folder" stays the one the DJ chose.
TEST(HomeClaim, ASessionKeepsTheUsersDataAndSettingsAsTheyWere)
{
    const ScratchFolder dir;
    makeHome(dir);
    const std::string home = dir / "home";
    const std::string settings = home + "/Documents/.Private/settings.xml";
    ASSERT_NE(readAll(settings).find("string=\"/dj\""), std::string::npos) << readAll(settings);
    const std::map<std::string, std::string> before = filesBelow(home);
    const std::string environment = "env TURNOVADJ_HOME='" + home + "' HOME='" + (dir / "user") + "' XDG_DATA_HOME='"
        + (dir / "user/data") + "' TMPDIR='" + (dir / "scratch") + "' ";

    const ToolResult bare
        = run(dir, environment + tool_run::kToolsDir + "/turnova-session --script '" + (dir / "script") + "'");
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_NE(bare.out.find("UI 14 "), std::string::npos) << "the session did not run";
    EXPECT_EQ(filesBelow(home), before) << "a session without --home wrote $TURNOVADJ_HOME";
    EXPECT_FALSE(std::filesystem::exists(dir / "user")) << "a session without --home made a home";
    EXPECT_TRUE(std::filesystem::is_empty(dir / "scratch")) << "the temporary home was left behind";
    const ToolResult help = run(dir, tool_run::kToolsDir + "/turnova-session --help");
    EXPECT_NE(help.out.find("temporary home"), std::string::npos) << help.out;

    // The run scans the music folder it was given (a song new there joins
    // the library), and saves its library.
    makeSong(dir / "music/b.wav");
    dir.write("settle.script", "settle 300\nframes 1\n");
    const ToolResult music = run(dir,
        tool_run::kToolsDir + "/turnova-session --home '" + home + "' --music '" + (dir / "music") + "' --script '"
            + (dir / "settle.script") + "'");
    EXPECT_EQ(music.status, 0) << music.err;
    EXPECT_NE(readAll(settings).find("string=\"/dj\""), std::string::npos) << "--music changed the saved setting";
    EXPECT_EQ(readAll(settings).find(dir / "music"), std::string::npos) << "--music changed the saved setting";
    const ToolResult library
        = run(dir, tool_run::kToolsDir + "/turnova-library-tool --home '" + home + "' --list tracks");
    EXPECT_NE(library.out.find("tracks: 2\n"), std::string::npos) << library.out;
}
