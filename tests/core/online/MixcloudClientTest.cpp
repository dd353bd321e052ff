/*
 * Runs the Mixcloud client through sign-in, profile fetch and upload against a fake service on
 * this machine, then checks the delegate callbacks, the requests the server saw and the captured
 * log. A test starts a workflow on the manager and then calls poll() until the expected callbacks
 * have arrived. Callbacks land as text in one list that grows for the whole test, so a test with
 * several steps waits for one call, then two, then three. A return address is accepted only after
 * a sign-in has been started, because it must bring back the state which that sign-in sent out.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "SoundCloudTestSupport.h"
#include "core/library/history/TracklistFile.h"
#include "core/online/LOMA_MixCloudHTTPManager.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileUtils.h"

using testing_support::FakeOnlineService;
using testing_support::ScriptedResponse;
using zo::kesk::LOMA_MixCloudHTTPManager;
using zo::vekit::String;

namespace {

// Serves as both delegates and turns a callback into one string made of kind, status and text,
// such as "upload 1 SUCCESSFULLY UPLOADED FILE". Status 1 stands for success and 0 for failure in
// these tests, so one string comparison covers kind, result and wording.
struct Completion : zo::kesk::LOMA_MixCloudUploadCompletionDelegate, zo::kesk::LOMA_NetworkErrorDelegate {
    void loginFinishedWithStatus(int64_t status, const String& text) override
    {
        calls.push_back("login " + std::to_string(status) + " " + text.toStdString());
    }
    void userMetadataFinishedWithStatus(int64_t status, const String& text) override
    {
        calls.push_back("metadata " + std::to_string(status) + " " + text.toStdString());
    }
    void uploadFinishedWithStatus(int64_t status, const String& text) override
    {
        calls.push_back("upload " + std::to_string(status) + " " + text.toStdString());
    }
    // This callback has no status or text, so it leaves a bare word. It still lengthens the list
    // and therefore counts towards pollUntil.
    void uploadFailed() override { calls.push_back("uploadFailed"); }
    std::vector<std::string> calls;
};

// Sets up one manager with its own scratch home folder, fake service and delegates, so no
// requests, files or callbacks carry over from one fixture to the next.
struct MixcloudFixture {
    MixcloudFixture()
        : map(std::make_shared<zo::kesk::DirectoryMap>(String(home.path()), String()))
    {
        // Without the environment variable the resources are looked up under the current
        // directory, so the tests then have to be started from the source root.
        const char* source = std::getenv("TURNOVA_SOURCE_DIR");
        zo::vekit::Bundle::setMain(std::make_shared<zo::vekit::Bundle>(
            String(std::string(source != nullptr ? source : ".") + "/resources"), String("test")));
        // Writing a placeholder file brings the cache folder into being; writeRecording later puts
        // the track list there.
        home.write("Library/Caches/.keep", "");
        // Both the API and the sign-in addresses point at the same fake server, so its request
        // list holds the traffic of all workflows in the order it came.
        config.apiBase = String(service.baseUrl());
        config.authBase = String(service.baseUrl());
        manager = std::make_unique<LOMA_MixCloudHTTPManager>(config, map);
        manager->setDelegate(&completion);
        manager->setErrorDelegate(&completion);
        manager->setUrlOpener(&opener);
    }
    // Waits until the list holds at least the given number of callbacks, counted from the start of
    // the fixture and not from this call. It polls before it checks, sleeps 1 ms between rounds
    // and returns false after 20 seconds, so a lost callback fails the test instead of hanging it.
    bool pollUntil(size_t calls)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            manager->poll();
            if (completion.calls.size() >= calls) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Gives method and path without the query, which would bring the access token into the
    // comparison. With no '?' find returns npos and substr keeps the whole target.
    std::vector<std::string> paths()
    {
        std::vector<std::string> out;
        for (const auto& request : service.server().requests()) {
            out.push_back(request.method + " " + request.target.substr(0, request.target.find('?')));
        }
        return out;
    }
    // Starts a sign-in and cuts the state out of the page address handed to the opener. The 6 is
    // the length of "state=", and everything after it is taken, so the state has to be the last
    // parameter: "...&state=abc" gives "abc".
    std::string signIn()
    {
        manager->startMixcloudLoginWorkflow();
        const std::string page = opener.opened.back();
        return page.substr(page.find("state=") + 6);
    }
    // Creates the two files an upload needs and returns the path of the recording. The file name
    // holds double quotes on purpose, since it ends up inside a quoted filename field. The second
    // track starts at 95, the number the upload test looks for in its section.
    std::string writeRecording()
    {
        const std::string recording = home.write("Documents/My \"Mix\".ogg", std::string(70000, 'r'));
        std::vector<zo::kesk::MixRecordItem> items { { String("Song A"), String("Ann"), 0, 1, 1 },
            { String("Song B"), String("Bo"), 95, 2, 11 } };
        zo::kesk::writeTracklistFile(String(home / "Library/Caches/TempUpload.xml"), items);
        return recording;
    }

    // The order of these members matters. The map is built from the home path, so home comes
    // first; the manager comes last and is destroyed first, while the delegates and the opener it
    // was given still exist.
    testing_support::ScratchFolder home;
    FakeOnlineService service;
    std::shared_ptr<zo::kesk::DirectoryMap> map;
    zo::kesk::MixcloudConfig config;
    Completion completion;
    online_test::RecordingUrlOpener opener;
    std::unique_ptr<LOMA_MixCloudHTTPManager> manager;
};

} // namespace

TEST(MixcloudClient, LoginTakesTheCodeOnlyWithItsState)
{
    testing_support::LogCapture log;
    MixcloudFixture f;
    const std::string state = f.signIn();
    const std::string page = f.opener.opened.back();
    // A reverse search limited to position 0 can match only at the start, so this is a prefix
    // test.
    EXPECT_EQ(page.rfind(f.service.baseUrl() + "/oauth/authorize?client_id=BLRc08rxcOo877LN3s", 0), 0u) << page;
    EXPECT_NE(page.find("redirect_uri=zo%3A%2F%2Fmixcloud-oauth-step"), std::string::npos);
    EXPECT_EQ(state.size(), 36u);

    // One address has no state and the next has a wrong one. Neither may start a token request,
    // and neither may use up the state that the real answer below still needs.
    f.manager->startMixcloudAccessTokenGenerationWithURL(String("zo://mixcloud-oauth-step?code=evil99"));
    f.manager->startMixcloudAccessTokenGenerationWithURL(String("zo://mixcloud-oauth-step?code=evil99&state=x"));
    EXPECT_EQ(f.manager->currentRequest(), nullptr);

    f.manager->startMixcloudAccessTokenGenerationWithURL(
        String("zo://mixcloud-oauth-step?code=ab12CD-tail&state=" + state));
    // The code ends at the first character that is not part of it, here the dash, so "ab12CD-tail"
    // becomes "ab12CD". It can be read at once, before the token request has finished.
    EXPECT_EQ(f.manager->oAuthCode().toStdString(), "ab12CD");
    ASSERT_TRUE(f.pollUntil(1));
    EXPECT_EQ(f.completion.calls[0], "login 1 OK on kLOMA_KeyAccessToken");
    EXPECT_EQ(f.manager->accessToken().toStdString(), FakeOnlineService::kMixcloudToken);
    const auto requests = f.service.server().requests();
    // Exactly one request shows that the two refused addresses never reached the server.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].target.find("code=ab12CD"), std::string::npos);
    EXPECT_NE(requests[0].target.find("client_secret=3ctMh0xnL9N5pphlelp84Nqyr2xTTOXq"), std::string::npos);
    EXPECT_TRUE(f.manager->pendingActions().empty()); // the metadata workflow waits for its caller

    // The code and the token went through the client in this test, so their absence from the log
    // is a real result.
    for (const auto& line : log.take()) {
        EXPECT_EQ(line.find("ab12CD"), std::string::npos) << line;
        EXPECT_EQ(line.find(FakeOnlineService::kMixcloudToken), std::string::npos) << line;
        EXPECT_EQ(line.find("3ctMh0xnL9N5pphlelp84Nqyr2xTTOXq"), std::string::npos) << line;
    }
}

// Return addresses come from any program: a state of a megabyte (which
// overflowed the stack of a backtracking matcher) is one log line, and the
// sign-in still waits for its own state.
TEST(MixcloudClient, HugeReturnAddressIsDroppedWithOneLine)
{
    testing_support::LogCapture log;
    MixcloudFixture f;
    const std::string state = f.signIn();
    // Empties the capture, so that the two lines counted below come from the two huge addresses
    // and not from the sign-in.
    log.take();
    f.manager->startMixcloudAccessTokenGenerationWithURL(
        String("zo://mixcloud-oauth-step?code=abc&state=" + std::string(1 << 20, 'x')));
    // This address carries the right state behind a megabyte of '&'. It is dropped all the same,
    // so length is decided before the parameters count.
    f.manager->startMixcloudAccessTokenGenerationWithURL(
        String("zo://mixcloud-oauth-step?code=abc&" + std::string(1 << 20, '&') + "state=" + state));
    EXPECT_EQ(f.manager->currentRequest(), nullptr);
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("bytes dropped (longer than any sign-in answer)"), std::string::npos) << lines[0];
    // A parameter named like another's tail is not that one.
    f.manager->startMixcloudAccessTokenGenerationWithURL(String("zo://x?xstate=" + state + "&code=abc"));
    EXPECT_EQ(f.manager->currentRequest(), nullptr);
    // Text after '#' is the fragment and not the query, so a correct state placed there does not
    // count.
    f.manager->startMixcloudAccessTokenGenerationWithURL(String("zo://x?code=abc#&state=" + state));
    EXPECT_EQ(f.manager->currentRequest(), nullptr);
    // The state is still valid after four refused addresses. The parameters may come in either
    // order, "xcode" is not taken for "code", and the fragment is cut off, which leaves "ok1".
    f.manager->startMixcloudAccessTokenGenerationWithURL(String("zo://x?xcode=evil&state=" + state + "&code=ok1#f"));
    EXPECT_EQ(f.manager->oAuthCode().toStdString(), "ok1");
}

// One call runs three requests in a row: the account, then the profile page by user name, then the
// picture. The delegate hears of it once, after the last step.
TEST(MixcloudClient, MetadataWorkflowFillsProfileAndPicture)
{
    MixcloudFixture f;
    f.manager->startMixcloudUserMetadataWorkflow(String(FakeOnlineService::kMixcloudToken));
    ASSERT_TRUE(f.pollUntil(1));
    EXPECT_EQ(f.completion.calls[0], "metadata 1 SUCCESSFULLY OBTAINED PROFILE PICTURE");
    EXPECT_EQ(f.paths(), (std::vector<std::string> { "GET /me/", "GET /djfake/", "GET /mixcloud-pic.png" }));
    EXPECT_EQ(f.manager->uProfileInfo().at("name"), "DJ Fake");
    // The profile map holds text, so a count is compared as "3" and not as a number.
    EXPECT_EQ(f.manager->uProfileInfo().at("cloudcast_count"), "3");
    EXPECT_TRUE(zo::vekit::fileExists(f.map->getMixcloudProfilePicPath()));
    EXPECT_FALSE(f.manager->uProfilePictureData().empty());
}

TEST(MixcloudClient, UploadPostsEveryPart)
{
    testing_support::LogCapture log;
    MixcloudFixture f;
    const std::string recording = f.writeRecording();
    f.manager->uploadSong(String(recording), String(f.home / "Library/Caches/TempUpload.xml"), String("Friday Mix"),
        String(FakeOnlineService::kMixcloudToken));
    ASSERT_TRUE(f.pollUntil(1));
    EXPECT_EQ(f.completion.calls[0], "upload 1 SUCCESSFULLY UPLOADED FILE");
    EXPECT_EQ(log.count("Result says: YES"), 1);
    const auto requests = f.service.server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, std::string("/upload/?access_token=") + FakeOnlineService::kMixcloudToken);
    const std::string& body = requests[0].body;
    // The strings span the end of the part header, the blank line and the value, so a value under
    // the wrong name would not match. Sections are numbered from 0, which puts the second track
    // under sections-1. The quotes in the recording's name are gone: My "Mix".ogg is sent as My
    // Mix.ogg.
    for (const std::string part :
        { "name=\"sections-0-song\"\r\n\r\nSong A\r\n", "name=\"sections-1-artist\"\r\n\r\nBo\r\n",
            "name=\"sections-1-start_time\"\r\n\r\n95\r\n", "name=\"name\"\r\n\r\nFriday Mix\r\n",
            "name=\"percentage_music\"\r\n\r\n100\r\n", "name=\"tags-0-tag\"\r\n\r\nTurnovaDJ\r\n",
            "name=\"picture\"; filename=\"picture.png\"\r\nContent-Type: image/png\r\n",
            "name=\"mp3\"; filename=\"My Mix.ogg\"\r\nContent-Type: application/octet-stream\r\n\r\n" }) {
        EXPECT_NE(body.find(part), std::string::npos) << part;
    }
    // Finding all 70000 bytes in one run shows that the recording was sent whole, with nothing put
    // in between.
    EXPECT_NE(body.find(std::string(70000, 'r')), std::string::npos);
    // These are the first four bytes of the PNG signature, so the picture part holds real image
    // data and not just a header.
    EXPECT_NE(body.find("\x89PNG"), std::string::npos);
    EXPECT_EQ(log.count("Upload: a track list of 2 entries\n"), 1);
    for (const auto& line : log.take()) {
        EXPECT_EQ(line.find(FakeOnlineService::kMixcloudToken), std::string::npos) << line;
        for (const char* personal : { "Song A", "Song B", "Ann" })
            EXPECT_EQ(line.find(personal), std::string::npos) << line;
    }
}

// The whole of sign-in, profile, upload and a refused redirect: nothing of
// the token, the code, the client secret or the track list reaches the log.
TEST(MixcloudClient, TheLogOfTheWholeFlowHoldsNoSecretOrTrackList)
{
    testing_support::LogCapture log;
    MixcloudFixture f;
    const std::string state = f.signIn();
    f.manager->startMixcloudAccessTokenGenerationWithURL(String("zo://mixcloud-oauth-step?code=ab12CD&state=" + state));
    ASSERT_TRUE(f.pollUntil(1));
    f.manager->startMixcloudUserMetadataWorkflow(f.manager->accessToken());
    ASSERT_TRUE(f.pollUntil(2));
    const std::string recording = f.writeRecording();
    f.manager->uploadSong(String(recording), String(f.home / "Library/Caches/TempUpload.xml"), String("Friday Mix"),
        f.manager->accessToken());
    ASSERT_TRUE(f.pollUntil(3));
    // A second server on this machine differs from the service by its port, which is enough to
    // make the redirect a foreign one. Its address repeats the token, so logging the redirect
    // target in full would be caught below.
    testing_support::LoopbackHttpServer elsewhere;
    f.service.setOverride("/upload/",
        ScriptedResponse::redirect(
            elsewhere.url(std::string("/x/?access_token=") + FakeOnlineService::kMixcloudToken)));
    f.manager->uploadSong(String(recording), String(f.home / "Library/Caches/TempUpload.xml"), String("Friday Mix"),
        f.manager->accessToken());
    ASSERT_TRUE(f.pollUntil(4));
    EXPECT_EQ(f.completion.calls[2], "upload 1 SUCCESSFULLY UPLOADED FILE");
    const std::vector<std::string> lines = log.take();
    // Without a minimum number of lines the search below would also pass on an empty log.
    EXPECT_GT(lines.size(), 5u);
    for (const auto& line : lines) {
        for (const std::string& secret : { std::string(FakeOnlineService::kMixcloudToken), std::string("ab12CD"),
                 std::string("3ctMh0xnL9N5pphlelp84Nqyr2xTTOXq"), std::string("Song A"), std::string("Song B") })
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

// Profile and metadata answers hold the account's data, and a hostile
// service could write whole log lines with them: the log gets their size and
// status.
// Their picture address is fetched only when it is public.
TEST(MixcloudClient, AnswersAreLoggedBySizeAndPrivatePicturesAreNotFetched)
{
    testing_support::LogCapture log;
    MixcloudFixture f;
    testing_support::LoopbackHttpServer inside;
    inside.answer("/latest/meta-data", ScriptedResponse::ok("secret", "image/png"));
    // The doubled backslashes leave JSON escapes in the answer. Once decoded they become a line
    // break and a terminal escape character, which could start a false line if the text were
    // logged.
    const std::string profile = "{\"username\":\"djfake\",\"email\":\"dj@example.org\",\"bio\":\"x\\nFORGED: "
                                "signed in\\u001b[2J\"}";
    f.service.setOverride("/me/", ScriptedResponse::ok(profile, "application/json"));
    f.service.setOverride("/djfake/",
        ScriptedResponse::ok("{\"username\":\"djfake\",\"email\":\"dj@example.org\",\"pictures\":{\"320wx320h\":\""
                + inside.url("/latest/meta-data") + "\"}}",
            "application/json"));
    f.manager->startMixcloudUserMetadataWorkflow(String(FakeOnlineService::kMixcloudToken));
    ASSERT_TRUE(f.pollUntil(1));
    // A picture that is not fetched ends the workflow with status 0, even though both earlier
    // answers were accepted.
    EXPECT_EQ(f.completion.calls[0], "metadata 0 FAILED on kLOMA_KeyGetMixcloudUserPicture");
    EXPECT_TRUE(inside.requests().empty());
    const std::vector<std::string> lines = log.take();
    // The number logged is the size of the raw answer, before any escapes in it are decoded.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                  "Mixcloud profile: an answer of " + std::to_string(profile.size()) + " bytes, HTTP status 200\n"),
        1);
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("dj@example.org"), std::string::npos) << line;
        EXPECT_EQ(line.find("FORGED"), std::string::npos) << line;
    }
}

// A picture on the service's own host is fetched as it is, but a redirect
// there leads nowhere: once it was followed unchecked to this machine.
TEST(MixcloudClient, APictureOnTheServicesHostIsNotRedirectedElsewhere)
{
    MixcloudFixture f;
    testing_support::LoopbackHttpServer inside;
    inside.answer("/latest/meta-data", ScriptedResponse::ok("secret", "image/png"));
    f.service.setOverride("/mixcloud-pic.png", ScriptedResponse::redirect(inside.url("/latest/meta-data")));
    f.manager->startMixcloudUserMetadataWorkflow(String(FakeOnlineService::kMixcloudToken));
    ASSERT_TRUE(f.pollUntil(1));
    // The picture itself was requested, so the empty list of the other server means the redirect
    // was refused and not that the workflow stopped earlier.
    EXPECT_EQ(f.paths().back(), "GET /mixcloud-pic.png");
    EXPECT_TRUE(inside.requests().empty());
}

TEST(MixcloudClient, UploadRepliesWithoutSuccessFail)
{
    // All three replies arrive as ordinary successful HTTP answers: one lacks the success field,
    // one is not JSON and one says false. The HTTP status alone must therefore not count as a
    // successful upload.
    for (const char* reply :
        { "{\"result\":{\"message\":\"x\"}}", "<html>502</html>", "{\"result\":{\"success\":false}}" }) {
        MixcloudFixture f;
        f.service.setOverride("/upload/", ScriptedResponse::ok(reply));
        const std::string recording = f.writeRecording();
        f.manager->uploadSong(
            String(recording), String(f.home / "Library/Caches/TempUpload.xml"), String("Mix"), String("t"));
        ASSERT_TRUE(f.pollUntil(1));
        EXPECT_EQ(f.completion.calls[0], "upload 0 FAILED on step 4") << reply;
    }
}

TEST(MixcloudClient, AFailedMetadataStepDoesNotHoldBackTheUpload)
{
    MixcloudFixture f;
    // An answer without a user name ends the workflow at its first step. The steps queued behind
    // it must be cleared, because the upload below has to start on an idle manager.
    f.service.setOverride("/me/", ScriptedResponse::ok("{\"nousername\":1}"));
    f.manager->startMixcloudUserMetadataWorkflow(String("t"));
    ASSERT_TRUE(f.pollUntil(1));
    EXPECT_EQ(f.completion.calls[0], "metadata 0 FAILED on kLOMA_KeyGetUserProfileInfo");
    EXPECT_TRUE(f.manager->pendingActions().empty());

    const std::string recording = f.writeRecording();
    f.manager->uploadSong(
        String(recording), String(f.home / "Library/Caches/TempUpload.xml"), String("Mix"), String("t"));
    ASSERT_TRUE(f.pollUntil(2));
    EXPECT_EQ(f.completion.calls[1], "upload 1 SUCCESSFULLY UPLOADED FILE");
    EXPECT_EQ(f.paths().back(), "POST /upload/");
}

TEST(MixcloudClient, TransportFailuresReachTheDelegate)
{
    MixcloudFixture f;
    zo::kesk::MixcloudConfig closed;
    // Nothing is expected to listen on port 1, so the connection is refused at once. The fixture's
    // manager talks to a live server, which is why this test builds its own and repeats the
    // polling loop for it.
    closed.apiBase = String("http://127.0.0.1:1");
    closed.authBase = String("http://127.0.0.1:1");
    LOMA_MixCloudHTTPManager manager(closed, f.map);
    Completion completion;
    manager.setDelegate(&completion);
    manager.setErrorDelegate(&completion);
    manager.startMixcloudUserMetadataWorkflow(String("t"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (completion.calls.empty() && std::chrono::steady_clock::now() < end) {
        manager.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Exactly one callback may arrive: the failed first step must not be followed by reports for
    // the steps that never ran.
    ASSERT_EQ(completion.calls.size(), 1u);
    EXPECT_EQ(completion.calls[0], "metadata 0 FAILED on kLOMA_KeyGetUserProfileInfo");
    EXPECT_TRUE(manager.pendingActions().empty());
}

TEST(MixcloudClient, CancelledUploadIsSentAgain)
{
    MixcloudFixture f;
    ScriptedResponse slow = ScriptedResponse::ok("{\"result\":{\"success\":true}}");
    // The server takes the request but holds back its answer from the first byte, which keeps the
    // upload running until it is cancelled.
    slow.stallAfter = 0;
    f.service.setOverride("/upload/", slow);
    const std::string recording = f.writeRecording();
    f.manager->uploadSong(
        String(recording), String(f.home / "Library/Caches/TempUpload.xml"), String("Mix"), String("t"));
    // Cancelling has to hit a transfer in progress, so the test first waits until the server has
    // the request.
    f.service.server().waitForRequests(1);
    f.manager->cancelRequest();
    // Cancelling does not end the transfer at once. Only when the manager is idle does the poll
    // below show that a cancelled upload reports nothing, neither success nor failure.
    while (f.manager->isBusy()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    f.manager->poll();
    EXPECT_TRUE(f.completion.calls.empty());
    // Lets the server answer again, since the same scripted reply also serves the second upload.
    f.service.server().resume();
    f.manager->uploadSong(
        String(recording), String(f.home / "Library/Caches/TempUpload.xml"), String("Mix"), String("t"));
    ASSERT_TRUE(f.pollUntil(1));
    EXPECT_EQ(f.completion.calls[0], "upload 1 SUCCESSFULLY UPLOADED FILE");
    const auto requests = f.service.server().requests();
    ASSERT_EQ(requests.size(), 2u);
    // Equal targets show that the second attempt was sent in full to the same address, with
    // nothing left over from the cancelled one.
    EXPECT_EQ(requests[1].target, requests[0].target);
}
