/*
 * Measures song processing in three cases: importing an MP3 streamed over loopback, one analysis
 * step on a local WAV, and scanning a folder of 50 songs. The audio is made with ffmpeg in a
 * folder named after the process id and reused when a case runs again. In the import, a server
 * thread sends the MP3 while the benchmark thread steps a SongLibTask that is given a WAV-writing
 * capture sink. The scan is started and then polled until the library reports ready.
 */
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/audio/stream/WaveFile.h"
#include "core/net/NetworkStatus.h"
#include "core/processing/CaptureSink.h"
#include "core/processing/SongLibMgr.h"
#include "core/processing/SongLibTask.h"

namespace {

using namespace zo::kesk;

const std::string& benchFolder()
{
    // The name is fixed on the first call, so all cases share one folder; creating it again on
    // later calls does nothing if it exists.
    static const std::string folder
        = (std::filesystem::temp_directory_path() / ("turnova_processing_bench_" + std::to_string(::getpid())))
              .string();
    std::filesystem::create_directories(folder);
    return folder;
}

// A 60-s tone at 44.1 kHz as MP3 (192 kbit/s) or WAV, made once with ffmpeg.
std::string toneFile(const std::string& extension)
{
    const std::string path = benchFolder() + "/tone." + extension;
    // An existing tone is reused, so ffmpeg runs once per format. If the command fails, the caller
    // gets an empty path.
    if (!std::filesystem::exists(path)) {
        const std::string codec = extension == "mp3" ? "-c:a libmp3lame -b:a 192k" : "-c:a pcm_s16le";
        const std::string command = "ffmpeg -nostdin -v quiet -y -f lavfi -i sine=frequency=440:duration=60 -ac 2 "
                                    "-ar 44100 "
            + codec + " " + path;
        if (std::system(command.c_str()) != 0) {
            return {};
        }
    }
    return path;
}

// Serves one body to every connection on 127.0.0.1 (HTTP/1.1, Connection: close).
class OneFileServer {
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back for
    // url(). The socket already listens when the constructor returns, so a client that connects
    // before the thread reaches accept waits in the queue.
    explicit OneFileServer(std::string body)
        : m_body(std::move(body))
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_socket, 8);
        socklen_t length = sizeof(address);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because serve() uses the socket and the body at once.
        m_thread = std::thread([this] { serve(); });
    }
    ~OneFileServer()
    {
        // The flag is set before the socket is shut down, which on Linux wakes a blocked accept
        // with an error and lets serve() return. The join must come before m_thread is destroyed,
        // since destroying a joinable thread ends the program.
        m_stopping = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/stream"; }

private:
    void serve()
    {
        // Connections are served one after another, each with the full body.
        while (!m_stopping) {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            char request[4096];
            // The request is received but not examined, so the same reply goes out whatever path
            // or headers were asked for.
            [[maybe_unused]] const ssize_t got = ::recv(client, request, sizeof(request), 0);
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_body.size())
                + "\r\nConnection: close\r\n\r\n" + m_body;
            // send may accept only part of the data, so the loop goes on from the bytes already
            // sent. MSG_NOSIGNAL turns a client that hung up into an error return instead of a
            // SIGPIPE that would end the process; the server then moves on to the next connection.
            for (std::size_t sent = 0; sent < reply.size();) {
                const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(n);
            }
            ::close(client);
        }
    }

    std::string m_body;
    int m_socket = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

// Writes the captured frames to a WAV file, as the cache file is written.
class WaveCapture : public CaptureSink {
public:
    bool BeginCapture(const zo::vekit::String& path, const AssetResID&, const bool&, double) override
    {
        return m_file.Create(path, 2, false);
    }
    void AppendCapture(const int16_t* frames, int64_t count) override
    {
        // Empty or null blocks are passed over and leave the file unchanged.
        if (frames != nullptr && count > 0) {
            m_file.WriteFrames(frames, count);
        }
    }
    // A WAV header holds the length of the data, which is known only once the last frames are in.
    void EndCapture(bool) override { m_file.WriteHeader(); }

private:
    WaveFile m_file;
};

