#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

// What the recordings need of the rest of the session: the free storage the
// shell reports, the rate prompt's permission, the feature log, the write
// failure notice, the master tempo (a finished recording is cut to bars) and
// the usage session its library entry belongs to.
class RecordingLink {
public:
    virtual ~RecordingLink() = default;

    // MiB free in the data folder; -1 until the shell reports.
    virtual int64_t freeStorageMiB() const = 0;
    virtual bool isRatePopupAllowed() const = 0;
    virtual void onFeatureUsed(const zo::vekit::String& feature) = 0;
    // A notice (the named dialog) with the cause of a failed write.
    virtual void postWriteFailure(const char* dialog, int error) = 0;
    virtual float masterClockBpm() const = 0;
    virtual zo::vekit::String usageSessionId() const = 0;
};

} // namespace zo::kesk
