#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/thread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/audio/device/AudiobusManager.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/effects/EffectSlot.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "platform/audio/SdlAudioDriver.h"
#include "platform/interapp/JackClientCloser.h"
#include "platform/interapp/JackInterAppSession.h"
#include "platform/interapp/JackLatencyProbe.h"
#include "platform/interapp/JackServerSearch.h"
#include "platform/interapp/JackServerSocket.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TiedChild.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/RealtimeLog.h"

using namespace std::chrono_literals;
using zo::platform::interapp::JackInterAppSession;

// The JACK client library keeps its metadata database (Berkeley DB) open
// until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdb-5.3.so\nleak:libjack.so\n";
}

namespace {

bool jackdInstalled()
{
    return access("/usr/bin/jackd", X_OK) == 0;
}

// Why a test that runs a JACK server of its own cannot run here, or null.
// The JACK library orders its clients through futexes in shared memory that
// ThreadSanitizer cannot see, and its slowed callbacks miss graph cycles; the
// rings of this layer are checked under it in their own tests.
const char* whyNoServerHere()
{
    if (!jackdInstalled())
        return "jackd is not installed";
#ifdef __SANITIZE_THREAD__
    return "not under ThreadSanitizer";
#else
    return nullptr;
#endif
}

// The engines made while it lives take their inter-app session from
// factory; the engine's own default comes back with its end (also when an
// assertion ends the test early).
class SessionFactoryScope {
public:
    explicit SessionFactoryScope(zo::kesk::AudiobusManager::SessionFactory factory)
    {
        zo::kesk::AudiobusManager::SetSessionFactory(std::move(factory));
    }
    ~SessionFactoryScope() { zo::kesk::AudiobusManager::SetSessionFactory(nullptr); }
    SessionFactoryScope(const SessionFactoryScope&) = delete;
    SessionFactoryScope& operator=(const SessionFactoryScope&) = delete;
};

// A started engine renders its buffers on, whatever the sender does.
void expectRendersOn(const zo::kesk::AudioEngine& engine, zo::platform::audio::OfflineAudioDriver& driver)
{
    const int64_t before = engine.samplePosition.load();
    driver.render(4);
    EXPECT_EQ(engine.samplePosition.load(), before + 1024);
}

// A private JACK server on the dummy backend, named after this process so
// that parallel test runs never meet.
class JackServer {
public:
    // How the server is known to be up: a client opened on it, or (calling
    // nothing in the JACK library of this process) its request socket
    // taking connections.
    enum class Ready { kClientOpens, kSocketListens };

