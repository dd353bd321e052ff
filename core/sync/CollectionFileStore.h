#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zo::kesk {

class WKXRead;

// One cloud collection file fetched into a local temporary copy.
class IncomingCollection {
public:
    virtual ~IncomingCollection() = default;
    // Reads the copy with reader, unpacking it on the way: false (with a log
    // line) when it cannot be unpacked or read. What reading may cost is
    // bounded by the size of the copy.
    virtual bool read(WKXRead& reader) = 0;
    // The cloud file's modification time, whole seconds.
    virtual std::chrono::system_clock::time_point timestamp() const = 0;
    // Deletes the local copies, ignoring errors.
    virtual void removeFiles() = 0;
};

// Where the collection sync keeps the shared collection file. The blocking
// operations run on the sync's job thread and throw std::exception with a
// fixed text on failure; the others run on the main thread.
class CollectionFileStore {
public:
    virtual ~CollectionFileStore() = default;

    // Whether a cloud account (here: a usable sync folder) is present.
    virtual bool hasUbiquityIdentityToken() const = 0;
    // Called with true or false when the account appears or goes.
    virtual void setAvailabilityChangedHandler(std::function<void(bool)> handler) = 0;
    // The cloud file's modification time, whole seconds; never blocks.
    virtual std::optional<std::chrono::system_clock::time_point> getFileTimestamp() const = 0;

    // Blocking, job thread.
    virtual void push(const std::string& localPath) = 0;
    virtual std::vector<std::unique_ptr<IncomingCollection>> pull() = 0;
    // The files of the last pull have been unpacked, parsed and merged: only
    // now may the older copies they replace be deleted.
    virtual void pullMerged() = 0;
    virtual bool hasCloudCollection() = 0;

    // Main thread: fails every wait of the blocking operations, so that a
    // job thread waiting in them returns.
    virtual void shutdown() = 0;
};

} // namespace zo::kesk
