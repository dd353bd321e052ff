#include "core/library/records/FileIdentity.h"

#include <cstdlib>

namespace zo::kesk {

namespace {

// As the library's match by tags: same title, artist and track number,
// durations at most 2 ms apart.
bool sameTags(const AssetProperties& a, const AssetProperties& b)
{
    const int64_t difference = static_cast<int64_t>(a.getDurationMs()) - b.getDurationMs();
    return std::llabs(difference) <= 2 && a.m_title == b.m_title && a.m_artist == b.m_artist
        && a.getTrackNumber() == b.getTrackNumber();
}

} // namespace

bool isSameFile(const AssetProperties& track, const AssetProperties& found)
{
    const FileContentKey key = track.getContentKey();
    if (!key.isKnown() || key != found.getContentKey()) {
        return false;
    }
    const FileDigest stored = track.getFileDigest();
    const FileDigest read = found.getFileDigest();
    if (stored.isKnown() && read.isKnown()) {
        return stored == read;
    }
    return sameTags(track, found);
}

bool isOtherContent(const AssetProperties& a, const AssetProperties& b)
{
    const FileContentKey keyA = a.getContentKey();
    const FileContentKey keyB = b.getContentKey();
    if (keyA.isKnown() && keyB.isKnown() && keyA != keyB) {
        return true;
    }
    const FileDigest digestA = a.getFileDigest();
    const FileDigest digestB = b.getFileDigest();
    return digestA.isKnown() && digestB.isKnown() && digestA != digestB;
}

} // namespace zo::kesk