    explicit JackServer(Ready ready = Ready::kClientOpens)
        : m_name(nameForThisProcess())
    {
        setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        // A long client time-out: sanitizer builds run the callbacks slowly.
        m_pid = testing_support::startTiedChild({ "/usr/bin/jackd", "--no-realtime", "-t", "10000", "-n", m_name, "-d",
                                                    "dummy", "-r", "44100", "-p", "256" },
            { "/dev/null", "/dev/null" });
        if (ready == Ready::kSocketListens) {
            const std::string socket = zo::platform::interapp::JackServerSocket::path(m_name);
            m_ready = testing_support::waitUntil(
                [&socket] { return zo::platform::interapp::JackServerSocket::listening(socket); });
            return;
        }
        // A look every 50 ms: each failed one prints the JACK library's complaint.
        m_ready = testing_support::waitUntil(
            [] {
                jack_status_t status;
                jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &status);
                if (probe)
                    jack_client_close(probe);
                return probe != nullptr;
            },
            testing_support::kGenerousWait, 50ms);
    }
    ~JackServer() { kill(); }
    // SIGKILL leaves the server's socket file behind.
    void kill(int signal = SIGTERM)
    {
        if (m_pid > 0) {
            ::kill(m_pid, signal);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    bool ready() const { return m_ready; }
    static std::string nameForThisProcess() { return "turnova-test-" + std::to_string(getpid()); }

private:
    std::string m_name;
    pid_t m_pid = -1;
    bool m_ready = false;
};

// Another application: an audio input that remembers its loudest sample and
// a MIDI output that sends the queued messages once. The receiver and the
// keyboard are two clients, so that the graph has no feedback loop.
class Peer {
public:
    explicit Peer(const char* name)
    {
        jack_status_t status;
        client = jack_client_open(name, JackNoStartServer, &status);
        if (!client)
            return;
        in = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        midiOut = jack_port_register(client, "midi", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &Peer::process, this);
        jack_activate(client);
    }
    ~Peer()
    {
        if (client) {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<Peer*>(arg);
        self->cycles.fetch_add(1);
        const auto* samples = static_cast<const float*>(jack_port_get_buffer(self->in, frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
            self->loudest.store(std::max(self->loudest.load(), samples[i]));
        void* midi = jack_port_get_buffer(self->midiOut, frames);
        jack_midi_clear_buffer(midi);
        // One message per cycle, as a player's hands would send them (or
        // more, when told).
        for (int n = 0; n < self->perCycle.load() && self->sendMidi.load(); ++n) {
            const int next = self->nextMessage.load();
            if (next < self->messageCount.load()) {
                jack_midi_event_write(midi, 0, self->messages[next].data(), self->messages[next].size());
                self->nextMessage.store(next + 1);
            } else {
                self->sendMidi.store(false);
            }
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* midiOut = nullptr;
    std::atomic<float> loudest { 0.0f };
    std::vector<std::vector<uint8_t>> messages;
    std::atomic<int> messageCount { 0 };
    std::atomic<int> nextMessage { 0 };
    std::atomic<bool> sendMidi { false };
    std::atomic<int> perCycle { 1 };
    std::atomic<int> cycles { 0 };

    // Waits until this client's process callback has run count more times:
    // what it sent has then passed through the server's graph.
    bool waitCycles(int count) const
    {
        const int target = cycles.load() + count;
        return testing_support::waitUntil([&] { return cycles.load() >= target; });
    }
};

// The full names of this application's ports on the client's server.
std::vector<std::string> ourPorts(jack_client_t* client)
{
    std::vector<std::string> names;
    if (const char** ours = jack_get_ports(client, "^Turnova DJ:", nullptr, 0)) {
        for (const char** p = ours; *p; ++p)
            names.emplace_back(*p);
        jack_free(ours);
    }
    return names;
}

// The threads of this process, as /proc lists them: sampled while a look
// runs, a thread the look starts shows up even when it ends before the look.
class ThreadWatch {
public:
    ThreadWatch() { m_known = current(); }
    void sample()
    {
        for (const std::string& thread : current()) {
            if (m_known.insert(thread).second)
                ++m_started;
        }
    }
    int started() const { return m_started; }

private:
    static std::set<std::string> current()
    {
        std::set<std::string> threads;
        if (DIR* tasks = opendir("/proc/self/task")) {
            while (const dirent* entry = readdir(tasks)) {
                if (entry->d_name[0] != '.')
                    threads.insert(entry->d_name);
            }
            closedir(tasks);
        }
        return threads;
    }
    std::set<std::string> m_known;
    int m_started = 0;
};

constexpr int kLookRounds = 1000;

// Runs rounds looks for the default server, each until it ends, and says
// how many threads they started (sampled all along); stops early once a few
// were seen. A look that found a server has its client closed.
int threadsStartedByLooks(int rounds)
{
    ThreadWatch watch;
    zo::platform::interapp::JackServerSearch search;
    for (int round = 0; round < rounds && watch.started() < 10; ++round) {
        search.start("Turnova DJ");
        std::optional<jack_client_t*> found;
        while (!(found = search.finished())) {
            watch.sample();
            std::this_thread::yield();
        }
        watch.sample();
        if (*found)
            jack_client_close(*found);
    }
    return watch.started();
}

// Starts the engine on the offline device with a DC level of 0.25 on its
// live input, so that its master mix is that level.
zo::platform::audio::OfflineAudioDriver* startWithDcInput(zo::kesk::AudioEngine& engine)
{
    zo::platform::audio::OfflineDeviceConfig config;
    config.inputChannels = 2;
    engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory(config));
    engine.Initialize();
    engine.SetLiveInputEnabled(true);
    engine.SetLiveInputVolume(1.0f);
    engine.Start();
    auto* driver = static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0));
    auto& input = driver->device()->inputBlock();
    for (uint32_t i = 0; i < input.frameCapacity(); ++i)
        input.channel(0)[i] = input.channel(1)[i] = 0.25f;
    return driver;
}

// Renders a buffer every 5 ms until the peer heard the level, or the bound passed.
void renderUntilHeard(zo::platform::audio::OfflineAudioDriver& driver, const Peer& peer)
{
    testing_support::waitUntil(
        [&] {
            if (peer.loudest.load() >= 0.2f)
                return true;
            driver.render(1);
            return false;
        },
        testing_support::kGenerousWait, 5ms);
}

// The main thread's frames, watched. A frame's own time is its wall time
// less the time it stood runnable waiting for a processor (the kernel's
// schedstat for the thread), so that a loaded machine cannot fail the
// watch, while a frame that waits on a lock, a socket or a thread counts in
// full. A frame stuck for kStuck ends the process with a line naming the
// round, so that a hang fails at once.
class FrameWatch {
public:
    static constexpr std::chrono::milliseconds kLongest { 100 };
    static constexpr std::chrono::seconds kStuck { 20 };

    FrameWatch()
        : m_watchdog([this] { watch(); })
    {
    }
    ~FrameWatch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_watchdog.join();
    }
    template <typename Body> void frame(int round, Body body)
    {
        const int64_t waitedBefore = runQueueWaitNs();
        const int64_t cpuBefore = threadCpuNs();
        const auto start = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_round = round;
            m_started = start;
            m_inFrame = true;
        }
        body();
        const auto end = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_inFrame = false;
        }
        const int64_t wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
        const int64_t ownNs = wallNs - std::max<int64_t>(0, runQueueWaitNs() - waitedBefore);
        const int64_t cpuNs = threadCpuNs() - cpuBefore;
        if (ownNs > m_longestOwnNs) {
            m_longestOwnNs = ownNs;
            m_longestCpuNs = cpuNs;
            m_longestFrame = m_frames;
            m_longestRound = round;
        }
        m_longestWallNs = std::max(m_longestWallNs, wallNs);
        if (ownNs > std::chrono::nanoseconds(kLongest).count())
            ++m_over;
        ++m_frames;
    }
    int framesOver() const { return m_over; }
    int frames() const { return m_frames; }
    double longestOwnMs() const { return static_cast<double>(m_longestOwnNs) / 1e6; }
    double longestWallMs() const { return static_cast<double>(m_longestWallNs) / 1e6; }
    // The frame of the longest own time, for a failure's message.
    std::string longest() const
    {
        char text[160];
        std::snprintf(text, sizeof text, "frame %d (round %d): %.1f ms of its own, %.1f ms on the processor",
            m_longestFrame, m_longestRound, longestOwnMs(), static_cast<double>(m_longestCpuNs) / 1e6);
        return text;
    }

private:
    // Nanoseconds this thread has stood runnable without a processor; 0
    // where the kernel keeps no such count.
    static int64_t runQueueWaitNs()
    {
        std::ifstream stat("/proc/thread-self/schedstat");
        int64_t onCpu = 0;
        int64_t waiting = 0;
        if (!(stat >> onCpu >> waiting))
            return 0;
        return waiting;
    }
    static int64_t threadCpuNs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            m_wake.wait_for(lock, std::chrono::milliseconds(100));
            if (m_inFrame && std::chrono::steady_clock::now() - m_started > kStuck) {
                std::fprintf(stderr, "FrameWatch: the main thread has been stuck in a frame for %lld s (round %d)\n",
                    static_cast<long long>(kStuck.count()), m_round);
                std::abort();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_inFrame = false;
    int m_round = 0;
    std::chrono::steady_clock::time_point m_started;
    int64_t m_longestOwnNs = 0;
    int64_t m_longestCpuNs = 0;
    int m_longestFrame = 0;
    int m_longestRound = 0;
    int64_t m_longestWallNs = 0;
    int m_over = 0;
    int m_frames = 0;
    std::thread m_watchdog;
};

// A close that hangs as the JACK library's can, until the test lets it go;
// the client is never closed (closing it late, after others were opened
// and closed, crashes in the library).
struct HangingClose {
    static std::mutex mutex;
    static std::condition_variable released;
    static bool open;
    static std::atomic<int> entered;

    static void close(jack_client_t* client)
    {
        entered.fetch_add(1);
        {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [] { return open; });
        }
        static_cast<void>(client);
    }
    static void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        released.notify_all();
    }
};
std::mutex HangingClose::mutex;
std::condition_variable HangingClose::released;
bool HangingClose::open = false;
std::atomic<int> HangingClose::entered { 0 };

