/*
 * Drives one blocking HTTP client against a loopback server that records requests and plays
 * scripted answers. A call returns a transfer result, while the bytes received stay in the
 * client's response until a later request replaces them. Many tests send several requests through
 * one client, because state left over from one request, such as its method, headers, buffer or
 * cancel flag, would show up in the next. Others check what must end a transfer early: a refused
 * protocol, an oversized body, a cancel flag, an untrusted certificate or a time limit.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/online/CurlNetworking.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/TestCertificateAuthority.h"

using testing_support::LoopbackHttpServer;
using testing_support::ScriptedResponse;
using zo::kesk::CurlNetworking;
using zo::kesk::CurlParams;
using zo::vekit::String;

namespace {

// Copies the last response by its stored size, so it needs no terminator. A null data pointer
// gives an empty string, since building a std::string from null is undefined.
std::string body(const CurlNetworking& net)
{
    const auto& response = net.response();
    return response.data == nullptr ? std::string() : std::string(response.data, response.size);
}

} // namespace

TEST(CurlNetworking, JoinsBaseAndPath)
{
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    // The slash is added only when both parts have text, so an empty base lets a full URL pass
    // unchanged. A leading slash in the path is kept, which is why "/a" gives two.
    const Case cases[] = {
        { "http://h", "a/b", "http://h/a/b" },
        { "http://h", "", "http://h" },
        { "", "http://x/y", "http://x/y" },
        { "", "", "" },
        { "http://h", "/a", "http://h//a" },
    };
    for (const Case& c : cases) {
        CurlNetworking net;
        net.setBaseURL(String(c.base));
        EXPECT_EQ(net.makeURL(String(c.path)).toStdString(), c.expected) << c.base << " + " << c.path;
    }
}

TEST(CurlNetworking, QueryEscapesValuesNotNames)
{
    CurlNetworking net;
    net.setBaseURL(String("http://h"));
    EXPECT_EQ(net.appendQuery(String("p"), CurlParams()).toStdString(), "http://h/p");
    CurlParams params;
    // The space in the name stays as it is, while the value "a b&c" becomes a%20b%26c. Without the
    // escape, the ampersand would start another parameter.
    params[String("q name")] = String("a b&c");
    params[String("z")] = String("1");
    EXPECT_EQ(net.appendQuery(String("p"), params).toStdString(), "http://h/p?q name=a%20b%26c&z=1");
    EXPECT_EQ(net.escape(String("Hip+Hop")).toStdString(), "Hip%2BHop");
    EXPECT_EQ(net.unescape(String("a%20b")).toStdString(), "a b");
}

TEST(CurlNetworking, MethodsCarryParametersAsTheyShould)
{
    LoopbackHttpServer server;
    server.setHandler([](const testing_support::HttpRequestRecord&) { return ScriptedResponse::ok("ok"); });
    CurlNetworking net;
    net.setBaseURL(String(server.baseUrl()));
    CurlParams params;
    params[String("a")] = String("1 2");
    params[String("b")] = String("x");

    EXPECT_EQ(net.get(String("g"), CurlParams()), CurlNetworking::kOk);
    EXPECT_EQ(net.get(String("g"), params), CurlNetworking::kOk);
    EXPECT_EQ(net.post(String("p"), params), CurlNetworking::kOk);
    EXPECT_EQ(net.put(String("u"), params), CurlNetworking::kOk);
    EXPECT_EQ(net.del(String("d"), params), CurlNetworking::kOk);
    // A plain GET right after PUT and DELETE on the same client shows that their method and query
    // don't carry over.
    EXPECT_EQ(net.get(String("after"), CurlParams()), CurlNetworking::kOk);
    // With no parameters there is no form to send, and the request goes out as a GET without a
    // body, as the last record shows.
    EXPECT_EQ(net.post(String("empty"), CurlParams()), CurlNetworking::kOk);

    const auto requests = server.waitForRequests(7);
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/g");
    EXPECT_EQ(requests[1].target, "/g?a=1%202&b=x");

    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].target, "/p");
    // Searched for rather than compared, because the header also carries a boundary string that
    // libcurl makes up for each form.
    EXPECT_NE(requests[2].headers.at("content-type").find("multipart/form-data"), std::string::npos);
    // Form parts carry the raw value "1 2", where the query string above had 1%202.
    EXPECT_NE(requests[2].body.find("name=\"a\"\r\n\r\n1 2\r\n"), std::string::npos);
    EXPECT_NE(requests[2].body.find("name=\"b\"\r\n\r\nx\r\n"), std::string::npos);

    // Records 3 and 4 are the PUT and the DELETE. Both carry their parameters in the query, like a
    // GET, and send no body.
    for (int i : { 3, 4 }) {
        EXPECT_EQ(requests[i].method, i == 3 ? "PUT" : "DELETE");
        EXPECT_EQ(requests[i].target, std::string(i == 3 ? "/u" : "/d") + "?a=1%202&b=x");
        EXPECT_TRUE(requests[i].body.empty());
    }
    EXPECT_EQ(requests[5].method, "GET");
    EXPECT_EQ(requests[5].target, "/after");
    EXPECT_EQ(requests[6].method, "GET");
    EXPECT_TRUE(requests[6].body.empty());
    // Every request names libcurl's version line as its user agent.
    for (const auto& request : requests) {
        ASSERT_EQ(request.headers.count("user-agent"), 1u) << request.target;
        EXPECT_EQ(request.headers.at("user-agent"), curl_version()) << request.target;
    }
}

TEST(CurlNetworking, ErrorStatusStillDeliversTheBody)
{
    LoopbackHttpServer server;
    server.answer("/missing", ScriptedResponse::withStatus(404, "{\"error\":\"nope\"}"));
    server.answer("/empty", ScriptedResponse::withStatus(204));
    CurlNetworking net;
    net.setBaseURL(String(server.baseUrl()));
    // kOk speaks for the transfer, not for the HTTP status: a 404 that arrives whole still counts
    // as done, and its body stays readable.
    EXPECT_EQ(net.get(String("missing"), CurlParams()), CurlNetworking::kOk);
    EXPECT_EQ(body(net), "{\"error\":\"nope\"}");
    EXPECT_TRUE(net.isFinished());
    EXPECT_EQ(net.get(String("empty"), CurlParams()), CurlNetworking::kOk);
    // The 404 body was in the same client just before, so a size of zero also proves that the old
    // bytes were dropped.
    EXPECT_EQ(net.response().size, 0u);
}

TEST(CurlNetworking, EmptyHeaderMapSendsNoCustomHeader)
{
    LoopbackHttpServer server;
    server.setHandler([](const testing_support::HttpRequestRecord&) { return ScriptedResponse::ok("{}"); });
    CurlNetworking net;
    net.setBaseURL(String(server.baseUrl()));
    net.m_headers[String("Accept")] = String("application/json");
    net.m_headers[String("X-Test")] = String("1");
    net.get(String("one"), CurlParams());
    // Clearing the map must also drop the headers already handed to libcurl for the first request,
    // or X-Test would be sent again.
    net.m_headers.clear();
    net.get(String("two"), CurlParams());
    const auto requests = server.waitForRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
    EXPECT_EQ(requests[0].headers.at("x-test"), "1");
    EXPECT_EQ(requests[1].headers.count("x-test"), 0u);
    // Compares the value instead of expecting no header, because libcurl sends an Accept header of
    // its own when none is set.
    EXPECT_NE(requests[1].headers.at("accept"), "application/json");
}

TEST(CurlNetworking, FetchesOnlyHttpAndHttps)
{
    testing_support::ScratchFolder folder;
    const std::string secret = folder.write("secret.txt", "do not read");
    CurlNetworking net;
    // No base is set, so the URL is used as given. The file does exist, so the result comes from
    // the protocol and not from a missing path.
    EXPECT_EQ(net.get(String("file://" + secret), CurlParams()), CurlNetworking::kUnsupportedProtocol);
    EXPECT_EQ(net.response().size, 0u);
    // Any failure will do here, as the exact code is not part of the check.
    EXPECT_NE(net.get(String("ftp://127.0.0.1:1/x"), CurlParams()), CurlNetworking::kOk);
}

TEST(CurlNetworking, RefusesRedirectsAndHugeBodies)
{
    LoopbackHttpServer server;
    server.answer("/moved", ScriptedResponse::redirect("file:///etc/passwd"));
    // The body is 1024 bytes over the limit, so the client stops taking data and the transfer ends
    // with a write error.
    server.answer("/huge", ScriptedResponse::ok(std::string(CurlNetworking::kMaxResponseBytes + 1024, 'x')));
    server.answer("/next", ScriptedResponse::ok("fine"));
    CurlNetworking net;
    net.setBaseURL(String(server.baseUrl()));
    EXPECT_EQ(net.get(String("moved"), CurlParams()), CurlNetworking::kOk); // the 302 itself, not followed
    EXPECT_EQ(net.get(String("huge"), CurlParams()), CurlNetworking::kWriteError);
    // The client must work again after the aborted transfer, with nothing of the huge body left in
    // front of "fine".
    EXPECT_EQ(net.get(String("next"), CurlParams()), CurlNetworking::kOk);
    EXPECT_EQ(body(net), "fine");
}

TEST(CurlNetworking, ACancelFlagEndsAStalledTransfer)
{
    LoopbackHttpServer server;
    ScriptedResponse stalled = ScriptedResponse::ok(std::string(1000, 'x'));
    // The answer promises 1000 bytes but stops after 10, so the transfer stays open until
    // something ends it.
    stalled.stallAfter = 10;
    server.answer("/stalled", stalled);
    server.answer("/next", ScriptedResponse::ok("fine"));
    // Declared before the client, which is given its address, so the flag is destroyed after the
    // client.
    std::atomic<bool> cancel { false };
    CurlNetworking net;
    net.setBaseURL(String(server.baseUrl()));
    net.setCancelFlag(&cancel);
    std::thread canceller([&server, &cancel] {
        // Waits until the request has reached the server. Setting the flag sooner could cancel
        // before the transfer had begun, which is a different case.
        server.waitForRequests(1);
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net.get(String("stalled"), CurlParams()), CurlNetworking::kAbortedByCallback);
    // No more bytes arrive to wake the transfer, so this bound shows that the flag is noticed
    // while the connection is idle.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // A std::thread that is still joinable when destroyed ends the program, so it is joined before
    // the flag is used again.
    canceller.join();
    // The client still watches this flag; left true, it would abort the next request as well.
    cancel = false;
    EXPECT_EQ(net.get(String("next"), CurlParams()), CurlNetworking::kOk);
    EXPECT_EQ(body(net), "fine");
    server.resume();
}

TEST(CurlNetworking, VerifiesServerCertificates)
{
    testing_support::TestCertificateAuthority authority;
    testing_support::ScratchFolder folder;
    const std::string caFile = folder / "ca.pem";
    ASSERT_TRUE(authority.writeCertificate(caFile));
    const auto identity = authority.issueServerIdentity();
    LoopbackHttpServer server(LoopbackHttpServer::TlsIdentity { identity.certificatePem, identity.privateKeyPem });
    server.answer("/me", ScriptedResponse::ok("{\"id\":1}"));

    // Two clients ask the same server for the same path. The first isn't given the test authority
    // and must fail, so the second one's success comes from the authority file alone.
    CurlNetworking untrusting;
    untrusting.setBaseURL(String(server.baseUrl()));
    EXPECT_NE(untrusting.get(String("me"), CurlParams()), CurlNetworking::kOk);

    CurlNetworking trusting;
    trusting.setBaseURL(String(server.baseUrl()));
    trusting.setCertificateAuthorityFile(String(caFile));
    EXPECT_EQ(trusting.get(String("me"), CurlParams()), CurlNetworking::kOk);
    EXPECT_EQ(body(trusting), "{\"id\":1}");
}

// A server that trickles, stalls or never answers ends the transfer at the
// limits; under them an answer arrives whole.
TEST(CurlNetworking, TimeLimitsEndSlowAndSilentServers)
{
    LoopbackHttpServer server;
    // 40 bytes at one per 200 ms would take about 8 seconds, well past the 2 second overall limit
    // used below. The 30 second stall limit cannot come first.
    ScriptedResponse trickle = ScriptedResponse::ok(std::string(40, 'x'));
    trickle.trickleBytes = 1;
    trickle.trickleInterval = std::chrono::milliseconds(200);
    server.answer("/trickle", trickle);
    ScriptedResponse stalled = ScriptedResponse::ok(std::string(100, 'x'));
    stalled.stallAfter = 10;
    server.answer("/stall", stalled);
    ScriptedResponse silent = ScriptedResponse::ok("late");
    silent.stallAfter = 0;
    server.answer("/silent", silent);
    // Alive for longer than its stall limit, a byte every 100 ms. libcurl
    // samples the speed once a second, so the limit is two seconds: one
    // second could end on a sample taken before the first byte of a server
    // that a loaded machine let start late.
    ScriptedResponse quick = ScriptedResponse::ok(std::string(30, 'x'));
    // 30 bytes at one per 100 ms take about 3 seconds, longer than the 2 second stall limit, so
    // the case passes only if steady slow progress isn't taken for a stall.
    quick.trickleBytes = 1;
    quick.trickleInterval = std::chrono::milliseconds(100);
    server.answer("/quick", quick);
    struct Case {
        const char* path;
        long stallSeconds;
        long totalSeconds;
        int expected;
    };
    const Case cases[] = {
        { "/trickle", 30, 2, CurlNetworking::kTimedOut }, // 5 bytes a second: only the overall limit ends it
        { "/stall", 1, 60, CurlNetworking::kTimedOut },
        { "/silent", 1, 60, CurlNetworking::kTimedOut },
        { "/quick", 2, 60, CurlNetworking::kOk },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new client for each case, so no limit or open connection carries over from the one
        // before.
        CurlNetworking net;
        zo::kesk::TransferLimits limits;
        limits.stallSeconds = c.stallSeconds;
        limits.totalSeconds = c.totalSeconds;
        net.setTransferLimits(limits);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(net.get(String(server.url(c.path)), CurlParams()), c.expected);
        // libcurl averages the speed over the last five seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    server.resume();
}
