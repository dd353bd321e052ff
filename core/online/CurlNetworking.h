#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "core/online/CurlParams.h"
#include "core/online/CurlWebOptions.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// The body of the last response: data is followed by a NUL byte that size
// does not count, so it reads as text. data is null after the buffer could
// not grow.
struct CurlResponseBuffer {
    char* data = nullptr;
    size_t size = 0;
};

// One libcurl easy handle performing one HTTP or HTTPS transfer at a time
// into memory. Transfers block the calling thread; one thread at a time per
// wrapper. Only http and https addresses are fetched, redirects are not
// followed, and server certificates are verified.
class CurlNetworking {
public:
    // Results of the transfer operations (libcurl's codes, unchanged).
    static constexpr int kOk = 0;
    static constexpr int kUnsupportedProtocol = 1;
    static constexpr int kCouldNotConnect = 7;
    static constexpr int kWriteError = 23;
    static constexpr int kTimedOut = 28;
    static constexpr int kAbortedByCallback = 42;
    // The server answered with an HTTP error status (what libcurl's
    // CURLOPT_FAILONERROR would report); set by callers that need a success.
    static constexpr int kHttpError = 22;
    // A response body larger than this ends the transfer with kWriteError.
    static constexpr size_t kMaxResponseBytes = size_t(64) << 20;

    // Initialises libcurl's process-wide state; the program calls it once at
    // start, before any thread. Later calls do nothing.
    static void initializeGlobalState();

    CurlNetworking();
    virtual ~CurlNetworking();
    CurlNetworking(const CurlNetworking&) = delete;
    CurlNetworking& operator=(const CurlNetworking&) = delete;

    void setBaseURL(const zo::vekit::String& base) { m_baseURL = base; }
    const zo::vekit::String& baseURL() const { return m_baseURL; }
    // A PEM file of certificate authorities to trust in place of the system's.
    void setCertificateAuthorityFile(const zo::vekit::String& path) { m_caFile = path; }
    // A flag (borrowed; null for none) that, once set by another thread, ends
    // the transfer in progress within about a second with kAbortedByCallback,
    // so that an owner stopping its thread never waits on a stalled server.
    void setCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
    // Connect, stall and overall limits (by default 10 s, 30 s under one
    // byte a second, 60 s); a transfer over a limit ends with kTimedOut.
    void setTransferLimits(const TransferLimits& limits);
    // For addresses from a service's answer: connects to public addresses only.
    void setPublicAddressesOnly(bool publicOnly);
    // For a picture at url that an answer of the service at serviceBase
    // named: the picture rule of PublicAddressGuard.
    void setPictureAddressRule(const std::string& url, const std::string& serviceBase);

    int get(const zo::vekit::String& path, const CurlParams& params) { return perform(0, path, params); }
    int post(const zo::vekit::String& path, const CurlParams& params) { return perform(1, path, params); }
    int put(const zo::vekit::String& path, const CurlParams& params) { return perform(2, path, params); }
    int del(const zo::vekit::String& path, const CurlParams& params) { return perform(3, path, params); }
    // Method 0 GET, 1 POST (multipart form of the parameters), 2 PUT, 3 DELETE
    // (parameters in the query, no body).
    int perform(int method, const zo::vekit::String& path, const CurlParams& params);

    // base + "/" + path; the base alone for an empty path, the path alone for an empty base.
    zo::vekit::String makeURL(const zo::vekit::String& path) const;
    // makeURL with "?" and name=escaped value pairs joined by "&"; no "?" without parameters.
    zo::vekit::String appendQuery(const zo::vekit::String& path, const CurlParams& params) const;
    // Percent-encoding of every byte but letters, digits, '-', '.', '_' and '~'.
    zo::vekit::String escape(const zo::vekit::String& text) const;
    zo::vekit::String unescape(const zo::vekit::String& text) const;

    const CurlResponseBuffer& response() const { return m_response; }
    bool isFinished() const { return m_finished; }
    // The HTTP status of the last answer; 0 when none came.
    long httpStatus() const { return m_httpStatus; }

    zo::vekit::String m_contentType; // sent as "Content-Type" when not empty
    CurlParams m_headers; // custom request header fields

private:
    static size_t writeCallback(char* data, size_t size, size_t count, void* user);
    void resetResponse();

    void* m_curl = nullptr;
    zo::vekit::String m_baseURL;
    zo::vekit::String m_caFile;
    const std::atomic<bool>* m_cancel = nullptr;
    bool m_finished = false;
    long m_httpStatus = 0;
    CurlResponseBuffer m_response;
    size_t m_responseCapacity = 0; // bytes allocated for m_response.data
};

} // namespace zo::kesk
