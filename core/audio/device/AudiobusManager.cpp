/*
 * Joins the engine's output and two decks to an inter-app audio session made by a replaceable
 * factory. Setup builds the session, then the four triggers and the sender port; after that
 * SendAudio feeds the port and PollTriggers turns trigger indexes into deck handler calls. The
 * trigger order set in AddTriggers is also relied on by PollTriggers, PlayTrigger and LoopTrigger,
 * so they must change together. Trigger state changes are ignored while nothing is connected.
 */
#include "core/audio/device/AudiobusManager.h"

#include "core/audio/device/InterAppAudioSession.h"
#include "core/dsp/DspPrimitives.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

// A function-local static is built on first use, so a factory can be installed even during static
// initialisation. Until then it is empty and tests as false.
AudiobusManager::SessionFactory& sessionFactory()
{
    static AudiobusManager::SessionFactory factory;
    return factory;
}

const char* const kPortName = "Turnova DJ";
const char* const kPortTitle = "Mix Output";
const char* const kPlayImage = "common/images/audiobus/audiobus_trigger_play_off.png";
const char* const kLoopImage = "common/images/audiobus/audiobus_trigger_loop_off.png";

void reportPortChange(const zo::vekit::String& titles)
{
    Analytics::logEvent("Audiobus Port Change", "Connection Type", titles, false);
}

} // namespace

// The handlers start as lambdas that do nothing, because calling an empty std::function would
// throw if triggers were polled before real handlers were installed.
AudiobusManager::AudiobusManager(unsigned deckCount)
    : m_blinkState(deckCount, false)
    , m_playHandler([](unsigned) {})
    , m_loopHandler([](unsigned) {})
{
}

// Defined here, where the session type is complete, as the unique_ptr needs that to delete it.
AudiobusManager::~AudiobusManager() = default;

void AudiobusManager::SetSessionFactory(SessionFactory factory)
{
    sessionFactory() = std::move(factory);
}

void AudiobusManager::Setup(int sampleRate, int channels)
{
    // The old session goes before the factory makes its successor, so this manager never holds two
    // at once.
    m_session.reset();
    m_triggers.clear();
    m_channels = 0;
    if (sessionFactory())
        m_session = sessionFactory()();
    if (!m_session)
        return;
    AddTriggers();
    AddSenderPort(sampleRate, channels);
}

void AudiobusManager::AddTriggers()
{
    // Without this a second call would leave eight triggers, and the lookups, which insist on
    // exactly four, would return null.
    m_triggers.clear();
    const struct {
        const char* title;
        const char* image;
    } rows[] = {
        { "Deck A Play", kPlayImage },
        { "Deck A Loop", kLoopImage },
        { "Deck B Play", kPlayImage },
        { "Deck B Loop", kLoopImage },
    };
    for (const auto& row : rows)
        m_triggers.push_back(Trigger { row.title, row.image, kTriggerNormal, kSelectedColour });
}

void AudiobusManager::AddSenderPort(int sampleRate, int channels)
{
    if (!m_session)
        return;
    // The channel count is kept only if the port was accepted; at 0, SendAudio returns without
    // sending.
    if (m_session->addSenderPort(kPortName, kPortTitle, sampleRate, channels))
        m_channels = channels;
}

void AudiobusManager::KeepConnected()
{
    if (m_session)
        m_session->keepConnected();
}

void AudiobusManager::PollTriggers()
{
    if (!m_session)
        return;
    m_session->pollTriggers([this](int index) {
        switch (index) {
        case 0:
            m_playHandler(0);
            break;
        case 1:
            m_loopHandler(0);
            break;
        case 2:
            m_playHandler(1);
            break;
        case 3:
            m_loopHandler(1);
            break;
        default:
            break;
        }
    });
}

// Audio thread: no allocation, no lock.
void AudiobusManager::SendAudio(int32_t* const* buffers, int frames, uint64_t time)
{
    if (!m_session || m_channels == 0)
        return;
    // Sending comes before clearing, so receivers get the mix while the local output falls silent.
    // The other order would send silence.
    m_session->send(buffers, m_channels, frames, time);
    if (m_session->isPortMuted()) {
        for (int c = 0; c < m_channels; ++c)
            clearSamples(buffers[c], frames);
    }
}

bool AudiobusManager::IsConnected() const
{
    return m_session && m_session->isConnected();
}

bool AudiobusManager::IsAudiobusConnected() const
{
    return m_session && m_session->isAudiobusConnected();
}

bool AudiobusManager::IsConnectedWithoutAudiobus() const
{
    return IsConnected() && !IsAudiobusConnected();
}

