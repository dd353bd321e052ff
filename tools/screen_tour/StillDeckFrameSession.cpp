#include "StillDeckFrameSession.h"

namespace screen_tour {

void StillDeckFrameSession::loadTwoTracks()
{
    decks[0].asset = AssetResID(11, 1);
    decks[1].asset = AssetResID(22, 1);
    zo::kesk::ClipData a;
    a.asset = AssetResID(11, 1);
    zo::kesk::ClipData b;
    b.asset = AssetResID(22, 1);
    clips = { { 1, a }, { 2, b } };
}

bool StillDeckFrameSession::getDeckInfo(int index, zo::kesk::DeckFrameDeckInfo& out)
{
    if (index < 0 || index >= static_cast<int>(decks.size())) {
        return false;
    }
    out = decks[static_cast<std::size_t>(index)];
    return true;
}

void StillDeckFrameSession::getDeckClipData(int deckId, std::vector<zo::kesk::ClipData>& out)
{
    if (auto it = clips.find(deckId); it != clips.end()) {
        out.push_back(it->second);
    }
}

} // namespace screen_tour
