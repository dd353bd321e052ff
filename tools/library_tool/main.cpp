// Opens the music library of a home folder as the application does and
// prints its tracks, playlist tree, deletion records and saved set; with
// --save it writes them all back, so the files can be compared with diff and
// checked with xmllint. --list prints the rows of a browser list type
// (--key, --text select; --sort re-sorts by a column code), --recommend the
// ranked recommendations for a track index with each candidate's score.
// With --scan it first scans a music folder into the library (new songs
// become tracks, then saved), and with --process also runs the background
// analysis to the end, leaving the profile files; --range sets its tempo
// range (BPM, default the application's 68..135). --cover-art writes the
// cover picture of a track index (from its song in the music folder: --music,
// else the scanned folder, else the user's music folder) as the cover-art
// loader renders it, at the screen scale of --scale; --cover-art-url does the
// same for a picture downloaded as a streamed track's artwork.
// --browse prints a browser list of a type (--text: the list of that type by
// text; --sort applies) and --search the browser's search list of a text as
// the library's entry point makes them, their rows as the browser table's
// data source fills them; --similar the recommendation list it gives a track
// index, with every candidate's score. They run after --save. --soundcloud
// prints the stored SoundCloud tracks as numbered at start-up;
// --delete-playlist deletes a playlist or folder by its id text through the
// playlist editor, as from a browser row of --row-type (4 playlist, 6
// folder; others are refused).
//
//   turnova-library-tool [--home <folder>] [--save] [--scan <music folder> [--process [--range <min> <max>]]]
//       [--list <type> [--key <running id>] [--text <text>] [--sort <code> [--reversed]]]
//       [--recommend <track index>]
//       [--cover-art <track index> | --cover-art-url <url>] --out <file.png> [--scale <s>] [--music <folder>]
//       [--browse <type> [--text <text>]] [--search <text>] [--similar <track index>]
//       [--soundcloud] [--delete-playlist <id text> [--row-type <type>]]
//
// Without --home the application's own home folder is used when it exists
// (it is never made). What writes the library (--save, --scan,
// --delete-playlist) is refused while the application runs on the home.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BrowserRows.h"
#include "CoverArtExport.h"
#include "LibraryViews.h"
#include "MusicFolderScan.h"
#include "OptionNames.h"
#include "StoreEdits.h"
#include "core/analysis/TempoDetectionRange.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/PlaylistFile.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/SetFile.h"
#include "core/library/sets/Snapshot.h"
#include "core/media/MusicFolderLibrary.h"
#include "platform/ui/ApplicationHome.h"
#include "tools/command_line/HomeClaim.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"

namespace {

using namespace zo::kesk;
using zo::vekit::String;

void loadPlaylistFiles(AssetDatabaseLocal& db, const String& folder)
{
    zo::vekit::SimplePtrArray<String*> names;
    zo::vekit::listFiles(folder, names);
    std::vector<std::shared_ptr<PlaylistData>> nodes;
    for (const String* name : names) {
        if (zo::vekit::getFileExtensionLower(*name) == "xml") {
            loadPlaylistFile(zo::vekit::joinPath(folder, *name), nodes);
        }
    }
    db.mergePlaylists(nodes, false);
    db.resolveAllPlaylistItems();
}

void printTracks(const AssetDatabaseLocal& db)
{
    std::printf("tracks: %zu\n", db.assetCount() - 1);
    for (std::size_t i = 1; i < db.assetCount(); ++i) {
        const AssetItem* item = db.assets()[i];
        const AssetProperties& p = item->m_properties;
        const String key = keyIndexToText(p.getKey());
        std::printf("  %d %s \"%s\" / \"%s\" %u ms, %.2f bpm, key %s, %zu cues, %s%s%s\n", p.m_resID.resid,
            p.getTurnovaIDString().c_str(), p.m_title.c_str(), p.m_artist.c_str(), p.getDurationMs(), p.getBPM(),
            key.isEmpty() ? "-" : key.c_str(), p.getCuePointCount(), p.hasExtendedProperties() ? "present" : "missing",
            item->isRecording() ? ", recording" : "", p.isLocked() ? ", locked" : "");
        for (std::size_t c = 0; c < p.getCuePointCount(); ++c) {
            const CuePoint cue = p.getCuePoint(c);
            std::printf("      cue type %u index %d at %.3f s\n", cue.m_type, cue.m_hotCueIndex, cue.m_position / 1e7);
        }
    }
}

void printNode(const PlaylistData& node, int depth)
{
    std::printf("%*s%s \"%s\" id %s, %zu entries%s\n", depth * 2 + 2, "", node.isFolder() ? "folder" : "playlist",
        node.m_name.c_str(), idToText(node.m_id).c_str(), node.m_items.size(),
        isStoredTime(node.getModificationTime()) ? (", " + isoExtendedText(node.getModificationTime())).c_str() : "");
    if (depth > 40) {
        return;
    }
    for (const auto& entry : node.m_items) {
        if (entry->m_node) {
            printNode(*entry->m_node, depth + 1);
        } else if (entry->getAsset() != nullptr) {
            std::printf("%*strack %d \"%s\"\n", depth * 2 + 4, "", entry->getAsset()->m_properties.m_resID.resid,
                entry->getAsset()->m_properties.m_title.c_str());
        } else {
            std::printf("%*sunresolved %s\n", depth * 2 + 4, "", idToText(entry->getPersistentID()).c_str());
        }
    }
}

void printSet(const MixSet& set, const zo::vekit::SimplePtrArray<Snapshot*>& snapshots)
{
    std::printf("session: bpm %g, crossfader %g, %zu snapshots\n", set.m_bpm, set.getCrossfader(), snapshots.count());
    for (const Snapshot* snapshot : snapshots) {
        SnapshotDeckState state;
        snapshot->getDeckState(state);
        std::printf("  deck %d: sync %d keylock %d loop %lld..%lld ticks, gain %g, %zu clips, %zu effects\n",
            state.deckPosition, state.sync, state.keyLock, static_cast<long long>(state.loopIn),
            static_cast<long long>(state.loopOut), snapshot->m_gain, snapshot->clipCount(), snapshot->effectCount());
    }
}

// A whole-number option value; a value that is not one (or out of range) is
// reported and marks the command line as bad.
int wholeNumber(const char* option, const char* text, bool& bad)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
        std::fprintf(stderr, "%s needs a whole number, not \"%s\"\n", option, text);
        bad = true;
        return 0;
    }
    return static_cast<int>(value);
}