// Makes the JACK library's threads while it is installed, and holds the
// first one made after arm() before it runs any of the library's code, as
// a loaded machine holds a client's process thread past the second its
// activation waits for it: the activation then fails with that thread
// given up but still to start. The held thread only sleeps until it is
// cancelled (which the test expects) or let go.
class LateThreadCreator {
public:
    LateThreadCreator() { jack_set_thread_creator(&LateThreadCreator::create); }
    ~LateThreadCreator()
    {
        jack_set_thread_creator(&pthread_create);
        // A thread never cancelled must not go on over a freed client.
        s_held.store(false);
    }
    LateThreadCreator(const LateThreadCreator&) = delete;
    LateThreadCreator& operator=(const LateThreadCreator&) = delete;

    void arm()
    {
        s_cancelled.store(false);
        s_armed.store(true);
    }
    // The held thread was made, and was cancelled (and so joined: the flag
    // is set as it unwinds) before it ran the library's code.
    bool made() const { return s_made.load(); }
    bool cancelledBeforeItRan() const { return s_cancelled.load(); }

private:
    struct Start {
        void* (*routine)(void*);
        void* arg;
    };
    struct CancelWatch {
        bool ranOn = false;
        ~CancelWatch()
        {
            if (!ranOn)
                s_cancelled.store(true);
        }
    };
    static int create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*), void* arg)
    {
        if (!s_armed.exchange(false))
            return pthread_create(thread, attributes, routine, arg);
        s_held.store(true);
        s_made.store(true);
        return pthread_create(thread, attributes, &LateThreadCreator::held, new Start { routine, arg });
    }
    static void* held(void* start)
    {
        const Start late = *static_cast<Start*>(start);
        delete static_cast<Start*>(start);
        CancelWatch watch;
        // nanosleep is a cancellation point.
        while (s_held.load()) {
            const timespec pause { 0, 1000000 };
            nanosleep(&pause, nullptr);
        }
        watch.ranOn = true;
        return late.routine(late.arg);
    }

    static inline std::atomic<bool> s_armed { false };
    static inline std::atomic<bool> s_held { false };
    static inline std::atomic<bool> s_made { false };
    static inline std::atomic<bool> s_cancelled { false };
};

// JACK's process callback of a client that does nothing.
int silentProcess(jack_nframes_t, void*)
{
    return 0;
}

} // namespace

TEST(JackInterAppSession, MidiDecoding)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int trigger;
    };
    const Case cases[] = {
        { { 0x90, 60, 100 }, 0 }, { { 0x93, 61, 1 }, 1 }, // any channel
        { { 0x90, 62, 127 }, 2 }, { { 0x90, 63, 64 }, 3 }, { { 0x90, 64, 100 }, -1 }, // out of range
        { { 0x90, 59, 100 }, -1 }, { { 0x90, 60, 0 }, -1 }, // velocity 0 is a note-off
        { { 0x80, 60, 100 }, -1 }, // note-off
        { { 60, 100 }, -1 }, // running status
        { { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }, -1 }, // SysEx
        { { 0xb0, 60, 100 }, -1 }, // control change
        { { 0x90, 0xbc, 100 }, -1 }, // data byte with the top bit set
    };
    for (const Case& c : cases)
        EXPECT_EQ(JackInterAppSession::triggerForMidi(c.bytes.data(), c.bytes.size()), c.trigger);
    EXPECT_EQ(JackInterAppSession::triggerForMidi(nullptr, 3), -1);
}

TEST(JackInterAppSession, NoServerLeavesTheEngineUnaffected)
{
    setenv("JACK_DEFAULT_SERVER", "turnova-no-such-server", 1);
    EXPECT_EQ(JackInterAppSession::connect(), nullptr);
    SessionFactoryScope sessions(JackInterAppSession::factory());
    zo::kesk::AudioEngine engine;
    EXPECT_FALSE(engine.GetAudiobusManager().HasSession());
    engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory());
    engine.Initialize();
    engine.Start();
    static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0))->render(4);
    EXPECT_EQ(engine.samplePosition.load(), 1024);
    EXPECT_FALSE(engine.GetAudiobusManager().CheckPortDestinations());
    EXPECT_TRUE(engine.GetAudiobusManager().CanSuspend());
    EXPECT_FALSE(engine.GetAudiobusManager().IsActive());
}

// Looking for a server that never comes: the looks run beside the main
// thread, say once that there is none, and the engine renders on.
TEST(JackInterAppSession, LookingForAnAbsentServerChangesNothing)
{
    setenv("JACK_DEFAULT_SERVER", "turnova-no-such-server", 1);
    testing_support::LogCapture log;
    SessionFactoryScope sessions(JackInterAppSession::lookingFactory());
    zo::kesk::AudioEngine engine;
    zo::kesk::AudiobusManager& sender = engine.GetAudiobusManager();
    engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory());
    engine.Initialize();
    engine.Start();
    auto* driver = static_cast<zo::platform::audio::OfflineAudioDriver*>(engine.driver(0));
    testing_support::waitUntil(
        [&] {
            if (log.count("no JACK server yet") > 0)
                return true;
            sender.KeepConnected();
            driver->render(1);
            return false;
        },
        testing_support::kGenerousWait, 5ms);
    EXPECT_EQ(log.count("no JACK server yet"), 1);
    EXPECT_FALSE(sender.IsActive());
    EXPECT_TRUE(sender.CanSuspend());
    EXPECT_FALSE(sender.CheckPortDestinations());
    expectRendersOn(engine, *driver);
}

