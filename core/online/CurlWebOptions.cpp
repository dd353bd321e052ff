/*
 * Prepares a libcurl easy handle for one request. applyWebOptions sets the address, redirect rules
 * and certificate checks, then hands over to applyTransferLimits, which also works alone on a
 * handle. uploadLimits derives a new set of limits from a base and the size of the body, ready for
 * either function.
 */
#include "core/online/CurlWebOptions.h"

#include <algorithm>
#include <strings.h>

#include <curl/curl.h>

namespace zo::kesk {

void applyWebOptions(void* handle, const std::string& url, const std::string& caFile, const TransferLimits& limits)
{
    CURL* curl = static_cast<CURL*>(handle);
    // libcurl copies string options, so url and caFile need not outlive this call.
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Timeouts must not raise signals in a program that runs transfers on several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgentText());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocolsFor(url));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    if (!caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    }
    applyTransferLimits(curl, limits);
}

const char* userAgentText()
{
    static const std::string text = curl_version();
    return text.c_str();
}

void applyTransferLimits(void* handle, const TransferLimits& limits)
{
    CURL* curl = static_cast<CURL*>(handle);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.floorBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalSeconds);
}

TransferLimits uploadLimits(const TransferLimits& base, long long bodyBytes)
{
    TransferLimits limits = base;
    limits.floorBytesPerSecond = kUploadFloorBytesPerSecond;
    // A body of 1048576 bytes adds 1024 seconds, so a base of 60 gives 1084; a negative size adds
    // nothing.
    limits.totalSeconds = base.totalSeconds + static_cast<long>(std::max(bodyBytes, 0LL) / kUploadFloorBytesPerSecond);
    return limits;
}

const char* redirectProtocolsFor(const std::string& url)
{
    return url.size() >= 8 && ::strncasecmp(url.c_str(), "https://", 8) == 0 ? "https" : "http,https";
}

} // namespace zo::kesk
