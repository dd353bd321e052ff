#include "platform/interapp/JackInterAppSession.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "vekit/base/AtomicQueue.h"
#include "vekit/base/Logger.h"
#include "vekit/base/MainLoopWake.h"
#include "vekit/base/RealtimeLog.h"

namespace zo::platform::interapp {

namespace {

constexpr uint32_t kMaxFrames = 4096;
// The largest JACK period pulled at once (longer periods are pulled in parts).
constexpr uint32_t kMaxPeriod = 8192;
// Room for the target fill (a period and an engine buffer) and late buffers.
constexpr uint32_t kHandOverFrames = 2 * kMaxPeriod + 2 * kMaxFrames;

} // namespace

// What the JACK library's threads reach through a client's callbacks and a
// look's thread through its preparation. Held by the session, a look and a
// close under way, and for good by a client left behind, so that a library
// thread that wakes late finds it.
struct JackInterAppSession::Link {
    Link()
        : handOver(kHandOverFrames, kMaxPeriod)
    {
    }
    // Registers the ports on client; false when one cannot be made.
    bool registerPorts(jack_client_t* client, const std::string& title);
    // A look's thread: callbacks, ports and activation of the client it
    // opened; "" when the client is ready, else why not.
    std::string prepare(jack_client_t* client, const std::string& title);
    int process(jack_nframes_t frames);
    // JACK's latency callback: what the output ports delay the mix by.
    static void latencyCallback(jack_latency_callback_mode_t mode, void* arg);