TEST(JackInterAppSession, SendsTheMixAndTakesTriggersOnTheMainThread)
{
    if (const char* why = whyNoServerHere())
        GTEST_SKIP() << why;
    JackServer server;
    ASSERT_TRUE(server.ready());

    SessionFactoryScope sessions(JackInterAppSession::factory());
    zo::kesk::AudioEngine engine;
    zo::kesk::AudiobusManager& sender = engine.GetAudiobusManager();
    ASSERT_TRUE(sender.HasSession());
    EXPECT_TRUE(sender.IsActive());
    EXPECT_FALSE(sender.IsConnected());
    EXPECT_FALSE(sender.CanSuspend()); // the host (server) runs

    Peer peer("peer");
    Peer keys("keys");
    ASSERT_NE(peer.client, nullptr);
    ASSERT_NE(keys.client, nullptr);
    EXPECT_EQ(ourPorts(peer.client).size(), 3u);
    const char** audioOut = jack_get_ports(peer.client, "^Turnova DJ:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    ASSERT_NE(audioOut, nullptr);
    EXPECT_NE(audioOut[1], nullptr);
    EXPECT_EQ(audioOut[2], nullptr);
    jack_free(audioOut);

    // Nothing connected yet: no change.
    EXPECT_FALSE(sender.CheckPortDestinations());
    ASSERT_EQ(jack_connect(peer.client, "Turnova DJ:Mix Output L", "peer:in"), 0);
    ASSERT_EQ(jack_connect(keys.client, "keys:midi", "Turnova DJ:Triggers"), 0);
    // A graph change becomes visible to the clients at the server's next cycle.
    testing_support::waitUntil([&] { return sender.IsConnected() && jack_port_connected(keys.midiOut) > 0; });
    keys.waitCycles(3); // a few more cycles for both ends
    ASSERT_TRUE(sender.IsActive()) << "the server dropped the client";
    EXPECT_TRUE(sender.IsConnected());
    EXPECT_TRUE(sender.CheckPortDestinations());
    EXPECT_FALSE(sender.CheckPortDestinations());
    EXPECT_EQ(sender.GetDestinationTitles(), "peer:in");

    // The master mix (a DC level on the live input) reaches the peer.
    auto* driver = startWithDcInput(engine);
    renderUntilHeard(*driver, peer);
    EXPECT_FLOAT_EQ(peer.loudest.load(), 0.25f);

    // Trigger notes run the handlers only when the main thread polls.
    std::vector<std::string> ran;
    sender.SetPlayTriggerHandler([&](unsigned deck) { ran.push_back("play " + std::to_string(deck)); });
    sender.SetLoopTriggerHandler([&](unsigned deck) { ran.push_back("loop " + std::to_string(deck)); });
    // Messages to ignore: nothing may run.
    auto sendOnce = [&keys](std::vector<std::vector<uint8_t>> messages) {
        keys.messages = std::move(messages);
        keys.nextMessage = 0;
        keys.messageCount = static_cast<int>(keys.messages.size());
        keys.sendMidi = true;
        testing_support::waitUntil([&keys] { return !keys.sendMidi.load(); });
        keys.waitCycles(3);
    };
    sendOnce({ { 0x90, 61, 0 }, { 0xf0, 0x01, 0xf7 }, { 0x80, 62, 0 }, { 0xb0, 60, 100 } });
    sender.PollTriggers();
    EXPECT_TRUE(ran.empty());
    // A trigger note runs its handler when the main thread polls, and only
    // then. A loaded machine may miss a JACK cycle, so a note that did not
    // arrive is played again.
    auto press = [&](std::vector<uint8_t> note) {
        const size_t before = ran.size();
        for (int attempt = 0; attempt < 20 && ran.size() == before; ++attempt) {
            sendOnce({ note });
            EXPECT_EQ(ran.size(), before);
            sender.PollTriggers();
        }
    };
    press({ 0x90, 60, 100 });
    press({ 0x9f, 63, 90 });
    EXPECT_EQ(ran, (std::vector<std::string> { "play 0", "loop 1" })) << "active " << sender.IsActive();

    // The server dies: the sender goes quiet, the engine renders on.
    server.kill();
    testing_support::waitUntil([&] { return !sender.IsActive(); });
    EXPECT_FALSE(sender.IsConnected());
    EXPECT_FALSE(sender.IsActive());
    expectRendersOn(engine, *driver);
}

// The output ports declare what the hand-over delays the mix by (one JACK
// period and one engine buffer), so that a client downstream can line the
// mix up; a port that declared 0 made every recorder place it late.
TEST(JackInterAppSession, TheOutputPortsDeclareTheHandOversDelay)
{
    if (const char* why = whyNoServerHere())
        GTEST_SKIP() << why;
    JackServer server;
    ASSERT_TRUE(server.ready());

    SessionFactoryScope sessions(JackInterAppSession::factory());
    zo::kesk::AudioEngine engine;
    zo::kesk::AudiobusManager& sender = engine.GetAudiobusManager();
    ASSERT_TRUE(sender.HasSession());
    Peer peer("peer");
    ASSERT_NE(peer.client, nullptr);
    ASSERT_EQ(jack_connect(peer.client, "Turnova DJ:Mix Output L", "peer:in"), 0);
    auto* driver = startWithDcInput(engine);
    renderUntilHeard(*driver, peer);
    ASSERT_GE(peer.loudest.load(), 0.2f);
    // The engine's buffer is known now; the server asks again at the next
    // change of the graph.
    ASSERT_EQ(jack_connect(peer.client, "Turnova DJ:Mix Output R", "peer:in"), 0);
    const jack_nframes_t period = jack_get_buffer_size(peer.client);
    const auto expected = period + static_cast<jack_nframes_t>(driver->device()->config().bufferFrames);
    for (const char* name : { "Turnova DJ:Mix Output L", "Turnova DJ:Mix Output R" }) {
        jack_port_t* port = jack_port_by_name(peer.client, name);
        ASSERT_NE(port, nullptr) << name;
        jack_latency_range_t range {};
        EXPECT_TRUE(testing_support::waitUntil([&] {
            jack_port_get_latency_range(port, JackCaptureLatency, &range);
            return range.min == expected;
        })) << name
            << ": " << range.min << " frames, not " << expected;
        EXPECT_EQ(range.max, range.min) << name;
    }
}

// 400 trigger notes while nobody polls: those that do not fit the 256-record
// trigger queue are counted on JACK's thread and reported by the logger's own
// thread as one line per burst (each used to log its own line from JACK's
// thread). A cycle may pass before the connection is seen, so not every note
// needs to arrive.
TEST(JackInterAppSession, TriggerOverflowIsReportedOffJacksThread)
{
    if (const char* why = whyNoServerHere())
        GTEST_SKIP() << why;
    JackServer server;
    ASSERT_TRUE(server.ready());
    testing_support::LogCapture log;
    zo::logger::RealtimeLog::drain();
    SessionFactoryScope sessions(JackInterAppSession::factory());
    {
        zo::kesk::AudioEngine engine;
        zo::kesk::AudiobusManager& sender = engine.GetAudiobusManager();
        ASSERT_TRUE(sender.HasSession());
        Peer keys("keys");
        ASSERT_EQ(jack_connect(keys.client, "keys:midi", "Turnova DJ:Triggers"), 0);
        testing_support::waitUntil([&] { return jack_port_connected(keys.midiOut) > 0; });
        keys.waitCycles(3);
        keys.messages.assign(400, { 0x90, 60, 100 });
        keys.nextMessage = 0;
        keys.messageCount = 400;
        keys.perCycle = 50;
        keys.sendMidi = true;
        // Eight cycles of the peer; a loaded machine may run JACK's cycles
        // late, so the wait is generous.
        EXPECT_TRUE(testing_support::waitUntil([&] { return !keys.sendMidi.load(); }))
            << "the peer did not send its messages";
        // The logger's thread reports the first burst; the drain takes what
        // it has not reported yet.
        const bool reported = log.waitFor("ERROR: AtomicQueue overflow", testing_support::kGenerousWait);
        zo::logger::RealtimeLog::drain();
        int overflowLines = 0;
        int overflowed = 0;
        for (const std::string& line : log.take()) {
            if (line.find("ERROR: AtomicQueue overflow") != 0)
                continue;
            ++overflowLines;
            const size_t times = line.find(" (");
            overflowed += times == std::string::npos ? 1 : std::atoi(line.c_str() + times + 2);
        }
        int ran = 0;
        sender.SetPlayTriggerHandler([&](unsigned) { ++ran; });
        sender.PollTriggers();
        // A JACK server whose cycles overrun on a loaded machine drops MIDI
        // events before they reach the session: a queue that never filled
        // had nothing to overflow.
        if (ran < 256 && overflowed == 0)
            GTEST_SKIP() << "JACK delivered only " << ran << " of the peer's 400 messages (cycles overran)";
        EXPECT_TRUE(reported);
        EXPECT_GE(overflowed, 44);
        EXPECT_LE(overflowLines, 3);
        EXPECT_EQ(ran, 256);
    }
}

// An impulse every 0.5 s from a deck of the engine on SDL's dummy device
// (its own real-time clock) through the sender's port to another client:
// after the first second every impulse arrives, within two engine buffers and
// one JACK period, as long as the machine keeps both clocks (a buffer or a
// cycle more than 1.5 periods late makes the run inconclusive: two such runs
// skip the test, naming the late callbacks). CTest runs it for a few seconds;
// TURNOVA_JACK_LATENCY_SECONDS
// sets a longer run (turnova-audio-engine-run --latency-probe measures the
// same from the command line).
TEST(JackInterAppSession, HandOverStaysWithinOneBufferOnTheDummyDevice)
{
    if (const char* why = whyNoServerHere())
        GTEST_SKIP() << why;
    const char* configured = std::getenv("TURNOVA_JACK_LATENCY_SECONDS");
    const double seconds = configured ? std::max(2.0, std::atof(configured)) : 6.0;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Both ends run on timers without real-time priority: a heavily loaded
    // machine can stall either for longer than the hand-over can hide, so a
    // failed run is measured once more before it counts.
    std::string inconclusive;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        JackServer server;
        ASSERT_TRUE(server.ready());
        SessionFactoryScope sessions(JackInterAppSession::factory());
        zo::kesk::AudioEngine engine;
        ASSERT_TRUE(engine.GetAudiobusManager().HasSession());
        auto probe = zo::platform::interapp::JackLatencyProbe::connect("Turnova DJ:Mix Output L");
        ASSERT_NE(probe, nullptr);
        engine.setDriverFactory(zo::platform::audio::SdlAudioDriver::factory());
        engine.Initialize();
        engine.SetTrackVolume(0, true, 1.0f, 1.0f);
        zo::kesk::EffectSlot slot;
        slot.SetSlotIndex(0);
        engine.InsertEffect(0, slot, probe->makeImpulseSource(22050));
        engine.Start();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        engine.PauseDevice();
        std::this_thread::sleep_for(100ms); // the last marks reach the probe
        const auto report = probe->report(1.0);
        const auto& handOver = static_cast<JackInterAppSession&>(*engine.GetAudiobusManager().Session()).handOver();
        const double bound = 2 * 256 + 256;
        const bool held = report.emitted >= static_cast<int>(2 * (seconds - 1.0)) - 2 && report.lost == 0
            && report.worstDelayFrames <= bound;
        const std::string summary = "run " + std::to_string(attempt) + ": " + std::to_string(report.emitted)
            + " impulses, " + std::to_string(report.lost) + " lost, worst " + std::to_string(report.worstDelayFrames)
            + " frames, mean " + std::to_string(report.meanDelayFrames) + "; hand-over dropped "
            + std::to_string(handOver.framesDropped()) + ", silence " + std::to_string(handOver.silenceFramesInserted())
            + "; late engine buffers " + std::to_string(report.lateEngineBuffers) + ", late JACK cycles "
            + std::to_string(report.lateJackCycles);
        const bool clocksKept = report.lateEngineBuffers == 0 && report.lateJackCycles == 0;
        engine.Shutdown();
        if (held)
            return;
        if (!clocksKept)
            inconclusive += summary + "\n";
        else if (attempt == 2)
            ADD_FAILURE() << summary;
        if (attempt == 1)
            std::fprintf(stderr, "%s; measuring again\n", summary.c_str());
    }
    if (!inconclusive.empty() && !HasFailure())
        GTEST_SKIP() << "the machine did not keep the clocks:\n" << inconclusive;
}

