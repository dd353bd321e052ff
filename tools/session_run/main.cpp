// Runs the session manager headless on the offline audio driver and plays a
// script against it, printing every UI message the session posts.
//
//   turnova-session [--home DIR] [--music DIR] [--script FILE] [--out FILE.wav] [--log]
//
// --home: the home folder the session runs on (made when missing); one that
// the application or another tool holds is refused. Without it the session
// runs on a temporary home of its own, removed at the end, so that nothing
// of the user's own data ($TURNOVADJ_HOME, ~/.local/share/turnovadj) is
// read or written. --music: the music folder the library scans for this run;
// the home's setting "Music Folder" is left as it is (turnova-config sets
// it). The script (default, and with
// --script -: standard input; with no argument at all the tool refuses to run) has one line per step:
//   command ID key=value ...   posts a Command (keys are numbers) through the
//                              controllers' command queue
//   ui KIND name=value ...     posts a UI message through the session
//   frames N                   runs N frames of update (1/60 s of audio each)
//   wait SECONDS               lets real time pass; a SIGUSR1 (one sent
//                              before the wait began included) ends it early,
//                              so a test can wait for its own step, not a time
//   settle SECONDS             lets real time pass, the audio standing still
//                              and the session updated every 20 ms, until
//                              the library is scanned, each of its tracks
//                              analysed, no track is being decoded and each
//                              loaded deck holds its track's clip with the
//                              track's analysis; still waiting after SECONDS
//                              ends the run with an error naming what never came
//   call NAME ARG ...          runs a session operation directly (--help
//                              lists them); its answers print as "CALL ..."
//   mark NAME                  prints "MARK NAME sample=N", N being the
//                              output frames written so far (where the
//                              next frame's commands take effect)
// Values: true/false are bools, numbers with a "." floats, other numbers
// ints; the prefixes i: u: f: b: l: s: choose int, unsigned, float, bool,
// 64-bit int or text. "#" starts a comment.
//
// Every message the session delivers is printed as "UI <type> name=value ...".
// When `kUIMsgStartSession` comes, the session is started as the native layer would; from
// then on each frame renders 735 samples, which --out writes as a 16-bit
// stereo WAV file at 44100 Hz, its header brought up to date every 10 s of
// audio. Before each frame a track being decoded into the song-data cache
// is waited for, and before each buffer the render waits until the decks'
// streams hold what it plays, so the mix does not depend on the machine's
// speed. --log
// prints the session's log lines on standard error. At the end of the
// script, or on SIGINT or SIGTERM, the session is shut down as the
// application's is at a quit (its session saved).
//
// A music folder, home folder (or the folder a new home goes in) or script
// that is missing, a line it cannot read, an unknown command id, a call that
// cannot be done or a stream or import that never arrives ends the run with one line
// on standard error and status 1.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "ScriptLine.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "core/audio/stream/WaveFile.h"
#include "core/library/records/AssetProperties.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibMgr.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tools/command_line/HomeClaim.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/ControlBridge.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Logger.h"
#include "zolibs/gp/Init_GP.h"

