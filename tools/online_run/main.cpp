// Runs the online clients against the services at the given base
// addresses (normally the loopback fake, turnova-online-fake): the
// SoundCloud sign-in callback, a search and the collection import's pages,
// then a Mixcloud upload of a generated recording with its track list. It
// prints every request it sends, the records it parsed and the statuses.
//
//   turnova-online-run --base http://127.0.0.1:PORT [--rest URL] [--v2 URL] [--web URL]
//                      [--mixcloud-api URL] [--mixcloud-auth URL] [--home DIR] [--ca FILE]
//                      [--show-tokens]
//
// Tokens, codes and secrets in the printed addresses show as "********"
// unless --show-tokens is given.
//
// The upload body stays in DIR/Library/Caches/uploadStreamer.txt. A DIR the
// application runs on is refused.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include "core/library/history/TracklistFile.h"
#include "core/online/CurlNetworking.h"
#include "core/online/LOMA_MixCloudHTTPManager.h"
#include "core/online/SoundCloudWeb.h"
#include "platform/ui/BundleLocator.h"
#include "platform/ui/RecordingUrlOpener.h"
#include "tools/command_line/HomeClaim.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"
#include "vekit/base/DirectoryMap.h"

using zo::vekit::String;

namespace {

using namespace zo::kesk;

// Stands in for the application on the SoundCloud client's side: it prints each callback, keeps
// the token in memory only, and raises the searched and imported flags that main waits on. It
// keeps a reference to the client to look records up, so the client has to be created before it.
class PrintingDelegate : public ISoundCloudWebDelegate {
public:
    explicit PrintingDelegate(SoundCloudWeb& client)
        : m_client(client)
    {
    }
    void setSoundCloudToken(const String& token) override
    {
        m_token = token;
        m_stored = true;
        std::printf("delegate setSoundCloudToken (%s)\n", token.isEmpty() ? "empty" : "a token");
    }
    String getSoundCloudToken() override { return m_token; }
    // True until the first setSoundCloudToken call; the flag is separate from the token text.
    bool needsSoundCloudLogin() override { return !m_stored; }
    void onSoundCloudUserInfo(
        const String& name, const String& picture, const String& id, int tracks, int followers, int favorites) override
    {
        std::printf("delegate onSoundCloudUserInfo name=\"%s\" id=%s picture=%s tracks=%d followers=%d favorites=%d\n",
            name.c_str(), id.c_str(), picture.isEmpty() ? "(none)" : picture.c_str(), tracks, followers, favorites);
    }
    void onSoundCloudLoggedIn(bool first) override
    {
        std::printf("delegate onSoundCloudLoggedIn(%s)\n", first ? "true" : "false");
    }
    void onSoundCloudTrackList(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId) override
    {
        std::printf("delegate onSoundCloudTrackList list=%d, %zu tracks\n", listId, ids.count());
        printRecords(ids);
        // Ends main's wait for the search.
        searched = true;
    }
    void onSoundCloudDataSetUpdate(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId, bool more) override
    {
        std::printf("delegate onSoundCloudDataSetUpdate list=%d, %zu ids, more=%d\n", listId, ids.count(), more);
    }
    void onSoundCloudTracksResolved(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId) override
    {
        std::printf("delegate onSoundCloudTracksResolved list=%d, %zu ids\n", listId, ids.count());
    }
    void onSoundCloudTracksImported(const std::vector<StreamObject*>& tracks) override
    {
        std::printf("delegate onSoundCloudTracksImported %zu tracks\n", tracks.size());
        // The line above gives the full count; at most three records are printed, to keep a large
        // import readable.
        for (size_t i = 0; i < tracks.size() && i < 3; ++i) {
            printRecord(*tracks[i]);
        }
    }
    // The client's question for loaded tracks is taken as the sign that the import is over. The
    // array is left as it came, so no track is named as loaded.
    void getLoadedTrackIds(zo::vekit::SimplePtrArray<AssetResID*>&) override
    {
        std::printf("delegate getLoadedTrackIds (import finished)\n");
        imported = true;
    }

