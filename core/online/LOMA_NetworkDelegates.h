#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vekit/base/String.h"

namespace zo::kesk {

// Receives the reply of a finished request, on the main thread.
class LOMA_HTTPContentPullDelegate {
public:
    virtual ~LOMA_HTTPContentPullDelegate() = default;
    virtual void contentIsReady(const std::string& data, const std::vector<std::string>& cookies,
        const std::map<std::string, std::string>& headers, const zo::vekit::String& key)
        = 0;
};

// Progress of an upload from 0 to 1, with the seconds it is expected to take yet.
class LOMA_NetworkTaskProgressDelegate {
public:
    virtual ~LOMA_NetworkTaskProgressDelegate() = default;
    virtual void updateUploadProgressTo(double progress, uint32_t secondsRemaining) = 0;
};

// A request that could not be prepared or sent.
class LOMA_NetworkErrorDelegate {
public:
    virtual ~LOMA_NetworkErrorDelegate() = default;
    virtual void uploadFailed() = 0;
};

} // namespace zo::kesk
