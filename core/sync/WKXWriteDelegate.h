#pragma once

#include <cstdint>

#include <boost/uuid/uuid.hpp>

namespace zo::kesk {

class WKXWrite;

// A collection entry's UUID with its UUID state.
struct EntryUUID {
    boost::uuids::uuid uuid {};
    uint32_t state = 0;
};

// What the collection file writer asks of its owner.
class WKXWriteDelegate {
public:
    virtual ~WKXWriteDelegate() = default;
    // The UUID of the collection entry of the track with this persistent id;
    // the nil UUID when there is none.
    virtual EntryUUID getEntryUUID(const uint64_t& persistentID) = 0;
    // fraction = items handled / total.
    virtual void onProgress(WKXWrite* writer, float fraction, float total) = 0;
};

} // namespace zo::kesk
