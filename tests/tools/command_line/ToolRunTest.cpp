#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "ToolRun.h"
#include "tests/support/ScratchFolder.h"

using testing_support::ScratchFolder;
using tool_run::lineCount;
using tool_run::readAll;
using tool_run::run;
using tool_run::ToolResult;

namespace {

void makeSong(const std::string& path, const std::string& tags)
{
    const std::string command
        = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=2 -ar 44100 "
          "-ac 2 "
        + tags + " '" + path + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct FailureCase {
    std::string name;
    std::string command; // "HOME" stands for a fresh home folder
    std::string line; // a part of the stderr line that names the cause
};

std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// Runs the commands a few at a time: each tool's start-up is most of its run.
std::vector<ToolResult> runAll(const std::vector<std::string>& commands, const std::string& home)
{
    std::vector<ToolResult> results(commands.size());
    std::atomic<std::size_t> next { 0 };
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < commands.size(); i = next++) {
                const ScratchFolder dir;
                results[i] = run(dir, replaced(commands[i], "HOME", home));
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return results;
}

} // namespace

// Every failure exits non-zero and names what failed on standard error.
TEST(ToolRun, FailuresExitNonZeroWithOneLine)
{
    const std::string library = LIBRARY_TOOL;
    const std::string config = CONFIG_TOOL;
    const std::string analysis = std::string(TOOLS_DIR) + "/turnova-analysis-run";
    const std::string images = std::string(TOOLS_DIR) + "/turnova-resource-images";
    const std::vector<FailureCase> cases = {
        { "empty search", library + " --home HOME --search ''", "--search needs a text" },
        { "similar to no track", library + " --home HOME --similar 0", "--similar needs a track index" },
        { "unknown playlist deleted", library + " --home HOME --delete-playlist 00000000000000AB",
            "--delete-playlist 00000000000000AB" },
        { "sort code not a column", library + " --home HOME --list tracks --sort 3", "--sort: \"3\" is not one of" },
        { "list type unknown", library + " --home HOME --list nonsense", "--list: \"nonsense\" is not one of" },
        { "row type of no playlist", library + " --home HOME --delete-playlist 0000000000000001 --row-type 5",
            "--row-type" },
        { "playlist id unknown", library + " --home HOME --list playlist --key 00000000000000AB",
            "no playlist or folder has the id" },
        { "unknown option", library + " --bogus", "turnova-library-tool: unknown option --bogus" },
        { "home is a file", library + " --home HOME/file --save", "home folder cannot be made" },
        // A file where the library's folders belong: nothing can be written,
        // even by a user whom permissions do not stop.
        { "home cannot be written",
            "mkdir HOME/full && touch HOME/full/Documents && " + library + " --home HOME/full --save",
            "could not be saved" },
        { "settings of a mistyped home", config + " settings HOME/missing", "is not a folder" },
        { "tap on no widget",
            std::string(TOOLKIT_HOST) + " --layout widgetgallery.xml --tap nosuchwidget --png HOME/screen.png",
            "--tap: 1 of the paths name no item" },
        { "effect name unknown", std::string(ENGINE_TOOL) + " --effect no-such-effect --out HOME/out.wav",
            "--effect: not an effect type; one of: Low Pass Filter (LP) 1" },
        { "recording into no folder",
            "sox -n -r 44100 -c 2 -b 16 HOME/tone.wav synth 0.2 sine 440 && " + std::string(ENGINE_TOOL)
                + " --sampler HOME/tone.wav --out HOME/out.wav --record HOME/missing/rec.wav",
            "cannot record into" },
        // The export's own failure, never "exported".
        { "export into no folder",
            "sox -n -r 44100 -c 2 -b 16 HOME/tone.wav synth 0.2 sine 440 && " + std::string(ENGINE_TOOL)
                + " --sampler HOME/tone.wav --out HOME/out.wav --record HOME/rec.wav --ogg HOME/missing/mix.ogg",
            "mix.ogg failed: No such file or directory" },
        // A type the catalogue names but that makes no effect is not offered.
        { "effect that makes no effect", std::string(ENGINE_TOOL) + " --effect BP --out HOME/out.wav",
            "--effect: not an effect type" },
        { "effect number that makes no effect", std::string(ENGINE_TOOL) + " --effect 6 --out HOME/out.wav",
            "--effect: not an effect type" },
        // An output the images cannot go to is named, never an abort.
        { "images where a file stands",
            "printf 'a.png 4 4 fill 0 0 0 255 0 0\\n' > HOME/one.list && " + images
                + " --list HOME/one.list --out HOME/file",
            "turnova-resource-images: cannot make the folder" },
        { "image where a folder stands",
            "printf 'a.png 4 4 fill 0 0 0 255 0 0\\n' > HOME/one.list && mkdir -p HOME/out/a.png && " + images
                + " --list HOME/one.list --out HOME/out",
            "turnova-resource-images: cannot write" },
        { "generate without a folder", analysis + " --generate", "turnova-analysis-run: --generate needs a value" },
        { "generate option unknown", analysis + " --generate HOME/set --fast", "unknown option --fast" },
        { "probe seed not a number", analysis + " --generate HOME/set --probe 12a", "--probe takes a seed" },
        { "probe count without a seed", analysis + " --generate HOME/set --count 3",
            "--count and --kind need --probe SEED" },
        { "evaluate without a folder", analysis + " --evaluate", "--evaluate needs a value" },
        { "range without its values", analysis + " --evaluate HOME --range 80", "--range needs a value" },
        { "range upside down", analysis + " --evaluate HOME --range 160 80", "--range takes MIN above 0" },
        { "export of no home", std::string(TOOLS_DIR) + "/turnova-collection-sync export HOME/missing HOME",
            "turnova-collection-sync: no home folder" },
        { "session without arguments", std::string(TOOLS_DIR) + "/turnova-session", "turnova-session: needs a script" },
        { "application given no sign-in address", std::string(APP_BINARY) + " https://example.com/",
            "turnovadj: not a sign-in address" },
        { "application given two arguments", std::string(APP_BINARY) + " zo://a zo://b", "turnovadj: takes one" },
    };
    // Each case has a home of its own; they run a few at a time.
    std::vector<ScratchFolder> dirs(cases.size());
    std::vector<std::string> commands;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string home = dirs[i] / "home";
        std::filesystem::create_directories(home);
        std::ofstream(home + "/file") << "x";
        commands.push_back(replaced(cases[i].command, "HOME", home));
    }
    const std::vector<ToolResult> results = runAll(commands, "");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FailureCase& c = cases[i];
        const std::string home = dirs[i] / "home";
        const ToolResult& result = results[i];
        // A crash or an abort is no report of a failure.
        EXPECT_TRUE(result.status == 1 || result.status == 2) << c.name << ": status " << result.status;
        EXPECT_NE(result.err.find(c.line), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ(result.out.find("saved\n"), std::string::npos) << c.name << ": " << result.out;
        EXPECT_EQ(result.out.find("exported"), std::string::npos) << c.name << ": " << result.out;
        // The settings file of a home that was only to be read is never made.
        EXPECT_FALSE(std::filesystem::exists(home + "/missing")) << c.name;
    }
}

