/*
 * Runs blocking HTTP transfers on one reused libcurl handle and collects the body in a malloc'd
 * buffer kept NUL-terminated. The constructor sets lasting options; perform() clears what an
 * earlier transfer left on the handle, sets up the address, headers and form, and runs the
 * transfer while writeCallback() appends to m_response. Body and status stay readable until the
 * next perform(). If no handle could be made, the libcurl option setters do nothing and perform()
 * returns CURLE_FAILED_INIT.
 */
#include "core/online/CurlNetworking.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/online/CurlWebOptions.h"
#include "core/online/PublicAddressGuard.h"
#include "vekit/base/LogMessage.h"

using zo::vekit::String;

namespace zo::kesk {

namespace {

CURL* handleOf(void* curl)
{
    return static_cast<CURL*>(curl);
}

// Called by libcurl during a transfer (at least once a second, also while
// nothing arrives); non-zero ends it with CURLE_ABORTED_BY_CALLBACK.
int abortWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

} // namespace

void CurlNetworking::initializeGlobalState()
{
    // Threads racing to be first wait here until curl_global_init() has returned, so none goes on
    // with half-initialised state.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlNetworking::CurlNetworking()
{
    initializeGlobalState();
    CURL* curl = curl_easy_init();
    m_curl = curl;
    if (curl != nullptr) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        // Keeps libcurl from using signals for its timeouts, which does not work reliably in a
        // program with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        applyTransferLimits(curl, TransferLimits());
        // Picture and artwork addresses come from answers: never another scheme.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlNetworking::writeCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    }
    // One byte holding the NUL, so that the response reads as empty text before any transfer.
    m_response.data = static_cast<char*>(std::malloc(1));
    if (m_response.data != nullptr) {
        m_response.data[0] = 0;
        m_responseCapacity = 1;
    }
}

CurlNetworking::~CurlNetworking()
{
    if (m_curl != nullptr) {
        curl_easy_cleanup(handleOf(m_curl));
    }
    std::free(m_response.data);
}

void CurlNetworking::resetResponse()
{
    // A buffer that is already empty is kept. One that held a body is given back, so a large
    // answer does not occupy memory until the wrapper goes, and one lost to a failed realloc is
    // made anew for the next transfer.
    if (m_response.size != 0 || m_response.data == nullptr) {
        std::free(m_response.data);
        m_response.data = static_cast<char*>(std::malloc(1));
        if (m_response.data != nullptr) {
            m_response.data[0] = 0;
        }
        m_response.size = 0;
        m_responseCapacity = m_response.data != nullptr ? 1 : 0;
    }
}

void CurlNetworking::setTransferLimits(const TransferLimits& limits)
{
    if (m_curl != nullptr) {
        applyTransferLimits(m_curl, limits);
    }
}

String CurlNetworking::makeURL(const String& path) const
{
    if (path.isEmpty()) {
        return m_baseURL;
    }
    if (m_baseURL.isEmpty()) {
        return path;
    }
    return m_baseURL + String("/") + path;
}

String CurlNetworking::appendQuery(const String& path, const CurlParams& params) const
{
    String url = makeURL(path);
    if (params.empty()) {
        return url;
    }
    std::string query;
    for (const auto& [name, value] : params) {
        if (!query.empty()) {
            query += '&';
        }
        // Names go in as they are and only values are escaped: q with the value "a b" becomes
        // q=a%20b.
        query += name.toStdString();
        query += '=';
        query += escape(value).toStdString();
    }
    return url + String("?") + String(query);
}

String CurlNetworking::escape(const String& text) const
{
    if (m_curl == nullptr || text.isEmpty()) {
        return String();
    }
    char* escaped = curl_easy_escape(handleOf(m_curl), text.c_str(), static_cast<int>(text.length()));
    if (escaped == nullptr) {
        return String();
    }
    String result(escaped);
    // Memory handed out by libcurl has to go back through curl_free().
    curl_free(escaped);
    return result;
}

String CurlNetworking::unescape(const String& text) const
{
    if (m_curl == nullptr || text.isEmpty()) {
        return String();
    }
    int length = 0;
    char* plain = curl_easy_unescape(handleOf(m_curl), text.c_str(), static_cast<int>(text.length()), &length);
    if (plain == nullptr) {
        return String();
    }
    String result(plain);
    curl_free(plain);
    return result;
}

void CurlNetworking::setPublicAddressesOnly(bool publicOnly)
{
    if (m_curl != nullptr) {
        restrictToPublicAddresses(m_curl, publicOnly);
    }
}

void CurlNetworking::setPictureAddressRule(const std::string& url, const std::string& serviceBase)
{
    if (m_curl != nullptr) {
        applyPictureAddressRule(m_curl, url, serviceBase);
    }
}

int CurlNetworking::perform(int method, const String& path, const CurlParams& params)
{
    CURL* curl = handleOf(m_curl);
    if (curl == nullptr) {
        return CURLE_FAILED_INIT;
    }
    m_finished = false;
    resetResponse();
    // The handle keeps its options between transfers: without this, the verb of an earlier PUT or
    // DELETE would be sent for the next GET as well.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);

    String url = makeURL(path);
    if (method == 0) {
        url = appendQuery(path, params);
    }
    // Every transfer starts out as a GET.
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // libcurl copies the address, so url may be reassigned for PUT and DELETE further down.
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgentText());
    if (!m_caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_caFile.c_str());
    }

