// Whether a deck is heard, by its gain and its side of the crossfader.

#include "core/session_manager/decks/DeckAudibility.h"

#include "core/audio/engine/AudioEngine.h"
#include "core/library/sets/MixSet.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DecksSessionLink.h"

namespace zo::kesk {

namespace {
constexpr float kAudibleGain = 0.005f;
// With the sharp crossfader a side is either open or shut.
constexpr float kSharpCrossfaderThreshold = 0.02f;
} // namespace

DeckAudibility::DeckAudibility(SessionServices& services, DecksSessionLink& link)
    : m_services(services)
    , m_link(link)
{
}

// An empty position or a deck that is not playing is never audible, whatever its gains. Only
// positions 0 and 1 sit on a crossfader side; the others keep side 1 and depend on their channel
// gain alone.
bool DeckAudibility::isDeckAudible(const int& deckPosition)
{
    const DeckController* deck = m_services.findDeckAtPosition(deckPosition);
    if (!deck || !deck->getPlayer()->IsPlaying())
        return false;
    MixSet& mixSet = m_services.mixSet();
    const float gain = mixSet.getTrackGain(deckPosition);
    float side = 1.0f;
    if (deckPosition == 0)
        side = mixSet.getCrossfaderGain(true);
    else if (deckPosition == 1)
        side = mixSet.getCrossfaderGain(false);
    // The side is snapped before the channel gain is applied, so a side of 0.01 becomes 0 although
    // 1.0 * 0.01 would pass the gain test.
    if (m_link.isSharpCrossfader())
        side = side >= kSharpCrossfaderThreshold ? 1.0f : 0.0f;
    // Must stay after the sharp step, so that a shut side is opened again.
    if (m_services.engine().IsExternalMixerMode())
        side = 1.0f;
    return gain * side > kAudibleGain;
}

bool DeckAudibility::noAudibleDeckPlaying()
{
    for (const DeckController* deck : m_services.deckControllers()) {
        const DeckPlayer* player = deck->getPlayer();
        if (player->IsPlaying() && isDeckAudible(player->GetDeckIndex()))
            return false;
    }
    return true;
}

} // namespace zo::kesk