namespace {

using zo::platform::audio::OfflineAudioDevice;
using zo::platform::audio::OfflineAudioDriver;
using zo::vekit::String;

constexpr int kFrameSamples = 735; // 1/60 s at 44100 Hz
// The output's header is brought up to date this often (10 s of audio), so a
// killed run leaves a file that reads whole up to there.
constexpr long long kHeaderRefreshFrames = 10 * 44100;
// How long a frame waits for a track's import (a busy machine slows it down).
constexpr auto kImportWaitBound = std::chrono::minutes(5);

// SIGINT and SIGTERM end the run as the end of the script does: the session
// is shut down (and saved) and the output finished.
volatile std::sig_atomic_t g_stopRequested = 0;

void requestStop(int)
{
    g_stopRequested = 1;
}

// SIGUSR1 ends the current or the next "wait": a driving test says it has
// done what the session waits for. Kept until a wait takes it.
volatile std::sig_atomic_t g_waitEnded = 0;

void endWait(int)
{
    g_waitEnded = 1;
}

int usage(const char* program)
{
    std::fprintf(stdout,
        "usage: %s [--home DIR] [--music DIR] [--script FILE|-] [--out FILE.wav] [--log]\n"
        "  --home DIR: the home folder to run on, refused while Turnova DJ runs on it; without\n"
        "    --home the session runs on a temporary home, removed at the end (your own is not touched)\n"
        "  --music DIR: the music folder of this run; the home's \"Music Folder\" setting is kept\n"
        "  script lines: command ID key=value ... | ui KIND name=value ... | frames N\n"
        "                | wait SECONDS (SIGUSR1 ends it early)\n"
        "                | settle SECONDS | call NAME ARG ... | mark NAME\n"
        "  calls:\n%s",
        program, sessionCallHelp().c_str());
    return 2;
}

int fail(const std::string& reason)
{
    std::fprintf(stderr, "turnova-session: %s\n", reason.c_str());
    return 1;
}

// The home of a run without --home: a new folder in the temporary folder
// ($TMPDIR, else /tmp), removed with everything in it when the run ends.
class TemporaryHome {
public:
    TemporaryHome() = default;
    ~TemporaryHome()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    // False, with errno set, when no folder could be made.
    bool make()
    {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern
            = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/turnova-session-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return false;
        m_path = pattern;
        return true;
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The deck streamers serve no reads while the session runs its frame or a
// call: the reads it asks for are served in the render's waits, so what it
// finds (whether a stretched stream is still busy, say) never depends on how
// far the streamers got beside it.
class HeldDeckReads {
public:
    HeldDeckReads() { zo::kesk::StreamEngineMgr::Global().HoldDeckReads(true); }
    ~HeldDeckReads() { zo::kesk::StreamEngineMgr::Global().HoldDeckReads(false); }
    HeldDeckReads(const HeldDeckReads&) = delete;
    HeldDeckReads& operator=(const HeldDeckReads&) = delete;
};

// The session with its frame loop, audio output and printing.
class SessionRun {
public:
    // musicFolder: scanned in place of the home's setting; empty: the setting's.
    SessionRun(
        std::shared_ptr<zo::kesk::DirectoryMap> folders, const std::string& musicFolder, zo::kesk::WaveFile* output)
        : m_output(output)
    {
        zo::platform::audio::OfflineDeviceConfig config;
        config.bufferFrames = kFrameSamples;
        m_session.engine().setDriverFactory(OfflineAudioDriver::factory(config));
        m_session.setVersionString(TURNOVA_VERSION);
        m_session.setMusicFolder(musicFolder);
        const std::string root = folders->getDataRoot().c_str();
        m_session.initialize(std::move(folders));
        // A script's frames are counted from a loaded library, however long its read takes.
        m_session.loadLibrary();
        // Loads that need decoding wait for the first storage report.
        m_session.reportStorageWriteError(::access(root.c_str(), W_OK) == 0 ? 0 : errno);
        struct statvfs space { };
        if (::statvfs(root.c_str(), &space) == 0)
            m_session.reportAvailableDiskSpace(
                static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize) / (1024 * 1024));
    }

    // Throws what start throws.
    void frame()
    {
        if (m_session.isStarted())
            waitForTrackImport();
        update();
        if (m_session.isStarted())
            render();
    }

    // Waits until nothing the decks will play is still coming (see
    // stillComing), updating the session without audio meanwhile: an
    // analysis or a decoding reaches the library and the decks only through
    // the session's update. The audio never moves here, so the mix is the
    // same however long the workers take. Throws when the bound passes.
    void settle(double seconds)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end
            = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        for (;;) {
            const std::string missing = stillComing();
            if (missing.empty() || g_stopRequested)
                return;
            if (Clock::now() >= end) {
                char bound[32];
                std::snprintf(bound, sizeof bound, "%g", seconds);
                throw std::runtime_error("settle: after " + std::string(bound) + " s still waiting for " + missing);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            update();
        }
    }

    void call(const ScriptLine& line)
    {
        HeldDeckReads held;
        for (const std::string& answer : runSessionCall(m_session, line.call))
            std::printf("CALL %s\n", answer.c_str());
        std::fflush(stdout);
    }

    void mark(const ScriptLine& line)
    {
        std::printf("MARK %s sample=%lld\n", line.name.c_str(), m_writtenFrames);
        std::fflush(stdout);
    }

    // The orderly end of a run: what the application does when it quits.
    void shutdown()
    {
        if (m_session.isStarted())
            m_session.shutdown();
    }

    void post(const ScriptLine& line)
    {
        if (line.kind == ScriptLine::kCommand)
            ControlBridge::instance().pushCommand(line.command);
        else
            m_session.postUIMessage(line.message);
    }

private:
    // One update of the session with its messages printed; the session
    // starts when it asks to (`kUIMsgStartSession`).
    void update()
    {
        zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> out;
        {
            HeldDeckReads held;
            m_session.update(out);
        }
        bool startNow = false;
        for (size_t i = 0; i < out.count(); ++i) {
            std::printf("%s\n", describeMessage(*out.get(i)).c_str());
            startNow = startNow || (out.get(i)->getType() == kUIMsgStartSession && !m_session.isStarted());
        }
        std::fflush(stdout);
        if (startNow)
            m_session.start();
    }

    // What the decks would still wait for, in words; empty when nothing.
    std::string stillComing()
    {
        if (!m_session.isStarted())
            return "the session's start";
        zo::kesk::SongLibMgr* library = m_session.songLibMgr();
        if (!library || !library->isLibraryReady() || m_session.sessionRestore().isRestorePending())
            return "the music library's scan";
        zo::vekit::SimplePtrArray<zo::kesk::SongProcessEntry*> songs;
        library->getSongItems(songs);
        int unanalysed = 0;
        for (const zo::kesk::SongProcessEntry* song : songs) {
            zo::kesk::AssetProperties properties(false);
            if (!m_session.assetMgr().findAsset(song->m_persistentID, properties, 1)
                || !properties.getAnalysisInfo().isComplete())
                ++unanalysed;
        }
        if (unanalysed > 0)
            return "the analysis of " + std::to_string(unanalysed) + " library track(s)";
        const zo::kesk::SongLibProcess& processor = m_session.songProcessor();
        if (processor.isImportDecoding() || processor.importCount() > 0)
            return "a track's decoding";
        for (const zo::kesk::DeckController* deck : m_session.deckControllers()) {
            const AssetResID& track = deck->getLoadedTrack();
            const zo::kesk::DeckPlayer* player = deck->getPlayer();
            if (track.isNull() || !player)
                continue;
            const std::string name = "deck " + std::to_string(player->GetDeckIndex());
            if (!player->HasAsset(track))
                return name + "'s clip";
            TrackAnalysisInfo analysis;
            if (!m_session.assetMgr().getAnalysisInfo(track, analysis) || !analysis.isComplete())
                return name + "'s analysis";
            for (size_t i = 0; i < player->GetClipCount(); ++i) {
                if (!player->GetClip(i)->IsAnalysed())
                    return name + "'s tempo";
            }
        }
        return std::string();
    }

    // A track that is not in the song-data cache is decoded into it on the
    // processing thread while its deck may already play; how far it got by
    // a frame depends on the machine. So a frame waits until a running
    // import has ended, as if decoding took no time.
    void waitForTrackImport()
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + kImportWaitBound;
        while (m_session.songProcessor().isImportDecoding()) {
            if (Clock::now() >= end)
                throw std::runtime_error("a track's import did not finish in time; the mix is cut short there");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void render()
    {
        auto* driver = static_cast<OfflineAudioDriver*>(m_session.engine().driver(0));
        OfflineAudioDevice* device = driver ? driver->device() : nullptr;
        if (!device)
            return;
        if (!device->render(1)) {
            if (device->stalled())
                throw std::runtime_error("a deck's stream did not arrive in time; the mix is cut short there");
            return;
        }
        if (!m_output)
            return;
        const auto& block = device->outputBlock();
        const int n = static_cast<int>(block.numFrames());
        m_interleaved.resize(static_cast<size_t>(n) * 2);
        for (int i = 0; i < n; ++i) {
            for (uint32_t c = 0; c < 2; ++c) {
                const float* channel = block.channel(c);
                const float v = channel ? std::clamp(channel[i], -1.0f, 1.0f) : 0.0f;
                m_interleaved[static_cast<size_t>(2 * i) + c] = static_cast<int16_t>(std::lround(v * 32767.0f));
            }
        }
        m_output->WriteFrames(m_interleaved.data(), n);
        m_writtenFrames += n;
        if (m_writtenFrames - m_headerFrames >= kHeaderRefreshFrames) {
            m_output->UpdateHeader();
            m_headerFrames = m_writtenFrames;
        }
    }

    zo::kesk::SessionMgr m_session;
    zo::kesk::WaveFile* m_output;
    std::vector<int16_t> m_interleaved;
    long long m_writtenFrames = 0;
    long long m_headerFrames = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    // Bare, the tool would run an empty script in the application's own
    // home and say nothing: name what it needs instead.
    if (argc == 1)
        return command_line::optionError(argv[0], "needs a script: --script FILE, or --script - for standard input");
    std::string home;
    std::string scriptPath;
    std::string outPath;
    std::string musicPath;
    bool log = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(argv[0]);
            command_line::printStandardOptions();
            return 0;
        }
        if (arg == "--log") {
            log = true;
        } else if ((arg == "--home" || arg == "--script" || arg == "--out" || arg == "--music") && i + 1 < argc) {
            (arg == "--home"            ? home
                    : arg == "--script" ? scriptPath
                    : arg == "--out"    ? outPath
                                        : musicPath)
                = argv[++i];
        } else {
            const bool needsValue = arg == "--home" || arg == "--script" || arg == "--out" || arg == "--music";
            std::fprintf(stderr, "turnova-session: %s%s (see --help)\n", needsValue ? "" : "unknown option ",
                (needsValue ? arg + " needs a value" : arg).c_str());
            return 2;
        }
    }

