#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/online/ISoundCloudWebDelegate.h"
#include "core/online/SoundCloudWeb.h"
#include "tests/support/online/FakeOnlineService.h"
#include "vekit/base/DirectoryMap.h"

namespace library_manager_test {

// Signed in with the fake service's token; reports nothing.
class SignedInDelegate : public zo::kesk::ISoundCloudWebDelegate {
public:
    void setSoundCloudToken(const zo::vekit::String&) override { }
    zo::vekit::String getSoundCloudToken() override
    {
        return zo::vekit::String(testing_support::FakeOnlineService::kSoundCloudToken);
    }
    bool needsSoundCloudLogin() override { return false; }
    void onSoundCloudUserInfo(
        const zo::vekit::String&, const zo::vekit::String&, const zo::vekit::String&, int, int, int) override
    {
    }
    void onSoundCloudLoggedIn(bool) override { }
    void onSoundCloudTrackList(const zo::vekit::SimplePtrArray<AssetResID*>&, int) override { }
    void onSoundCloudDataSetUpdate(const zo::vekit::SimplePtrArray<AssetResID*>&, int, bool) override { }
    void onSoundCloudTracksResolved(const zo::vekit::SimplePtrArray<AssetResID*>&, int) override { }
    void onSoundCloudTracksImported(const std::vector<zo::kesk::StreamObject*>&) override { }
    void getLoadedTrackIds(zo::vekit::SimplePtrArray<AssetResID*>&) override { }
};

// The fake service and a signed-in client of it for a home folder's map.
struct SignedInClient {
    testing_support::FakeOnlineService service;
    SignedInDelegate delegate;
    std::unique_ptr<zo::kesk::SoundCloudWeb> client;

    // No client until connect().
    SignedInClient() = default;
    explicit SignedInClient(const std::shared_ptr<zo::kesk::DirectoryMap>& folders) { connect(folders); }

    // A fresh client in place of the last one, as after a restart.
    void connect(const std::shared_ptr<zo::kesk::DirectoryMap>& folders)
    {
        zo::kesk::SoundCloudConfig config;
        config.restBase = zo::vekit::String(service.baseUrl());
        config.v2Base = zo::vekit::String(service.baseUrl());
        client = std::make_unique<zo::kesk::SoundCloudWeb>(config);
        client->setDelegate(&delegate);
        client->initialize(folders);
        client->isLoggedIn();
    }

    // Polls until nothing is queued or running, for at most twenty seconds.
    bool settle()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            client->poll();
            bool busy = client->pendingTransferCount() != 0 || client->pendingRequestCount() != 0;
            for (int i = 0; i < zo::kesk::SoundCloudWeb::kWorkerCount; ++i) {
                busy = busy || client->worker(i).isRunning();
            }
            if (!busy) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The paths and queries the service was asked for, in order.
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto& request : service.server().requests()) {
            out.push_back(request.target);
        }
        return out;
    }
};

} // namespace library_manager_test