// The JACK server killed and started again: the port pair and the trigger
// input come back on the new server within a few tries, with one log line
// when the server is lost and one when it is back.
TEST(JackInterAppSession, ThePortsComeBackWhenTheServerReturns)
{
    if (const char* why = whyNoServerHere())
        GTEST_SKIP() << why;
    auto server = std::make_unique<JackServer>();
    ASSERT_TRUE(server->ready());
    testing_support::LogCapture log;
    std::unique_ptr<JackInterAppSession> session = JackInterAppSession::connect();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->addSenderPort("Mix", "Mix Output", 44100, 2));
    ASSERT_TRUE(session->isHostApplicationRunning());

    server->kill();
    testing_support::waitUntil([&] { return !session->isHostApplicationRunning(); });
    ASSERT_FALSE(session->isHostApplicationRunning()) << "the loss of the server was not seen";
    session->keepConnected();
    EXPECT_EQ(log.count("the JACK server went away"), 1);
    // No server yet: the tries find none and change nothing.
    for (int i = 0; i < 10; ++i) {
        session->keepConnected();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(session->isHostApplicationRunning());

    server = std::make_unique<JackServer>();
    ASSERT_TRUE(server->ready());
    testing_support::waitUntil(
        [&] {
            if (session->isHostApplicationRunning())
                return true;
            session->keepConnected();
            return false;
        },
        testing_support::kGenerousWait, 20ms);
    ASSERT_TRUE(session->isHostApplicationRunning()) << "the ports did not come back";
    EXPECT_EQ(log.count("the JACK server is back"), 1);
    Peer peer("peer");
    ASSERT_NE(peer.client, nullptr);
    EXPECT_EQ(ourPorts(peer.client),
        (std::vector<std::string> { "Turnova DJ:Mix Output L", "Turnova DJ:Mix Output R", "Turnova DJ:Triggers" }));
    EXPECT_EQ(jack_connect(peer.client, "Turnova DJ:Mix Output L", "peer:in"), 0);
}