bool AudiobusManager::IsActive() const
{
    return IsConnected() || (m_session && m_session->isHostApplicationRunning());
}

// The opposite of IsActive: a connection or a running host application prevents suspension, and
// without a session nothing does.
bool AudiobusManager::CanSuspend() const
{
    if (!m_session)
        return true;
    if (IsConnected())
        return false;
    return !m_session->isHostApplicationRunning();
}

AudiobusManager::Trigger* AudiobusManager::PlayTrigger(unsigned deck)
{
    // Each deck owns two neighbouring entries: deck 1 has play at index 2 and loop at index 3. The
    // pointer is good only until the triggers are rebuilt.
    return deck <= 1 && m_triggers.size() == 4 && IsConnected() ? &m_triggers[deck * 2] : nullptr;
}

AudiobusManager::Trigger* AudiobusManager::LoopTrigger(unsigned deck)
{
    return deck <= 1 && m_triggers.size() == 4 && IsConnected() ? &m_triggers[deck * 2 + 1] : nullptr;
}

void AudiobusManager::SetDeckTriggersEnabled(unsigned deck, bool enabled, bool force)
{
    Trigger* play = PlayTrigger(deck);
    Trigger* loop = LoopTrigger(deck);
    if (!play || !loop)
        return;
    if (!enabled) {
        play->state = kTriggerDisabled;
        loop->state = kTriggerDisabled;
        return;
    }
    // Enabling turns a disabled trigger normal but leaves a selected one alone unless forced.
    // Disabling overwrites the selection, so a selected trigger that is disabled and enabled again
    // comes back normal.
    if (play->state == kTriggerDisabled || play->state != kTriggerSelected || force)
        play->state = kTriggerNormal;
    if (!(loop->state == kTriggerSelected && !force))
        loop->state = kTriggerNormal;
}

void AudiobusManager::SetSelected(Trigger& trigger, bool on, bool force)
{
    // Either direction also takes a trigger out of the disabled state.
    if (on) {
        if (trigger.state != kTriggerSelected || force)
            trigger.state = kTriggerSelected;
    } else if (force || trigger.state != kTriggerNormal) {
        trigger.state = kTriggerNormal;
    }
}

void AudiobusManager::SetPlayTriggerSelected(unsigned deck, bool on, bool force)
{
    if (Trigger* trigger = PlayTrigger(deck))
        SetSelected(*trigger, on, force);
}

void AudiobusManager::SetLoopTriggerSelected(unsigned deck, bool on, bool force)
{
    if (Trigger* trigger = LoopTrigger(deck))
        SetSelected(*trigger, on, force);
}

void AudiobusManager::BlinkTrigger(unsigned deck, bool toggle)
{
    Trigger* trigger = PlayTrigger(deck);
    if (!trigger || deck >= m_blinkState.size())
        return;
    // Both decks share this counter, but only deck 0 advances it. It returns to 0 on every 15th
    // such call, and the colours flip then. Call deck 0 before deck 1 in each round, so that both
    // see the same count.
    if (deck == 0)
        m_blinkCounter = (m_blinkCounter + 1) % 15;
    if (toggle) {
        if (m_blinkCounter != 0)
            return;
        m_blinkState[deck] = !m_blinkState[deck];
        trigger->selectedColour = m_blinkState[deck] ? kBlinkColour : kSelectedColour;
    } else if (m_blinkState[deck]) {
        // Outside the blink phase the trigger already has its selected colour, so only this phase
        // needs restoring.
        m_blinkState[deck] = false;
        trigger->selectedColour = kSelectedColour;
    }
}

zo::vekit::String AudiobusManager::GetDestinationTitles() const
{
    std::string joined;
    if (m_session) {
        for (const std::string& title : m_session->receiverTitles()) {
            if (!joined.empty())
                joined += " | ";
            joined += title;
        }
    }
    return joined;
}

bool AudiobusManager::CheckPortDestinations()
{
    const int32_t count = m_session ? static_cast<int32_t>(m_session->receiverTitles().size()) : 0;
    // Only the number is compared; one receiver replaced by another returns false here.
    if (count == m_lastDestinationCount)
        return false;
    m_lastDestinationCount = count;
    const zo::vekit::String titles = GetDestinationTitles();
    // An event needs at least one receiver and titles other than those last reported. If receiver
    // A connects, leaves and returns between checks, all three checks return true but only the
    // first reports.
    if (count > 0 && titles != m_lastDestinationTitles) {
        m_lastDestinationTitles = titles;
        reportPortChange(titles);
    }
    return true;
}

} // namespace zo::kesk
