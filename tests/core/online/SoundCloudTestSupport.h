/*
 * Sets the stage for the client tests: a real client is wired to a fake service, a scratch home
 * folder and two recorders. A test queues requests, pollUntil() or settle() drives client->poll(),
 * and what the client reports lands in the delegate's calls and results, while addresses meant for
 * a browser land in the opener. Answers are handled while polling, so a test has to poll before it
 * looks for their results.
 */
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/online/ISoundCloudWebDelegate.h"
#include "core/online/SoundCloudWeb.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/online/FakeOnlineService.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/UrlOpener.h"

namespace online_test {

// The session manager's side of the client, recorded.
class RecordingDelegate : public zo::kesk::ISoundCloudWebDelegate {
public:
    void setSoundCloudToken(const zo::vekit::String& token) override
    {
        stored = token.toStdString();
        everStored = true;
        calls.push_back("setSoundCloudToken");
    }
    zo::vekit::String getSoundCloudToken() override { return zo::vekit::String(stored); }
    // Goes by whether a token was ever stored, not by what is stored now: after a logout has
    // written an empty one, this still answers false.
    bool needsSoundCloudLogin() override { return !everStored; }
    void onSoundCloudUserInfo(const zo::vekit::String& userName, const zo::vekit::String& picturePath,
        const zo::vekit::String& userId, int trackCount, int, int) override
    {
        calls.push_back("onSoundCloudUserInfo");
        this->userName = userName.toStdString();
        this->picturePath = picturePath.toStdString();
        this->userId = userId.toStdString();
        this->trackCount = trackCount;
    }
    // The flag is part of the entry, so one exact text tells a first sign-in from a restored one.
    void onSoundCloudLoggedIn(bool firstLogin) override
    {
        calls.push_back(firstLogin ? "onSoundCloudLoggedIn(true)" : "onSoundCloudLoggedIn(false)");
    }
    void onSoundCloudLoggedOut() override { calls.push_back("onSoundCloudLoggedOut"); }
    void onSoundCloudTrackList(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId) override
    {
        record("onSoundCloudTrackList", ids, listId, false);
    }
    void onSoundCloudDataSetUpdate(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId, bool more) override
    {
        record("onSoundCloudDataSetUpdate", ids, listId, more);
    }
    void onSoundCloudTracksResolved(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId) override
    {
        record("onSoundCloudTracksResolved", ids, listId, false);
    }
    void onSoundCloudTracksImported(const std::vector<zo::kesk::StreamObject*>& tracks) override
    {
        calls.push_back("onSoundCloudTracksImported");
        // Adds up over all calls: pages of 200, 30 and 10 tracks give 240. The pointers themselves
        // are not kept.
        imported += tracks.size();
    }
    void getLoadedTrackIds(zo::vekit::SimplePtrArray<AssetResID*>& out) override
    {
        calls.push_back("getLoadedTrackIds");
        for (const AssetResID& id : loaded) {
            out.add(new AssetResID(id));
        }
    }

    struct Result {
        std::string call;
        std::vector<AssetResID> ids;
        int listId = 0;
        bool more = false;
    };

    std::string stored;
    bool everStored = false;
    std::vector<std::string> calls;
    std::vector<Result> results;
    std::string userName, picturePath, userId;
    int trackCount = 0;
    size_t imported = 0;
    std::vector<AssetResID> loaded;

private:
    // Writes to both lists: calls shows the order among all callbacks, results the contents. The
    // ids are copied by value, so they can be read after the client's array is gone.
    void record(const char* call, const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId, bool more)
    {
        calls.push_back(call);
        Result result { call, {}, listId, more };
        for (const AssetResID* id : ids) {
            result.ids.push_back(*id);
        }
        results.push_back(result);
    }
};

// Keeps every address it is asked to open.
class RecordingUrlOpener : public zo::vekit::UrlOpener {
public:
    // Answers true without starting anything, so the client goes on as if a browser had opened the
    // page.
    bool open(const zo::vekit::String& address) override
    {
        opened.push_back(address.toStdString());
        return true;
    }
    std::vector<std::string> opened;
};

// A client pointed at the fake service, with a home folder of its own.
struct ClientFixture {
    explicit ClientFixture(bool signedIn = true)
        : map(std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(home.path()), zo::vekit::String()))
    {
        zo::kesk::SoundCloudConfig config;
        config.restBase = zo::vekit::String(service.baseUrl());
        config.v2Base = zo::vekit::String(service.baseUrl());
        config.webBase = zo::vekit::String("https://web.example");
        config.clientId = zo::vekit::String("0123456789abcdef0123456789abcdef");
        config.clientSecret = zo::vekit::String("fedcba9876543210fedcba9876543210");
        client = std::make_unique<zo::kesk::SoundCloudWeb>(config);
        client->setDelegate(&delegate);
        client->setUrlOpener(&opener);
        client->initialize(map);
        if (signedIn) {
            // Set directly rather than through setSoundCloudToken(), so calls is still empty when
            // the test begins. Both fields must be set before isLoggedIn(), whose answer is
            // dropped here, so that a look at the delegate finds the token.
            delegate.stored = testing_support::FakeOnlineService::kSoundCloudToken;
            delegate.everStored = true;
            client->isLoggedIn();
        }
    }

    // Polls until done answers true or twenty seconds pass.
    bool pollUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            // Polls before asking, so done() sees the state after the newest answers. Running out
            // of time returns false, which the tests have to check.
            client->poll();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Polls until nothing is queued, running or pending.
    bool settle()
    {
        return pollUntil([this] {
            // Both checks are needed: a transfer handed to a worker no longer counts as pending,
            // though it is still running.
            if (client->pendingTransferCount() != 0) {
                return false;
            }
            for (int i = 0; i < zo::kesk::SoundCloudWeb::kWorkerCount; ++i) {
                if (client->worker(i).isRunning()) {
                    return false;
                }
            }
            return true;
        });
    }
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto& request : service.server().requests()) {
            out.push_back(request.method + " " + request.target);
        }
        return out;
    }

    // The order of the members matters: home comes before map, whose initializer reads its path,
    // and client comes last, so it is destroyed first, while the delegate, opener and service it
    // points at still exist.
    testing_support::ScratchFolder home;
    testing_support::FakeOnlineService service;
    std::shared_ptr<zo::kesk::DirectoryMap> map;
    RecordingDelegate delegate;
    RecordingUrlOpener opener;
    std::unique_ptr<zo::kesk::SoundCloudWeb> client;
};

} // namespace online_test
