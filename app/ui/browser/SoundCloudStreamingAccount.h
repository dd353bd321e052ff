#pragma once

#include "IStreamingAccount.h"

namespace zo::kesk {

class SoundCloudWeb;

// The streaming account as the SoundCloud client knows it (borrowed).
class SoundCloudStreamingAccount : public IStreamingAccount {
public:
    explicit SoundCloudStreamingAccount(SoundCloudWeb* client)
        : m_client(client)
    {
    }
    bool isLoggedIn() override;
    bool isFavorite(const AssetResID& track) override;

private:
    SoundCloudWeb* m_client;
};

} // namespace zo::kesk