// A value of a named numeric option: a name of its table or a number (any
// number of 0 or more, or only the table's with onlyListed).
int named(const char* option, const char* text, const library_tool::NamedNumber* table, bool onlyListed, bool& bad)
{
    int value = 0;
    if (!library_tool::namedNumber(option, text, table, onlyListed, value)) {
        bad = true;
    }
    return value;
}

// A track index: a whole number of 1 or more.
int trackIndex(const char* option, const char* text, bool& bad)
{
    const int index = wholeNumber(option, text, bad);
    if (!bad && index < 1) {
        std::fprintf(stderr, "%s needs a track index of 1 or more, not %d\n", option, index);
        bad = true;
    }
    return index;
}

// The running id of the playlist --key names: its id as the playlist tree
// prints it (16 hexadecimal digits), or its running id.
bool playlistKey(const AssetDatabaseLocal& db, const std::string& text, int32_t& runningID)
{
    if (text.size() == 16 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        const auto node = db.findPlaylistByID(std::strtoull(text.c_str(), nullptr, 16));
        if (!node) {
            std::fprintf(stderr, "--key: no playlist or folder has the id %s\n", text.c_str());
            return false;
        }
        runningID = node->m_runningID;
        return true;
    }
    bool bad = false;
    runningID = wholeNumber("--key", text.c_str(), bad);
    return !bad;
}

void printUsage(const char* program)
{
    std::printf("usage: %s [--home <folder>] [--save] [--scan <music folder> [--process [--range <min> <max>]]] "
                "[--list <type> [--key <id>] "
                "[--text <text>] [--sort <code> [--reversed]]] [--recommend <track index>] "
                "[--cover-art <track index> | --cover-art-url <url>] --out <file.png> [--scale <s>] [--music "
                "<folder>] [--browse <type> [--text <text>]] [--search <text>] [--similar <track index>] "
                "[--soundcloud] [--delete-playlist <id text> [--row-type <type>]]\n"
                "  list types (--list, --browse): %s\n"
                "  sort codes (--sort): %s\n"
                "  row types (--row-type): %s\n"
                "  --key: a playlist's id as the playlist tree prints it, or its running id\n"
                "  --save, --scan and --delete-playlist write the library: refused while Turnova DJ runs on the "
                "home (quit it first)\n",
        program, library_tool::namesText(library_tool::kListTypeNames).c_str(),
        library_tool::namesText(library_tool::kSortCodeNames).c_str(),
        library_tool::namesText(library_tool::kRowTypeNames).c_str());
}

// The options that take a value (--range two): given without it, they are
// named as such rather than as unknown.
const std::set<std::string> kValueOptions = { "--home", "--list", "--key", "--text", "--sort", "--recommend",
    "--search", "--similar", "--scan", "--range", "--cover-art", "--cover-art-url", "--out", "--scale", "--music",
    "--browse", "--delete-playlist", "--row-type" };

