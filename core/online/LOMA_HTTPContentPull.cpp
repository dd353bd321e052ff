/*
 * Sends one HTTP request through libcurl on a background thread and hands its outcome back through
 * poll. run picks the method from what the setters stored: text parts make a multipart POST,
 * otherwise url-encoded fields make a POST, and with neither it is a GET. For a multipart body,
 * scanParts hashes the parts to get the boundary, packBody packs them into a file and transfer
 * streams that file. The setters write without the lock, so they must be called while no request
 * is running. The reports and the reply cross over under m_mutex.
 */
#include "core/online/LOMA_HTTPContentPull.h"

#include "core/online/LoggableAddress.h"

#include <strings.h>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <functional>

#include <sys/stat.h>

#include "core/online/CurlNetworking.h"
#include "core/online/CurlWebOptions.h"
#include "core/online/PercentEncoding.h"
#include "core/online/PublicAddressGuard.h"
#include "vekit/base/Logger.h"

using zo::vekit::String;

namespace zo::kesk {

namespace {

constexpr size_t kChunkBytes = 65536;
constexpr const char* kCRLF = "\r\n";

long long fileSize(const std::string& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// State the libcurl callbacks share with the request.
struct TransferState {
    LOMA_HTTPContentPull* request = nullptr;
    std::FILE* body = nullptr;
    std::string data;
    std::vector<std::string> cookies;
    std::map<std::string, std::string> headers;
    int blockStatus = 0;
    bool headersLocked = false;
    // Below the smallest possible value of 0.06, so the first call with a known upload size
    // reports at once.
    double lastProgress = -1.0;
    int64_t startTime = 0;
    const std::atomic<bool>* cancelled = nullptr;
    std::function<void(double, uint32_t)> progress;
};

size_t readBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TransferState*>(user);
    return std::fread(buffer, 1, size * count, state->body);
}

size_t writeReply(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TransferState*>(user);
    const size_t n = size * count;
    // A return value other than n makes libcurl stop with a write error, which transfer then
    // reports as a failure. Checking before the append keeps data within kMaxResponseBytes.
    if (state->data.size() + n > CurlNetworking::kMaxResponseBytes) {
        return 0;
    }
    state->data.append(data, n);
    return n;
}

// libcurl calls this once for each header line, the status line and the closing blank line
// included. Every path returns n, as any other count would abort the transfer.
size_t readHeader(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TransferState*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response: after a redirect the redirect's headers stay.
        if (!state->headers.empty()) {
            state->headersLocked = true;
        }
        const size_t space = line.find(' ');
        state->blockStatus = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        return n;
    }
    const size_t colon = line.find(':');
    // Fields of interim answers are skipped: during the "100 Continue" an upload may get,
    // blockStatus is 100, so headers stays empty and the final answer's status line does not lock
    // it.
    if (colon == std::string::npos || state->blockStatus < 200 || state->headersLocked) {
        return n;
    }
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    const std::string name = line.substr(0, colon);
    state->headers[name] = value;
    if (name == "Set-Cookie" || name == "set-cookie") {
        // "id=7; Path=/" is stored as "id=7"; without a semicolon the whole value is taken.
        state->cookies.push_back(value.substr(0, value.find(';')));
    }
    return n;
}

int transferProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto* state = static_cast<TransferState*>(user);
    // A non-zero return makes libcurl abort, which is how cancelRequest takes effect while a
    // transfer is going on.
    if (state->cancelled->load()) {
        return 1;
    }
    if (uploadTotal <= 0) {
        return 0;
    }
    // The sending phase spans 0.06 to 0.99 over the bytes written.
    const double p = std::min(0.99, 0.06 + 0.93 * static_cast<double>(uploaded) / static_cast<double>(uploadTotal));
    // Half of the body sent gives 0.06 + 0.465 = 0.525. Reports come in steps of at least 0.01;
    // the end of the body is reported even when its last step is smaller, but only once.
    if (p - state->lastProgress >= 0.01 || (uploaded == uploadTotal && p != state->lastProgress)) {
        state->lastProgress = p;
        // The time left follows from the share done: 30 seconds at p = 0.5 give 60 in all and 30
        // to go. p is at least 0.06 here, so the division never meets 0.
        const double elapsed = static_cast<double>(std::time(nullptr) - state->startTime);
        state->progress(p, static_cast<uint32_t>(std::max(0.0, elapsed / p - elapsed)));
    }
    return 0;
}

} // namespace

LOMA_HTTPContentPull::LOMA_HTTPContentPull(
    const String& url, const String& key, const String& bodyFilePath, const String& certificateAuthorityFile)
    : m_key(key)
    , m_url(url.toStdString())
    , m_fileName(bodyFilePath.toStdString())
    , m_certificateAuthorityFile(certificateAuthorityFile.toStdString())
{
    CurlNetworking::initializeGlobalState();
    // packBody opens the body file for appending, so leftovers of an earlier request must go
    // first.
    std::remove(m_fileName.c_str());
}

