#pragma once

#include "vekit/base/String.h"

namespace zo::kesk {

// What the mix upload needs of the rest of the session: the service's token.
class MixUploadLink {
public:
    virtual ~MixUploadLink() = default;

    virtual zo::vekit::String getMixcloudAccessToken() const = 0;
};

} // namespace zo::kesk