    // The whole script is read and checked before anything runs.
    if (scriptPath == "-")
        scriptPath.clear();
    std::ifstream file;
    if (!scriptPath.empty()) {
        file.open(scriptPath);
        if (!file)
            return fail("cannot read the script " + scriptPath);
    }
    std::istream& input = scriptPath.empty() ? std::cin : file;
    std::vector<ScriptLine> script;
    std::string text;
    for (int number = 1; std::getline(input, text); ++number) {
        ScriptLine line;
        std::string error;
        if (!parseScriptLine(text, line, error))
            return fail("line " + std::to_string(number) + ": " + error);
        if (line.kind != ScriptLine::kEmpty)
            script.push_back(line);
    }
    if (input.bad())
        return fail("cannot read the script " + (scriptPath.empty() ? std::string("from standard input") : scriptPath));

    // A folder named on the command line must be there: a mistyped path
    // would otherwise play an empty library or start a stray home.
    std::error_code ignored;
    if (!musicPath.empty() && !std::filesystem::is_directory(musicPath, ignored))
        return fail("no music folder " + musicPath);
    if (!home.empty()) {
        // A new home is made (as the application makes its own), but only
        // inside a folder that exists.
        std::filesystem::path folder = std::filesystem::absolute(home, ignored).lexically_normal();
        if (folder.filename().empty())
            folder = folder.parent_path(); // a trailing "/"
        const std::filesystem::path parent = folder.parent_path();
        if (std::filesystem::exists(home, ignored) ? !std::filesystem::is_directory(home, ignored)
                                                   : !std::filesystem::is_directory(parent, ignored))
            return fail("no home folder " + home);
    }
    // Without --home: a home of the run's own, gone at its end.
    TemporaryHome temporary;
    if (home.empty()) {
        if (!temporary.make())
            return fail(std::string("cannot make a temporary home folder: ") + std::strerror(errno));
        home = temporary.path();
    }
    // The folder map makes its folders one level at a time: a new home
    // must exist first, or the analysis has no profiles folder to write to.
    if (::mkdir(home.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot make the home folder " + home + ": " + std::strerror(errno));
    // The session saves its home as the application does: one that the
    // application or another tool runs on is refused before anything is
    // written, and neither can start on it while this run holds it.
    const std::unique_ptr<zo::kesk::InstanceLock> claim = command_line::claimHome(argv[0], home);
    if (!claim)
        return 1;
    // Whatever asks for the application's home finds the run's.
    ::setenv("TURNOVADJ_HOME", home.c_str(), 1);
    zo::kesk::WaveFile output;
    if (!outPath.empty() && !output.Create(String(outPath.c_str()), 2, false))
        return fail("cannot write " + outPath);
    if (log) {
        zo::logger::Logger::instance().addDestination(std::make_unique<zo::logger::ConsoleDestination>());
        zo::logger::Logger::instance().start();
    }

    int result = 0;
    {
        auto folders = std::make_shared<zo::kesk::DirectoryMap>(String(home.c_str()), String(""));
        SessionRun run(folders, musicPath, outPath.empty() ? nullptr : &output);
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
        std::signal(SIGUSR1, endWait);
        try {
            for (const ScriptLine& line : script) {
                if (g_stopRequested)
                    break;
                switch (line.kind) {
                case ScriptLine::kFrames:
                    for (long f = 0; f < line.count && !g_stopRequested; ++f)
                        run.frame();
                    break;
                case ScriptLine::kSettle:
                    run.settle(line.seconds);
                    break;
                case ScriptLine::kCall:
                    run.call(line);
                    break;
                case ScriptLine::kMark:
                    run.mark(line);
                    break;
                case ScriptLine::kWait: {
                    using Clock = std::chrono::steady_clock;
                    const Clock::time_point end = Clock::now()
                        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(line.seconds));
                    while (!g_stopRequested && !g_waitEnded && Clock::now() < end)
                        std::this_thread::sleep_for(
                            std::min<Clock::duration>(std::chrono::milliseconds(20), end - Clock::now()));
                    g_waitEnded = 0;
                    break;
                }
                default:
                    run.post(line);
                    break;
                }
            }
            run.shutdown();
        } catch (const std::exception& error) {
            result = fail(error.what());
        }
    }
    if (ZO::GP::isInitialised())
        ZO::GP::Exit_GP();
    if (log)
        zo::logger::Logger::instance().stop();
    return result;
}