LOMA_HTTPContentPull::~LOMA_HTTPContentPull()
{
    // The thread works on this object's members, so it must have ended before they are destroyed;
    // the flag makes it stop early instead of finishing the transfer.
    m_cancelled = true;
    wait();
}

void LOMA_HTTPContentPull::wait()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void LOMA_HTTPContentPull::setMultipartData(const std::string& bytes)
{
    // One text part is enough to make the request multipart. run looks at this list alone, so file
    // parts set without a text part are not sent.
    m_multipartFields.push_back(bytes);
}

void LOMA_HTTPContentPull::setFileData(const String& path, const std::string& header)
{
    if (path.isEmpty() || header.empty()) {
        return;
    }
    m_multipartFormData.push_back(path.toStdString());
    m_multipartFormHeaders.push_back(header);
}

void LOMA_HTTPContentPull::setPostValue(const String& value, const String& field)
{
    m_postFields[field.toStdString()] = value.toStdString();
}

void LOMA_HTTPContentPull::setValue(const String& value, const String& headerField)
{
    m_customHeaders[headerField.toStdString()] = value.toStdString();
}

std::string LOMA_HTTPContentPull::method() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_method;
}

std::map<std::string, std::string> LOMA_HTTPContentPull::requestHeaders() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requestHeaders;
}

void LOMA_HTTPContentPull::sendRequest()
{
    // The former thread must be joined first, because assigning to a std::thread that is still
    // joinable ends the program. Clearing the flag only afterwards keeps a cancelled run cancelled
    // until it has ended.
    wait();
    m_cancelled = false;
    m_busy = true;
    m_thread = std::thread([this] { run(); });
}

void LOMA_HTTPContentPull::cancelRequest()
{
    m_cancelled = true;
}

void LOMA_HTTPContentPull::report(Report::Kind kind, double progress, uint32_t seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.push_back({ kind, progress, seconds });
}

void LOMA_HTTPContentPull::poll()
{
    std::vector<Report> reports;
    {
        // The reports are taken out under the lock but delivered without it: a delegate may call
        // back into methods that lock m_mutex, such as responseStatus, and the mutex is not
        // recursive.
        std::lock_guard<std::mutex> lock(m_mutex);
        reports.swap(m_reports);
    }
    for (const Report& r : reports) {
        if (r.kind == Report::kProgress) {
            if (m_progressDelegate != nullptr) {
                m_progressDelegate->updateUploadProgressTo(r.progress, r.seconds);
            }
        } else if (r.kind == Report::kFailed) {
            if (m_errorDelegate != nullptr) {
                m_errorDelegate->uploadFailed();
            }
        } else if (m_delegate != nullptr) {
            std::string data;
            std::vector<std::string> cookies;
            std::map<std::string, std::string> headers;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                data = m_data;
                cookies = m_inboundCookies;
                headers = m_responseHeaders;
            }
            // The delegate may release this object: nothing of it is used afterwards.
            LOMA_HTTPContentPullDelegate* delegate = m_delegate;
            const String key = m_key;
            delegate->contentIsReady(data, cookies, headers, key);
            return;
        }
    }
}

long LOMA_HTTPContentPull::responseStatus() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_responseStatus;
}

std::string LOMA_HTTPContentPull::urlEncodedBody() const
{
    std::string body;
    // Names go in as they are; only values are percent-encoded. The fields a=1 and b=2 first give
    // "&a=1&b=2", and the leading "&" is cut off at the end. An empty body is returned as it is,
    // since substr(1) would throw on it.
    for (const auto& [name, value] : m_postFields) {
        body += "&" + name + "=" + percentEncode(value);
    }
    return body.empty() ? body : body.substr(1);
}

void LOMA_HTTPContentPull::run()
{
    std::map<std::string, std::string> headers = m_customHeaders;
    std::string method = "GET";
    if (!m_multipartFields.empty()) {
        method = "POST";
        // The scan must come before packing, because the hash is part of each delimiter.
        if (!m_finishedCalculatingSegmentID) {
            scanParts();
        }
        if (!m_finishedPackingUploadStreamer) {
            packBody();
        }
        const long long size = fileSize(m_fileName);
        headers["Content-Length"] = std::to_string(size < 0 ? 0 : size);
        // The boundary has 28 hyphens here while packBody writes 30, since multipart puts two
        // hyphens before the boundary in each delimiter. Both places must change together.
        headers["Content-Type"]
            = "multipart/form-data; charset=utf-8; boundary=" + std::string(28, '-') + "00" + m_segmentID.hexString();
        headers["Expect"] = "100-continue";
    } else if (!m_postFields.empty()) {
        method = "POST";
        headers["Content-Length"] = std::to_string(urlEncodedBody().size());
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_method = method;
        m_requestHeaders = headers;
    }
    m_requestStartTime = std::time(nullptr);
    if (!m_cancelled) {
        transfer();
    }
    // Cleared last, after the reports are queued, so whoever sees isBusy turn false finds the
    // outcome at the next poll.
    m_busy = false;
}

