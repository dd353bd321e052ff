#pragma once

#include <deque>
#include <optional>

#include "vekit/base/AssetResID.h"

namespace zo::kesk {

// The waveforms a deck screen gives its deck views after a rebuild, one a
// frame. A view given a stream builds its scrolling waveform's tiles or draws
// its overview into a texture at once (tens of milliseconds each under a
// software renderer), so a start that restores two decks would draw all four
// in the frame that builds the views. Each deck's scrolling waveform comes a
// frame after the views, its overview a frame later, the next deck's after
// that. A restore of every view's textures (its texts drawn ahead, tens of
// milliseconds more) takes the frame after it is asked, before the plots.
// Main thread only.
class PacedDeckPlots {
public:
    enum class Plot { kScrolling, kOverview, kTextures };
    struct Step {
        int deckId = 0;
        AssetResID asset;
        Plot plot = Plot::kScrolling;
    };

    // Both plots of the deck's asset, after what is queued for other decks
    // (replacing what was queued for this one).
    void queue(int deckId, const AssetResID& asset);
    // Every view's textures restored, once however often asked until then.
    void queueTextures();
    // Once a frame: the next plot to give, none in the frame that queued one.
    std::optional<Step> next();
    bool pending() const { return !m_steps.empty(); }

private:
    std::deque<Step> m_steps;
    bool m_queuedThisFrame = false;
};

} // namespace zo::kesk
