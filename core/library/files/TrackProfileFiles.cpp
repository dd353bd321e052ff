/*
 * Lets a track's three analysis result files follow its audio from one persistent id to another.
 * move, moveAside and moveBack are the same rename with other ids and suffixes. Two tracks trade
 * results in three steps: moveAside(A), move(B, A), moveBack(A, B).
 */
#include "core/library/files/TrackProfileFiles.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/records/TrackKeyText.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

constexpr int kKinds = 3;
// Results moved aside end so; no reader of the profiles folder takes them.
constexpr const char* kAsideSuffix = ".aside";

} // namespace

TrackProfileFiles::TrackProfileFiles(zo::vekit::String profilesFolder)
    : m_folder(std::move(profilesFolder))
{
}

zo::vekit::String TrackProfileFiles::path(uint64_t persistentID, int kind, bool aside) const
{
    const zo::vekit::String base = persistentIdText(persistentID);
    const std::array<zo::vekit::String, kKinds> names
        = { assetMetadataFileName(base), assetTransientsFileName(base), assetTimbreFileName(base) };
    // kind must be 0, 1 or 2; it indexes names unchecked.
    zo::vekit::String file = zo::vekit::joinPath(m_folder, names[static_cast<std::size_t>(kind)]);
    return aside ? file + zo::vekit::String(kAsideSuffix) : file;
}

void TrackProfileFiles::rename(uint64_t from, bool fromAside, uint64_t to, bool toAside) const
{
    for (int kind = 0; kind < kKinds; ++kind) {
        const zo::vekit::String source = path(from, kind, fromAside);
        const zo::vekit::String target = path(to, kind, toAside);
        // An existing target is replaced. Each kind is renamed by itself, so one failing does not
        // stop the others.
        if (std::rename(source.c_str(), target.c_str()) == 0) {
            continue;
        }
        // errno is read before any other call can change it.
        if (errno == ENOENT) {
            // Nothing of that kind: what the target had is not this audio's.
            ::unlink(target.c_str());
        } else {
            // Neither name may keep a file now, or results could be taken for the wrong audio.
            zo::logger::Logger::instance().logf(
                "TrackProfileFiles: %s could not become %s; it is analysed again\n", source.c_str(), target.c_str());
            ::unlink(source.c_str());
            ::unlink(target.c_str());
        }
    }
}

void TrackProfileFiles::move(uint64_t from, uint64_t to) const
{
    if (from != to) {
        rename(from, false, to, false);
    }
}

void TrackProfileFiles::moveAside(uint64_t persistentID) const
{
    rename(persistentID, false, persistentID, true);
}

void TrackProfileFiles::moveBack(uint64_t asideID, uint64_t to) const
{
    rename(asideID, true, to, false);
}

void TrackProfileFiles::remove(uint64_t persistentID) const
{
    // Results moved aside under this id stay.
    for (int kind = 0; kind < kKinds; ++kind) {
        ::unlink(path(persistentID, kind, false).c_str());
    }
}

} // namespace zo::kesk
