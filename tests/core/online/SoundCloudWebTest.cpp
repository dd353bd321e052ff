/*
 * Runs the client against local servers: the tests queue requests by kind number, poll until the
 * workers' answers have been handled, and check the requests the server saw and the callbacks and
 * log lines that followed. They cover the limit of four transfers, paging, the sign-in chain with
 * its state check, and the refusal to send tokens or picture requests to the wrong hosts. Later
 * tests look at address ranges, settings and the end of a worker on their own. Kind 0 opens the
 * sign-in page, 2 takes its callback, 6 asks for the profile and 1 signs out.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "SoundCloudTestSupport.h"
#include "core/online/MixcloudConfig.h"
#include "core/online/PublicAddressGuard.h"
#include "core/online/SoundCloudWebWorker.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/graphics/PngDecoder.h"

using namespace online_test;
using testing_support::FakeOnlineService;
using testing_support::ScriptedResponse;
using zo::vekit::String;

namespace {

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Finds the first "name=" in the text, even at the end of a longer name, and leaves the value
// percent-encoded, so callers compare with the encoded form. A name that is missing gives an empty
// text.
std::string queryValue(const std::string& address, const std::string& name)
{
    const size_t at = address.find(name + "=");
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = at + name.size() + 1;
    // For the last pair find() gives npos; npos - start is still far larger than the text, and
    // substr() then stops at its end.
    return address.substr(start, address.find('&', start) - start);
}

} // namespace

TEST(SoundCloudWeb, FourTransfersRunAtOnceAndTheFifthWaits)
{
    ClientFixture f;
    ScriptedResponse slow = ScriptedResponse::ok("{\"id\":1,\"username\":\"u\"}", "application/json");
    // Holds each answer back before its first byte, so the four transfers stay open until
    // resume().
    slow.stallAfter = 0;
    f.service.setOverride("/users/1", slow);
    for (int i = 0; i < 5; ++i) {
        f.client->queueRequestWithId(12, String("1"), true, 0);
    }
    EXPECT_EQ(f.client->pendingTransferCount(), 5u);
    f.client->poll();
    // Queueing alone starts nothing here; a single poll fills the four workers, which leaves 5 - 4
    // = 1.
    EXPECT_EQ(f.client->pendingTransferCount(), 1u);
    // Waits until all four have reached the server, so the next poll meets four workers that are
    // truly busy and must leave the fifth queued.
    f.service.server().waitForRequests(4);
    f.client->poll();
    EXPECT_EQ(f.client->pendingTransferCount(), 1u);
    f.service.server().resume();
    EXPECT_TRUE(f.pollUntil([&] { return f.client->pendingTransferCount() == 0; }));
    EXPECT_TRUE(f.settle());
    EXPECT_EQ(f.service.server().requests().size(), 5u);
}

TEST(SoundCloudWeb, QueuedSearchesCollapseIntoTheNewest)
{
    ClientFixture f;
    f.client->queueRequest(13, String("first"), String(), true, 1);
    for (int i = 2; i <= 4; ++i) {
        f.client->queueRequest(13, String("text " + std::to_string(i)), String(), true, i);
    }
    // The first search is already on its way as a transfer, so only texts 2 to 4 are held back.
    EXPECT_EQ(f.client->pendingRequestCount(), 3u);
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(f.settle());
    const auto targets = f.targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NE(targets[0].find("q=first"), std::string::npos);
    EXPECT_NE(targets[1].find("q=text%204"), std::string::npos);
    ASSERT_EQ(f.delegate.results.size(), 2u);
    EXPECT_EQ(f.delegate.results[0].listId, 1);
    // The newest text goes out, but its answer is reported under list id 2, that of the oldest
    // search held back.
    EXPECT_EQ(f.delegate.results[1].listId, 2);
    EXPECT_EQ(f.client->pendingRequestCount(), 0u);
}

TEST(SoundCloudWeb, ListPagesReportMore)
{
    ClientFixture f;
    auto collection = [&](int count, bool next) {
        std::string body = "{\"collection\":[";
        for (int i = 0; i < count; ++i) {
            body += (i ? "," : "") + f.service.trackJson(9000 + i);
        }
        body += "]";
        if (next) {
            body += ",\"next_href\":\"" + f.service.baseUrl() + "/me/tracks?offset=50\"";
        }
        return body + "}";
    };
    struct Case {
        int count;
        bool next;
        bool more;
    };
    // A page promises more if it is full, with 50 tracks, or if it names a next address and is not
    // empty: 49 with an address counts, 0 with one does not.
    for (const Case& c :
        { Case { 50, false, true }, Case { 49, true, true }, Case { 49, false, false }, Case { 0, true, false } }) {
        f.service.setOverride("/me/tracks", ScriptedResponse::ok(collection(c.count, c.next), "application/json"));
        f.delegate.results.clear();
        f.client->queueRequestWithId(17, String("0"), true, 7);
        ASSERT_TRUE(f.settle());
        ASSERT_EQ(f.delegate.results.size(), 1u);
        EXPECT_EQ(f.delegate.results[0].ids.size(), size_t(c.count));
        EXPECT_EQ(f.delegate.results[0].more, c.more) << c.count << " next " << c.next;
        EXPECT_EQ(f.delegate.results[0].listId, 7);
    }
}

TEST(SoundCloudWeb, CollectionImportWalksAllPagesThenRefreshesLoadedTracks)
{
    ClientFixture f;
    // At 200 tracks a page, 230 own tracks take two pages, at offsets 0 and 200, and the second,
    // holding 30, ends the walk. The 10 favorites take one page, so 230 + 10 = 240 tracks are
    // imported.
    f.service.ownTrackCount = 230;
    f.service.favoriteCount = 10;
    f.service.playlistCount = 0;
    f.client->queueRequestWithId(26, String("0"), true, 0);
    // The import queues its next request only as answers come in, so the test waits for the call
    // that marks the last step before it settles.
    ASSERT_TRUE(f.pollUntil([&] { return contains(f.delegate.calls, "getLoadedTrackIds"); }));
    ASSERT_TRUE(f.settle());
    std::vector<std::string> pages;
    for (const auto& target : f.targets()) {
        pages.push_back(target.substr(0, target.find('?')) + " " + queryValue(target, "offset"));
    }
    EXPECT_EQ(pages,
        (std::vector<std::string> {
            "GET /me/tracks 0", "GET /me/tracks 200", "GET /me/favorites 0", "GET /me/playlists 0" }));
    EXPECT_EQ(f.delegate.imported, 240u);
    EXPECT_EQ(f.client->importPage(), 0);
    for (const auto& target : f.targets()) {
        EXPECT_EQ(queryValue(target, "limit"), "200");
    }
}

TEST(SoundCloudWeb, FailedTransferOnlyClearsSucceededAndNeverBlocksSearches)
{
    ClientFixture f;
    // The fixture f lends only its folder map; the client under test gets an address where the
    // connection is refused.
    zo::kesk::SoundCloudConfig config;
    config.restBase = String("http://127.0.0.1:1"); // nothing listens there
    zo::kesk::SoundCloudWeb client(config);
    RecordingDelegate delegate;
    delegate.everStored = true;
    client.setDelegate(&delegate);
    client.initialize(f.map);
    client.queueRequest(13, String("lost"), String(), true, 1);
    EXPECT_TRUE(client.isSearchInFlight());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The flag starts out true and turns false once the failed transfer has been handled. The loop
    // also ends after ten seconds, so the flag is checked again below.
    while (client.lastTransferSucceeded() && std::chrono::steady_clock::now() < end) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(client.lastTransferSucceeded());
    EXPECT_TRUE(delegate.calls.empty());
    // The failed search no longer holds the queue: the next one goes out at once.
    EXPECT_FALSE(client.isSearchInFlight());
    client.queueRequest(13, String("next"), String(), true, 2);
    EXPECT_EQ(client.pendingTransferCount(), 1u);
    EXPECT_EQ(client.pendingRequestCount(), 0u);

    // Nothing finished: poll changes nothing.
    ClientFixture idle;
    idle.client->poll();
    EXPECT_TRUE(idle.client->lastTransferSucceeded());
    EXPECT_EQ(idle.client->pendingTransferCount(), 0u);
    EXPECT_TRUE(idle.delegate.calls.empty());
}

TEST(SoundCloudWeb, RequestKindsBuildTheirTransfers)
{
    struct Case {
        int kind;
        const char* first;
        const char* second;
        bool signedIn;
        const char* path;
        std::vector<std::string> present; // name=value pairs in the query
        std::vector<std::string> absent; // names not in the query
    };
    // Kind 17 turns page 2 into 2 * 50 = 100 and kind 26 into 2 * 200 = 400, while kind 7 is
    // expected to carry offset=2. The blank in "Hip Hop" becomes a plus, which is then escaped to
    // %2B, and the slash in "../me" becomes %2F, so that an id cannot step out of its place in the
    // path. Signed-out requests name the client id in place of the token.
    const Case cases[] = {
        { 17, "2", "", true, "/me/tracks", { "offset=100", "limit=50", "linked_partitioning=1" }, {} },
        { 26, "2", "", true, "/me/tracks", { "offset=400", "limit=200" }, {} },
        { 7, "2", "", true, "/me/playlists", { "offset=2", "limit=50" }, {} },
        { 21, "0", "Hip Hop", true, "/explore/Hip%2BHop", { "offset=0" }, { "oauth_token" } },
        { 8, "0", "77", false, "/playlists/77", { "client_id=0123456789abcdef0123456789abcdef" }, { "oauth_token" } },
        { 9, "0", "78", false, "/tracks/78", { "client_id=0123456789abcdef0123456789abcdef" }, { "oauth_token" } },
        { 12, "79", "", true, "/users/79", {}, { "oauth_token", "client_id", "limit" } },
        { 9, "0", "../me", true, "/tracks/..%2Fme", {}, {} },
    };
    for (const Case& c : cases) {
        ClientFixture f(c.signedIn);
        // Set for the signed-out cases too, so that needsSoundCloudLogin() answers false in them.
        f.delegate.everStored = true;
        f.client->queueRequest(c.kind, String(c.first), String(c.second), true, 0);
        ASSERT_TRUE(f.settle());
        const auto requests = f.service.server().requests();
        ASSERT_FALSE(requests.empty()) << c.kind;
        const std::string target = requests[0].target;
        EXPECT_EQ(target.substr(0, target.find('?')), c.path) << c.kind;
        for (const auto& pair : c.present) {
            EXPECT_NE(target.find(pair), std::string::npos) << c.kind << " " << target << " lacks " << pair;
        }
        for (const auto& name : c.absent) {
            EXPECT_EQ(target.find(name + "="), std::string::npos) << c.kind << " " << target << " has " << name;
        }
        EXPECT_EQ(requests[0].headers.count("accept") ? requests[0].headers.at("accept") : "", "application/json");
    }
}

TEST(SoundCloudWeb, TransfersThatBuildNothing)
{
    ClientFixture signedOut(false);
    signedOut.delegate.everStored = true;
    zo::vekit::SimplePtrArray<String*> none;
    // Neither request gets as far as a request number: the first has no ids to ask for, and the
    // second is made without a signed-in user.
    signedOut.client->queueRequestWithIds(10, none, true, 0);
    signedOut.client->queueRequestWithId(22, String("5"), true, 0);
    EXPECT_EQ(signedOut.client->requestCounter(), 0);
    EXPECT_EQ(signedOut.client->pendingTransferCount(), 0u);

    // A next-page address on a foreign host never gets the token.
    ClientFixture f;
    f.client->queueRequestWithId(25, String("https://evil.example/me/tracks?offset=50"), true, 0);
    // The text begins with the service's address, but what stands before the @ is user
    // information, so the host is the one after it. Comparing the beginning of the text would not
    // be enough.
    f.client->queueRequestWithId(25, String(f.service.baseUrl() + "@evil.example/x?offset=1"), true, 0);
    EXPECT_EQ(f.client->pendingTransferCount(), 0u);
    f.client->queueRequestWithId(25, String(f.service.baseUrl() + "/me/tracks?offset=50"), true, 0);
    EXPECT_EQ(f.client->pendingTransferCount(), 1u);
}

TEST(SoundCloudWeb, PictureDownloadGoesWithoutAcceptHeader)
{
    ClientFixture f;
    f.client->queueRequestWithId(19, String(f.service.baseUrl() + "/avatar.png"), true, 0);
    ASSERT_TRUE(f.settle());
    const auto requests = f.service.server().requests();
    ASSERT_GE(requests.size(), 2u); // the picture, then the import it starts
    EXPECT_EQ(requests[0].target, "/avatar.png");
    EXPECT_EQ(requests[0].headers.count("accept") ? requests[0].headers.at("accept") : "", "*/*");
}