    curl_slist* headers = nullptr;
    if (!m_contentType.isEmpty()) {
        headers = curl_slist_append(headers, (String("Content-Type: ") + m_contentType).c_str());
    }
    for (const auto& [name, value] : m_headers) {
        headers = curl_slist_append(headers, (name + String(": ") + value).c_str());
    }
    // With no header fields the list is null, which restores libcurl's default headers.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);

    curl_mime* form = nullptr;
    if (method == 3 || method == 2) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method == 3 ? "DELETE" : "PUT");
        url = appendQuery(path, params);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    } else if (method == 1 && !params.empty()) {
        form = curl_mime_init(curl);
        for (const auto& [name, value] : params) {
            curl_mimepart* part = curl_mime_addpart(form);
            curl_mime_name(part, name.c_str());
            // The bytes are copied into the part; the explicit length keeps libcurl from stopping
            // at a NUL.
            curl_mime_data(part, value.c_str(), static_cast<size_t>(value.length()));
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlNetworking::writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // libcurl calls the progress function only while CURLOPT_NOPROGRESS is 0, so it is switched on
    // just for a cancel flag, which must stay alive throughout the transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, m_cancel != nullptr ? 0L : 1L);
    if (m_cancel != nullptr) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abortWhenCancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, m_cancel);
    }

    const CURLcode result = curl_easy_perform(curl);
    m_httpStatus = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_httpStatus);

    // Detached before being freed: the handle outlives this call and would otherwise keep a
    // pointer to released memory. The form below is treated the same way.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (form != nullptr) {
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
        curl_mime_free(form);
    }
    m_finished = true;
    return result;
}

size_t CurlNetworking::writeCallback(char* data, size_t size, size_t count, void* user)
{
    auto* self = static_cast<CurlNetworking*>(user);
    const size_t n = size * count;
    CurlResponseBuffer& response = self->m_response;
    // The buffer is gone after a failed allocation; taking none of the offered bytes makes libcurl
    // end the transfer with a write error.
    if (response.data == nullptr) {
        return 0;
    }
    // Testing n first keeps the subtraction from wrapping, and subtracting avoids a sum that could
    // overflow. With 67108000 of the 67108864 bytes stored, 864 more still fit and 865 end the
    // transfer.
    if (n > kMaxResponseBytes || response.size > kMaxResponseBytes - n) {
        // An answer this large is no answer of these services.
        return 0;
    }
    // The extra byte is for the NUL. From a capacity of 1, a piece of 100 bytes needs 101 and gets
    // 101; 50 more need 151 and get 202.
    const size_t needed = response.size + n + 1;
    if (needed > self->m_responseCapacity) {
        // Grown geometrically, so a large body costs few copies.
        const size_t capacity = std::max(needed, self->m_responseCapacity * 2);
        char* grown = static_cast<char*>(std::realloc(response.data, capacity));
        if (grown == nullptr) {
            zo::vekit::logMessage("not enough memory (realloc returned NULL)\n");
            // A failed realloc leaves the old block allocated, so it is freed here. The partial
            // body is dropped, and the null pointer marks the loss.
            std::free(response.data);
            response.data = nullptr;
            response.size = 0;
            self->m_responseCapacity = 0;
            return 0;
        }
        response.data = grown;
        self->m_responseCapacity = capacity;
    }
    std::memcpy(response.data + response.size, data, n);
    response.size += n;
    // size leaves out the NUL, so the next piece overwrites it and the text stays unbroken.
    response.data[response.size] = 0;
    return n;
}

} // namespace zo::kesk