    bool searched = false;
    bool imported = false;

private:
    static void printRecord(const StreamObject& r)
    {
        std::printf("  record %d/%d id=%s title=\"%s\" artist=\"%s\" duration=%u ms streamable=%d artwork=%s\n",
            r.m_resID.resid, r.m_resID.restype, r.m_id.c_str(), r.m_title.c_str(), r.m_artist.c_str(), r.m_durationMs,
            r.m_streamable, r.m_largeArtworkURL.c_str());
    }
    void printRecords(const zo::vekit::SimplePtrArray<AssetResID*>& ids)
    {
        // The callback brings ids only, so each record is fetched from the client; an id it does
        // not find prints nothing.
        for (const AssetResID* id : ids) {
            StreamObject record;
            if (m_client.findTrack(*id, record)) {
                printRecord(record);
            }
        }
    }

    SoundCloudWeb& m_client;
    String m_token;
    bool m_stored = false;
};

// One object takes all three Mixcloud delegate roles, so that every way an upload can end meets in
// done and status. Main waits for done and then accepts only status 1.
class PrintingCompletion : public LOMA_MixCloudUploadCompletionDelegate,
                           public LOMA_NetworkTaskProgressDelegate,
                           public LOMA_NetworkErrorDelegate {
public:
    void loginFinishedWithStatus(int64_t status, const String& text) override { finish("login", status, text); }
    void userMetadataFinishedWithStatus(int64_t status, const String& text) override
    {
        finish("metadata", status, text);
    }
    void uploadFinishedWithStatus(int64_t status, const String& text) override { finish("upload", status, text); }
    void updateUploadProgressTo(double progress, uint32_t seconds) override
    {
        // Prints a step of at least 0.1 since the last printed value, and everything from 0.99 on.
        // After 0.00, a 0.05 is skipped and 0.12 is printed; 0.20 is then skipped, being only 0.08
        // further.
        if (progress - m_lastProgress >= 0.1 || progress >= 0.99) {
            std::printf("mixcloud progress %.2f (%u s left)\n", progress, seconds);
            m_lastProgress = progress;
        }
    }
    void uploadFailed() override
    {
        std::printf("mixcloud uploadFailed\n");
        // A failure also counts as done, so the wait ends at once instead of running into the time
        // limit; status 0 then fails main's test for 1.
        done = true;
        status = 0;
    }
    bool done = false;
    int64_t status = 0;

private:
    void finish(const char* what, int64_t s, const String& text)
    {
        std::printf("mixcloud %sFinishedWithStatus %lld \"%s\"\n", what, static_cast<long long>(s), text.c_str());
        done = true;
        status = s;
    }
    // Starts below any real progress, so that even a first report of 0.0 is a step of 1.0 and gets
    // printed.
    double m_lastProgress = -1.0;
};

// Set while the options are read, before the first address is printed.
bool g_showTokens = false;

// The address with the values of its credential parameters masked.
std::string masked(std::string address)
{
    if (g_showTokens) {
        return address;
    }
    for (const char* name : { "access_token=", "oauth_token=", "refresh_token=", "code=", "client_secret=" }) {
        // The search resumes one character after each hit, so repeated parameters are masked too.
        // It cannot loop on its own output, because the asterisks contain none of the names.
        for (size_t at = address.find(name); at != std::string::npos; at = address.find(name, at + 1)) {
            // A name counts only at the very start or right after ?, & or #. In "?xcode=1&code=2"
            // the first "code=" follows an x and stays, while the second becomes "code=********".
            if (at != 0 && std::strchr("?&#", address[at - 1]) == nullptr) {
                continue; // the tail of another parameter's name
            }
            const size_t start = at + std::strlen(name);
            // The value ends at &, #, a space or a closing bracket, so text printed after an
            // address stays readable. Without any of these find_first_of gives npos, and min cuts
            // it back to the end of the string.
            const size_t end = std::min(address.find_first_of("&# )", start), address.size());
            address.replace(start, end - start, "********");
        }
    }
    return address;
}

// Drives a client from this thread until done answers true, for at most 60 seconds. The check
// follows each poll directly, so a flag raised during that poll ends the wait without another
// sleep. False means only that the time ran out; what done stood for is left for the caller to
// test.
bool pump(const std::function<void()>& poll, const std::function<bool()>& done)
{
    // The steady clock keeps the limit right even when the system time is changed during the run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        poll();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("timed out\n");
    return false;
}

// Gives the raw text after the first "name=" up to the next &, without percent-decoding; empty
// when the name does not occur.
std::string queryValue(const std::string& address, const std::string& name)
{
    const size_t at = address.find(name + "=");
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = at + name.size() + 1;
    // With no & left, find gives npos, and npos - start is still a huge count that substr cuts to
    // the end of the string: "state=ab12" gives "ab12", just as "state=ab12&x=1" does.
    return address.substr(start, address.find('&', start) - start);
}

} // namespace