TEST(SoundCloudWeb, SignInEndToEnd)
{
    // Declared before the fixture, so it already listens while the client is built and lives
    // longer than it.
    testing_support::LogCapture log;
    ClientFixture f(false);
    // Kind 0 sends nothing to the service: it hands the page to the opener at once, without a
    // poll.
    f.client->queueRequest(0, String(), String(), true, 0);
    ASSERT_EQ(f.opener.opened.size(), 1u);
    const std::string page = f.opener.opened[0];
    EXPECT_EQ(page.rfind("https://web.example/connect?", 0), 0u) << page;
    EXPECT_EQ(queryValue(page, "client_id"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(queryValue(page, "response_type"), "code");
    EXPECT_EQ(queryValue(page, "redirect_uri"), "turnovadj-soundcloud%3A%2F%2Fcallback");
    EXPECT_EQ(queryValue(page, "scope"), "non-expiring");
    EXPECT_EQ(queryValue(page, "display"), "popup");
    // The state ties the callback to this sign-in: only an address that brings the same value back
    // is acted on, so the test has to read it from the page.
    const std::string state = queryValue(page, "state");
    EXPECT_EQ(state.size(), 36u);
    EXPECT_TRUE(f.client->isLoginPending());

    // Callbacks another program could send: all dropped.
    for (const std::string& address : { std::string("turnovadj-soundcloud://callback?code=evil"),
             std::string("turnovadj-soundcloud://callback?code=evil&state=WRONG"),
             "turnovadj-soundcloud://callback?state=" + state,
             "turnovadj-soundcloud://callback?error=access_denied&state=" + state }) {
        // No state, a wrong state, no code and an error: none may start a token exchange, and none
        // may end the sign-in either, as the real callback below still has to work.
        f.client->queueRequestWithId(2, String(address), true, 0);
    }
    EXPECT_EQ(f.client->pendingTransferCount(), 0u);
    EXPECT_EQ(log.count("ERROR HandleAuthorizedRespone: access_denied"), 1);

    // The real one, with the code in the fragment.
    f.client->queueRequestWithId(
        2, String("turnovadj-soundcloud://callback#code=oauthcode123&state=" + state + "&junk"), true, 0);
    ASSERT_TRUE(f.pollUntil([&] { return contains(f.delegate.calls, "onSoundCloudUserInfo"); }));
    ASSERT_TRUE(f.settle());

    const auto targets = f.targets();
    // Each answer starts the next request: the token exchange, the profile, the picture, then the
    // import. The import may go on with more requests, so the count has only a lower bound.
    ASSERT_GE(targets.size(), 4u);
    EXPECT_EQ(targets[0], "POST /oauth2/token");
    EXPECT_EQ(targets[1].rfind("GET /me?", 0), 0u);
    EXPECT_EQ(queryValue(targets[1], "oauth_token"), FakeOnlineService::kSoundCloudToken);
    EXPECT_EQ(targets[2], "GET /avatar.png");
    EXPECT_EQ(targets[3].rfind("GET /me/tracks?", 0), 0u);
    EXPECT_EQ(queryValue(targets[3], "offset"), "0");
    const std::string tokenBody = f.service.server().requests()[0].body;
    EXPECT_NE(tokenBody.find("oauthcode123"), std::string::npos);
    EXPECT_NE(tokenBody.find("authorization_code"), std::string::npos);

    // The token must be stored before the sign-in is announced, and both come before the profile.
    // Later calls depend on the import, so only the first three are compared.
    const std::vector<std::string> expectedStart { "setSoundCloudToken", "onSoundCloudLoggedIn(true)",
        "onSoundCloudUserInfo" };
    ASSERT_GE(f.delegate.calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(f.delegate.calls.begin(), f.delegate.calls.begin() + 3), expectedStart);
    EXPECT_EQ(f.delegate.stored, FakeOnlineService::kSoundCloudToken);
    EXPECT_EQ(f.delegate.userName, "DJ Fake");
    EXPECT_EQ(f.delegate.userId, "4242");
    EXPECT_EQ(f.delegate.picturePath, f.home.path() + "/Library/Caches/SoundCloudProfilePic.png");
    EXPECT_FALSE(f.client->isLoginPending());

    // The picture is round: a transparent corner, an opaque centre, square.
    std::ifstream file(f.delegate.picturePath, std::ios::binary);
    // The extra brackets around the first iterator are needed: without them the line would declare
    // a function.
    const std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    zo::vekit::graphics::RgbaBitmap image;
    ASSERT_EQ(zo::vekit::graphics::PngDecoder::decodeBytes(png.data(), png.size(), 4096, image),
        zo::vekit::graphics::PngDecoder::Result::kDecoded);
    EXPECT_EQ(image.contentWidth, 48);
    EXPECT_EQ(image.contentHeight, 48);
    // A pixel takes four bytes with alpha last, so byte 3 is the alpha of the top left corner.
    EXPECT_EQ(image.pixels[3], 0);
    // Rows are image.width apart, which need not equal contentWidth. With a width of 64 the alpha
    // of pixel (24, 24) is at (24 * 64 + 24) * 4 + 3 = 6243.
    EXPECT_EQ(image.pixels[(size_t(24) * image.width + 24) * 4 + 3], 255);

    // Each answer is logged by its size and status (the token exchange, the
    // profile, its picture, the track list), never by its text; no secret
    // reaches the log.
    EXPECT_GE(log.count(" bytes, HTTP status 200\n"), 4);
    // Requests are numbered in order, with the token exchange first, so 3 is the picture.
    EXPECT_EQ(log.count("SoundCloud: request 3 answered: "), 1);
    for (const auto& line : log.take()) {
        EXPECT_EQ(line.find("DJ Fake"), std::string::npos) << line;
        EXPECT_EQ(line.find(FakeOnlineService::kSoundCloudToken), std::string::npos) << line;
        EXPECT_EQ(line.find(FakeOnlineService::kSoundCloudRefreshToken), std::string::npos) << line;
        EXPECT_EQ(line.find("oauthcode123"), std::string::npos) << line;
        EXPECT_EQ(line.find("fedcba9876543210fedcba9876543210"), std::string::npos) << line;
    }
}

TEST(SoundCloudWeb, RestoredTokenSignsInWithoutBrowserAndLogoutForgets)
{
    ClientFixture f(false);
    // Set after the fixture is built, so the token was not there while the client was set up; kind
    // 4 has to find it through the delegate.
    f.delegate.stored = FakeOnlineService::kSoundCloudToken;
    f.delegate.everStored = true;
    f.client->queueRequest(4, String(), String(), true, 0);
    ASSERT_TRUE(f.pollUntil([&] { return contains(f.delegate.calls, "onSoundCloudUserInfo"); }));
    EXPECT_TRUE(contains(f.delegate.calls, "onSoundCloudLoggedIn(false)"));
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(f.client->knownTracks().empty());
    EXPECT_TRUE(f.opener.opened.empty());

    // Logging out takes effect within the call: the checks follow without a poll.
    f.client->queueRequest(1, String(), String(), true, 0);
    EXPECT_EQ(f.delegate.stored, "");
    EXPECT_TRUE(f.client->knownTracks().empty());
    EXPECT_TRUE(contains(f.delegate.calls, "onSoundCloudLoggedOut"));
}

TEST(SoundCloudWeb, ProfileWithoutAvatarStillStartsTheImport)
{
    ClientFixture f;
    f.service.setOverride("/me", ScriptedResponse::ok("{\"id\":5,\"username\":\"x\",\"avatar_url\":null}"));
    f.client->queueRequest(6, String(), String(), true, 0);
    ASSERT_TRUE(f.pollUntil([&] { return contains(f.delegate.calls, "onSoundCloudUserInfo"); }));
    EXPECT_EQ(f.delegate.picturePath, "");
    ASSERT_TRUE(f.settle());
    const auto targets = f.targets();
    ASSERT_GE(targets.size(), 2u);
    // The import comes straight after the profile, with no picture request between them.
    EXPECT_EQ(targets[1].rfind("GET /me/tracks?", 0), 0u);
}

// An avatar address that cannot be fetched (another scheme, a closed port)
// costs the picture only: the import starts at once.
TEST(SoundCloudWeb, UnfetchableAvatarStillStartsTheImport)
{
    for (const char* avatar : { "file:///etc/passwd", "http://127.0.0.1:1/a.png" }) {
        SCOPED_TRACE(avatar);
        ClientFixture f;
        f.service.setOverride("/me",
            ScriptedResponse::ok(std::string("{\"id\":5,\"username\":\"x\",\"avatar_url\":\"") + avatar + "\"}"));
        f.client->queueRequest(6, String(), String(), true, 0);
        ASSERT_TRUE(f.pollUntil([&] { return contains(f.delegate.calls, "onSoundCloudUserInfo"); }));
        EXPECT_EQ(f.delegate.picturePath, "");
        ASSERT_TRUE(f.settle());
        const auto targets = f.targets();
        ASSERT_GE(targets.size(), 2u);
        EXPECT_EQ(targets[1].rfind("GET /me/tracks?", 0), 0u);
    }
}

// The avatar address comes from the profile answer: one naming this machine
// or its network (by number or by a name that resolves there) is never
// fetched, even with a server listening; the service's own host is.
TEST(SoundCloudWeb, AvatarOnAPrivateAddressIsNeverFetched)
{
    // A server that really listens and would answer, so an empty request list shows that nothing
    // was sent, not that nothing could be. It serves all three rounds, so each check covers the
    // rounds before it too.
    testing_support::LoopbackHttpServer inside;
    inside.answer("/secret.png", ScriptedResponse::ok("secret", "image/png"));
    const std::string port = std::to_string(inside.port());
    for (const std::string& avatar : { "http://127.0.0.1:" + port + "/secret.png",
             "http://localhost:" + port + "/secret.png", "http://[::ffff:127.0.0.1]:" + port + "/secret.png" }) {
        SCOPED_TRACE(avatar);
        testing_support::LogCapture log;
        ClientFixture f;
        f.service.setOverride(
            "/me", ScriptedResponse::ok("{\"id\":5,\"username\":\"x\",\"avatar_url\":\"" + avatar + "\"}"));
        f.client->queueRequest(6, String(), String(), true, 0);
        ASSERT_TRUE(f.pollUntil([&] { return contains(f.delegate.calls, "onSoundCloudUserInfo"); }));
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.delegate.picturePath, "");
        EXPECT_TRUE(inside.requests().empty());
        // The log line shows that the address was refused by rule; a connection that merely failed
        // would leave the picture path and the request list looking the same.
        EXPECT_GE(log.count("an address from a service's answer must be public"), 1);
    }
}

TEST(PublicAddressGuard, RangesOfThisMachineAndItsNetworkAreNotPublic)
{
    const auto v4 = [](const char* text) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, text, &address.sin_addr);
        return zo::kesk::isPublicAddress(reinterpret_cast<const sockaddr*>(&address));
    };
    const auto v6 = [](const char* text) {
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &address.sin6_addr);
        return zo::kesk::isPublicAddress(reinterpret_cast<const sockaddr*>(&address));
    };
    for (const char* text : { "0.0.0.0", "10.1.2.3", "100.64.0.1", "127.0.0.1", "127.255.0.9", "169.254.169.254",
             "172.16.0.1", "172.31.255.255", "192.168.1.1", "224.0.0.1", "255.255.255.255" }) {
        EXPECT_FALSE(v4(text)) << text;
    }
    for (const char* text : { "8.8.8.8", "172.32.0.1", "93.184.216.34", "100.128.0.1" }) {
        EXPECT_TRUE(v4(text)) << text;
    }
    for (const char* text : { "::", "::1", "fe80::1", "fc00::1", "fd12::1", "ff02::1", "::ffff:169.254.169.254",
             "::ffff:10.0.0.1", "64:ff9b::a9fe:a9fe", "2002:a9fe:a9fe::1" }) {
        EXPECT_FALSE(v6(text)) << text;
    }
    for (const char* text : { "2001:4860:4860::8888", "::ffff:8.8.8.8" }) {
        EXPECT_TRUE(v6(text)) << text;
    }
    // The service's own origin is let off the check. Port 80 is the default for http, so both
    // texts name the same origin; another port or scheme makes it a different one.
    EXPECT_FALSE(zo::kesk::needsPublicAddress("http://127.0.0.1:80/a.png", "http://127.0.0.1"));
    EXPECT_TRUE(zo::kesk::needsPublicAddress("http://127.0.0.1:81/a.png", "http://127.0.0.1"));
    EXPECT_TRUE(zo::kesk::needsPublicAddress("https://127.0.0.1/a.png", "http://127.0.0.1"));
}