// The application looks for its JACK server off the main thread: nothing
// waits for one at start, and a server started after the engine is found
// within a few looks, with one log line while there is none and one when it
// is found; the engine's mix then reaches the server's other clients.
TEST(JackInterAppSession, AServerStartedLaterIsFound)
{
    if (const char* why = whyNoServerHere())
        GTEST_SKIP() << why;
    setenv("JACK_DEFAULT_SERVER", JackServer::nameForThisProcess().c_str(), 1);
    testing_support::LogCapture log;
    SessionFactoryScope sessions(JackInterAppSession::lookingFactory());
    zo::kesk::AudioEngine engine;
    zo::kesk::AudiobusManager& sender = engine.GetAudiobusManager();
    ASSERT_TRUE(sender.HasSession());
    EXPECT_FALSE(sender.IsActive());
    EXPECT_TRUE(sender.CanSuspend());
    auto* driver = startWithDcInput(engine);

    // The first look finds nothing; the engine renders on meanwhile.
    auto keepConnectedUntil = [&sender](const std::function<bool()>& done) {
        return testing_support::waitUntil(
            [&] {
                if (done())
                    return true;
                sender.KeepConnected();
                return false;
            },
            testing_support::kGenerousWait, 10ms);
    };
    ASSERT_TRUE(keepConnectedUntil([&log] { return log.count("no JACK server yet") == 1; }));
    EXPECT_FALSE(sender.IsActive());
    driver->render(4);
    EXPECT_EQ(engine.samplePosition.load(), 1024);

    JackServer server;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(keepConnectedUntil([&sender] { return sender.IsActive(); }))
        << "the server started later was not found";
    EXPECT_EQ(log.count("found the JACK server"), 1);
    EXPECT_EQ(log.count("no JACK server yet"), 1);
    Peer peer("peer");
    ASSERT_NE(peer.client, nullptr);
    EXPECT_EQ(ourPorts(peer.client),
        (std::vector<std::string> { "Turnova DJ:Mix Output L", "Turnova DJ:Mix Output R", "Turnova DJ:Triggers" }));
    ASSERT_EQ(jack_connect(peer.client, "Turnova DJ:Mix Output L", "peer:in"), 0);
    renderUntilHeard(*driver, peer);
    EXPECT_FLOAT_EQ(peer.loudest.load(), 0.25f);
}

// A look for a server that is not there reads its socket and starts no
// thread: a client open would start the JACK library's message thread each
// time, which the library can leave running over freed memory when it
// starts late. Also when a killed server left its socket behind.
TEST(JackInterAppSession, LooksForAnAbsentServerStartNoThread)
{
    setenv("JACK_DEFAULT_SERVER", "turnova-no-such-server", 1);
    EXPECT_EQ(threadsStartedByLooks(kLookRounds), 0);

    if (const char* why = whyNoServerHere())
        GTEST_SKIP() << why;
    JackServer server;
    ASSERT_TRUE(server.ready());
    const std::string socket = zo::platform::interapp::JackServerSocket::path(JackServer::nameForThisProcess());
    EXPECT_TRUE(zo::platform::interapp::JackServerSocket::listening(socket));
    server.kill(SIGKILL);
    ASSERT_EQ(access(socket.c_str(), F_OK), 0) << "the killed server took its socket along";
    EXPECT_FALSE(zo::platform::interapp::JackServerSocket::listening(socket));
    EXPECT_EQ(threadsStartedByLooks(kLookRounds), 0) << "a stale socket was taken for a server";
    unlink(socket.c_str());
}

// The socket names jackd uses: the server's name with slashes made '_', the
// user's id unless the server is everyone's.
TEST(JackInterAppSession, ServerSocketPath)
{
    const std::string uid = std::to_string(getuid());
    unsetenv("JACK_PROMISCUOUS_SERVER");
    unsetenv("JACK_DEFAULT_SERVER");
    EXPECT_EQ(zo::platform::interapp::JackServerSocket::defaultServerName(), "default");
    EXPECT_EQ(zo::platform::interapp::JackServerSocket::path("default"), "/dev/shm/jack_default_" + uid + "_0");
    EXPECT_EQ(zo::platform::interapp::JackServerSocket::path("a/b\\c"), "/dev/shm/jack_a_b_c_" + uid + "_0");
    EXPECT_TRUE(zo::platform::interapp::JackServerSocket::usedByTheLibrary()) << "the tests link jackd's library";
    setenv("JACK_PROMISCUOUS_SERVER", "", 1);
    EXPECT_EQ(zo::platform::interapp::JackServerSocket::path("default"), "/dev/shm/jack_default_0");
    unsetenv("JACK_PROMISCUOUS_SERVER");
    // A regular file, a link to a live socket or nothing at all is no server.
    const std::string file = "/dev/shm/turnova-test-not-a-socket-" + std::to_string(getpid());
    std::fclose(std::fopen(file.c_str(), "w"));
    EXPECT_FALSE(zo::platform::interapp::JackServerSocket::listening(file));
    unlink(file.c_str());
    EXPECT_FALSE(zo::platform::interapp::JackServerSocket::listening(file));
}

