/*
 * Checks URL texts handed to the application and passes accepted ones to the sign-in client they
 * belong to. accept is the full path: isAcceptable tests size, bytes, form and scheme, then route
 * picks the target, and both split the text with parse. route does not repeat the size, byte and
 * scheme tests, so a direct caller must run isAcceptable first. Nothing is kept between calls.
 */
#include "app/shell/delegate/UrlCallbackRouter.h"

#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

bool isSchemeCharacter(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) {
        return letter;
    }
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

} // namespace

bool UrlCallbackRouter::parse(const std::string& text, Parts& parts)
{
    // Cleared first, so a refused text leaves no scheme or host from an earlier call.
    parts = {};
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(text[i], i == 0)) {
            return false;
        }
    }
    parts.scheme = text.substr(0, colon);
    // For "zo:" the compare starts at the text's end, which is allowed, and the host stays empty.
    if (text.compare(colon + 1, 2, "//") != 0) {
        return true;
    }
    const std::size_t start = colon + 3;
    std::size_t end = text.find_first_of("/?#", start);
    if (end == std::string::npos) {
        end = text.size();
    }
    std::string authority = text.substr(start, end - start);
    // User info is cut before the port: in "u:p@host" the last colon belongs to the user info, and
    // cutting there first would lose the host.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    if (const std::size_t port = authority.rfind(':'); port != std::string::npos) {
        authority.erase(port);
    }
    parts.host = authority;
    return true;
}

bool UrlCallbackRouter::isAcceptable(const std::string& text, std::string& reason)
{
    // Size comes first, so a huge text is not scanned.
    if (text.size() > kMaxUrlBytes) {
        reason = "longer than 8 KiB";
        return false;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            reason = "blank or control character";
            return false;
        }
    }
    Parts parts;
    if (!parse(text, parts)) {
        reason = "not a URL";
        return false;
    }
    if (parts.scheme != kSoundCloudScheme && parts.scheme != kUploadScheme) {
        reason = "scheme not registered";
        return false;
    }
    return true;
}

void UrlCallbackRouter::route(const std::string& url, IUrlCallbackTargets& targets, bool soundCloudEnabled)
{
    Parts parts;
    if (!parse(url, parts)) {
        return;
    }
    // The host decides first, whatever the scheme.
    if (parts.host == kMixcloudHost) {
        targets.mixcloudCallback(zo::vekit::String(url.c_str()));
        return;
    }
    // With SoundCloud off such a URL is ignored without a log line, and accept still returns true.
    if (parts.scheme == kSoundCloudScheme && soundCloudEnabled) {
        targets.soundCloudCallback(zo::vekit::String(url.c_str()));
    }
}

bool UrlCallbackRouter::accept(const std::string& text, IUrlCallbackTargets& targets, bool soundCloudEnabled)
{
    std::string reason;
    if (!isAcceptable(text, reason)) {
        // The text itself may be huge or hold control characters: only its size.
        zo::logger::Logger::instance().logf("URL callback of %zu bytes dropped: %s\n", text.size(), reason.c_str());
        return false;
    }
    route(text, targets, soundCloudEnabled);
    return true;
}

} // namespace zo::kesk