// An import writes its library back only when it worked: a failed one says
// so, exits non-zero and writes nothing back, nor says "saved".
TEST(ToolRun, CollectionImportSavesOnlyWhatItImported)
{
    const ScratchFolder dir;
    const std::string tool = std::string(TOOLS_DIR) + "/turnova-collection-sync";
    for (const char* folder : { "music", "home", "sync", "nothing", "fresh", "unsynced" })
        std::filesystem::create_directories(dir / folder);
    makeSong(dir / "music/a.wav", "");
    ASSERT_EQ(
        run(dir, std::string(LIBRARY_TOOL) + " --home " + (dir / "home") + " --scan " + (dir / "music") + " --save")
            .status,
        0);
    ASSERT_EQ(run(dir, tool + " export " + (dir / "home") + " " + (dir / "sync")).status, 0);

    const std::vector<ToolResult> results
        = runAll({ tool + " import " + (dir / "fresh") + " " + (dir / "sync") + " --save",
                     tool + " import " + (dir / "unsynced") + " " + (dir / "nothing") + " --save" },
            "");
    EXPECT_EQ(results[0].status, 0) << results[0].err;
    EXPECT_NE(results[0].out.find("saved\n"), std::string::npos) << results[0].out;
    EXPECT_NE(results[1].status, 0) << "no collection to import";
    EXPECT_NE(results[1].err.find("No collection"), std::string::npos) << results[1].err;
    EXPECT_EQ(results[1].out.find("saved\n"), std::string::npos) << results[1].out;
}

