// A sign-in callback URL as the application receives it, from its command
// line or from a second start over the per-user socket: accepted only with a
// registered scheme, within 8 KiB and without blanks or control characters,
// and then routed to at most one client, with the text unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/delegate/UrlCallbackRouter.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"

using turnova_fuzz::check;
using zo::kesk::UrlCallbackRouter;

namespace {

class CountingTargets : public zo::kesk::IUrlCallbackTargets {
public:
    int calls = 0;
    std::string last;
    void mixcloudCallback(const zo::vekit::String& url) override
    {
        ++calls;
        last = url.toStdString();
    }
    void soundCloudCallback(const zo::vekit::String& url) override
    {
        ++calls;
        last = url.toStdString();
    }
};

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    return {
        "turnovadj-soundcloud://callback?code=abc&state=xyz",
        "zo://mixcloud-oauth-step?code=1&state=2",
        "turnovadj-soundcloud://mixcloud-oauth-step",
        "zo://user@mixcloud-oauth-step:8080/path#frag",
        "https://example.org/",
        "file:///etc/passwd",
        "zo:",
        "zo://",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool soundCloud : { false, true }) {
        CountingTargets targets;
        const bool accepted = UrlCallbackRouter::accept(text, targets, soundCloud);
        check(targets.calls <= 1, "at most one client gets a callback");
        if (!accepted) {
            check(targets.calls == 0, "a refused text reaches no client");
            continue;
        }
        check(text.size() <= UrlCallbackRouter::kMaxUrlBytes, "accepted texts fit 8 KiB");
        for (const char c : text) {
            check(static_cast<unsigned char>(c) > 0x20 && c != 0x7f, "accepted texts hold no blank or control");
        }
        UrlCallbackRouter::Parts parts;
        check(UrlCallbackRouter::parse(text, parts), "an accepted text parses");
        check(parts.scheme == UrlCallbackRouter::kSoundCloudScheme || parts.scheme == UrlCallbackRouter::kUploadScheme,
            "only the registered schemes are accepted");
        if (targets.calls == 1) {
            check(targets.last == text, "the client gets the text unchanged");
        }
    }
    return 0;
}
