#pragma once

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// What the browser asks of the streaming client: queue a request (the
// kinds of core/online/SoundCloudRequestKinds.h) tagged with the list it
// fills, and read the fields of a streamed track it shows. The application
// installs the client; tests a fake.
class IStreamingRequests {
public:
    virtual ~IStreamingRequests() = default;
    virtual void queueRequest(int kind, const zo::vekit::String& first, const zo::vekit::String& second, int listId)
        = 0;
    // The streamed track of a row of a list; false when the row holds none.
    virtual bool rowTrack(int listId, int rowId, AssetResID& track) = 0;
    // Fields of a streamed track; false for a track the client does not know.
    virtual bool trackNextPage(const AssetResID& track, zo::vekit::String& out) = 0;
    virtual bool trackIdText(const AssetResID& track, zo::vekit::String& out) = 0;
    virtual bool trackTitle(const AssetResID& track, zo::vekit::String& out) = 0;
};

// The client the browser asks (borrowed); null sends nothing.
void setStreamingRequests(IStreamingRequests* requests);
IStreamingRequests* streamingRequests();

} // namespace zo::kesk