namespace {

// How one tool keeps the command-line convention.
struct ToolConvention {
    std::string tool; // in TOOLS_DIR, but for the application itself
    std::vector<std::string> modes; // what --help must show, a word of each mode
    std::string valueOption; // an option that takes a value, given last without it
    std::string failure; // arguments whose work fails ("HOME" a fresh folder); empty: shown elsewhere
    std::string why; // a part of the failure's line
};

} // namespace

// No tool makes the application's own home unasked: the library tool
// without --home looks at it only when it exists, and a bare session run
// refuses to start (both made it in the user's data folder before).
TEST(ToolRun, NoToolMakesTheApplicationsHomeUnasked)
{
    const ScratchFolder user;
    const std::string data = user / "data";
    const std::string environment = "env -u TURNOVADJ_HOME HOME='" + user.path() + "' XDG_DATA_HOME='" + data + "' ";
    const ToolResult library = run(user, environment + LIBRARY_TOOL + " --list tracks");
    EXPECT_EQ(library.status, 1) << library.err;
    EXPECT_NE(library.err.find("no home folder " + data + "/turnovadj (name one with --home)"), std::string::npos)
        << library.err;
    const ToolResult session = run(user, environment + TOOLS_DIR + "/turnova-session");
    EXPECT_EQ(session.status, 2) << session.err;
    EXPECT_EQ(lineCount(session.err), 1u) << session.err;
    EXPECT_FALSE(std::filesystem::exists(data)) << "a tool made " << data;
}

