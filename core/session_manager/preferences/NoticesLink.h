#pragma once

class ControllerFeatures;

namespace zo::kesk {

class SongLibMgr;
class SongLibProcess;

// What the notices read of the session's other concerns: the connected
// controller's features, the music library's scanner and the track
// processor the battery rule switches.
class NoticesLink {
public:
    virtual ~NoticesLink() = default;

    virtual const ControllerFeatures& controllerFeatures() const = 0;
    // Null before the session is initialised.
    virtual SongLibMgr* songLibrary() const = 0;
    virtual SongLibProcess* songProcessor() const = 0;
};

} // namespace zo::kesk
