/*
 * Answers from the borrowed SoundCloud client; with no client, or for a track it cannot find, the
 * answer is false.
 */
#include "SoundCloudStreamingAccount.h"

#include "core/online/SoundCloudWeb.h"

namespace zo::kesk {

bool SoundCloudStreamingAccount::isLoggedIn()
{
    return m_client != nullptr && m_client->isLoggedIn();
}

bool SoundCloudStreamingAccount::isFavorite(const AssetResID& track)
{
    StreamObject found;
    return m_client != nullptr && m_client->findTrack(track, found) && found.m_favorite;
}

} // namespace zo::kesk