// Decode and capture of a 60-s MP3 stream from a loopback server; the
// counter "realtime" is seconds of audio per second of work (want >= 20).
void StreamImport(benchmark::State& state)
{
    // The whole MP3 is held in memory, so the server reads no file while the import is timed.
    std::ifstream file(toneFile("mp3"), std::ios::binary);
    const std::string body { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    OneFileServer server(body);
    // Set before the first task is made, so the import starts from a known network status.
    NetworkStatus::setStatus(NetworkStatus::kReachableViaWiFi);
    float minBPM = 60.0f;
    float maxBPM = 120.0f;
    double audioSeconds = 0.0;
    for (auto _ : state) {
        SongProcessCommand command;
        command.m_kind = SongProcessCommand::kImportAnalysed;
        command.m_path = server.url();
        command.m_resID = AssetResID(1, kResTypeSoundCloudTrack);
        command.m_guid = "0000000000000001";
        WaveCapture capture;
        capture.BeginCapture(zo::vekit::String(benchFolder() + "/import.wav"), command.m_resID, false, 60.0);
        SongLibTask task(command, minBPM, maxBPM, nullptr);
        // Each step is given the capture, and the loop ends only when the task reports itself
        // finished; creating and closing the WAV are timed too.
        while (!task.isFinished()) {
            task.step(&capture);
        }
        capture.EndCapture(true);
        // Counts the audio really fed: a full tone is about 2,646,000 frames, or 60 seconds.
        audioSeconds += static_cast<double>(task.framesFed()) / 44100.0;
    }
    // The rate divides the seconds of audio by the elapsed time: 60 seconds imported in 3 seconds
    // gives 20.
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(StreamImport)->Unit(benchmark::kMillisecond)->UseRealTime();

// One processing step (8192 frames decoded and analysed) of a local WAV file;
// want <= 20 ms.
void ProcessingStep(benchmark::State& state)
{
    float minBPM = 60.0f;
    float maxBPM = 120.0f;
    SongProcessCommand command;
    command.m_kind = SongProcessCommand::kAnalyse;
    command.m_path = toneFile("wav");
    command.m_duration = 60.0;
    command.m_guid = "0000000000000002";
    std::unique_ptr<SongLibTask> task;
    for (auto _ : state) {
        // A task is replaced once it has left the reading state. At 8,192 frames a step, the
        // 2,646,000 frames of the tone last about 323 steps. Making the task and its opening step
        // happen with the timer paused, so they do not blur the cost of a processing step.
        if (!task || task->state() != SongLibTask::kRead) {
            state.PauseTiming();
            task = std::make_unique<SongLibTask>(command, minBPM, maxBPM, nullptr);
            task->step(nullptr); // open
            state.ResumeTiming();
        }
        task->step(nullptr);
    }
}
BENCHMARK(ProcessingStep)->Unit(benchmark::kMillisecond);

// A scan of a music folder of 50 songs; want <= 3 ms per file.
void MusicFolderScan(benchmark::State& state)
{
    const std::string folder = benchFolder() + "/music";
    // ffmpeg encodes one three-second song and the other 49 are copies of it, so the files are
    // identical apart from their names.
    if (!std::filesystem::exists(folder)) {
        std::filesystem::create_directories(folder);
        const std::string song = folder + "/song0.mp3";
        std::system(
            ("ffmpeg -nostdin -v quiet -y -f lavfi -i sine=frequency=440:duration=3 -ac 2 -c:a libmp3lame " + song)
                .c_str());
        for (int i = 1; i < 50; ++i) {
            std::filesystem::copy_file(song, folder + "/song" + std::to_string(i) + ".mp3");
        }
    }
    for (auto _ : state) {
        // A new scanner in each iteration keeps the results of the previous scan from being
        // reused.
        SongLibMgr scanner(folder);
        scanner.requestAuthorization();
        while (!scanner.isLibraryReady()) {
            // The sleep can add roughly 200 microseconds to a scan, which is about 4 microseconds
            // for each of the 50 files.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        scanner.stop();
    }
    // Rate and invert together give seconds per file: a scan of 100 ms shows 0.002, that is 2 ms a
    // file.
    state.counters["per_file"] = benchmark::Counter(
        50.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Real time is needed because this thread sleeps while it waits for the scan.
BENCHMARK(MusicFolderScan)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