// The session's look loop, a thousand rounds in each state: while no server
// runs no round starts a thread; a server started beside it is found and
// connected, its end is seen and the rounds start no thread again, and the
// server's return is found again.
TEST(JackInterAppSession, TheLookLoopStartsThreadsOnlyForAServer)
{
    if (const char* why = whyNoServerHere())
        GTEST_SKIP() << why;
    setenv("JACK_DEFAULT_SERVER", JackServer::nameForThisProcess().c_str(), 1);
    testing_support::LogCapture log;
    std::unique_ptr<JackInterAppSession> session = JackInterAppSession::lookFor("Turnova DJ", 1ms);
    ASSERT_TRUE(session->addSenderPort("Mix", "Mix Output", 44100, 2));
    auto idleRounds = [&session] {
        ThreadWatch watch;
        for (int round = 0; round < kLookRounds; ++round) {
            session->keepConnected();
            watch.sample();
            std::this_thread::sleep_for(1ms);
        }
        return watch.started();
    };
    auto keepConnectedUntil = [&session](const std::function<bool()>& done) {
        return testing_support::waitUntil(
            [&] {
                if (done())
                    return true;
                session->keepConnected();
                return false;
            },
            testing_support::kGenerousWait, 5ms);
    };

    EXPECT_EQ(idleRounds(), 0);
    EXPECT_EQ(log.count("no JACK server yet"), 1);
    EXPECT_FALSE(session->isHostApplicationRunning());

    for (const char* found : { "found the JACK server", "the JACK server is back" }) {
        auto server = std::make_unique<JackServer>();
        ASSERT_TRUE(server->ready());
        ASSERT_TRUE(keepConnectedUntil([&session] { return session->isHostApplicationRunning(); }))
            << "not found: " << found;
        EXPECT_EQ(log.count(found), 1);
        server->kill();
        ASSERT_TRUE(keepConnectedUntil([&log, found] {
            return log.count("the JACK server went away") == (std::string(found) == "found the JACK server" ? 1 : 2);
        }));
        // The lost client's close runs in the JACK library, which may start
        // threads of its own while it ends; the rounds are counted after it.
        ASSERT_TRUE(keepConnectedUntil([&session] { return !session->isClosingLostClient(); }));
        EXPECT_EQ(idleRounds(), 0) << "after: " << found;
        EXPECT_FALSE(session->isHostApplicationRunning());
    }
}

// A server killed while the application is connected, again and again: the
// session's frames (its per-frame look-after and an engine buffer) never
// wait on the JACK library, whatever it does with the lost server's client,
// and every server that comes back is found. CTest kills 30 servers;
// TURNOVA_JACK_KILLS sets another count (200 by hand).
TEST(JackInterAppSession, AServerKilledWhileConnectedNeverHoldsAFrame)
{
    if (const char* why = whyNoServerHere())
        GTEST_SKIP() << why;
    const char* configured = std::getenv("TURNOVA_JACK_KILLS");
    const int rounds = configured ? std::max(1, std::atoi(configured)) : 30;
    setenv("JACK_DEFAULT_SERVER", JackServer::nameForThisProcess().c_str(), 1);
    const std::string socket = zo::platform::interapp::JackServerSocket::path(JackServer::nameForThisProcess());
    testing_support::LogCapture log;
    SessionFactoryScope sessions([]() -> std::unique_ptr<zo::kesk::InterAppAudioSession> {
        return JackInterAppSession::lookFor("Turnova DJ", 1ms);
    });
    const int abandonedBefore = zo::platform::interapp::JackClientCloser::abandonedCount();
    FrameWatch watch;
    {
        zo::kesk::AudioEngine engine;
        zo::kesk::AudiobusManager& sender = engine.GetAudiobusManager();
        ASSERT_TRUE(sender.HasSession());
        auto* driver = startWithDcInput(engine);
        int round = 0;
        // Frames, 1 ms apart, until done holds.
        auto framesUntil = [&](const std::function<bool()>& done) {
            return testing_support::waitUntil([&] {
                watch.frame(round, [&] {
                    sender.KeepConnected();
                    driver->render(1);
                });
                return done();
            });
        };
        for (round = 1; round <= rounds; ++round) {
            JackServer server(JackServer::Ready::kSocketListens);
            ASSERT_TRUE(server.ready()) << "round " << round;
            ASSERT_TRUE(framesUntil([&sender] { return sender.IsActive(); }))
                << "round " << round << ": the server was not found";
            // Half the servers end orderly, half are killed outright.
            server.kill(round % 2 ? SIGKILL : SIGTERM);
            unlink(socket.c_str());
            ASSERT_TRUE(framesUntil([&] { return log.count("the JACK server went away") == round; }))
                << "round " << round << ": the loss was not seen";
        }
        engine.Shutdown();
    }
    const int abandoned = zo::platform::interapp::JackClientCloser::abandonedCount() - abandonedBefore;
    std::fprintf(stderr,
        "%d servers killed: %d frames, longest %.1f ms of its own (%.1f ms on the wall); %d closes left behind\n",
        rounds, watch.frames(), watch.longestOwnMs(), watch.longestWallMs(), abandoned);
    EXPECT_EQ(watch.framesOver(), 0) << "longest " << watch.longest();
    EXPECT_EQ(log.count("the JACK server is back"), rounds - 1);
}

