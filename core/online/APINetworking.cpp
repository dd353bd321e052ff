/*
 * Builds REST requests from a base address, an endpoint and named parameters, and runs transfers
 * on threads of their own, each with a libcurl handle made and freed there. setupRequest() puts
 * the parameters into the query of a GET or the body of a POST, and paramsForEndpointURL() passes
 * the finished request to start(). start() records the thread, so that waitForAll() and the
 * destructor can join it. Downloads take the same path but write to a temporary file instead of
 * memory.
 */
#include "core/online/APINetworking.h"

#include <curl/curl.h>

#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "core/online/CurlNetworking.h"
#include "core/online/CurlWebOptions.h"
#include "core/online/PercentEncoding.h"
#include "vekit/base/JsonQuote.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UrlOpener.h"

namespace zo::kesk {

namespace {

std::string numberText(double value)
{
    // JSON has no infinity or NaN, so both become null, in queries too. Otherwise 0.1 gives 0.1
    // and 1234567890 gives 1.23456789e+09.
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Taking fewer bytes than offered makes libcurl end the transfer with a write error, which is how
// a body over kMaxResponseBytes is stopped; one of exactly that size still passes.
size_t appendBody(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (body->size() + n > CurlNetworking::kMaxResponseBytes) {
        return 0;
    }
    body->append(data, n);
    return n;
}

size_t writeFile(char* data, size_t size, size_t count, void* user)
{
    // fwrite counts items, and libcurl passes a size of 1, so this is the byte count it expects; a
    // failed write comes out short and ends the transfer.
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user));
}

void commonOptions(CURL* curl, const std::string& url, const std::string& caFile)
{
    // At most four seconds to connect and four without progress.
    TransferLimits limits;
    limits.connectSeconds = 4;
    limits.stallSeconds = 4;
    applyWebOptions(curl, url, caFile, limits);
}

} // namespace

APINetworking::~APINetworking()
{
    // Destroying a std::thread that is still joinable would terminate the process.
    waitForAll();
}

void APINetworking::waitForAll()
{
    // The threads are taken out under the lock but joined without it, so a completion that starts
    // another request is not blocked on m_mutex while its own thread is being joined. Must not be
    // called from a completion, as a thread cannot join itself.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        threads.swap(m_threads);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void APINetworking::start(std::function<void()> work)
{
    // libcurl's global state has to be ready before the worker calls curl_easy_init().
    CurlNetworking::initializeGlobalState();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threads.emplace_back(std::move(work));
}

std::string APINetworking::getURL(const std::string& endpoint) const
{
    if (endpoint.empty()) {
        return baseURL;
    }
    // Base host/v1 and base host/v1/ both give host/v1/me for the endpoint me.
    if (!baseURL.empty() && baseURL.back() == '/') {
        return baseURL + endpoint;
    }
    return baseURL + "/" + endpoint;
}

std::string APINetworking::urlEncode(const Value& value)
{
    if (const double* number = std::get_if<double>(&value)) {
        return percentEncode(numberText(*number));
    }
    return percentEncode(std::get<std::string>(value));
}

std::string APINetworking::parameterText(const Params& params)
{
    std::string text;
    for (const auto& [name, value] : params) {
        if (!text.empty()) {
            text += '&';
        }
        text += name + "=" + urlEncode(value);
    }
    return text;
}

std::string APINetworking::jsonBody(const Params& params)
{
    std::string body = "{";
    for (const auto& [name, value] : params) {
        // More than the opening brace means a member is already written and a comma is due; no
        // parameters at all give {}.
        if (body.size() > 1) {
            body += ',';
        }
        body += zo::vekit::jsonQuote(name) + ":";
        const double* number = std::get_if<double>(&value);
        body += number != nullptr ? numberText(*number) : zo::vekit::jsonQuote(std::get<std::string>(value));
    }
    return body + "}";
}

APINetworking::Request APINetworking::setupRequest(
    const std::string& method, const std::string& endpoint, const Params& params, bool postJSON) const
{
    Request request;
    request.method = method;
    request.url = getURL(endpoint);
    if (method == "GET" && !params.empty()) {
        // An endpoint with a query of its own, such as list?page=2, is extended with & rather than
        // given a second question mark.
        request.url += (request.url.find('?') == std::string::npos ? "?" : "&") + parameterText(params);
    }
    if (!contentType.empty()) {
        request.headers.emplace_back("Content-Type", contentType);
    }
    for (const auto& header : customHeaders) {
        request.headers.push_back(header);
    }
    if (method == "POST" && !params.empty()) {
        // postJSON chooses only the form of the body. The caller states the matching type in
        // contentType or customHeaders; without one, libcurl labels a POST
        // application/x-www-form-urlencoded.
        request.body = postJSON ? jsonBody(params) : parameterText(params);
    }
    // PUT and DELETE carry no parameters at all.
    return request;
}

void APINetworking::paramsForEndpointURL(
    const std::string& method, const std::string& endpoint, const Params& params, bool postJSON, Completion completion)
{
    Request request = setupRequest(method, endpoint, params, postJSON);
    // Copied on the calling thread, like the request: the worker must not read the public fields,
    // which no lock protects.
    const std::string caFile = certificateAuthorityFile;
    start([request = std::move(request), caFile, completion = std::move(completion)] {
        CURL* curl = curl_easy_init();
        if (curl == nullptr) {
            completion(CURLE_FAILED_INIT, 0, std::string());
            return;
        }
        commonOptions(curl, request.url, caFile);
        curl_slist* headers = nullptr;
        for (const auto& [name, value] : request.headers) {
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (request.method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // libcurl keeps only a pointer to the body, which is why request lives in the closure
            // until the transfer is over. The explicit size lets a body hold NUL bytes and sends
            // an empty one with length 0.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        } else if (request.method != "GET") {
            // Replaces just the verb of what is otherwise a GET, so no body is sent.
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        std::string body;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        const CURLcode result = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // libcurl does not copy the header list, so it can be freed only after the transfer.
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        completion(result, status, body);
    });
}

bool APINetworking::openGETWithEndpoint(const std::string& endpoint, const Params& params)
{
    const std::string address = setupRequest("GET", endpoint, params, false).url;
    // Logs the address as it was before the parameters were added, which keeps their values out of
    // the log.
    zo::logger::Logger::instance().logf("Opening %s\n", getURL(endpoint).c_str());
    zo::vekit::UrlOpener* opener = zo::vekit::UrlOpener::installed();
    return opener != nullptr && opener->open(zo::vekit::String(address));
}

// On success the temporary file belongs to the completion, which has to remove it; on failure it
// is removed here and the path is empty.
void APINetworking::downloadURL(const std::string& address, DownloadCompletion completion)
{
    const std::string caFile = certificateAuthorityFile;
    start([address, caFile, completion = std::move(completion)] {
        // A writable array, because mkstemp replaces the X characters in place with the name it
        // created.
        char path[] = "/tmp/turnova-download-XXXXXX";
        const int fd = mkstemp(path);
        std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        CURL* curl = curl_easy_init();
        if (file == nullptr || curl == nullptr) {
            if (file != nullptr) {
                std::fclose(file);
                std::remove(path);
            }
            curl_easy_cleanup(curl);
            completion(CURLE_FAILED_INIT, std::string());
            return;
        }
        commonOptions(curl, address, caFile);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        // Closed before the completion runs, so that buffered bytes have reached the file when it
        // is read.
        std::fclose(file);
        if (result != CURLE_OK) {
            std::remove(path);
            completion(result, std::string());
            return;
        }
        completion(result, path);
    });
}

} // namespace zo::kesk
