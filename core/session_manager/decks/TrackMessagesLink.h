#pragma once

class ControlState;
class ControllerFeatures;

namespace zo::kesk {

class CoverArtLoader;

// What the track and deck messages read of the session's other concerns:
// the library's cover-art loader, the connected controller (which panels
// its hardware sets) and the controllers' state mirror. The session
// implements it.
class TrackMessagesLink {
public:
    virtual ~TrackMessagesLink() = default;

    // Null once the loader has been stopped.
    virtual CoverArtLoader* coverArtLoader() = 0;
    virtual const ControllerFeatures& controllerFeatures() const = 0;
    // Whether the controller drives that effect slot's group.
    virtual bool fxControlFlag(int slot) const = 0;
    virtual ControlState& controlState() = 0;
};

} // namespace zo::kesk
