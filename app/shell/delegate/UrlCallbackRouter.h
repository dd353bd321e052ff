#pragma once

#include <cstddef>
#include <string>

#include "vekit/base/String.h"

namespace zo::kesk {

// Where the sign-in callbacks go: the upload service's client and the
// streaming service's client.
class IUrlCallbackTargets {
public:
    virtual ~IUrlCallbackTargets() = default;
    // LOMA_MixCloudHTTPManager::startMixcloudAccessTokenGenerationWithURL.
    virtual void mixcloudCallback(const zo::vekit::String& url) = 0;
    // SoundCloudWeb::queueRequestWithId(2, url, true, 0).
    virtual void soundCloudCallback(const zo::vekit::String& url) = 0;
};

// The application's URL callbacks (from its command line or forwarded by a
// second start): only the two registered schemes, at most 8 KiB, no blanks
// or control characters; the rest is logged and dropped. Accepted URLs are
// routed by host, then by scheme; URLs that match neither rule are accepted
// and ignored.
class UrlCallbackRouter {
public:
    static constexpr std::size_t kMaxUrlBytes = 8192;
    static constexpr const char* kSoundCloudScheme = "turnovadj-soundcloud";
    // The upload service redirects to "zo://mixcloud-oauth-step".
    static constexpr const char* kUploadScheme = "zo";
    static constexpr const char* kMixcloudHost = "mixcloud-oauth-step";

    struct Parts {
        std::string scheme;
        std::string host;
    };

    // False with the reason when the text is no acceptable callback.
    static bool isAcceptable(const std::string& text, std::string& reason);
    // Scheme and host of a URL (empty when absent); false when the text has
    // no scheme.
    static bool parse(const std::string& text, Parts& parts);
    // The routing rules on an accepted URL.
    static void route(const std::string& url, IUrlCallbackTargets& targets, bool soundCloudEnabled);
    // Acceptance then routing; a refused text gets one log line. True when accepted.
    static bool accept(const std::string& text, IUrlCallbackTargets& targets, bool soundCloudEnabled);
};

} // namespace zo::kesk
