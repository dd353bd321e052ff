#pragma once

#include <cstdint>

namespace zo::kesk {

// What the storage reports tell the session's other concerns: the
// recordings guard their file by the free space. The session implements it.
class StorageReportsLink {
public:
    virtual ~StorageReportsLink() = default;

    virtual void onFreeStorage(int64_t mebibytes) = 0;
};

} // namespace zo::kesk