// Every tool: --help shows every mode on standard output with status 0,
// --version its name and version in one line with status 0; an
// unknown option and an option without its value are named in one line with
// status 2; a failure of the work says why in one line with status 1.
TEST(ToolRun, EveryToolKeepsTheCommandLineConvention)
{
    const std::vector<ToolConvention> tools = {
        { "turnova-analysis-run", { "--track", "--generate", "--probe", "--evaluate", "--channels" }, "--block",
            "HOME/none.raw", "cannot open" },
        { "turnova-audio-engine-run", { "--backend", "--stream", "--sampler", "--deck", "--effect" }, "--deck", "",
            "" },
        { "turnova-collection-sync", { "export", "import" }, "", "export HOME HOME/none", "sync folder" },
        { "turnova-config", { "xml", "settings", "gzip", "gunzip" }, "", "xml HOME/none.xml", "is missing" },
        { "turnova-controller-emulator", { "--model", "--script", "--calibration FILE" }, "--socket",
            "--model mixer --socket HOME/s.sock --script HOME/none", "cannot read script" },
        { "turnova-controller-link", { "--socket", "--folder", "--events" }, "--state",
            "--folder HOME --state HOME/none", "cannot read the state script" },
        { "turnova-library-tool", { "--scan", "--list", "--cover-art", "--browse", "--delete-playlist" }, "--home", "",
            "" },
        { "turnova-online-run", { "--base", "--show-tokens" }, "--base", "", "" },
        { "turnova-resource-images", { "--list", "--out" }, "--out", "--list HOME/none --out HOME", "cannot read" },
        { "turnova-robot-server", { "--address", "--port", "--seconds" }, "--port", "", "" },
        { "turnova-session", { "--script", "call " }, "--script", "--script HOME/none", "cannot read the script" },
        { "turnova-toolkit-host", { "--layout", "--item", "--media-pane", "--media-browser" }, "--png", "", "" },
        { "turnova-waveform-render", { "--wav", "--plot", "--generate", "--view deck" }, "--png",
            "--wav HOME/none.wav --png HOME/out.png", "not an audio file" },
        { "turnova-online-fake", { "port" }, "", "", "" },
        { "turnovadj", { "URL" }, "", "", "" },
    };
    constexpr std::size_t kRuns = 5;
    std::vector<std::string> commands;
    for (const ToolConvention& t : tools) {
        const std::string tool
            = t.tool == "turnovadj" ? std::string(APP_BINARY) : std::string(TOOLS_DIR) + "/" + t.tool;
        commands.push_back(tool + " --help");
        commands.push_back(tool + " --no-such-option");
        commands.push_back(t.valueOption.empty() ? "true" : tool + " " + t.valueOption);
        commands.push_back(t.failure.empty() ? "true" : tool + " " + t.failure);
        commands.push_back(tool + " --version");
    }
    const ScratchFolder home;
    const std::vector<ToolResult> results = runAll(commands, home.path());
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const ToolConvention& t = tools[i];
        const ToolResult& help = results[kRuns * i];
        EXPECT_EQ(help.status, 0) << t.tool << ": " << help.err;
        EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << t.tool << ": " << help.out;
        for (const std::string& mode : t.modes) {
            EXPECT_NE(help.out.find(mode), std::string::npos) << t.tool << " --help lacks " << mode;
        }
        EXPECT_NE(help.out.find("--version"), std::string::npos) << t.tool << " --help lacks --version";

        const ToolResult& version = results[kRuns * i + 4];
        EXPECT_EQ(version.status, 0) << t.tool << ": " << version.err;
        EXPECT_EQ(version.out.rfind(t.tool + " ", 0), 0u) << t.tool << ": " << version.out;
        EXPECT_EQ(lineCount(version.out), 1u) << t.tool << ": " << version.out;

        const ToolResult& unknown = results[kRuns * i + 1];
        EXPECT_EQ(unknown.status, 2) << t.tool;
        EXPECT_EQ(unknown.err.rfind(t.tool + ": unknown option --no-such-option", 0), 0u)
            << t.tool << ": " << unknown.err;
        EXPECT_EQ(lineCount(unknown.err), 1u) << t.tool << ": " << unknown.err;

        if (!t.valueOption.empty()) {
            const ToolResult& bare = results[kRuns * i + 2];
            EXPECT_EQ(bare.status, 2) << t.tool;
            EXPECT_EQ(bare.err.rfind(t.tool + ": " + t.valueOption + " needs a value", 0), 0u)
                << t.tool << ": " << bare.err;
            EXPECT_EQ(lineCount(bare.err), 1u) << t.tool << ": " << bare.err;
        }
        if (!t.failure.empty()) {
            const ToolResult& failed = results[kRuns * i + 3];
            EXPECT_EQ(failed.status, 1) << t.tool << " " << t.failure << ": " << failed.err;
            EXPECT_NE(failed.err.find(t.why), std::string::npos) << t.tool << ": " << failed.err;
            EXPECT_EQ(lineCount(failed.err), 1u) << t.tool << ": " << failed.err;
        }
    }
}