// Runs the stages in a fixed order: options, home folder, SoundCloud sign-in with import, search,
// Mixcloud upload. A failed online stage is reported and clears ok, but the later ones still run,
// so one run shows the state of all of them. The exit code is 0 only when every stage succeeded.
int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    constexpr const char* kUsage
        = "usage: turnova-online-run --base URL [--rest URL] [--v2 URL] [--web URL] [--mixcloud-api URL]\n"
          "                          [--mixcloud-auth URL] [--home DIR] [--ca FILE] [--show-tokens]\n";
    const std::set<std::string> kValueOptions
        = { "--base", "--rest", "--v2", "--web", "--mixcloud-api", "--mixcloud-auth", "--home", "--ca" };
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            command_line::printStandardOptions();
            return 0;
        }
        if (arg == "--show-tokens") {
            g_showTokens = true;
            continue;
        }
        // Has to come before the value is taken: the line after it reads argv[++i] without a check
        // of its own.
        if (const int status = command_line::valueOptionError(argv[0], kValueOptions, argc, argv, i))
            return status;
        // Stored without the two dashes, so "--rest" is looked up as "rest"; an option given twice
        // keeps its last value.
        options[arg.substr(2)] = argv[++i];
    }
    auto option = [&](const char* name, const std::string& fallback) {
        const auto it = options.find(name);
        return it != options.end() ? it->second : fallback;
    };
    const std::string base = option("base", "");
    if (base.empty() && options.count("rest") == 0)
        return command_line::optionError(argv[0], "needs --base URL (or --rest URL)");
    CurlNetworking::initializeGlobalState();
    std::string home = option("home", "");
    if (home.empty()) {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal. The folder is not removed at the end, which leaves the
        // upload body there to look at.
        char folder[] = "/tmp/turnova-online-XXXXXX";
        home = mkdtemp(folder) != nullptr ? folder : "/tmp";
    }
    ::mkdir(home.c_str(), 0700); // a home of its own, as the application's
    // The recording and the upload's files go into the home: one the
    // application runs on is refused.
    const std::unique_ptr<InstanceLock> claim = command_line::claimHome(argv[0], home);
    // The claim is a local of main, so it is held until main returns and covers all the writes
    // below.
    if (!claim)
        return 1;
    boost::system::error_code ignored;
    // Makes missing parents as well, and a folder that already exists is no error, so a home can
    // be used again.
    boost::filesystem::create_directories(home + "/Library/Caches", ignored);
    boost::filesystem::create_directories(home + "/Documents", ignored);
    std::printf("home %s\n", home.c_str());
    auto map = std::make_shared<DirectoryMap>(String(home), String());
    zo::platform::ui::BundleLocator::installMainBundle();
    // Keeps the addresses the client asks to open; the sign-in page's address is read back from it
    // below.
    zo::platform::ui::RecordingUrlOpener opener(true);

    // SoundCloud: sign-in, search, import.
    SoundCloudConfig sc;
    sc.restBase = String(option("rest", base));
    sc.v2Base = String(option("v2", base));
    sc.webBase = String(option("web", base));
    sc.certificateAuthorityFile = String(option("ca", ""));
    SoundCloudWeb client(sc);
    PrintingDelegate delegate(client);
    // Delegate, opener and observer are all set before initialize and the first request, so that
    // nothing the client reports early is lost.
    client.setDelegate(&delegate);
    client.setUrlOpener(&opener);
    client.setTransferObserver([](const char* method, const String& address) {
        std::printf("request %s %s\n", method, masked(address.toStdString()).c_str());
    });
    client.initialize(map);
    // Starts the sign-in. The opened page is read right after this call with no poll in between,
    // so the client has to open it within the call; otherwise page and state stay empty.
    client.queueRequest(0, String(), String(), true, 0);
    const std::string page = opener.opened().empty() ? std::string() : opener.opened().back();
    // Plays the browser's part: it makes the redirect that would follow a real sign-in, with a
    // fixed code. The state is copied from the page address, since in OAuth it ties the answer to
    // the request that was sent.
    const std::string callback = "turnovadj-soundcloud://callback?code=toolcode1&state=" + queryValue(page, "state");
    std::printf("callback %s\n", masked(callback).c_str());
    client.queueRequestWithId(2, String(callback), true, 0);
    // A failed transfer ends the flow (nothing follows it): waiting on would
    // only run into the tool's own time limit.
    auto soundCloudStopped = [&] {
        // A failure alone is not the end: while a transfer is pending or a worker still runs, more
        // can follow. Only a failed last transfer with nothing pending and every worker idle
        // counts as stopped.
        if (client.lastTransferSucceeded() || client.pendingTransferCount() != 0) {
            return false;
        }
        for (int i = 0; i < SoundCloudWeb::kWorkerCount; ++i) {
            if (client.worker(i).isRunning()) {
                return false;
            }
        }
        return true;
    };
    // The wait also ends when the client has stopped, so pump returning true does not prove an
    // import; the flag is tested again to tell the two apart.
    bool ok
        = pump([&] { client.poll(); }, [&] { return delegate.imported || soundCloudStopped(); }) && delegate.imported;
    if (!ok) {
        std::fprintf(stderr, "SoundCloud sign-in and import at %s did not finish (a transfer failed or timed out)\n",
            sc.restBase.c_str());
    }
    // Sent even when the import failed. The answer arrives through onSoundCloudTrackList.
    client.queueRequest(13, String("deep house"), String(), true, 1);
    if (!pump([&] { client.poll(); }, [&] { return delegate.searched || soundCloudStopped(); }) || !delegate.searched) {
        std::fprintf(
            stderr, "SoundCloud search at %s did not finish (a transfer failed or timed out)\n", sc.v2Base.c_str());
        // Only ever lowered from here on, so a good later stage cannot hide an earlier failure.
        ok = false;
    }

    // Mixcloud: upload a generated recording with its track list.
    const std::string recording = home + "/Documents/Tool Mix.ogg";
    if (FILE* file = std::fopen(recording.c_str(), "wb")) {
        // One mebibyte (1,048,576 bytes) of a fixed pattern instead of real audio, the same on
        // every run. Byte 1 is 7, byte 36 is 252, and byte 37 wraps from 259 to 3; the pattern
        // repeats every 256 bytes.
        std::string bytes(1 << 20, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 7) & 0xFF);
        }
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    const std::string tracklist = home + "/Library/Caches/TempUpload.xml";
    writeTracklistFile(String(tracklist),
        { { String("First Song"), String("Ann"), 0, 1, 1 }, { String("Second Song"), String("Bo"), 184, 2, 11 } });
    MixcloudConfig mc;
    mc.apiBase = String(option("mixcloud-api", base));
    mc.authBase = String(option("mixcloud-auth", base));
    mc.certificateAuthorityFile = String(option("ca", ""));
    LOMA_MixCloudHTTPManager mixcloud(mc, map);
    PrintingCompletion completion;
    // Each role is registered by its own setter; all three go to the same object, and before the
    // upload starts, so that no ending is missed.
    mixcloud.setDelegate(&completion);
    mixcloud.setProgressDelegate(&completion);
    mixcloud.setErrorDelegate(&completion);
    // Printed by hand, as no transfer observer is set for this client. The space before "(body"
    // ends the masked value, so the path of the body file stays visible.
    std::printf("request POST %s\n",
        masked(mc.apiBase.toStdString() + "/upload/?access_token=toolmixtoken (body "
            + map->getUploadStreamerPath().toStdString() + ")")
            .c_str());
    mixcloud.uploadSong(String(recording), String(tracklist), String("Tool Mix"), String("toolmixtoken"));
    // The status is read only after pump saw done, so a timeout fails here without looking at it.
    const bool uploaded = pump([&] { mixcloud.poll(); }, [&] { return completion.done; }) && completion.status == 1;
    if (!uploaded) {
        std::fprintf(stderr, "Mixcloud upload to %s failed or did not finish\n", mc.apiBase.c_str());
    }
    ok = ok && uploaded;
    std::printf("%s\n", ok ? "all done" : "FAILED");
    return ok ? 0 : 1;
}
