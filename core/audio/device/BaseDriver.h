#pragma once

#include <string>

namespace ZO::RDV {

// Root of the audio drivers. A driver announces its devices to the engine.
class BaseDriver {
public:
    virtual ~BaseDriver() = default;
    virtual std::string getName() const = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
};

} // namespace ZO::RDV
