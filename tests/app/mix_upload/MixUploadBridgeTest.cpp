/*
 * Checks how MixUploadBridge passes requests on to the upload client and the client's results back
 * to the core. The fake client and the fake core write into one journal, so a test sees the calls
 * of both sides in a single order. The bridge learns about the connection and the background state
 * through lambdas that read flags of the fixture, so a test changes them at any point. Timers run
 * when a test fires them, without waiting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/mix_upload/MixUploadBridge.h"
#include "tests/support/LogCapture.h"

using ::testing::ElementsAre;
using testing_support::LogCapture;
using zo::kesk::MixUploadBridge;

namespace {

// Every call on the client and the core, as one line each.
struct Journal {
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
    // Returns the lines and leaves the journal empty, so each check covers the calls since the
    // last take; a line nobody expected cannot slip through to the end of a step.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

class FakeClient : public zo::kesk::MixUploadClient {
public:
    explicit FakeClient(Journal& journal)
        : m_journal(journal)
    {
    }
    void uploadSong(
        const std::string& mix, const std::string& metadata, const std::string& name, const std::string& token) override
    {
        m_journal.add("client upload " + mix + "|" + metadata + "|" + name + "|" + token);
    }
    void startLogin() override { m_journal.add("client login"); }
    void logout() override { m_journal.add("client logout"); }
    void cancelRequest() override { m_journal.add("client cancel"); }
    // Not journaled, so the number of times the bridge asks for the token does not affect the
    // expected lines.
    std::string accessToken() const override { return token; }
    void startUserMetadata(const std::string& t) override { m_journal.add("client profile " + t); }
    std::map<std::string, std::string> profileInfo() const override { return profile; }
    std::string token;
    std::map<std::string, std::string> profile;

private:
    Journal& m_journal;
};

class FakeCore : public zo::kesk::MixUploadCore {
public:
    explicit FakeCore(Journal& journal)
        : m_journal(journal)
    {
    }
    // One call covers two outcomes: true means the upload waits, false that it has failed.
    void setMixUploadWaiting(bool w) override { m_journal.add(w ? "core waiting" : "core failed"); }
    // The fraction becomes a whole percentage, cut off and not rounded; 0.5 gives 50.
    void setMixUploadProgress(float p) override { m_journal.add("core progress " + std::to_string(int(p * 100))); }
    void onMixUploadFinished() override { m_journal.add("core finished"); }
    void finishMixUpload(bool reset) override { m_journal.add(reset ? "core finish reset" : "core finish"); }
    void deleteMixUploadFiles() override { m_journal.add("core delete files"); }
    void setMixcloudAccessToken(const std::string& t) override { m_journal.add("core token " + t); }
    void setMixcloudUserMetadata(const std::string& n, const std::string& u, int m, int f) override
    {
        m_journal.add("core profile " + n + "|" + u + "|" + std::to_string(m) + "|" + std::to_string(f));
    }
    void postMixcloudUserInfo() override { m_journal.add("core post user info"); }
    bool isMixUploadRunning() const override { return running; }
    bool isMixUploadPending() const override { return pending; }
    // Leaves out the metadata file on purpose of contrast with the direct requests: an upload
    // built from this shows an empty field, "mix.m4a||Friday".
    zo::vekit::UIMessage buildMixUploadRequest() override
    {
        zo::vekit::UIMessage request(245);
        request.setString("mixfilename", "/r/mix.m4a");
        request.setString("textstring", "Friday");
        request.setString("mixcloudaccesstoken", "tok");
        return request;
    }
    void postUIMessage(const zo::vekit::UIMessage& message) override
    {
        // -1 marks a message without an "enable" value. "error" is printed just when the message
        // has it, which tells a login answer with error 0 from a logout message that has none.
        int enable = -1, error = -1;
        message.getInt("enable", enable);
        bool hasError = message.getInt("error", error);
        m_journal.add("ui " + std::to_string(message.getType()) + " enable " + std::to_string(enable)
            + (hasError ? " error " + std::to_string(error) : ""));
    }
    void logEvent(const std::string& name) override { m_journal.add("event " + name); }
    bool running = false;
    bool pending = false;

private:
    Journal& m_journal;
};

class FakeTimers : public zo::kesk::UploadTimers {
public:
    int startRepeating(double seconds, std::function<void()> tick) override
    {
        EXPECT_EQ(seconds, 5.0);
        // Ids start at 1 and are not reused.
        ticks[++lastId] = std::move(tick);
        return lastId;
    }
    void cancel(int id) override { ticks.erase(id); }
    void fireAll()
    {
        // A tick may cancel its own timer, which erases it from the map. The copy keeps the loop
        // and the running function valid, and the count check skips timers that an earlier tick
        // has cancelled.
        auto copy = ticks;
        for (auto& [id, tick] : copy)
            if (ticks.count(id))
                tick();
    }
    std::map<int, std::function<void()>> ticks;
    int lastId = 0;
};

// The order of the members matters: client and core hold a reference to the journal, and the
// bridge is built last from all the others and so destroyed first.
class UploadBridge : public ::testing::Test {
protected:
    Journal journal;
    FakeClient client { journal };
    FakeCore core { journal };
    FakeTimers timers;
    bool online = true;
    bool background = true;
    MixUploadBridge bridge { core, &client, timers, [this] { return online; }, [this] { return background; } };
};

TEST_F(UploadBridge, UploadRequestGoesToTheClientAndWaitsWhenOffline)
{
    zo::vekit::UIMessage request(245);
    request.setString("mixfilename", "/r/mix.m4a");
    request.setString("metadatafilename", "/r/mix.xml");
    request.setString("textstring", "Friday");
    request.setString("mixcloudaccesstoken", "tok");
    bridge.beginUpload(request);
    online = false;
    // Being offline does not hold the request back: it reaches the client as before, and the core
    // is then told that the upload waits.
    bridge.beginUpload(request);
    bridge.uploadProgress(0.5);
    EXPECT_THAT(journal.take(),
        ElementsAre("client upload /r/mix.m4a|/r/mix.xml|Friday|tok", "client upload /r/mix.m4a|/r/mix.xml|Friday|tok",
            "core waiting", "core progress 50"));
}

TEST_F(UploadBridge, UploadOutcomes)
{
    LogCapture log;
    // Serves two checks: the profile request after a success must carry this token, and no log
    // line may contain it.
    client.token = "tok";
    bridge.uploadFinished(1);
    // On success the files are deleted last, after the core has finished the upload and the
    // profile has been requested again.
    EXPECT_THAT(journal.take(),
        ElementsAre("core finished", "core finish", "event Mixcloud: Successful Mix Upload", "client profile tok",
            "core delete files"));
    // A result of 0 is handled like uploadFailed. The connection decides what the core hears:
    // online "failed", offline "waiting". Neither case deletes the files, so the mix is still
    // there afterwards.
    bridge.uploadFinished(0);
    bridge.uploadFailed();
    online = false;
    bridge.uploadFinished(0);
    bridge.uploadFailed();
    EXPECT_THAT(journal.take(), ElementsAre("core failed", "core failed", "core waiting", "core waiting"));
    for (const std::string& line : log.take())
        EXPECT_EQ(line.find("tok"), std::string::npos) << line;
}

TEST_F(UploadBridge, LoginAndLogout)
{
    zo::vekit::UIMessage login(247);
    login.setBool("enable", true);
    bridge.login(login);
    // A message without "enable" counts as a logout. The client logs out, the core's token is
    // replaced by an empty one, which is why "core token " ends in a space, and the UI is told.
    bridge.login(zo::vekit::UIMessage(247));
    EXPECT_THAT(journal.take(), ElementsAre("client login", "client logout", "core token ", "ui 248 enable 0"));

    client.token = "new";
    bridge.loginFinished(1);
    EXPECT_THAT(journal.take(),
        ElementsAre("ui 248 enable 1 error 0", "client profile new", "core token new", "event Mixcloud: Logged in"));
    // A result other than 1 is a failed login: one message with error 1, no profile request and no
    // token for the core.
    bridge.loginFinished(7);
    EXPECT_THAT(journal.take(), ElementsAre("ui 248 enable 0 error 1"));

    LogCapture log;
    // The two escaped bytes are one UTF-8 character outside ASCII. The login still succeeds and
    // the profile is requested; what is missing is the "core token" line.
    client.token = "t\xc3\xa9";
    bridge.loginFinished(1);
    EXPECT_THAT(journal.take(),
        ElementsAre("ui 248 enable 1 error 0", "client profile t\xc3\xa9",
            "event Mixcloud: Logged in")); // not stored
    EXPECT_EQ(log.count("not ASCII"), 1);
}

TEST_F(UploadBridge, ProfileRequestsAndAnswers)
{
    zo::vekit::UIMessage shown(255);
    shown.setString("mixcloudaccesstoken", "stored");
    bridge.preferencesShown(shown);
    client.token = "client";
    bridge.preferencesShown(zo::vekit::UIMessage(255));
    client.token.clear();
    bridge.preferencesShown(zo::vekit::UIMessage(255));
    online = false;
    bridge.preferencesShown(shown);
    // Four calls, three lines. The first uses the token in the message, the second falls back on
    // the client's, the third finds neither and just posts the user info. The fourth is offline
    // and does nothing, although its message has a token.
    EXPECT_THAT(journal.take(), ElementsAre("client profile stored", "client profile client", "core post user info"));

    // A profile is stored whole or not at all. A missing name or follower count, a count that is
    // no number or empty, and 99999999999, which is beyond the 2147483647 of a 32-bit int, each
    // leave the core without any call.
    struct Case {
        std::map<std::string, std::string> profile;
        bool stored;
    } cases[] = {
        { { { "name", "Ann" }, { "username", "ann" }, { "cloudcast_count", "12" }, { "follower_count", "3" } }, true },
        { { { "name", "Ann" }, { "username", "ann" }, { "cloudcast_count", "12" } }, false },
        { { { "username", "ann" }, { "cloudcast_count", "12" }, { "follower_count", "3" } }, false },
        { { { "name", "Ann" }, { "username", "ann" }, { "cloudcast_count", "twelve" }, { "follower_count", "3" } },
            false },
        { { { "name", "Ann" }, { "username", "ann" }, { "cloudcast_count", "" }, { "follower_count", "3" } }, false },
        { { { "name", "Ann" }, { "username", "ann" }, { "cloudcast_count", "99999999999" }, { "follower_count", "3" } },
            false },
    };
    for (const Case& c : cases) {
        client.profile = c.profile;
        bridge.userMetadataFinished(1);
        EXPECT_EQ(journal.take(),
            c.stored ? std::vector<std::string> { "core profile Ann|ann|12|3" } : std::vector<std::string> {});
    }
    // A failed profile request still posts the user info.
    bridge.userMetadataFinished(0);
    EXPECT_THAT(journal.take(), ElementsAre("core post user info"));
}

TEST_F(UploadBridge, CancelAndTheBackgroundTransitionTimer)
{
    bridge.cancelUpload();
    EXPECT_THAT(journal.take(), ElementsAre("client cancel", "core delete files"));

    core.pending = true;
    bridge.startTransitionTimer();
    bridge.startTransitionTimer();
    EXPECT_EQ(timers.ticks.size(), 1u); // one timer, fired at once without starting anything
    EXPECT_TRUE(journal.take().empty());
    // A pending mix alone started nothing. Now that the core also reports running, the next tick
    // sends the request the core builds, and the timer ends itself.
    core.running = true;
    timers.fireAll();
    EXPECT_THAT(journal.take(), ElementsAre("client upload /r/mix.m4a||Friday|tok"));
    EXPECT_FALSE(bridge.transitionTimerRunning());

    core.running = false;
    bridge.startTransitionTimer();
    // The mix is still pending here, so it is the background flag that decides.
    background = false;
    timers.fireAll(); // the application came back: stop, start nothing
    EXPECT_FALSE(bridge.transitionTimerRunning());
    EXPECT_TRUE(journal.take().empty());

    background = true;
    bridge.startTransitionTimer();
    // Ends the timer without waiting for a tick; the fake's map shows that it was really
    // cancelled.
    bridge.uploadEnded(); // 258
    EXPECT_TRUE(timers.ticks.empty());
}

// With a null client, uploads and logins leave no trace, not even the token reset and UI message
// of a logout. Work that concerns the core alone goes on: cancelling deletes the files, and a
// finished profile request posts the user info although there is no profile to read.
TEST(UploadBridgeWithoutClient, SkipsEveryClientCall)
{
    Journal journal;
    FakeCore core { journal };
    FakeTimers timers;
    MixUploadBridge bridge { core, nullptr, timers, [] { return true; }, [] { return true; } };
    bridge.beginUpload(zo::vekit::UIMessage(245));
    bridge.login(zo::vekit::UIMessage(247));
    bridge.cancelUpload();
    bridge.userMetadataFinished(1);
    EXPECT_THAT(journal.take(), ElementsAre("core delete files", "core post user info"));
}

} // namespace