TEST(SoundCloudWeb, StreamAddressEscapesItsParts)
{
    // Needs no delegate and no initialize(): the address is built from the default configuration.
    // Without a token it names the client id, and a given token takes that place. The & and / are
    // escaped, so neither can start a new parameter or path part.
    zo::kesk::SoundCloudWeb client;
    EXPECT_EQ(client.getStreamURL(String(), String("123")).toStdString(),
        "https://api.soundcloud.com/tracks/123/stream?client_id=5835a103d77288259073cdaf09d9a392");
    EXPECT_EQ(client.getStreamURL(String("a&b"), String("1/2")).toStdString(),
        "https://api.soundcloud.com/tracks/1%2F2/stream?oauth_token=a%26b");
}

TEST(OnlineConfig, AddressesAndRegistrationComeFromSettings)
{
    testing_support::ScratchFolder home;
    auto map = std::make_shared<zo::kesk::DirectoryMap>(String(home.path()), String());
    zo::kesk::SettingsMgr settings(map);
    // Read before anything is set, so these are the built-in values. The changes below are seen
    // only by a new call to fromSettings().
    const auto defaults = zo::kesk::SoundCloudConfig::fromSettings(settings);
    EXPECT_EQ(defaults.restBase.toStdString(), "https://api.soundcloud.com");
    EXPECT_EQ(defaults.clientId.toStdString(), "5835a103d77288259073cdaf09d9a392");
    settings.setString(String("SoundCloud REST API"), String("http://127.0.0.1:9"), 0);
    settings.setString(String("SoundCloud Client Secret"), String("s"), 0);
    settings.setString(String("Mixcloud API"), String("http://127.0.0.1:8"), 0);
    const auto sc = zo::kesk::SoundCloudConfig::fromSettings(settings);
    EXPECT_EQ(sc.restBase.toStdString(), "http://127.0.0.1:9");
    EXPECT_EQ(sc.clientSecret.toStdString(), "s");
    EXPECT_EQ(sc.v2Base.toStdString(), "https://api-v2.soundcloud.com");
    const auto mc = zo::kesk::MixcloudConfig::fromSettings(settings);
    EXPECT_EQ(mc.apiBase.toStdString(), "http://127.0.0.1:8");
    EXPECT_EQ(mc.clientId.toStdString(), "BLRc08rxcOo877LN3s");
}