// The screen scale: a finite number above 0.
float screenScale(const char* text, bool& bad)
{
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0.0f) {
        std::fprintf(stderr, "--scale needs a number above 0, not \"%s\"\n", text);
        bad = true;
        return 0.0f;
    }
    return value;
}

// One end of the --range tempo range: a BPM above 0 and at most 1000.
float rangeBPM(const char* text, bool& bad)
{
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0.0f || value > 1000.0f) {
        std::fprintf(stderr, "--range needs two BPM values above 0 and at most 1000, not \"%s\"\n", text);
        bad = true;
        return 0.0f;
    }
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    String home;
    bool save = false;
    library_tool::ViewRequest view;
    std::string musicFolder;
    bool process = false;
    daz::dsp::TempoRange tempoRange = daz::dsp::kDefaultTempoRange;
    library_tool::CoverArtRequest coverArt;
    library_tool::BrowserRequest browser;
    bool soundCloud = false;
    std::string deleteKey;
    int deleteRowType = kResTypePlaylistRow;
    bool badValue = false;
    std::string keyText;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
            home = String(argv[++i]);
        } else if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc) {
            view.listType = named("--list", argv[++i], library_tool::kListTypeNames, false, badValue);
        } else if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
            keyText = argv[++i];
        } else if (std::strcmp(argv[i], "--text") == 0 && i + 1 < argc) {
            view.text = argv[++i];
        } else if (std::strcmp(argv[i], "--sort") == 0 && i + 1 < argc) {
            view.sortCode = named("--sort", argv[++i], library_tool::kSortCodeNames, true, badValue);
        } else if (std::strcmp(argv[i], "--reversed") == 0) {
            view.reversed = true;
        } else if (std::strcmp(argv[i], "--recommend") == 0 && i + 1 < argc) {
            view.recommendFor = trackIndex("--recommend", argv[++i], badValue);
        } else if (std::strcmp(argv[i], "--search") == 0 && i + 1 < argc) {
            browser.search = argv[++i];
            if (browser.search.find_first_not_of(' ') == std::string::npos) {
                std::fprintf(stderr, "--search needs a text to search for\n");
                badValue = true;
            }
        } else if (std::strcmp(argv[i], "--similar") == 0 && i + 1 < argc) {
            browser.recommendFor = trackIndex("--similar", argv[++i], badValue);
        } else if (std::strcmp(argv[i], "--save") == 0) {
            save = true;
        } else if (std::strcmp(argv[i], "--scan") == 0 && i + 1 < argc) {
            musicFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--process") == 0) {
            process = true;
        } else if (std::strcmp(argv[i], "--range") == 0 && i + 2 < argc) {
            tempoRange.minBPM = rangeBPM(argv[++i], badValue);
            tempoRange.maxBPM = rangeBPM(argv[++i], badValue);
        } else if (std::strcmp(argv[i], "--cover-art") == 0 && i + 1 < argc) {
            coverArt.trackIndex = trackIndex("--cover-art", argv[++i], badValue);
        } else if (std::strcmp(argv[i], "--cover-art-url") == 0 && i + 1 < argc) {
            coverArt.url = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            coverArt.outPath = argv[++i];
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            coverArt.scale = screenScale(argv[++i], badValue);
        } else if (std::strcmp(argv[i], "--music") == 0 && i + 1 < argc) {
            coverArt.musicFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--browse") == 0 && i + 1 < argc) {
            browser.listType = named("--browse", argv[++i], library_tool::kListTypeNames, false, badValue);
        } else if (std::strcmp(argv[i], "--soundcloud") == 0) {
            soundCloud = true;
        } else if (std::strcmp(argv[i], "--delete-playlist") == 0 && i + 1 < argc) {
            deleteKey = argv[++i];
        } else if (std::strcmp(argv[i], "--row-type") == 0 && i + 1 < argc) {
            deleteRowType = named("--row-type", argv[++i], library_tool::kRowTypeNames, true, badValue);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            printUsage(argv[0]);
            command_line::printStandardOptions();
            return 0;
        } else if (kValueOptions.count(argv[i]) != 0) {
            return command_line::missingValue(argv[0], argv[i]);
        } else {
            return command_line::unknownOption(argv[0], argv[i]);
        }
    }
    if (!badValue && tempoRange.maxBPM < tempoRange.minBPM) {
        std::fprintf(stderr, "--range needs its minimum at or below its maximum\n");
        badValue = true;
    }
    if (badValue) {
        return 2;
    }
    const bool wantsCoverArt = coverArt.trackIndex > 0 || !coverArt.url.empty();
    if (wantsCoverArt && coverArt.outPath.empty()) {
        std::fprintf(stderr, "%s: --cover-art and --cover-art-url need --out <file.png>\n", argv[0]);
        return 2;
    }
    auto& logger = zo::logger::Logger::instance();
    logger.addDestination(std::make_unique<zo::logger::ConsoleDestination>(stderr));
    logger.start();
    // A home folder named on the command line is made as the application
    // makes its own: with mode 0700 when missing.
    // Without --home the application's own home is read, but never made:
    // a look at a library must not start one in the user's data folder.
    if (!home.isEmpty()) {
        ::setenv("TURNOVADJ_HOME", home.c_str(), 1);
    } else if (std::error_code ignored;
               !std::filesystem::is_directory(zo::platform::ui::ApplicationHome::chosenPath(), ignored)) {
        std::fprintf(stderr, "%s: no home folder %s (name one with --home)\n", argv[0],
            zo::platform::ui::ApplicationHome::chosenPath().c_str());
        logger.stop();
        return 1;
    }
    home = zo::platform::ui::ApplicationHome::path();
    if (home.isEmpty()) {
        std::fprintf(stderr, "%s: the home folder cannot be made or is not a folder\n", argv[0]);
        logger.stop();
        return 1;
    }
    // A save, a scan or a deletion writes the library: the home is claimed
    // for the whole run (from the read it starts from), and refused while the
    // application or another tool holds it, which would save over it.
    std::unique_ptr<InstanceLock> claim;
    if ((save || !musicFolder.empty() || !deleteKey.empty())
        && !(claim = command_line::claimHome(argv[0], home.toStdString()))) {
        logger.stop();
        return 1;
    }
    auto folders = std::make_shared<DirectoryMap>(home, String(""));
    std::printf("home: %s\nprivate folder: %s\n", home.c_str(), folders->getPrivatePath().c_str());

    auto database = std::make_shared<AssetDatabaseLocal>();
    AssetDatabaseLocal& db = *database;
    db.initialize(folders);
    db.loadAssetList();
    library_tool::ScannedLibrary scanned;
    if (!musicFolder.empty()) {
        if (!library_tool::scanMusicFolder(musicFolder, folders, database, process, tempoRange, scanned)) {
            logger.stop();
            return 1;
        }
        save = true;
    }
    loadPlaylistFiles(db, folders->getPlaylistsPath());
    if (!keyText.empty() && !playlistKey(db, keyText, view.key)) {
        logger.stop();
        return 2;
    }
    if (!deleteKey.empty()) {
        if (!library_tool::deletePlaylistRow(database, folders, deleteKey, deleteRowType)) {
            std::fprintf(stderr, "%s: --delete-playlist %s: no such playlist or folder could be deleted\n", argv[0],
                deleteKey.c_str());
            logger.stop();
            return 1;
        }
        save = true;
    }
    printTracks(db);
    std::printf("playlists:\n");
    printNode(*db.getRootFolder(), 0);
    std::printf("deleted playlists: %zu\n", db.deletionTracker().records().size());
    for (const PlaylistDeletionRecord& record : db.deletionTracker().records()) {
        std::printf("  %s %s\n", uuidToString(record.m_uuid).c_str(), defaultFormatText(record.m_time).c_str());
    }
    if (view.listType >= 0) {
        library_tool::printList(db, view);
    }
    if (view.recommendFor > 0) {
        library_tool::printRecommendations(db, *folders, view);
    }
    bool coverArtWritten = true;
    if (wantsCoverArt) {
        if (coverArt.musicFolder.empty()) {
            coverArt.musicFolder = !musicFolder.empty() ? musicFolder : MusicFolderLibrary::defaultFolder();
        }
        coverArtWritten = library_tool::writeCoverArt(db, coverArt);
    }
    if (soundCloud) {
        library_tool::printSoundCloudTracks(folders);
    }
    MixSet set;
    zo::vekit::SimplePtrArray<Snapshot*> snapshots;
    const String sessionPath = zo::vekit::joinPath(folders->getPrivatePath(), String("session.xml"));
    const bool hasSession = readSetFile(sessionPath, set, snapshots);
    if (hasSession) {
        printSet(set, snapshots);
    } else {
        std::printf("session: none\n");
    }
    if (save) {
        const bool written = db.saveFiles() && (!hasSession || writeSetFile(sessionPath, set, snapshots));
        if (!written) {
            std::fprintf(stderr, "%s: the library could not be saved in %s\n", argv[0], home.c_str());
            logger.stop();
            return 1;
        }
        std::printf("saved\n");
    }
    bool browserPrinted = true;
    if (library_tool::wantsBrowser(browser)) {
        browser.text = view.text;
        browser.sortCode = view.sortCode;
        browser.reversed = view.reversed;
        browserPrinted = library_tool::printBrowser(folders, browser, scanned);
    }
    logger.stop();
    return coverArtWritten && browserPrinted ? 0 : 1;
}
