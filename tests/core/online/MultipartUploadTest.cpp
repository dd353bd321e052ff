/*
 * Checks the HTTP request class from the choice of a multipart boundary to the end of the
 * transfer, against scripted servers on this machine. An upload goes through three phases: the
 * data is scanned for an id it does not contain, the body is packed into a file, and that file is
 * sent. The Recorder is attached before sendRequest and collects the result while the test polls.
 * The later tests cover progress values, memory use, which redirects are followed, what is logged
 * about them, and the time limits that end slow or silent transfers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/online/CurlWebOptions.h"
#include "core/online/LOMA_HTTPContentPull.h"
#include "core/online/SegmentHash.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/TestCertificateAuthority.h"

using testing_support::LoopbackHttpServer;
using testing_support::ScriptedResponse;
using zo::kesk::LOMA_HTTPContentPull;
using zo::kesk::SegmentHash;
using zo::vekit::String;

namespace {

// Feeds the data in one piece and returns the chosen id as hex, two digits for a byte: "4130" is
// the text "A0". finish() has to come before the id is read.
std::string scan(const std::string& data)
{
    SegmentHash hash;
    hash.addBytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    hash.finish();
    return hash.hexString();
}

// Binary mode keeps line ends and zero bytes as they are, which the exact comparison of body files
// depends on.
std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Plays all three delegate roles for one request and keeps what they report. The two counters tell
// success from failure and also show a callback that comes twice.
struct Recorder : zo::kesk::LOMA_HTTPContentPullDelegate,
                  zo::kesk::LOMA_NetworkTaskProgressDelegate,
                  zo::kesk::LOMA_NetworkErrorDelegate {
    void contentIsReady(const std::string& body, const std::vector<std::string>&,
        const std::map<std::string, std::string>& headers, const String& key) override
    {
        data = body;
        replyHeaders = headers;
        // The parameter hides the member of the same name, hence the explicit this.
        this->key = key.toStdString();
        ++ready;
    }
    void updateUploadProgressTo(double progress, uint32_t) override { progresses.push_back(progress); }
    void uploadFailed() override { ++failed; }

    void attach(LOMA_HTTPContentPull& request)
    {
        request.setDelegate(this);
        request.setProgressDelegate(this);
        request.setErrorDelegate(this);
    }
    // Returns true on success and on failure alike, so the caller still has to check which counter
    // moved. The counters are not reset here: with an old result in place it returns after a
    // single poll. False means that nothing came within 20 seconds.
    bool pollUntilDone(LOMA_HTTPContentPull& request)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            request.poll();
            if (ready > 0 || failed > 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::string data, key;
    std::map<std::string, std::string> replyHeaders;
    std::vector<double> progresses;
    int ready = 0;
    int failed = 0;
};

} // namespace

TEST(SegmentHash, ChoosesAnIdTheDataDoesNotHold)
{
    EXPECT_EQ(scan(""), "4130");
    // The id is made of capitals and digits. The lower-case letters and the digits here contain no
    // "A0", so the first choice stands.
    EXPECT_EQ(scan("bcdefg 0123 xyz"), "4130");
    // A, then the 35 tokens other than Z once each (A included), then one more byte.
    std::string data = "A";
    // The loop adds 25 letters and 10 digits, which with the leading "A" makes the 36 bytes
    // checked below. Z is the one token left out, and 415A30 reads "AZ0", so the id goes on with
    // the missing one.
    for (const char* c = "ABCDEFGHIJKLMNOPQRSTUVWXY0123456789"; *c != 0; ++c) {
        data += *c;
    }
    EXPECT_EQ(data.size(), 36u);
    EXPECT_EQ(scan(data + "!"), "415A30");
    // Whatever the data, the boundary text never occurs in it.
    const std::string tricky = "A0A1A2AAAA0000" + std::string(1000, 'A');
    const std::string id = scan(tricky);
    std::string bytes;
    // The id is hex text but the data is raw, so each pair of digits is turned back into its byte
    // before the search: "41" becomes 'A'.
    for (size_t i = 0; i < id.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(id.substr(i, 2), nullptr, 16));
    }
    EXPECT_EQ(tricky.find(bytes), std::string::npos) << id;
}

TEST(MultipartUpload, BodyFileHoldsTheExactWireFormat)
{
    testing_support::ScratchFolder folder;
    LoopbackHttpServer server;
    server.answer("/upload/", ScriptedResponse::ok("{\"ok\":1}", "application/json"));
    // The length is given because the data starts with a zero byte; without it the string would
    // end there and be empty.
    const std::string file = folder.write("mix.bin", std::string("\x00\x01zz", 4));
    const std::string bodyFile = folder / "uploadStreamer.txt";
    LOMA_HTTPContentPull request(String(server.url("/upload/")), String("key"), String(bodyFile));
    request.setMultipartData("content-disposition: form-data; name=\"name\"\r\n\r\nMy Mix");
    request.setMultipartData("content-disposition: form-data; name=\"tags-0-tag\"\r\n\r\nTurnovaDJ");
    request.setFileData(String(file), "Content-Disposition: form-data; name=\"mp3\"; filename=\"mix.bin\"\r\n\r\n");
    // An empty path adds no part: the expected body below has three parts, and the word "ignored"
    // is not among them.
    request.setFileData(String(), "ignored");
    Recorder recorder;
    recorder.attach(request);
    request.sendRequest();
    ASSERT_TRUE(recorder.pollUntilDone(request));
    EXPECT_EQ(recorder.ready, 1);
    EXPECT_EQ(recorder.key, "key");
    EXPECT_EQ(recorder.data, "{\"ok\":1}");

    // A delimiter line is two dashes followed by the boundary. The header announces 28 dashes and
    // "004130", so 30 dashes stand in the body. The last six characters are "00" and the id 4130,
    // which is free because the data has no "A0".
    const std::string d = std::string(30, '-') + "004130\r\n";
    // Each part is followed by two line ends, and the closing delimiter has two more dashes after
    // the id. The comparison is byte for byte, so any change to the packing shows up here.
    const std::string expected = d + "content-disposition: form-data; name=\"name\"\r\n\r\nMy Mix\r\n\r\n" + d
        + "content-disposition: form-data; name=\"tags-0-tag\"\r\n\r\nTurnovaDJ\r\n\r\n" + d
        + "Content-Disposition: form-data; name=\"mp3\"; filename=\"mix.bin\"\r\n\r\n" + std::string("\x00\x01zz", 4)
        + "\r\n\r\n" + std::string(30, '-') + "004130--\r\n";
    EXPECT_EQ(readAll(bodyFile), expected);
    const auto requests = server.waitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The server received the same bytes as the file holds, so what is packed is also what is
    // sent.
    EXPECT_EQ(requests[0].body, expected);
    EXPECT_EQ(requests[0].headers.at("content-type"),
        "multipart/form-data; charset=utf-8; boundary=" + std::string(28, '-') + "004130");
    EXPECT_EQ(requests[0].headers.at("content-length"), std::to_string(expected.size()));
    EXPECT_EQ(requests[0].headers.at("expect"), "100-continue");
    EXPECT_EQ(request.method(), "POST");
}

TEST(MultipartUpload, GetAndUrlEncodedPost)
{
    testing_support::ScratchFolder folder;
    LoopbackHttpServer server;
    server.setHandler([](const testing_support::HttpRequestRecord&) { return ScriptedResponse::ok("done"); });
    {
        // No part and no post value was set, and that alone makes the request a GET; the method is
        // not chosen by the caller.
        LOMA_HTTPContentPull get(String(server.url("/plain")), String("g"), String(folder / "body"));
        Recorder recorder;
        recorder.attach(get);
        get.sendRequest();
        ASSERT_TRUE(recorder.pollUntilDone(get));
        EXPECT_EQ(get.method(), "GET");
    }
    {
        LOMA_HTTPContentPull post(String(server.url("/form")), String("p"), String(folder / "body"));
        // The value comes first and the key second. Space, '&' and '=' inside a value are escaped
        // as %20, %26 and %3D, so "a b&c=d" stays one value, while the plain '&' in the result
        // separates the two pairs.
        post.setPostValue(String("a b&c=d"), String("x"));
        post.setPostValue(String("2"), String("y"));
        Recorder recorder;
        recorder.attach(post);
        post.sendRequest();
        ASSERT_TRUE(recorder.pollUntilDone(post));
    }
    // The first block waits for its answer before the second one starts, so the order in this list
    // is fixed.
    const auto requests = server.waitForRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "x=a%20b%26c%3Dd&y=2");
}

TEST(MultipartUpload, ProgressSpansThreePhasesAndAResendSkipsPreparation)
{
    testing_support::ScratchFolder folder;
    const std::string file = folder.write("big.bin", std::string(4 << 20, 'q'));
    // First to a closed port: prepared, then the transfer fails.
    LOMA_HTTPContentPull request(String("http://127.0.0.1:1/up"), String("u"), String(folder / "body"));
    request.setMultipartData("content-disposition: form-data; name=\"a\"\r\n\r\n1");
    request.setFileData(String(file), "H\r\n\r\n");
    Recorder recorder;
    recorder.attach(request);
    request.sendRequest();
    ASSERT_TRUE(recorder.pollUntilDone(request));
    EXPECT_EQ(recorder.failed, 1);
    EXPECT_TRUE(request.finishedCalculatingSegmentID());
    EXPECT_TRUE(request.finishedPackingUploadStreamer());
    ASSERT_FALSE(recorder.progresses.empty());
    // The scan reports up to 0.03 and the packing up to 0.06. The connection is refused, so no
    // bytes are sent and the last value stays within the packing range.
    EXPECT_LE(recorder.progresses.front(), 0.03);
    EXPECT_GT(recorder.progresses.back(), 0.03);
    EXPECT_LE(recorder.progresses.back(), 0.06);
    const std::string packed = readAll(folder / "body");

    // The same object again: no scan, no packing (its address still refuses).
    recorder.progresses.clear();
    // The old failure has to be cleared, or pollUntilDone would return at once with the result of
    // the first attempt.
    recorder.failed = 0;
    request.sendRequest();
    ASSERT_TRUE(recorder.pollUntilDone(request));
    EXPECT_EQ(recorder.failed, 1);
    // The refused connection may give no report at all; the loop only demands that none falls into
    // the first two phases.
    for (double p : recorder.progresses) {
        EXPECT_GE(p, 0.06); // no scan or packing reports
    }
    // The packed body outlives the failed transfer unchanged, which is what allows the second
    // attempt to skip the preparation.
    EXPECT_EQ(readAll(folder / "body"), packed);
}

TEST(MultipartUpload, SendingPhaseSpansTheBytes)
{
    testing_support::ScratchFolder folder;
    const std::string file = folder.write("big.bin", std::string(8 << 20, 'q'));
    LoopbackHttpServer server;
    server.answer("/up", ScriptedResponse::ok("{}"));
    LOMA_HTTPContentPull request(String(server.url("/up")), String("u"), String(folder / "body"));
    request.setMultipartData("content-disposition: form-data; name=\"a\"\r\n\r\n1");
    request.setFileData(String(file), "H\r\n\r\n");
    Recorder recorder;
    recorder.attach(request);
    request.sendRequest();
    ASSERT_TRUE(recorder.pollUntilDone(request));
    ASSERT_EQ(recorder.ready, 1);
    std::vector<double> sending;
    for (double p : recorder.progresses) {
        // Values from 0.06 upwards belong to the sending phase; the scan and packing reports
        // before them are left out.
        if (p >= 0.06) {
            sending.push_back(p);
        }
    }
    // At least three values show that progress moves along with the 8 MiB and does not jump
    // straight to the end.
    ASSERT_GE(sending.size(), 3u);
    EXPECT_DOUBLE_EQ(sending.back(), 0.99);
    // 0.99 only once the last bytes are written, not at 86.5 per cent.
    for (size_t i = 0; i + 1 < sending.size(); ++i) {
        EXPECT_LT(sending[i], 0.99);
        EXPECT_LE(sending[i], sending[i + 1]);
    }
}

TEST(MultipartUpload, PackingALargeRecordingKeepsMemoryFlat)
{
    constexpr long long kSize = 256ll << 20; // 1 GiB in the benchmark; a quarter keeps the test quick
    testing_support::ScratchFolder folder;
    const std::string file = folder / "recording.wav";
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Extending the empty file gives it 256 MiB that read as zeros, without writing them first.
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);
    // Reads the resident memory of this process in KiB. From a line like "VmRSS:  12345 kB" the
    // first six characters are cut off; stol then skips the blanks and stops before the unit,
    // giving 12345. The result is 0 if there is no such line.
    auto residentKb = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::stol(line.substr(6));
            }
        }
        return 0L;
    };
    // Packs only: the address refuses the connection. A small run first, so
    // the thread's stack and the allocators' pools exist before measuring.
    const std::string small = folder.write("small.wav", std::string(1 << 20, 's'));
    LOMA_HTTPContentPull warmUp(String("http://127.0.0.1:1/up"), String("u"), String(folder / "body"));
    warmUp.setMultipartData("content-disposition: form-data; name=\"a\"\r\n\r\n1");
    warmUp.setFileData(String(small), "H\r\n\r\n");
    warmUp.sendRequest();
    warmUp.wait();
    LOMA_HTTPContentPull request(String("http://127.0.0.1:1/up"), String("u"), String(folder / "body"));
    request.setMultipartData("content-disposition: form-data; name=\"a\"\r\n\r\n1");
    request.setFileData(String(file), "H\r\n\r\n");
    // Taken after the warm-up has ended and before the large request starts, so the difference is
    // the growth caused by packing.
    const long before = residentKb();
    std::atomic<long> peak { before };
    request.sendRequest();
    // Samples every 5 ms while the worker runs and keeps the highest value, because memory given
    // back before the end would not show in a single reading afterwards.
    while (request.isBusy()) {
        peak = std::max(peak.load(), residentKb());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    request.wait();
    EXPECT_TRUE(request.finishedPackingUploadStreamer());
    // The limit is 8 MiB, a thirty-second of the recording, so holding the file in memory as a
    // whole would go far beyond it.
    EXPECT_LE(peak - before, 8 * 1024) << "resident growth in KiB";
    // The word struct is needed because stat is also the name of the function called below.
    struct stat info { };
    ASSERT_EQ(::stat((folder / "body").c_str(), &info), 0);
    // The body has part headers and delimiters besides the recording, so it must be larger than
    // the file. This also shows that the packing went through to the end.
    EXPECT_GT(info.st_size, kSize);
}

// Redirects: after an upload only to the request's own scheme, host and
// port (followed as a GET); a plain request never from https down to http.
TEST(MultipartUpload, RedirectsStayWithTheRequestsServer)
{
    testing_support::ScratchFolder folder;
    LoopbackHttpServer server;
    // Both servers run on this machine and differ in their port, so the port alone must be enough
    // to refuse a redirect.
    LoopbackHttpServer other;
    other.answer("/admin/reset", ScriptedResponse::ok("reset done"));
    server.answer("/upload/", ScriptedResponse::redirect(server.url("/done/")));
    server.answer("/done/", ScriptedResponse::ok("uploaded"));
    server.answer("/elsewhere/", ScriptedResponse::redirect(other.url("/admin/reset")));
    const std::string file = folder.write("mix.bin", "mix");
    struct Case {
        const char* path;
        int ready;
        const char* data;
    };
    const Case cases[] = { { "/upload/", 1, "uploaded" }, { "/elsewhere/", 0, "" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LOMA_HTTPContentPull request(String(server.url(c.path)), String("key"), String(folder / "body.txt"));
        request.setMultipartData("content-disposition: form-data; name=\"name\"\r\n\r\nMy Mix");
        request.setFileData(String(file), "Content-Disposition: form-data; name=\"mp3\"; filename=\"m\"\r\n\r\n");
        Recorder recorder;
        recorder.attach(request);
        request.sendRequest();
        ASSERT_TRUE(recorder.pollUntilDone(request));
        EXPECT_EQ(recorder.ready, c.ready);
        // Exactly one of the two callbacks is expected: a case with ready 1 needs failed 0, and
        // the other way round.
        EXPECT_EQ(recorder.failed, 1 - c.ready);
        EXPECT_EQ(recorder.data, c.data);
    }
    EXPECT_TRUE(other.requests().empty());
    const auto requests = server.requests();
    // The followed case makes two requests, /upload/ and /done/, and the refused one only its
    // first. The entry at index 1 is therefore the redirect, which went out as a GET without the
    // upload's body.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].method + " " + requests[1].target, "GET /done/");
}

// A token in the address must not reach the log with the refused redirect:
// only scheme, host, port and path are logged.
TEST(MultipartUpload, ARefusedRedirectIsLoggedWithoutItsQuery)
{
    testing_support::LogCapture log;
    testing_support::ScratchFolder folder;
    LoopbackHttpServer server;
    LoopbackHttpServer other;
    // The token is in the request's own address and again in the redirect target, so both halves
    // of the log line are put to the test.
    server.answer("/upload/", ScriptedResponse::redirect(other.url("/grab/?access_token=secret-44d0&x=1")));
    LOMA_HTTPContentPull request(
        String(server.url("/upload/?access_token=secret-44d0")), String("key"), String(folder / "body.txt"));
    request.setMultipartData("content-disposition: form-data; name=\"name\"\r\n\r\nMy Mix");
    Recorder recorder;
    recorder.attach(request);
    request.sendRequest();
    ASSERT_TRUE(recorder.pollUntilDone(request));
    EXPECT_EQ(recorder.failed, 1);
    // The expected line is built from addresses without a query, and it names the reason for the
    // refusal. It must appear exactly once.
    EXPECT_EQ(log.count("Upload: not following the redirect from " + server.url("/upload/") + " to "
                  + other.url("/grab/") + " (another host or port)\n"),
        1);
    for (const std::string& line : log.take())
        EXPECT_EQ(line.find("secret-44d0"), std::string::npos) << line;
}

// A server that takes the upload's answer a few bytes a second (above the
// old one-byte floor) ends it within its deadline instead of holding it.
TEST(MultipartUpload, ATricklingServerEndsTheUploadWithinItsDeadline)
{
    // The deadline grows with the size of the body: 10 MiB at the floor of 1024 bytes a second
    // takes 10240 seconds, and 60 are added, which gives 10300.
    const zo::kesk::TransferLimits scaled = zo::kesk::uploadLimits(zo::kesk::TransferLimits {}, 10 * 1024 * 1024);
    EXPECT_EQ(scaled.totalSeconds, 60 + 10 * 1024);
    EXPECT_EQ(scaled.floorBytesPerSecond, 1024);

    testing_support::ScratchFolder folder;
    LoopbackHttpServer server;
    ScriptedResponse trickle = ScriptedResponse::ok(std::string(100000, 'x'));
    // Four bytes every 200 ms are 20 bytes a second, so the 100000 bytes would take 5000 seconds.
    // The transfer never falls silent, yet it has to end within the short limits set below.
    trickle.trickleBytes = 4;
    trickle.trickleInterval = std::chrono::milliseconds(200);
    server.answer("/upload/", trickle);
    LOMA_HTTPContentPull request(String(server.url("/upload/")), String("key"), String(folder / "body.txt"));
    zo::kesk::TransferLimits limits;
    limits.stallSeconds = 2;
    limits.totalSeconds = 2;
    request.setTransferLimits(limits);
    request.setMultipartData("content-disposition: form-data; name=\"name\"\r\n\r\nMy Mix");
    Recorder recorder;
    recorder.attach(request);
    request.sendRequest();
    ASSERT_TRUE(recorder.pollUntilDone(request));
    EXPECT_EQ(recorder.failed, 1);
}

TEST(MultipartUpload, StalledAnswerEndsAtTheStallLimit)
{
    testing_support::ScratchFolder folder;
    LoopbackHttpServer server;
    ScriptedResponse stalled = ScriptedResponse::ok(std::string(100, 'x'));
    // The server sends 10 of the 100 bytes and then nothing more, while the connection stays open.
    stalled.stallAfter = 10;
    server.answer("/me/", stalled);
    LOMA_HTTPContentPull request(String(server.url("/me/")), String("key"), String(folder / "body.txt"));
    zo::kesk::TransferLimits limits;
    // Only the stall limit is lowered; the total limit keeps its default, so a quick end is owed
    // to the missing data.
    limits.stallSeconds = 1;
    request.setTransferLimits(limits);
    Recorder recorder;
    recorder.attach(request);
    const auto start = std::chrono::steady_clock::now();
    request.sendRequest();
    ASSERT_TRUE(recorder.pollUntilDone(request));
    EXPECT_EQ(recorder.failed, 1);
    // libcurl averages the speed over the last five seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Releases the answer that the server is still holding back.
    server.resume();
}

// A plain request follows redirects up to five times, never from https to http.
TEST(MultipartUpload, RedirectsNeverLeaveHttps)
{
    testing_support::TestCertificateAuthority authority;
    testing_support::ScratchFolder folder;
    // The test authority is unknown to the system, so its certificate goes to each request as a
    // file; without it the https connection itself would fail and no redirect would be tried.
    const std::string caFile = folder / "ca.pem";
    ASSERT_TRUE(authority.writeCertificate(caFile));
    const auto identity = authority.issueServerIdentity();
    LoopbackHttpServer secure(LoopbackHttpServer::TlsIdentity { identity.certificatePem, identity.privateKeyPem });
    LoopbackHttpServer plain;
    plain.answer("/me/", ScriptedResponse::ok("plain"));
    secure.answer("/down", ScriptedResponse::redirect(plain.url("/me/")));
    secure.answer("/same", ScriptedResponse::redirect(secure.url("/me/")));
    secure.answer("/me/", ScriptedResponse::ok("secure"));
    // Builds a chain from /loop0 to /loop7, which takes seven redirects and so exceeds the five
    // that are followed.
    for (int i = 0; i < 7; ++i) {
        secure.answer(
            "/loop" + std::to_string(i), ScriptedResponse::redirect(secure.url("/loop" + std::to_string(i + 1))));
    }
    struct Case {
        const char* path;
        const char* data; // empty: refused
    };
    // The first case stays on https and succeeds. The second would drop to http, and the third
    // runs out of redirects; both end as failures with no data.
    const Case cases[] = { { "/same", "secure" }, { "/down", "" }, { "/loop0", "" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LOMA_HTTPContentPull request(
            String(secure.url(c.path)), String("key"), String(folder / "body.txt"), String(caFile));
        Recorder recorder;
        recorder.attach(request);
        request.sendRequest();
        ASSERT_TRUE(recorder.pollUntilDone(request));
        EXPECT_EQ(recorder.data, c.data);
        // An empty expected text marks a refused case, so its first character decides whether one
        // failure or none is due.
        EXPECT_EQ(recorder.failed, *c.data == 0 ? 1 : 0);
    }
    // Checked on the plain server itself: the http address was not even contacted, so the refusal
    // comes before the request and not after its answer.
    EXPECT_TRUE(plain.requests().empty());
}
