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
    const FileDigest stored = track.getFileDigest();
    const FileDigest read = found.getFileDigest();
    if (stored.isKnown() && read.isKnown()) {
        return stored.holdsSameAudio(read);
    }
    const FileContentKey key = track.getContentKey();
    return key.isKnown() && key == found.getContentKey() && sameTags(track, found);
}

bool isOtherContent(const AssetProperties& a, const AssetProperties& b)
{
    // The audio decides where both digests are known: new tags alone change
    // the content key, never the digest; a header that plays the same bytes
    // at another rate, channel count or sample size changes its format.
    const FileDigest digestA = a.getFileDigest();
    const FileDigest digestB = b.getFileDigest();
    if (digestA.isKnown() && digestB.isKnown()) {
        return !digestA.holdsSameAudio(digestB);
    }
    const FileContentKey keyA = a.getContentKey();
    const FileContentKey keyB = b.getContentKey();
    return keyA.isKnown() && keyB.isKnown() && keyA != keyB;
}

} // namespace zo::kesk
