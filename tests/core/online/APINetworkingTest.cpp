/*
 * Checks how requests are put together and then sends some to a loopback server. The first test
 * looks at the URL, headers and body that setupRequest returns, without any network. The second
 * sends a GET, a DELETE and a POST one after the other, and compares what the callbacks received
 * with what the server recorded.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/online/APINetworking.h"
#include "tests/support/net/LoopbackHttpServer.h"

using testing_support::LoopbackHttpServer;
using testing_support::ScriptedResponse;
using zo::kesk::APINetworking;

TEST(APINetworking, BuildsRequestsAsTheMethodAsks)
{
    APINetworking api;
    api.baseURL = "http://h/api";
    api.contentType = "application/json";
    // The same name twice on purpose: both entries must survive, which with Content-Type makes the
    // three headers counted below.
    api.customHeaders = { { "X-A", "1" }, { "X-A", "2" } };

    // Parameters go in as b, a and come out as a, b, and 2.0 is written as 2.
    const auto get = api.setupRequest("GET", "items", { { "b", 2.0 }, { "a", 1.0 } }, false);
    EXPECT_EQ(get.url, "http://h/api/items?a=1&b=2");
    EXPECT_TRUE(get.body.empty());
    ASSERT_EQ(get.headers.size(), 3u);
    EXPECT_EQ(get.headers[0].first, "Content-Type");

    const auto precise = api.setupRequest("GET", "x", { { "v", 1.23456789012 } }, false);
    EXPECT_EQ(precise.url, "http://h/api/x?v=1.23456789");
    const auto escaped = api.setupRequest("GET", "x", { { "v", std::string("a&b=c/d e") } }, false);
    EXPECT_EQ(escaped.url, "http://h/api/x?v=a%26b%3Dc%2Fd%20e");

    // The parameter is dropped for these two methods: it reaches neither the URL nor the body.
    for (const char* method : { "PUT", "DELETE" }) {
        const auto r = api.setupRequest(method, "x", { { "v", 1.0 } }, false);
        EXPECT_EQ(r.url, "http://h/api/x") << method;
        EXPECT_TRUE(r.body.empty()) << method;
    }
    // Even with JSON asked for, no parameters means an empty body, not "{}".
    EXPECT_TRUE(api.setupRequest("POST", "x", {}, true).body.empty());
    EXPECT_EQ(api.setupRequest("POST", "x", { { "n", 2.5 }, { "s", std::string("q\"") } }, true).body,
        "{\"n\":2.5,\"s\":\"q\\\"\"}");
    EXPECT_EQ(
        api.setupRequest("POST", "x", { { "n", 2.5 }, { "s", std::string("a b") } }, false).body, "n=2.5&s=a%20b");
}

TEST(APINetworking, RunsRequestsAgainstTheServer)
{
    LoopbackHttpServer server;
    server.setHandler([](const testing_support::HttpRequestRecord&) { return ScriptedResponse::ok("{\"ok\":1}"); });
    APINetworking api;
    api.setBaseURLWithString(zo::vekit::String(server.baseUrl()));
    std::atomic<int> done { 0 };
    long status = 0;
    std::string body;
    api.GETWithEndpoint("a", { { "k", 1.0 } }, [&](int result, long code, const std::string& text) {
        EXPECT_EQ(result, 0);
        status = code;
        body = text;
        ++done;
    });
    // The callback writes the plain variables status and body from another thread, so they may be
    // read only after this wait.
    api.waitForAll();
    api.DELETEWithEndpoint("b", { { "k", 1.0 } }, [&](int, long, const std::string&) { ++done; });
    api.waitForAll(); // requests run on threads of their own: one at a time keeps the order
    api.POSTWithEndpoint("c", {}, [&](int, long, const std::string&) { ++done; });
    api.waitForAll();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "{\"ok\":1}");
    const auto requests = server.waitForRequests(3);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/a?k=1");
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[1].target, "/b");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_TRUE(requests[2].body.empty());
}
