// Parsing a 200-track import page, a 40k- and a 200k-track answer parsed
// and merged, an idle poll, and packing a 1 GiB
// recording into a multipart body (resident growth reported as a counter).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "core/online/CurlParams.h"
#include "core/online/CurlRequestItem.h"
#include "core/online/LOMA_HTTPContentPull.h"
#include "core/online/SoundCloudWeb.h"
#include "core/online/SoundCloudWebWorker.h"

using zo::vekit::String;

namespace {

// Builds a JSON page of 200 tracks. The 2,200-character descriptions alone make up 440,000 bytes,
// so the parser mostly passes over long text, and the closing next_href makes the page look like
// one of several.
std::string importPage()
{
    std::ostringstream out;
    out << "{\"collection\":[";
    for (int i = 0; i < 200; ++i) {
        // The addition binds tighter than the stream operator, so the ids run from 100000 to
        // 100199. The comma goes before each track but the first, which keeps the array valid
        // JSON.
        out << (i ? "," : "") << "{\"kind\":\"track\",\"id\":" << 100000 + i << ",\"title\":\"Track number " << i
            << " (Extended Mix)\",\"duration\":" << 300000 + i
            << ",\"streamable\":true,\"user_favorite\":false,\"artwork_url\":\"https://i1.example.com/artworks-000" << i
            << "-large.jpg\",\"description\":\"" << std::string(2200, 'd') << "\",\"user\":{\"id\":" << 5000 + i
            << ",\"username\":\"Artist " << i << "\",\"avatar_url\":\"https://i1.example.com/avatars-000" << i
            << "-large.jpg\"}}";
    }
    out << "],\"next_href\":\"https://api.example.com/me/tracks?offset=200\"}";
    return out.str();
}

void BM_ParseImportPage(benchmark::State& state)
{
    // The page and the prepared worker are made once; the loop times only the parsing and the
    // reading of the record count.
    const std::string body = importPage();
    zo::kesk::SoundCloudWebWorker worker;
    worker.prepare(zo::kesk::CurlRequestItem(String("me/tracks"), 26, zo::kesk::CurlParams(), 1, 3, -1));
    for (auto _ : state) {
        worker.parseResponse(body.data(), body.size());
        benchmark::DoNotOptimize(worker.m_records.count());
    }
    state.counters["bytes"] = static_cast<double>(body.size());
    // Lets the library report throughput in bytes per second next to the time per page.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseImportPage)->Unit(benchmark::kMillisecond);

// A track-list answer of state.range(0) short tracks (a streaming service's
// liked tracks), parsed and merged into an empty list as the import does.
void BM_TrackListAnswer(benchmark::State& state)
{
    // The tracks carry only the fields of a short answer and the page has no next_href. Building
    // the text is not timed.
    std::ostringstream out;
    out << "{\"collection\":[";
    for (int64_t i = 0; i < state.range(0); ++i) {
        out << (i ? "," : "") << "{\"kind\":\"track\",\"id\":" << 100000 + i << ",\"title\":\"T" << i
            << "\",\"duration\":300000,\"streamable\":true}";
    }
    out << "]}";
    const std::string body = out.str();
    for (auto _ : state) {
        // A new worker and an empty target list in each iteration keep an earlier pass from
        // shortening the merge; making and preparing the worker is therefore part of the time.
        zo::kesk::SoundCloudWebWorker worker;
        worker.prepare(zo::kesk::CurlRequestItem(String("me/tracks"), 26, zo::kesk::CurlParams(), 1, 3, -1));
        worker.parseResponse(body.data(), body.size());
        zo::vekit::SimplePtrArray<zo::kesk::StreamObject*> merged;
        benchmark::DoNotOptimize(worker.mergeTracks(merged, false));
    }
    state.counters["bytes"] = static_cast<double>(body.size());
}
// One pass per size. The second answer has five times the tracks of the first, so linear work
// takes about five times as long, while quadratic work would take about twenty-five times.
BENCHMARK(BM_TrackListAnswer)->Arg(40000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Polls a client for which this benchmark has started no request, so the time is the bare cost of
// a call.
void BM_IdlePoll(benchmark::State& state)
{
    zo::kesk::SoundCloudWeb client;
    for (auto _ : state) {
        client.poll();
    }
}
BENCHMARK(BM_IdlePoll);

// Returns the process's resident memory in KiB as Linux reports it, or 0 if the status file or its
// VmRSS line is not there.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Searching backwards from position 0 can match only at the start of the line. The label
        // is six characters long; stol then skips the blanks and stops at the unit, so "VmRSS:
        // 1234 kB" gives 1234.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

void BM_PackOneGiB(benchmark::State& state)
{
    // mkdtemp replaces the X characters in place, so the name has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/turnova-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string recording = std::string(folder) + "/recording.wav";
    const long long size = 1ll << 30;
    // ftruncate extends the empty file to 1,073,741,824 bytes that read as zeros, without writing
    // them one by one.
    const int fd = ::open(recording.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0 || ::ftruncate(fd, size) != 0) {
        state.SkipWithError("cannot make the recording");
        return;
    }
    ::close(fd);
    long growth = 0;
    for (auto _ : state) {
        // The outcome of the upload is not checked, so the case needs no server to answer at this
        // address.
        zo::kesk::LOMA_HTTPContentPull request(
            String("http://127.0.0.1:1/upload/"), String("u"), String(std::string(folder) + "/body"));
        request.setMultipartData("content-disposition: form-data; name=\"name\"\r\n\r\nMix");
        request.setFileData(String(recording), "Content-Disposition: form-data; name=\"mp3\"\r\n\r\n");
        // The baseline is taken after the request is set up and just before it is sent. As the
        // peak starts from it, the growth cannot come out negative.
        const long before = residentKb();
        long peak = before;
        request.sendRequest();
        // Memory is sampled about every 10 ms while the request is busy; a shorter peak between
        // two samples can go unnoticed.
        while (request.isBusy()) {
            peak = std::max(peak, residentKb());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        request.wait();
        growth = std::max(growth, peak - before);
    }
    // The largest growth over the iterations, not their average. Packing that held the whole
    // recording in memory would show about 1,048,576 KiB here.
    state.counters["resident_growth_KiB"] = static_cast<double>(growth);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    // rmdir removes only an empty folder, so both files go first.
    std::remove((std::string(folder) + "/body").c_str());
    std::remove(recording.c_str());
    ::rmdir(folder);
}
// Wall-clock time is used because this thread mostly sleeps while the request is busy, and its own
// CPU time would show little of the work.
BENCHMARK(BM_PackOneGiB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
