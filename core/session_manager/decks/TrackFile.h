#pragma once

#include <string>

namespace zo::kesk {

class AssetProperties;

// Where a library track's own file is, as the user finds it.
struct TrackFile {
    // The local path of the track's file: its "file://" address decoded, or
    // the plain path it was listed under; empty for a track without one.
    static std::string path(const AssetProperties& properties);
    // The file's name (its last path component); empty without a path.
    static std::string name(const AssetProperties& properties);
    // How the user knows the track: its title, else its file's name.
    static std::string shownName(const AssetProperties& properties);
};

} // namespace zo::kesk
