#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/delegate/UrlCallbackRouter.h"
#include "tests/support/LogCapture.h"

namespace {

using zo::kesk::UrlCallbackRouter;

class RecordingTargets : public zo::kesk::IUrlCallbackTargets {
public:
    std::vector<std::string> calls;
    void mixcloudCallback(const zo::vekit::String& url) override { calls.push_back("mixcloud " + url.toStdString()); }
    void soundCloudCallback(const zo::vekit::String& url) override
    {
        calls.push_back("soundcloud " + url.toStdString());
    }
};

TEST(UrlCallbackRouterTest, RoutesByHostThenScheme)
{
    struct Case {
        const char* url;
        bool soundCloudOn;
        const char* routedTo; // "" for ignored
    };
    const Case cases[] = {
        { "zo://mixcloud-oauth-step?code=1&state=s", true, "mixcloud" },
        // The host wins over the scheme.
        { "turnovadj-soundcloud://mixcloud-oauth-step?code=1", true, "mixcloud" },
        { "turnovadj-soundcloud://callback?code=abc", true, "soundcloud" },
        { "turnovadj-soundcloud://callback?code=abc", false, "" },
        { "zo://other-host/path", true, "" },
        // Exact, case-sensitive host.
        { "zo://Mixcloud-OAuth-Step?code=1", true, "" },
        { "zo://user@mixcloud-oauth-step:80/x", true, "mixcloud" },
    };
    for (const Case& c : cases) {
        RecordingTargets targets;
        EXPECT_TRUE(UrlCallbackRouter::accept(c.url, targets, c.soundCloudOn)) << c.url;
        const std::vector<std::string> expected = *c.routedTo
            ? std::vector<std::string> { std::string(c.routedTo) + " " + c.url }
            : std::vector<std::string> {};
        EXPECT_EQ(targets.calls, expected) << c.url;
    }
}

TEST(UrlCallbackRouterTest, RefusesWhatIsNotARegisteredCallback)
{
    const std::string longUrl = "turnovadj-soundcloud://callback?code=" + std::string(8192, 'a');
    const std::string cases[] = {
        longUrl,
        "https://example.org/mixcloud-oauth-step",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "not a url",
        "",
        "://mixcloud-oauth-step",
        "zo://mixcloud-oauth-step\n?code=1",
        std::string("zo://mixcloud-oauth-step\0x", 26),
        "turnovadj-soundcloud://callback?code=a b",
        "1zo://mixcloud-oauth-step",
    };
    for (const std::string& text : cases) {
        testing_support::LogCapture log;
        RecordingTargets targets;
        EXPECT_FALSE(UrlCallbackRouter::accept(text, targets, true)) << text.substr(0, 60);
        EXPECT_TRUE(targets.calls.empty()) << text.substr(0, 60);
        EXPECT_EQ(log.count("URL callback of"), 1) << text.substr(0, 60);
    }
    // Exactly 8 KiB is still accepted.
    const std::string limit = "zo://x?" + std::string(8192 - 7, 'a');
    RecordingTargets targets;
    EXPECT_TRUE(UrlCallbackRouter::accept(limit, targets, true));
}

} // namespace
