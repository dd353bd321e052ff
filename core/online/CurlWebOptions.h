#pragma once

#include <string>

namespace zo::kesk {

// Time limits of one transfer. A stalled or trickling server ends the
// transfer instead of holding its thread.
struct TransferLimits {
    long connectSeconds = 10;
    // Under floorBytesPerSecond for this long ends the transfer.
    long stallSeconds = 30;
    long floorBytesPerSecond = 1;
    // The whole transfer; 0 for none (streams and uploads, which the stall
    // limit guards).
    long totalSeconds = 60;
};

// Sets what every transfer of the Mixcloud request and the REST helper
// shares on a libcurl easy handle (passed as void* so callers' headers need
// no libcurl types): the address, no signals, http and https only (also
// for redirects, which are followed up to five times and never from https
// to http), verified certificates (against caFile when given) and the
// time limits.
void applyWebOptions(void* curl, const std::string& url, const std::string& caFile, const TransferLimits& limits);

// The user agent of every transfer: libcurl's own version line, asked for
// once at the first transfer (libcurl's answer starts its LDAP library, which
// looks up the host's name and loads SASL plugins: not for the start-up).
const char* userAgentText();

// The time limits alone.
void applyTransferLimits(void* curl, const TransferLimits& limits);

// An upload's limits: a floor of kUploadFloorBytesPerSecond, and a total of
// the base's total plus the time the body takes at that floor, so that a
// server taking it a byte at a time cannot hold the upload for ever.
inline constexpr long kUploadFloorBytesPerSecond = 1024;
TransferLimits uploadLimits(const TransferLimits& base, long long bodyBytes);

// The schemes a redirect from url may lead to: "https" from an https
// address (no downgrade), else "http,https".
const char* redirectProtocolsFor(const std::string& url);

} // namespace zo::kesk