    jack_client_t* client = nullptr;
    jack_port_t* outputs[2] = { nullptr, nullptr };
    jack_port_t* midiInput = nullptr;
    // The server of the attached client went away (its shutdown callback).
    std::atomic<bool> lost { false };
    std::atomic<bool> portsReady { false };
    // The engine's buffer, as its last send had it (0 before the first).
    std::atomic<uint32_t> engineFrames { 0 };
    zo::kesk::HandOverRing handOver;
    AtomicQueue<int> triggers;
};

bool JackInterAppSession::Link::registerPorts(jack_client_t* client, const std::string& title)
{
    const std::string left = title + " L";
    const std::string right = title + " R";
    outputs[0] = jack_port_register(client, left.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    outputs[1] = jack_port_register(client, right.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    midiInput = jack_port_register(client, "Triggers", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    this->client = client;
    jack_set_latency_callback(client, &Link::latencyCallback, this);
    return outputs[0] && outputs[1] && midiInput;
}

// The hand-over holds its fill near one JACK period plus one engine buffer,
// so the mix leaves the ports that long after the engine made it: declared
// as the output ports' capture latency, which the server adds up along the
// graph for the clients downstream (a recorder lining the mix up, say).
// Before the engine's first buffer, a period stands in for it. JACK asks
// again at every change of the graph.
void JackInterAppSession::Link::latencyCallback(jack_latency_callback_mode_t mode, void* arg)
{
    auto& link = *static_cast<Link*>(arg);
    if (mode != JackCaptureLatency || link.client == nullptr)
        return;
    const jack_nframes_t period = jack_get_buffer_size(link.client);
    const uint32_t engine = link.engineFrames.load(std::memory_order_relaxed);
    jack_latency_range_t range;
    range.min = range.max = period + (engine != 0 ? engine : period);
    for (jack_port_t* port : link.outputs) {
        if (port != nullptr)
            jack_port_set_latency_range(port, JackCaptureLatency, &range);
    }
}

std::string JackInterAppSession::Link::prepare(jack_client_t* client, const std::string& title)
{
    // Set before the callbacks, so that a server lost again at once is seen.
    lost.store(false, std::memory_order_release);
    jack_set_process_callback(client, &JackInterAppSession::processCallback, this);
    jack_on_shutdown(client, &JackInterAppSession::shutdownCallback, this);
    if (!registerPorts(client, title))
        return "cannot register ports";
    portsReady.store(true, std::memory_order_release);
    if (jack_activate(client) != 0) {
        portsReady.store(false, std::memory_order_release);
        return "cannot activate the client";
    }
    return "";
}

JackInterAppSession::JackInterAppSession(jack_client_t* client, std::string clientName)
    : m_client(client)
    , m_clientName(std::move(clientName))
    , m_link(std::make_shared<Link>())
    , m_attached(client != nullptr)
    , m_sendScratch(new float[2 * kMaxFrames]())
{
}

JackInterAppSession::~JackInterAppSession()
{
    m_link->portsReady.store(false, std::memory_order_release);
    if (m_client) {
        // A server that went away (or never answers) costs the wait, not the quit.
        jack_client_t* client = m_client;
        const bool active = m_attached.load() && !m_link->lost.load();
        std::function<void()> close = [client, active] {
            if (active)
                jack_deactivate(client);
            jack_client_close(client);
        };
        if (m_activationFailed)
            close = JackClientCloser::closingAfterFailedActivation(client);
        JackClientCloser closer(std::move(close), m_link);
    }
}

std::unique_ptr<JackInterAppSession> JackInterAppSession::connect(const std::string& clientName)
{
    jack_status_t status {};
    jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!client) {
        zo::logger::Logger::instance().logf("JackInterAppSession: no JACK server (status 0x%x)\n", status);
        return nullptr;
    }
    std::unique_ptr<JackInterAppSession> session(new JackInterAppSession(client, clientName));
    jack_set_process_callback(client, &JackInterAppSession::processCallback, session->m_link.get());
    jack_on_shutdown(client, &JackInterAppSession::shutdownCallback, session->m_link.get());
    session->m_wasAttached = true;
    return session;
}

std::unique_ptr<JackInterAppSession> JackInterAppSession::lookFor(
    const std::string& clientName, std::chrono::milliseconds lookInterval)
{
    std::unique_ptr<JackInterAppSession> session(new JackInterAppSession(nullptr, clientName));
    session->m_lookInterval = lookInterval;
    return session;
}

bool JackInterAppSession::isHostApplicationRunning() const
{
    return m_attached.load(std::memory_order_acquire) && !m_link->lost.load(std::memory_order_acquire);
}

const zo::kesk::HandOverRing& JackInterAppSession::handOver() const
{
    return m_link->handOver;
}

void JackInterAppSession::keepConnected()
{
    // Only a port that was asked for is looked after.
    if (m_portTitle.empty())
        return;
    if (m_client && !m_link->lost.load(std::memory_order_acquire))
        return;
    const auto now = std::chrono::steady_clock::now();
    if (m_closer) {
        if (!m_closer->ended() && now < m_closeDeadline)
            return;
        if (!m_closer->abandon()) {
            zo::logger::Logger::instance().logf(
                "JackInterAppSession: the lost server's client did not close within %lld s; it is left behind\n",
                static_cast<long long>(kCloseBound.count()));
        }
        m_closer.reset();
    }
    if (m_client) {
        detach();
        m_nextTry = now + m_lookInterval;
        zo::logger::Logger::instance().logf(
            "JackInterAppSession: the JACK server went away; looking for it every %lld s\n",
            static_cast<long long>(kReconnectInterval.count()));
        return;
    }
    if (!m_search.underWay()) {
        if (now >= m_nextTry) {
            m_search.start(m_clientName,
                [link = m_link, title = m_portTitle](jack_client_t* client) { return link->prepare(client, title); });
        }
        return;
    }
    const std::optional<jack_client_t*> found = m_search.finished();
    if (!found)
        return;
    m_nextTry = now + m_lookInterval;
    if (*found) {
        attach(*found);
        zo::logger::Logger::instance().logf(m_wasAttached
                ? "JackInterAppSession: the JACK server is back; the ports are registered again\n"
                : "JackInterAppSession: found the JACK server; the ports are registered\n");
        m_wasAttached = true;
        return;
    }
    if (!m_search.failure().empty())
        zo::logger::Logger::instance().logf("JackInterAppSession: %s\n", m_search.failure().c_str());
    if (!m_wasAttached && !m_absenceLogged) {
        m_absenceLogged = true;
        zo::logger::Logger::instance().logf("JackInterAppSession: no JACK server yet; looking for one every %lld s\n",
            static_cast<long long>(kReconnectInterval.count()));
    }
}

namespace {

std::atomic<JackInterAppSession::CloseFunction> g_closeForTests { nullptr };

} // namespace

void JackInterAppSession::setCloseForTests(CloseFunction close)
{
    g_closeForTests.store(close);
}

void JackInterAppSession::detach()
{
    // The client of a server that went away is closed before another is
    // opened (the JACK library keeps one server connection per process),
    // but on a thread: the library can wait for good in that close.
    m_link->portsReady.store(false, std::memory_order_release);
    m_attached.store(false, std::memory_order_release);
    jack_client_t* client = m_client;
    const CloseFunction standIn = g_closeForTests.load();
    std::function<void()> close;
    if (standIn)
        close = [standIn, client] { standIn(client); };
    else if (m_activationFailed)
        close = JackClientCloser::closingAfterFailedActivation(client);
    else
        close = JackClientCloser::closing(client);
    m_activationFailed = false;
    m_closer = std::make_unique<JackClientCloser>(std::move(close), m_link);
    m_closeDeadline = std::chrono::steady_clock::now() + kCloseBound;
    m_client = nullptr;
}

void JackInterAppSession::attach(jack_client_t* client)
{
    m_client = client;
    m_attached.store(true, std::memory_order_release);
    // Read from the server's shared memory, no request.
    if (jack_get_sample_rate(m_client) != static_cast<jack_nframes_t>(m_sampleRate))
        zo::logger::Logger::instance().logf("JackInterAppSession: server runs at %u Hz, the engine at %d Hz\n",
            jack_get_sample_rate(m_client), m_sampleRate);
}

zo::kesk::AudiobusManager::SessionFactory JackInterAppSession::factory()
{
    return []() -> std::unique_ptr<zo::kesk::InterAppAudioSession> { return connect(); };
}

zo::kesk::AudiobusManager::SessionFactory JackInterAppSession::lookingFactory()
{
    return []() -> std::unique_ptr<zo::kesk::InterAppAudioSession> { return lookFor(); };
}

bool JackInterAppSession::addSenderPort(const std::string&, const std::string& title, int sampleRate, int)
{
    if (m_link->portsReady.load())
        return false;
    m_portTitle = title;
    m_sampleRate = sampleRate;
    if (!m_client)
        return true;
    if (!m_link->registerPorts(m_client, title)) {
        zo::logger::Logger::instance().logf("JackInterAppSession: cannot register ports\n");
        return false;
    }
    if (jack_get_sample_rate(m_client) != static_cast<jack_nframes_t>(sampleRate))
        zo::logger::Logger::instance().logf("JackInterAppSession: server runs at %u Hz, the engine at %d Hz\n",
            jack_get_sample_rate(m_client), sampleRate);
    m_link->portsReady.store(true, std::memory_order_release);
    if (jack_activate(m_client) != 0) {
        zo::logger::Logger::instance().logf("JackInterAppSession: cannot activate the client\n");
        m_activationFailed = true;
        m_link->lost.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

// Engine's audio thread: no allocation, no lock, no log.
void JackInterAppSession::send(const int32_t* const* buffers, int channels, int frames, uint64_t)
{
    Link& link = *m_link;
    if (link.lost.load(std::memory_order_acquire) || !link.portsReady.load(std::memory_order_acquire) || channels < 2)
        return;
    const int n = std::min<int>(frames, static_cast<int>(kMaxFrames));
    if (link.engineFrames.load(std::memory_order_relaxed) != static_cast<uint32_t>(n))
        link.engineFrames.store(static_cast<uint32_t>(n), std::memory_order_relaxed);
    constexpr float scale = 1.0f / 16777216.0f;
    float* out = m_sendScratch.get();
    for (int i = 0; i < n; ++i) {
        out[2 * i] = static_cast<float>(buffers[0][i]) * scale;
        out[2 * i + 1] = static_cast<float>(buffers[1][i]) * scale;
    }
    link.handOver.push(out, static_cast<uint32_t>(n));
}

int JackInterAppSession::processCallback(jack_nframes_t frames, void* arg)
{
    return static_cast<Link*>(arg)->process(frames);
}

// JACK's real-time thread: no allocation, no lock, no log.
int JackInterAppSession::Link::process(jack_nframes_t frames)
{
    if (!portsReady.load(std::memory_order_acquire))
        return 0;
    auto* left = static_cast<float*>(jack_port_get_buffer(outputs[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(outputs[1], frames));
    for (jack_nframes_t done = 0; done < frames;) {
        const jack_nframes_t n = std::min(frames - done, kMaxPeriod);
        handOver.pull(left + done, right + done, n);
        done += n;
    }

    void* midi = jack_port_get_buffer(midiInput, frames);
    const uint32_t events = jack_midi_get_event_count(midi);
    for (uint32_t e = 0; e < events; ++e) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, midi, e) != 0)
            continue;
        const int trigger = triggerForMidi(event.buffer, event.size);
        if (trigger < 0)
            continue;
        if (triggers.push(trigger))
            zo::vekit::MainLoopWake::request(); // lock-free: a semaphore post
        else
            zo::logger::RealtimeLog::report(zo::logger::RealtimeEvent::kAtomicQueueOverflow);
    }
    return 0;
}

void JackInterAppSession::shutdownCallback(void* arg)
{
    // The server went away: the sender goes quiet, the engine goes on.
    static_cast<Link*>(arg)->lost.store(true, std::memory_order_release);
}

int JackInterAppSession::triggerForMidi(const uint8_t* data, size_t size)
{
    if (!data || size != 3)
        return -1;
    if ((data[0] & 0xf0) != 0x90 || data[2] == 0 || (data[1] & 0x80) || (data[2] & 0x80))
        return -1;
    const int note = data[1];
    if (note < kFirstTriggerNote || note >= kFirstTriggerNote + kTriggerCount)
        return -1;
    return note - kFirstTriggerNote;
}

bool JackInterAppSession::isConnected() const
{
    if (!isHostApplicationRunning() || !m_link->portsReady.load())
        return false;
    return jack_port_connected(m_link->outputs[0]) > 0 || jack_port_connected(m_link->outputs[1]) > 0;
}

std::vector<std::string> JackInterAppSession::receiverTitles() const
{
    std::vector<std::string> titles;
    if (!isHostApplicationRunning() || !m_link->portsReady.load())
        return titles;
    for (jack_port_t* port : m_link->outputs) {
        const char** connections = jack_port_get_connections(port);
        if (!connections)
            continue;
        for (const char** c = connections; *c; ++c) {
            if (std::find(titles.begin(), titles.end(), *c) == titles.end())
                titles.emplace_back(*c);
        }
        jack_free(connections);
    }
    return titles;
}

void JackInterAppSession::pollTriggers(const std::function<void(int)>& fn)
{
    int trigger = 0;
    while (m_link->triggers.pop(trigger))
        fn(trigger);
}

std::string JackInterAppSession::outputPortName(int index) const
{
    if (!isHostApplicationRunning())
        return "";
    return index >= 0 && index < 2 && m_link->outputs[index] ? jack_port_name(m_link->outputs[index]) : "";
}

std::string JackInterAppSession::midiPortName() const
{
    return isHostApplicationRunning() && m_link->midiInput ? jack_port_name(m_link->midiInput) : "";
}

} // namespace zo::platform::interapp
