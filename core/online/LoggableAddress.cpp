/*
 * Reduces a transfer address to what a log may hold: libcurl parses it and the text is rebuilt
 * from chosen pieces.
 */
#include "core/online/LoggableAddress.h"

#include <curl/curl.h>

namespace zo::kesk {

namespace {

// Gives an empty string for an absent part; libcurl's buffer is copied, then freed here.
std::string part(CURLU* parsed, CURLUPart which, unsigned flags)
{
    char* text = nullptr;
    if (curl_url_get(parsed, which, &text, flags) != CURLUE_OK)
        return {};
    std::string value = text;
    curl_free(text);
    return value;
}

} // namespace

std::string loggableAddress(const std::string& url)
{
    CURLU* parsed = curl_url();
    std::string shown = "(unreadable address)";
    if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        // Asking for the default port makes an https address without one show :443.
        const std::string port = part(parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        shown = part(parsed, CURLUPART_SCHEME, 0) + "://" + part(parsed, CURLUPART_HOST, 0)
            + (port.empty() ? "" : ":" + port) + part(parsed, CURLUPART_PATH, 0);
    }
    curl_url_cleanup(parsed);
    return shown;
}

} // namespace zo::kesk
