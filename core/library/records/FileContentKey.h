#pragma once

#include <cstdint>

namespace zo::kesk {

// What tells a song file's content apart wherever it lies, cheaply: its size
// and a hash of that size with its first and last 64 KiB. A file moved or
// renamed on its drive keeps its key; a retagged one changes it. Zero: not
// known.
struct FileContentKey {
    uint64_t size = 0;
    uint64_t hash = 0;

    bool isKnown() const { return size != 0 || hash != 0; }
    bool operator==(const FileContentKey&) const = default;
    auto operator<=>(const FileContentKey&) const = default;
};

} // namespace zo::kesk
