#pragma once

namespace zo::kesk {

// The kinds of request the SoundCloud client queues (`SoundCloudWeb::queueRequest`
// and its variants), as the library and the browser ask for them.
constexpr int kRequestSignedInUser = 4; // the account's own profile; the browser asks when the network returns
constexpr int kRequestUserPlaylists = 7;
constexpr int kRequestPlaylistTracks = 8;
constexpr int kRequestTrackById = 9;
constexpr int kRequestTracksByIds = 11;
constexpr int kRequestUser = 12;
constexpr int kRequestSearch = 13;
constexpr int kRequestTracksByArtist = 14;
constexpr int kRequestTracksByTitle = 16;
constexpr int kRequestOwnTracks = 17;
constexpr int kRequestLikedTracks = 18;
constexpr int kRequestExploreCategories = 20;
constexpr int kRequestCategoryTracks = 21;
constexpr int kRequestStream = 24;
constexpr int kRequestStreamNextPage = 25; // text: the next-page text of the last streamed track

} // namespace zo::kesk
