/*
 * Exercises LoopbackHttpServer from the outside with libcurl as the client. Each test scripts
 * answers, calls the blocking fetch, and compares what the client saw with what the server logged.
 * The cases cover scripted and unscripted paths, redirects, slow and broken transfers, and HTTPS
 * with an accepted and a refused authority.
 */
#include <chrono>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "tests/support/ScratchFolder.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/TestCertificateAuthority.h"

using testing_support::LoopbackHttpServer;
using testing_support::ScriptedResponse;

namespace {

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

// curl may call this several times for one body, so it appends. Returning anything other than the
// number of bytes received would make curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Blocks until the transfer ends. Redirects are followed, so status is that of the last response,
// and it stays 0 when none arrived. An empty caFile leaves curl's default authorities in place.
Fetched fetch(const std::string& url, const std::string& caFile = {})
{
    Fetched fetched;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // Bounds the whole transfer to ten seconds, so a server that never resumes fails the test
    // instead of hanging it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "selftest");
    if (!caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    }
    fetched.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_easy_cleanup(curl);
    return fetched;
}

} // namespace

TEST(LoopbackHttpServer, AnswersFromItsScriptAndLogsTheRequest)
{
    LoopbackHttpServer server;
    server.answer("/track.mp3", ScriptedResponse::ok("ID3 bytes", "audio/mpeg"));

    const Fetched fetched = fetch(server.url("/track.mp3?token=abc"));
    EXPECT_EQ(fetched.code, CURLE_OK);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, "ID3 bytes");
    EXPECT_EQ(fetch(server.url("/other")).status, 404);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/track.mp3?token=abc");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "selftest");
}

TEST(LoopbackHttpServer, HandlerAnswersUnscriptedPathsAndRedirectsAreFollowed)
{
    LoopbackHttpServer server;
    // The path script takes /old before the handler is asked; curl resolves the relative location
    // against the server's address and the handler answers /new, which makes two logged requests.
    server.answer("/old", ScriptedResponse::redirect("/new"));
    server.setHandler([](const testing_support::HttpRequestRecord& request) {
        return ScriptedResponse::ok("at " + request.target, "text/plain");
    });

    const Fetched fetched = fetch(server.url("/old"));
    EXPECT_EQ(fetched.body, "at /new");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(LoopbackHttpServer, TricklesStallsAndDisconnects)
{
    LoopbackHttpServer server;
    ScriptedResponse trickle = ScriptedResponse::ok(std::string(40, 't'));
    trickle.trickleBytes = 10;
    trickle.trickleInterval = std::chrono::milliseconds(20);
    server.answer("/trickle", trickle);
    ScriptedResponse stall = ScriptedResponse::ok(std::string(100, 's'));
    // stallFor stays zero, so this stall has no time limit and lasts until resume() is called.
    stall.stallAfter = 30;
    server.answer("/stall", stall);
    ScriptedResponse cut = ScriptedResponse::ok(std::string(100, 'c'));
    cut.disconnectAfter = 25;
    server.answer("/cut", cut);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(server.url("/trickle")).body, std::string(40, 't'));
    // 40 bytes in pieces of 10 are four pieces, each sent after 20 ms, so at least 80 ms pass.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));

    const auto stallStart = std::chrono::steady_clock::now();
    // fetch blocks this thread during the stall, so another one has to resume the server. The
    // clock is read before that thread starts, so the 100 ms lower bound holds however the threads
    // are scheduled.
    std::thread resumer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.resume();
    });
    EXPECT_EQ(fetch(server.url("/stall")).body, std::string(100, 's'));
    EXPECT_GE(std::chrono::steady_clock::now() - stallStart, std::chrono::milliseconds(100));
    resumer.join();

    const Fetched cutShort = fetch(server.url("/cut"));
    // The Content-Length promises 100 bytes and 25 arrive, which curl reports as an error after
    // handing over the part it received.
    EXPECT_NE(cutShort.code, CURLE_OK);
    EXPECT_EQ(cutShort.body, std::string(25, 'c'));
}

TEST(LoopbackHttpServer, ServesHttpsWithACertificateOfTheTestAuthority)
{
    testing_support::ScratchFolder folder;
    testing_support::TestCertificateAuthority authority;
    testing_support::TestCertificateAuthority stranger("Stranger CA");
    ASSERT_TRUE(authority.writeCertificate(folder / "ca.pem"));
    ASSERT_TRUE(stranger.writeCertificate(folder / "stranger.pem"));
    const auto identity = authority.issueServerIdentity();
    LoopbackHttpServer server({ identity.certificatePem, identity.privateKeyPem });
    server.answer("/secure", ScriptedResponse::ok("secret"));

    const Fetched trusted = fetch(server.url("/secure"), folder / "ca.pem");
    EXPECT_EQ(trusted.code, CURLE_OK);
    EXPECT_EQ(trusted.body, "secret");

    // The client knows only the other authority, so it gives up during the handshake, before
    // sending a request. That is why one request is logged below, not two.
    const Fetched refused = fetch(server.url("/secure"), folder / "stranger.pem");
    EXPECT_EQ(refused.code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_TRUE(refused.body.empty());
    // The server's threads finish on their own time after fetch returns, so both connections must
    // have ended before the handshake failures are counted.
    EXPECT_TRUE(server.waitForCloses(2));
    EXPECT_EQ(server.failedHandshakes(), 1);
    EXPECT_EQ(server.requests().size(), 1u);
}
