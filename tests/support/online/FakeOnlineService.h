#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/net/LoopbackHttpServer.h"

namespace testing_support {

// A loopback HTTP server that answers like the SoundCloud REST and v2 APIs
// and like the Mixcloud API and authorisation pages, from generated data:
// sign-in tokens, a profile with an avatar picture, paged own tracks,
// favourites and playlists, searches, tracks by id, explore categories, and
// the Mixcloud token, profile, metadata, picture and upload. Every request
// is logged by the underlying server.
class FakeOnlineService {
public:
    static constexpr const char* kSoundCloudToken = "sc-access-token-7f3a";
    static constexpr const char* kSoundCloudRefreshToken = "sc-refresh-token-91c2";
    static constexpr const char* kMixcloudToken = "mc-access-token-44d0";

    FakeOnlineService();
    explicit FakeOnlineService(uint16_t port);

    LoopbackHttpServer& server() { return *m_server; }
    std::string baseUrl() const { return m_server->baseUrl(); }

    std::atomic<int> ownTrackCount { 230 };
    std::atomic<int> favoriteCount { 10 };
    std::atomic<int> playlistCount { 0 };
    // A scripted answer that wins over the generated one for path.
    void setOverride(const std::string& path, ScriptedResponse response);

    // A generated track as JSON.
    std::string trackJson(long id) const;
    // A small PNG picture (64 x 48, opaque).
    static std::string pictureBytes();

private:
    ScriptedResponse respond(const HttpRequestRecord& request);
    std::string page(const std::string& path, const std::map<std::string, std::string>& query, int total, long firstId,
        bool playlists) const;

    std::mutex m_mutex; // guards m_overrides, read by the server's threads
    std::map<std::string, ScriptedResponse> m_overrides;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

} // namespace testing_support
