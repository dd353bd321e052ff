#include "platform/interapp/JackInterAppSession.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>

#include "vekit/base/Logger.h"
#include "vekit/base/RealtimeLog.h"

namespace zo::platform::interapp {

namespace {

constexpr uint32_t kMaxFrames = 4096;
// The largest JACK period pulled at once (longer periods are pulled in parts).
constexpr uint32_t kMaxPeriod = 8192;
// Room for the target fill (a period and an engine buffer) and late buffers.
constexpr uint32_t kHandOverFrames = 2 * kMaxPeriod + 2 * kMaxFrames;

} // namespace

JackInterAppSession::JackInterAppSession(jack_client_t* client, std::string clientName)
    : m_client(client)
    , m_clientName(std::move(clientName))
    , m_handOver(kHandOverFrames, kMaxPeriod)
    , m_sendScratch(new float[2 * kMaxFrames]())
{
}

JackInterAppSession::~JackInterAppSession()
{
    if (m_client) {
        if (m_active.load())
            jack_deactivate(m_client);
        jack_client_close(m_client);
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
    session->installCallbacks();
    session->m_wasAttached = true;
    return session;
}

void JackInterAppSession::installCallbacks()
{
    jack_set_process_callback(m_client, &JackInterAppSession::processCallback, this);
    jack_on_shutdown(m_client, &JackInterAppSession::shutdownCallback, this);
}

std::unique_ptr<JackInterAppSession> JackInterAppSession::lookFor(
    const std::string& clientName, std::chrono::milliseconds lookInterval)
{
    std::unique_ptr<JackInterAppSession> session(new JackInterAppSession(nullptr, clientName));
    session->m_lookInterval = lookInterval;
    session->m_active.store(false, std::memory_order_release);
    return session;
}

void JackInterAppSession::keepConnected()
{
    // Only a port that was asked for and has no server is looked after.
    if (m_active.load(std::memory_order_acquire) || m_portTitle.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (m_client) {
        detach();
        m_nextTry = now + m_lookInterval;
        zo::logger::Logger::instance().logf(
            "JackInterAppSession: the JACK server went away; looking for it every %lld s\n",
            static_cast<long long>(kReconnectInterval.count()));
        return;
    }
    if (!m_search.underWay()) {
        if (now >= m_nextTry)
            m_search.start(m_clientName);
        return;
    }
    const std::optional<jack_client_t*> found = m_search.finished();
    if (!found)
        return;
    m_nextTry = now + m_lookInterval;
    if (*found && attach(*found)) {
        zo::logger::Logger::instance().logf(m_wasAttached
                ? "JackInterAppSession: the JACK server is back; the ports are registered again\n"
                : "JackInterAppSession: found the JACK server; the ports are registered\n");
        m_wasAttached = true;
        return;
    }
    if (!m_wasAttached && !m_absenceLogged) {
        m_absenceLogged = true;
        zo::logger::Logger::instance().logf("JackInterAppSession: no JACK server yet; looking for one every %lld s\n",
            static_cast<long long>(kReconnectInterval.count()));
    }
}

void JackInterAppSession::detach()
{
    // The client of a server that went away is closed before any other is
    // opened: the JACK library keeps one server connection per process.
    m_portsReady.store(false, std::memory_order_release);
    jack_client_close(m_client);
    m_client = nullptr;
    m_outputs[0] = m_outputs[1] = nullptr;
    m_midiInput = nullptr;
}

bool JackInterAppSession::attach(jack_client_t* client)
{
    m_client = client;
    installCallbacks();
    // Set before the activation, so that a server lost again at once is seen.
    m_active.store(true, std::memory_order_release);
    if (addSenderPort("", m_portTitle, m_sampleRate, 2))
        return true;
    // Tried again with a new client at the next look.
    m_active.store(false, std::memory_order_release);
    detach();
    return false;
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
    if (m_portsReady.load())
        return false;
    m_portTitle = title;
    m_sampleRate = sampleRate;
    if (!m_client)
        return true;
    const std::string left = title + " L";
    const std::string right = title + " R";
    m_outputs[0] = jack_port_register(m_client, left.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    m_outputs[1] = jack_port_register(m_client, right.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    m_midiInput = jack_port_register(m_client, "Triggers", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!m_outputs[0] || !m_outputs[1] || !m_midiInput) {
        zo::logger::Logger::instance().logf("JackInterAppSession: cannot register ports\n");
        return false;
    }
    if (jack_get_sample_rate(m_client) != static_cast<jack_nframes_t>(sampleRate))
        zo::logger::Logger::instance().logf("JackInterAppSession: server runs at %u Hz, the engine at %d Hz\n",
            jack_get_sample_rate(m_client), sampleRate);
    m_portsReady.store(true, std::memory_order_release);
    if (jack_activate(m_client) != 0) {
        zo::logger::Logger::instance().logf("JackInterAppSession: cannot activate the client\n");
        m_active.store(false);
        return false;
    }
    return true;
}

// Engine's audio thread: no allocation, no lock, no log.
void JackInterAppSession::send(const int32_t* const* buffers, int channels, int frames, uint64_t)
{
    if (!m_active.load(std::memory_order_acquire) || !m_portsReady.load(std::memory_order_acquire) || channels < 2)
        return;
    const int n = std::min<int>(frames, static_cast<int>(kMaxFrames));
    constexpr float scale = 1.0f / 16777216.0f;
    float* out = m_sendScratch.get();
    for (int i = 0; i < n; ++i) {
        out[2 * i] = static_cast<float>(buffers[0][i]) * scale;
        out[2 * i + 1] = static_cast<float>(buffers[1][i]) * scale;
    }
    m_handOver.push(out, static_cast<uint32_t>(n));
}

int JackInterAppSession::processCallback(jack_nframes_t frames, void* arg)
{
    return static_cast<JackInterAppSession*>(arg)->process(frames);
}

// JACK's real-time thread: no allocation, no lock, no log.
int JackInterAppSession::process(jack_nframes_t frames)
{
    if (!m_portsReady.load(std::memory_order_acquire))
        return 0;
    auto* left = static_cast<float*>(jack_port_get_buffer(m_outputs[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(m_outputs[1], frames));
    for (jack_nframes_t done = 0; done < frames;) {
        const jack_nframes_t n = std::min(frames - done, kMaxPeriod);
        m_handOver.pull(left + done, right + done, n);
        done += n;
    }

    void* midi = jack_port_get_buffer(m_midiInput, frames);
    const uint32_t events = jack_midi_get_event_count(midi);
    for (uint32_t e = 0; e < events; ++e) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, midi, e) != 0)
            continue;
        const int trigger = triggerForMidi(event.buffer, event.size);
        if (trigger >= 0 && !m_triggers.push(trigger))
            zo::logger::RealtimeLog::report(zo::logger::RealtimeEvent::kAtomicQueueOverflow);
    }
    return 0;
}

void JackInterAppSession::shutdownCallback(void* arg)
{
    // The server went away: the sender goes quiet, the engine goes on.
    static_cast<JackInterAppSession*>(arg)->m_active.store(false, std::memory_order_release);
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
    if (!m_active.load(std::memory_order_acquire) || !m_portsReady.load())
        return false;
    return jack_port_connected(m_outputs[0]) > 0 || jack_port_connected(m_outputs[1]) > 0;
}

std::vector<std::string> JackInterAppSession::receiverTitles() const
{
    std::vector<std::string> titles;
    if (!m_active.load(std::memory_order_acquire) || !m_portsReady.load())
        return titles;
    for (jack_port_t* port : m_outputs) {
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
    while (m_triggers.pop(trigger))
        fn(trigger);
}

std::string JackInterAppSession::outputPortName(int index) const
{
    return index >= 0 && index < 2 && m_outputs[index] ? jack_port_name(m_outputs[index]) : "";
}

std::string JackInterAppSession::midiPortName() const
{
    return m_midiInput ? jack_port_name(m_midiInput) : "";
}

} // namespace zo::platform::interapp
