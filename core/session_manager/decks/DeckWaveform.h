#pragma once

#include <cstdint>

#include "core/session_manager/decks/DeckPart.h"
#include "vekit/base/Command.h"

namespace zo::kesk {

class DeckColdCues;
struct DeckSettings;

// The deck's waveform view: zooming the scrolling waveform, and the
// overview stripe, which moves a stopped deck at once and on a playing one
// starts stripe navigation to a target a bar in phase.
class DeckWaveform : public DeckWaveformView, private DeckPart {
public:
    DeckWaveform(DeckHost& deck, DeckColdCues& coldCues);

    // Stripe navigation; true when the command was taken.
    bool handleStripeCommand(Command& command, DeckSettings& settings, Command& reply);
    // The waveform's zoom gestures; true when the command was one of them
    // in the current mode.
    bool handleZoomCommand(const Command& command);
    bool postWaveformZoom(const Command& command) override;
    bool nudgeViewPosition(const Command& command) override;

private:
    void postNavigationTarget(int64_t ticks);
    // The bar at the view position as the controller's target, with buttons.
    void postNavigationBar(const DeckSettings& settings);
    void jumpToStripeTarget(int64_t time, DeckSettings& settings, Command& reply);
    void cancelStripeNavigation(int id, DeckSettings& settings);

    DeckColdCues& m_coldCues;
};

} // namespace zo::kesk