// The lost server's client whose close never ends (as the JACK library's
// can): it is left behind after the bound, with one log line, the frames
// never wait for it, and the server's return is found with a new client.
TEST(JackInterAppSession, AClientThatNeverClosesIsLeftBehind)
{
    if (const char* why = whyNoServerHere())
        GTEST_SKIP() << why;
    setenv("JACK_DEFAULT_SERVER", JackServer::nameForThisProcess().c_str(), 1);
    testing_support::LogCapture log;
    JackInterAppSession::setCloseForTests(&HangingClose::close);
    FrameWatch watch;
    {
        std::unique_ptr<JackInterAppSession> session = JackInterAppSession::lookFor("Turnova DJ", 1ms);
        ASSERT_TRUE(session->addSenderPort("Mix", "Mix Output", 44100, 2));
        auto framesUntil = [&](const std::function<bool()>& done) {
            return testing_support::waitUntil([&] {
                watch.frame(0, [&] { session->keepConnected(); });
                return done();
            });
        };
        auto server = std::make_unique<JackServer>(JackServer::Ready::kSocketListens);
        ASSERT_TRUE(server->ready());
        ASSERT_TRUE(framesUntil([&] { return session->isHostApplicationRunning(); }));
        server->kill();
        ASSERT_TRUE(framesUntil([&] { return HangingClose::entered.load() == 1; })) << "no close was started";
        server = std::make_unique<JackServer>(JackServer::Ready::kSocketListens);
        ASSERT_TRUE(server->ready());
        ASSERT_TRUE(framesUntil([&] { return session->isHostApplicationRunning(); }))
            << "the looks did not go on past the hanging close";
        EXPECT_EQ(log.count("did not close within 2 s; it is left behind"), 1);
        EXPECT_EQ(log.count("the JACK server is back"), 1);
        Peer peer("peer");
        ASSERT_NE(peer.client, nullptr);
        EXPECT_EQ(jack_connect(peer.client, "Turnova DJ:Mix Output L", "peer:in"), 0);
    }
    JackInterAppSession::setCloseForTests(nullptr);
    HangingClose::release();
    EXPECT_EQ(watch.framesOver(), 0) << "longest " << watch.longest();
}

// A client's activation that the JACK library gives up because its process
// thread starts late (a loaded machine): the client is closed only once
// that thread is stopped, so the thread never runs over a freed client,
// and the server is found again by the next look. Both ways a client is
// activated: a look's preparation and a connected session's port.
TEST(JackInterAppSession, AnActivationGivenUpOnALateThreadIsClosedSafely)
{
    if (const char* why = whyNoServerHere())
        GTEST_SKIP() << why;
    JackServer server;
    ASSERT_TRUE(server.ready());
    testing_support::LogCapture log;
    LateThreadCreator threads;

    {
        zo::platform::interapp::JackServerSearch search;
        search.start("Turnova DJ", [&threads](jack_client_t* client) -> std::string {
            jack_set_process_callback(client, &silentProcess, nullptr);
            threads.arm();
            return jack_activate(client) == 0 ? "" : "cannot activate the client";
        });
        std::optional<jack_client_t*> found;
        ASSERT_TRUE(testing_support::waitUntil([&] { return (found = search.finished()).has_value(); }));
        ASSERT_TRUE(threads.made());
        EXPECT_EQ(*found, nullptr);
        EXPECT_EQ(search.failure(), "cannot activate the client");
        EXPECT_TRUE(threads.cancelledBeforeItRan()) << "a look closed its client over a thread still to start";

        search.start("Turnova DJ");
        ASSERT_TRUE(testing_support::waitUntil([&] { return (found = search.finished()).has_value(); }));
        ASSERT_NE(*found, nullptr) << "the server was not found again";
        jack_client_close(*found);
    }

    std::unique_ptr<JackInterAppSession> session = JackInterAppSession::connect();
    ASSERT_NE(session, nullptr);
    threads.arm();
    EXPECT_FALSE(session->addSenderPort("Mix", "Mix Output", 44100, 2));
    EXPECT_EQ(log.count("cannot activate the client"), 1);
    // The failed client is closed on the session's closing thread.
    EXPECT_TRUE(testing_support::waitUntil([&] {
        session->keepConnected();
        return threads.cancelledBeforeItRan();
    })) << "a session closed its client over a thread still to start";
}

// The closer on its own, with stand-in closes (also under ThreadSanitizer):
// one that ends is seen and joined; one that hangs is waited for only as
// long as asked, left behind once given up, and its destruction does not
// wait for it either.
TEST(JackClientCloser, AHangingCloseIsLeftBehindAndAnEndedOneJoined)
{
    using zo::platform::interapp::JackClientCloser;
    const int abandonedBefore = JackClientCloser::abandonedCount();
    {
        std::atomic<bool> ran { false };
        auto kept = std::make_shared<int>(1);
        JackClientCloser closer([&ran] { ran = true; }, kept);
        EXPECT_TRUE(closer.waitFor(testing_support::kGenerousWait));
        EXPECT_TRUE(closer.ended());
        EXPECT_TRUE(ran.load());
        EXPECT_TRUE(closer.abandon()) << "an ended close leaves nothing behind";
        EXPECT_EQ(kept.use_count(), 1) << "what the close kept is given back";
    }
    EXPECT_EQ(JackClientCloser::abandonedCount(), abandonedBefore);

    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    std::atomic<bool> finished { false };
    auto kept = std::make_shared<int>(2);
    {
        JackClientCloser closer(
            [opened, &finished] {
                opened.wait();
                finished = true;
            },
            kept);
        EXPECT_FALSE(closer.ended());
        EXPECT_FALSE(closer.waitFor(20ms));
        EXPECT_FALSE(closer.abandon());
    }
    EXPECT_EQ(JackClientCloser::abandonedCount(), abandonedBefore + 1);
    EXPECT_EQ(kept.use_count(), 2) << "a close left behind keeps what its client's callbacks reach";
    {
        // Given up by its destruction, after a bounded wait.
        JackClientCloser closer([opened] { opened.wait(); });
    }
    EXPECT_EQ(JackClientCloser::abandonedCount(), abandonedBefore + 2);
    gate->set_value();
    EXPECT_TRUE(testing_support::waitUntil([&] { return finished.load() && kept.use_count() == 1; }))
        << "the close left behind ends when the library lets it";
}
