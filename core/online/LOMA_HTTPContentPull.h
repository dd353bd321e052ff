#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/online/CurlWebOptions.h"
#include "core/online/LOMA_NetworkDelegates.h"
#include "core/online/SegmentHash.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// One HTTP request of the Mixcloud client: a GET, a url-encoded POST or a
// multipart/form-data POST whose body is packed into a file on disk and
// streamed from it, so a recording of any size is sent with flat memory.
// sendRequest prepares and sends on a background thread; every report
// (progress, failure, reply) is delivered on the main thread by poll.
class LOMA_HTTPContentPull {
public:
    // bodyFilePath: where the multipart body is packed; any file there is deleted now.
    LOMA_HTTPContentPull(const zo::vekit::String& url, const zo::vekit::String& key,
        const zo::vekit::String& bodyFilePath, const zo::vekit::String& certificateAuthorityFile = {});
    ~LOMA_HTTPContentPull();
    LOMA_HTTPContentPull(const LOMA_HTTPContentPull&) = delete;
    LOMA_HTTPContentPull& operator=(const LOMA_HTTPContentPull&) = delete;

    // A text part: its header and value, as they go into the body.
    void setMultipartData(const std::string& bytes);
    // A file part: the file's path and its part header; ignored unless both are given.
    void setFileData(const zo::vekit::String& path, const std::string& header);
    // A url-encoded POST field (the value is percent-encoded when sent).
    void setPostValue(const zo::vekit::String& value, const zo::vekit::String& field);
    void setValue(const zo::vekit::String& value, const zo::vekit::String& headerField);

    void setDelegate(LOMA_HTTPContentPullDelegate* delegate) { m_delegate = delegate; }
    void setProgressDelegate(LOMA_NetworkTaskProgressDelegate* delegate) { m_progressDelegate = delegate; }
    // The address is a picture's that an answer of the service at
    // serviceBase named: fetched by the picture rule of PublicAddressGuard.
    void setPictureServiceBase(std::string serviceBase) { m_pictureServiceBase = std::move(serviceBase); }
    void setErrorDelegate(LOMA_NetworkErrorDelegate* delegate) { m_errorDelegate = delegate; }
    // Before sendRequest (tests shorten them).
    void setTransferLimits(const TransferLimits& limits) { m_limits = limits; }

    // Prepares and sends on a background thread; returns at once. A second
    // send reuses a finished scan and a packed body.
    void sendRequest();
    // Stops the transfer; no reply follows.
    void cancelRequest();
    // Main thread, once per frame: delivers what the background thread reported.
    void poll();
    bool isBusy() const { return m_busy.load(); }
    // Waits for the background thread (tests and shutdown).
    void wait();

    const zo::vekit::String& key() const { return m_key; }
    // The HTTP status of the reply delivered last (0 before one came).
    long responseStatus() const;
    bool finishedCalculatingSegmentID() const { return m_finishedCalculatingSegmentID; }
    bool finishedPackingUploadStreamer() const { return m_finishedPackingUploadStreamer; }
    std::string segmentID() { return m_segmentID.hexString(); }
    // The method and header fields of the last prepared request.
    std::string method() const;
    std::map<std::string, std::string> requestHeaders() const;

private:
    struct Report {
        enum Kind { kProgress, kFailed, kReady } kind;
        double progress = 0.0;
        uint32_t seconds = 0;
    };

    void run();
    void prepareMultipart();
    void scanParts();
    void packBody();
    bool appendBytes(std::FILE* body, const std::string& bytes);
    bool appendFile(std::FILE* body, const std::string& path);
    void transfer();
    void report(Report::Kind kind, double progress = 0.0, uint32_t seconds = 0);
    std::string urlEncodedBody() const;

    zo::vekit::String m_key;
    std::string m_url;
    std::string m_fileName;
    std::string m_certificateAuthorityFile;
    TransferLimits m_limits;
    std::map<std::string, std::string> m_postFields;
    std::vector<std::string> m_multipartFields;
    std::vector<std::string> m_multipartFormData;
    std::vector<std::string> m_multipartFormHeaders;
    std::map<std::string, std::string> m_customHeaders;
    SegmentHash m_segmentID;
    std::optional<std::string> m_pictureServiceBase;
    bool m_finishedCalculatingSegmentID = false;
    bool m_finishedPackingUploadStreamer = false;

    LOMA_HTTPContentPullDelegate* m_delegate = nullptr;
    LOMA_NetworkTaskProgressDelegate* m_progressDelegate = nullptr;
    LOMA_NetworkErrorDelegate* m_errorDelegate = nullptr;

    std::thread m_thread;
    std::atomic<bool> m_busy { false };
    std::atomic<bool> m_cancelled { false };
    mutable std::mutex m_mutex; // guards everything below
    std::vector<Report> m_reports;
    std::string m_method { "GET" };
    std::map<std::string, std::string> m_requestHeaders;
    std::string m_data;
    std::vector<std::string> m_inboundCookies;
    std::map<std::string, std::string> m_responseHeaders;
    long m_responseStatus = 0;
    int64_t m_requestStartTime = 0;
};

} // namespace zo::kesk
