/*
 * Picks the tablet or phone deck frame by the device class and returns it newly allocated, bound
 * to the given session.
 */
#include "app/ui/frames/DeckFrameForDevice.h"

#include "app/ui/frames/UIDeckFramePhone.h"
#include "app/ui/frames/UIDeckFrameTablet.h"
#include "vekit/base/Device.h"

namespace zo::kesk {

UIDeckFrameBase* makeDeckFrame(IDeckFrameSession& session)
{
    if (zo::vekit::Device::instance().isPad()) {
        return new UIDeckFrameTablet(session);
    }
    return new UIDeckFramePhone(session);
}

} // namespace zo::kesk