// A missing home is made as the application makes its own; settings that
// are only read are not written.
TEST(ToolRun, HomeMadePrivateAndSettingsOnlyRead)
{
    ScratchFolder dir;
    const std::string home = dir / "new/home";
    const ToolResult saved = run(dir, std::string(LIBRARY_TOOL) + " --home '" + home + "' --save");
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(saved.out.find("saved\n"), std::string::npos);
    struct stat info { };
    ASSERT_EQ(::stat(home.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(home + "/Documents/.Private/catalog.xml"));

    const ToolResult read = run(dir, std::string(CONFIG_TOOL) + " settings '" + home + "'");
    ASSERT_EQ(read.status, 0) << read.err;
    const std::string settingsPath = read.out.substr(0, read.out.find('\n'));
    EXPECT_FALSE(std::filesystem::exists(settingsPath)) << settingsPath;
    const ToolResult written = run(dir, std::string(CONFIG_TOOL) + " settings '" + home + "' Name=Text");
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(std::filesystem::exists(settingsPath));
}

// A scan keeps the tags of the folder's songs, a rescan refreshes them and
// drops a song that left the folder; search finds accented names in any case.
TEST(ToolRun, ScanKeepsTagsAndDropsVanishedSongs)
{
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "music");
    makeSong(dir / "music/one.mp3",
        "-metadata 'title=\xc3\x9cmlaut' -metadata artist=Artist -metadata album=Album -metadata genre=House "
        "-metadata track=3/12 -metadata date=2019");
    makeSong(dir / "music/two.ogg", "-metadata title=Two -metadata artist=Other -metadata genre=Techno");
    const std::string tool = std::string(LIBRARY_TOOL) + " --home '" + (dir / "home") + "'";

    const ToolResult first = run(dir, tool + " --scan '" + (dir / "music") + "' --list genres");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("detail \"House\""), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("detail \"Techno\""), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("detail \"Unknown\""), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("saved\n"), std::string::npos);

    // The catalog keeps no genre: the rescan gives the known songs theirs again.
    std::filesystem::remove(dir / "music/two.ogg");
    const ToolResult second
        = run(dir, tool + " --scan '" + (dir / "music") + "' --list genres --search '\xc3\xbcMLAUT'");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("gone from the music folder"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("tracks: 1\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("detail \"House\""), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("Techno"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("(search, type"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("\"\xc3\x9cmlaut\" / \"Artist\""), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("\"Two\" /"), std::string::npos) << second.out;

    // A playlist's tracks are listed by the playlist's id as printed.
    const std::string catalog = readAll(dir / "home/Documents/.Private/catalog.xml");
    const std::size_t uidAt = catalog.find(" uid=\"");
    ASSERT_NE(uidAt, std::string::npos) << catalog;
    dir.write("home/Documents/.Private/Media/MyPlaylists/00000000000000AA.xml",
        "<document vendor=\"Corvane\" type=\"playlist\"><playlist name=\"Set\" guid=\"00000000000000AA\"><asset "
        "assetuid=\""
            + catalog.substr(uidAt + 6, 16) + "\"/></playlist></document>");
    const ToolResult listed = run(dir, tool + " --list playlist --key 00000000000000AA");
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("playlist \"Set\" id 00000000000000AA, 1 entries"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("list type 9: 1 rows"), std::string::npos) << listed.out;
}

namespace {

std::vector<int16_t> waveSamples(const std::string& path)
{
    const std::string bytes = readAll(path);
    std::vector<int16_t> samples;
    // The samples follow the "data" chunk's id and its 4-byte size.
    const std::size_t data = bytes.find("data", 12);
    if (data == std::string::npos) {
        return samples;
    }
    for (std::size_t at = data + 8; at + 1 < bytes.size(); at += 2) {
        samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]))
            | static_cast<uint16_t>(static_cast<uint8_t>(bytes[at + 1])) << 8));
    }
    return samples;
}

} // namespace