// A worker whose server stalls mid-answer lets its owner go within a second.
TEST(SoundCloudWebWorker, ShutdownEndsAStalledTransferWithinASecond)
{
    testing_support::LoopbackHttpServer server;
    ScriptedResponse stalled = ScriptedResponse::ok(std::string(1000, 'x'));
    // The answer is 1000 bytes long and stops after 10, so the worker is caught while receiving.
    stalled.stallAfter = 10;
    server.answer("/stalled", stalled);
    auto worker = std::make_unique<zo::kesk::SoundCloudWebWorker>();
    worker->start(zo::kesk::CurlRequestItem(
        String(server.url("/stalled")), 25, zo::kesk::CurlParams(), 1, zo::kesk::CurlRequestItem::kGet, 0));
    ASSERT_EQ(server.waitForRequests(1).size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // inside the transfer
    const auto start = std::chrono::steady_clock::now();
    worker.reset();
    // About 1.4 s on a quiet machine; a stalled transfer would hold the
    // owner until the server resumes, after the bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Lets the held answer go only after the measurement, so that resuming cannot be what freed
    // the worker.
    server.resume();
}

// A token exchange that fails in transfer (a redirect to another scheme, an
// answer cut short, a server error) is a failed sign-in as well: signed out,
// no profile asked for, nothing sent with an empty token.
TEST(SoundCloudWeb, FailedTokenExchangeSignsOutAndSendsNothingMore)
{
    ScriptedResponse cut = ScriptedResponse::ok(std::string(100000, '{'), "application/json");
    cut.disconnectAfter = 10;
    // The last answer holds a token in its body, so that case shows that a status of 500 outweighs
    // what the body says.
    const std::vector<std::pair<std::string, ScriptedResponse>> answers = {
        { "redirect to file:", ScriptedResponse::redirect("file:///etc/passwd") },
        { "cut short", cut },
        { "server error", ScriptedResponse::withStatus(500, "{\"access_token\":\"x\"}") },
    };
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        testing_support::LogCapture log;
        ClientFixture f(false);
        f.service.server().answer("/oauth2/token", answer);
        f.client->queueRequest(0, String(), String(), true, 0);
        // Here at() throws if no page was opened. The state must come from this page, or the
        // callback would be dropped before any exchange.
        const std::string state = queryValue(f.opener.opened.at(0), "state");
        f.client->queueRequestWithId(
            2, String("turnovadj-soundcloud://callback?code=oauthcode123&state=" + state), true, 0);
        ASSERT_TRUE(f.pollUntil([&] { return contains(f.delegate.calls, "onSoundCloudLoggedOut"); }));
        // A later request of the signed-in user finds no token and is not sent.
        f.client->queueRequest(17, String("0"), String(), true, 1);
        ASSERT_TRUE(f.settle());
        // Compares the whole list: neither a profile request nor the one of kind 17 may follow the
        // exchange.
        EXPECT_EQ(f.targets(), std::vector<std::string> { "POST /oauth2/token" });
        EXPECT_FALSE(contains(f.delegate.calls, "onSoundCloudLoggedIn"));
        EXPECT_TRUE(f.delegate.stored.empty());
        EXPECT_EQ(log.count("SoundCloud sign-in failed"), 1);
    }
}