void LOMA_HTTPContentPull::scanParts()
{
    m_segmentID.reset();
    for (const std::string& part : m_multipartFields) {
        m_segmentID.addBytes(reinterpret_cast<const uint8_t*>(part.data()), part.size());
    }
    std::vector<uint8_t> chunk(kChunkBytes);
    for (const std::string& path : m_multipartFormData) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            continue;
        }
        const long long size = fileSize(path);
        long long read = 0;
        double reported = 0.0;
        size_t n = 0;
        while (!m_cancelled && (n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
            m_segmentID.addBytes(chunk.data(), n);
            read += static_cast<long long>(n);
            // An empty file or one of unknown size counts as done, which keeps the division away
            // from 0. In a file of 655,360 bytes each full chunk adds 0.1, so the first report is
            // 0.1 * 0.03 = 0.003.
            const double fraction = size > 0 ? static_cast<double>(read) / static_cast<double>(size) : 1.0;
            if (fraction - reported > 0.01) {
                reported = fraction;
                report(Report::kProgress, fraction * 0.03, 0);
            }
        }
        std::fclose(file);
    }
    m_segmentID.finish();
    // A scan cut short stays marked as unfinished, so the next send repeats it.
    m_finishedCalculatingSegmentID = !m_cancelled;
}

bool LOMA_HTTPContentPull::appendBytes(std::FILE* body, const std::string& bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), body) == bytes.size();
}

bool LOMA_HTTPContentPull::appendFile(std::FILE* body, const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        zo::logger::Logger::instance().logf("Upload: cannot open %s\n", path.c_str());
        return false;
    }
    const long long size = fileSize(path);
    zo::logger::Logger::instance().logf("Upload: adding %lld bytes of %s\n", size, path.c_str());
    std::vector<char> chunk(kChunkBytes);
    long long copied = 0;
    double reported = 0.0;
    size_t n = 0;
    bool ok = true;
    while (!m_cancelled && (n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        ok = ok && std::fwrite(chunk.data(), 1, n, body) == n;
        copied += static_cast<long long>(n);
        const double fraction = size > 0 ? static_cast<double>(copied) / static_cast<double>(size) : 1.0;
        if (fraction - reported > 0.01) {
            reported = fraction;
            report(Report::kProgress, 0.03 + fraction * 0.03, 0);
        }
    }
    std::fclose(file);
    return ok;
}

void LOMA_HTTPContentPull::packBody()
{
    std::FILE* body = std::fopen(m_fileName.c_str(), "ab");
    if (body == nullptr) {
        zo::logger::Logger::instance().logf("Upload: cannot open the body file %s\n", m_fileName.c_str());
        report(Report::kFailed);
        return;
    }
    const std::string id = m_segmentID.hexString();
    const std::string delimiter = std::string(30, '-') + "00" + id + kCRLF;
    const std::string closing = std::string(30, '-') + "00" + id + "--" + kCRLF;
    bool ok = true;
    for (const std::string& part : m_multipartFields) {
        // ok stands last so that each part is tried even after an earlier one failed.
        ok = appendBytes(body, delimiter) && appendBytes(body, part) && appendBytes(body, "\r\n\r\n") && ok;
    }
    if (!m_multipartFormData.empty() && m_multipartFormData.size() == m_multipartFormHeaders.size()) {
        for (size_t i = 0; i < m_multipartFormData.size(); ++i) {
            ok = appendBytes(body, delimiter) && appendBytes(body, m_multipartFormHeaders[i]) && ok;
            if (!appendFile(body, m_multipartFormData[i])) {
                report(Report::kFailed);
            }
            ok = appendBytes(body, "\r\n\r\n") && ok;
        }
    }
    ok = appendBytes(body, closing) && ok;
    // Buffered bytes may reach the disk only in fclose, so its result counts like a write. It
    // comes first in the expression so that the file is closed even after a failure.
    ok = std::fclose(body) == 0 && ok;
    if (!ok) {
        report(Report::kFailed);
    }
    m_finishedPackingUploadStreamer = !m_cancelled;
}

