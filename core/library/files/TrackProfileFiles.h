#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

// A local track's analysis results in the profiles folder, named after its
// persistent id: its analysis file, transients and timbre. They describe
// the audio the track had when it was analysed, so they follow that audio
// when it moves to another file and go when no file holds it any more.
// They are small; each call renames or removes at most three of them.
class TrackProfileFiles {
public:
    explicit TrackProfileFiles(zo::vekit::String profilesFolder);

    // Gives the results of from the name of to (those to had are replaced).
    void move(uint64_t from, uint64_t to) const;
    // Moves the results of the track aside under a name no track has, for a
    // later moveBack: where tracks swap their audio, each one's results are
    // moved aside before any takes another's name.
    void moveAside(uint64_t persistentID) const;
    void moveBack(uint64_t asideID, uint64_t to) const;
    // Removes the results of the track: its audio is gone.
    void remove(uint64_t persistentID) const;

private:
    zo::vekit::String path(uint64_t persistentID, int kind, bool aside) const;
    void rename(uint64_t from, bool fromAside, uint64_t to, bool toAside) const;

    zo::vekit::String m_folder;
};

} // namespace zo::kesk
