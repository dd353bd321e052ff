#pragma once

#include "vekit/base/AssetResID.h"

namespace zo::kesk {

// What the browser's views ask the streaming service about the signed-in
// user: whether there is one, and whether a streamed track is among their
// favourites. The application installs the client's answers; tests a fake.
class IStreamingAccount {
public:
    virtual ~IStreamingAccount() = default;
    virtual bool isLoggedIn() = 0;
    // False for a track the client does not know.
    virtual bool isFavorite(const AssetResID& track) = 0;
};

// The account the browser's views ask (borrowed); null answers "signed out".
void setStreamingAccount(IStreamingAccount* account);
IStreamingAccount* streamingAccount();

} // namespace zo::kesk