namespace {

// Scheme, host and port of an address, the port filled in from the scheme.
std::string originOf(const char* url)
{
    // The result is empty when the address cannot be parsed or lacks one of the three. Callers
    // must treat that as no match, because two unreadable addresses would compare equal.
    CURLU* parsed = curl_url();
    std::string origin;
    if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK) {
        for (CURLUPart part : { CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT }) {
            char* text = nullptr;
            // An https address without a port gives "https|host|443|", so it matches one that
            // names port 443 itself.
            if (curl_url_get(parsed, part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) {
                origin.clear();
                break;
            }
            origin += std::string(text) + "|";
            curl_free(text);
        }
    }
    curl_url_cleanup(parsed);
    return origin;
}

} // namespace

void LOMA_HTTPContentPull::transfer()
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        report(Report::kFailed);
        return;
    }
    TransferState state;
    state.request = this;
    state.startTime = m_requestStartTime;
    state.cancelled = &m_cancelled;
    state.progress = [this](double p, uint32_t seconds) { report(Report::kProgress, p, seconds); };

    const TransferLimits limits = m_multipartFields.empty() ? m_limits : uploadLimits(m_limits, fileSize(m_fileName));
    applyWebOptions(curl, m_url, m_certificateAuthorityFile, limits);
    if (m_pictureServiceBase) {
        applyPictureAddressRule(curl, m_url, *m_pictureServiceBase);
    }
    // libcurl waits 300 ms for the server's "100 Continue" and then sends the body anyway.
    curl_easy_setopt(curl, CURLOPT_EXPECT_100_TIMEOUT_MS, 300L);
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : requestHeaders()) {
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    // libcurl keeps the pointer and not a copy, so the list is freed only when no further perform
    // will use it.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const std::string postBody = urlEncodedBody();
    if (!m_multipartFields.empty()) {
        state.body = std::fopen(m_fileName.c_str(), "rb");
        if (state.body == nullptr) {
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
            report(Report::kFailed);
            return;
        }
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &state);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(fileSize(m_fileName)));
    } else if (!m_postFields.empty()) {
        // The size must be set before CURLOPT_COPYPOSTFIELDS, which copies that many bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, postBody.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &readHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    // libcurl calls the progress callback only when CURLOPT_NOPROGRESS is off; without this line a
    // cancel would not stop a running transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &transferProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);

    if (!m_multipartFields.empty()) {
        // After an upload a redirect is followed by hand, and only to the
        // same scheme, host and port as the request's.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    }
    CURLcode result = curl_easy_perform(curl);
    // Each pass looks at the answer just received and leaves the loop unless it is a redirect.
    // Passes 0 to 4 may follow one, so five redirects are followed at most and a sixth is refused.
    for (int redirects = 0; !m_multipartFields.empty() && result == CURLE_OK; ++redirects) {
        long status = 0;
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        if (status < 300 || status > 399 || location == nullptr) {
            break;
        }
        const std::string origin = originOf(m_url.c_str());
        if (redirects == 5 || origin.empty() || originOf(location) != origin) {
            zo::logger::Logger::instance().logf(
                "Upload: not following the redirect from %s to %s (another host or port)\n",
                loggableAddress(m_url.c_str()).c_str(), loggableAddress(location).c_str());
            // Gives the refused redirect an error code, so it ends as a failed transfer and its
            // answer is not delivered.
            result = CURLE_TOO_MANY_REDIRECTS;
            break;
        }
        const std::string next = location;
        curl_easy_setopt(curl, CURLOPT_URL, next.c_str());
        // Switches the handle from the POST to a GET without a body, so the packed file is not
        // sent again.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        // The body's own header fields do not go with the GET.
        curl_slist_free_all(headers);
        headers = nullptr;
        for (const auto& [name, value] : requestHeaders()) {
            if (::strcasecmp(name.c_str(), "Content-Type") != 0 && ::strcasecmp(name.c_str(), "Content-Length") != 0
                && ::strcasecmp(name.c_str(), "Expect") != 0) {
                headers = curl_slist_append(headers, (name + ": " + value).c_str());
            }
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // Only the last answer's text is kept, while header fields and cookies stay those of the
        // redirect, which readHeader locks at the next status line.
        state.data.clear();
        result = curl_easy_perform(curl);
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (state.body != nullptr) {
        std::fclose(state.body);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Checked before the result, because a cancelled transfer ends with an error code that must
    // not be reported as a failure.
    if (m_cancelled) {
        return;
    }
    if (result != CURLE_OK) {
        zo::logger::Logger::instance().logf("Upload: transfer failed: %s\n", curl_easy_strerror(result));
        report(Report::kFailed);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_data = std::move(state.data);
        m_inboundCookies = std::move(state.cookies);
        m_responseHeaders = std::move(state.headers);
        m_responseStatus = status;
    }
    // Queued only after the reply is stored, because poll reads the reply as soon as it sees this
    // report.
    report(Report::kReady);
}

} // namespace zo::kesk