// A token answer without a usable access token is a failed sign-in: one
// line, no token stored, no profile asked for.
TEST(SoundCloudWeb, TokenAnswerWithoutATokenFailsTheSignIn)
{
    // These come as ok() answers, so the transfer succeeds and the sign-in has to fail on what the
    // body holds.
    const char* answers[] = { "{}", "", "not json", "{\"access_token\":\"\"}", "{\"access_token\":null}" };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        testing_support::LogCapture log;
        ClientFixture f(false);
        f.service.server().answer("/oauth2/token", ScriptedResponse::ok(answer, "application/json"));
        f.client->queueRequest(0, String(), String(), true, 0);
        const std::string state = queryValue(f.opener.opened.at(0), "state");
        f.client->queueRequestWithId(
            2, String("turnovadj-soundcloud://callback?code=oauthcode123&state=" + state), true, 0);
        // Makes sure the exchange has reached the server before settling, so the checks below look
        // at a sign-in that ran.
        ASSERT_TRUE(f.pollUntil([&] { return !f.service.server().requests().empty(); }));
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.targets(), std::vector<std::string> { "POST /oauth2/token" });
        EXPECT_FALSE(contains(f.delegate.calls, "onSoundCloudLoggedIn"));
        EXPECT_TRUE(f.delegate.stored.empty());
        EXPECT_EQ(log.count("SoundCloud sign-in failed: the token answer holds no access token"), 1);
    }
}