// The mix recording holds the master output frame for frame: the note lands
// at the same frame in both, and every sample agrees (to the last bit of the
// 24-to-16-bit rounding).
TEST(ToolRun, MixRecordingIsSampleAlignedWithTheOutput)
{
    ScratchFolder dir;
    const std::string tone = dir / "tone.wav";
    ASSERT_EQ(
        std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=1 -ar 44100 -ac 2 "
                     "-c:a pcm_s16le -bitexact '"
            + tone + "' >/dev/null 2>&1")
                        .c_str()),
        0);
    const ToolResult result = run(dir,
        std::string(ENGINE_TOOL) + " --sampler '" + tone + "' --out '" + (dir / "out.wav") + "' --record '"
            + (dir / "rec.wav") + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<int16_t> output = waveSamples(dir / "out.wav");
    const std::vector<int16_t> recording = waveSamples(dir / "rec.wav");
    ASSERT_GT(output.size(), 2u * 44100u);
    ASSERT_GT(recording.size(), 2u * 44100u);
    auto firstSound = [](const std::vector<int16_t>& samples) {
        return std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }) - samples.begin();
    };
    EXPECT_EQ(firstSound(recording), firstSound(output));
    // The note's frame, both channels (the sine's first sample is 0).
    EXPECT_GE(firstSound(output), 2 * 4410);
    EXPECT_LE(firstSound(output), 2 * 4410 + 4);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < std::min(output.size(), recording.size()); ++i) {
        differing += std::abs(output[i] - recording[i]) > 1 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
}

// The deck tool reads any format the decoder reads and plays the track at
// the level a deck starts with: the file's own level, not 6 dB above it;
// --gain moves it.
TEST(ToolRun, DeckPlaysCompressedFilesAtTheStartingLevel)
{
    ScratchFolder dir;
    const std::string song = dir / "song.ogg";
    const std::string tone = dir / "tone.wav";
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 '" + tone
                  + "' synth 2 sine 440 vol 0.5 && ffmpeg -nostdin -loglevel "
                    "error -y -i '"
                  + tone + "' '" + song + "' >/dev/null 2>&1")
                              .c_str()),
        0);
    auto peak = [](const std::vector<int16_t>& samples) {
        int most = 0;
        for (const int16_t s : samples) {
            most = std::max(most, std::abs(static_cast<int>(s)));
        }
        return most / 32768.0;
    };
    const ToolResult unity = run(
        dir, std::string(ENGINE_TOOL) + " --deck '" + song + "' --out '" + (dir / "unity.wav") + "' --seconds 1.5");
    ASSERT_EQ(unity.status, 0) << unity.err;
    EXPECT_NEAR(peak(waveSamples(dir / "unity.wav")), 0.5, 0.03);
    const ToolResult quieter = run(dir,
        std::string(ENGINE_TOOL) + " --deck '" + song + "' --out '" + (dir / "quieter.wav")
            + "' --seconds 1.5 --gain -6");
    ASSERT_EQ(quieter.status, 0) << quieter.err;
    EXPECT_NEAR(peak(waveSamples(dir / "quieter.wav")), 0.25, 0.03);
    const ToolResult missing
        = run(dir, std::string(ENGINE_TOOL) + " --deck '" + (dir / "none.ogg") + "' --out '" + (dir / "x.wav") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot decode"), std::string::npos) << missing.err;
}

// A program that cannot find its decoder module (a copy of the deck tool away
// from its build tree, whose run path then leads nowhere) says so in a log
// line and fails the decode without crashing.
TEST(ToolRun, DeckAwayFromItsDecoderModuleSaysSoAndFailsTheDecode)
{
    ScratchFolder dir;
    const std::string song = dir / "song.flac";
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 '" + song + "' synth 0.5 sine 440").c_str()), 0);
    std::filesystem::create_directories(dir / "away/bin");
    const std::string away = dir / "away/bin/turnova-audio-engine-run";
    std::filesystem::copy_file(ENGINE_TOOL, away);
    const ToolResult result = run(dir, "'" + away + "' --deck '" + song + "' --out '" + (dir / "x.wav") + "'");
    EXPECT_EQ(result.status, 1);
    const std::string said = result.out + result.err;
    EXPECT_NE(said.find("Audio decoding unavailable: cannot load the decoder module libcore_media_decoders.so"),
        std::string::npos)
        << said;
    EXPECT_NE(result.err.find("cannot decode " + song), std::string::npos) << result.err;
}
