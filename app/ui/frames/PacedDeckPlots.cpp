/*
 * Queues plot work per deck and hands it out one step per call of next, which yields nothing on
 * the first call after a queueing.
 */
#include "app/ui/frames/PacedDeckPlots.h"

#include <algorithm>

namespace zo::kesk {

void PacedDeckPlots::queue(int deckId, const AssetResID& asset)
{
    std::erase_if(m_steps, [deckId](const Step& step) { return step.deckId == deckId; });
    m_steps.push_back({ deckId, asset, Plot::kScrolling });
    m_steps.push_back({ deckId, asset, Plot::kOverview });
    m_queuedThisFrame = true;
}

void PacedDeckPlots::queueTextures()
{
    // One pending textures step serves every further request until next hands it out.
    if (std::ranges::none_of(m_steps, [](const Step& step) { return step.plot == Plot::kTextures; })) {
        m_steps.push_front({ 0, AssetResID(), Plot::kTextures });
    }
    m_queuedThisFrame = true;
}

std::optional<PacedDeckPlots::Step> PacedDeckPlots::next()
{
    if (m_queuedThisFrame || m_steps.empty()) {
        // Cleared here, so the wait lasts one call and the following one takes a step.
        m_queuedThisFrame = false;
        return std::nullopt;
    }
    const Step step = m_steps.front();
    m_steps.pop_front();
    return step;
}

} // namespace zo::kesk
