#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "vekit/base/String.h"

namespace zo::kesk {

// A small helper for calling a REST service: joins endpoints to a base
// address, encodes parameters into a query, a form body or a JSON body,
// adds a content type and custom headers, and runs each request on a thread
// of its own, handing the result to a completion function on that thread.
class APINetworking {
public:
    // A parameter value: text, or a number sent with at most 9 significant digits.
    using Value = std::variant<std::string, double>;
    // Parameters by name; names are sent in their sorted order.
    using Params = std::map<std::string, Value>;
    // libcurl's result (0 success), the HTTP status and the body.
    using Completion = std::function<void(int result, long status, const std::string& body)>;
    // libcurl's result and the path of the downloaded temporary file.
    using DownloadCompletion = std::function<void(int result, const std::string& path)>;

    struct Request {
        std::string method;
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
    };

    APINetworking() = default;
    ~APINetworking();
    APINetworking(const APINetworking&) = delete;
    APINetworking& operator=(const APINetworking&) = delete;

    void setBaseURLWithString(const zo::vekit::String& base) { baseURL = base.toStdString(); }
    // The base address with the endpoint appended as a path component.
    std::string getURL(const std::string& endpoint) const;
    static std::string urlEncode(const Value& value);
    // name=value pairs joined by "&", values encoded, names as they are.
    static std::string parameterText(const Params& params);
    static std::string jsonBody(const Params& params);
    // The request as it will be sent; the body is never logged.
    Request setupRequest(
        const std::string& method, const std::string& endpoint, const Params& params, bool postJSON) const;

    void paramsForEndpointURL(const std::string& method, const std::string& endpoint, const Params& params,
        bool postJSON, Completion completion);
    void POSTWithEndpoint(const std::string& endpoint, const Params& params, Completion completion)
    {
        paramsForEndpointURL("POST", endpoint, params, true, std::move(completion));
    }
    void POSTNoJSONWithEndpoint(const std::string& endpoint, const Params& params, Completion completion)
    {
        paramsForEndpointURL("POST", endpoint, params, false, std::move(completion));
    }
    void GETWithEndpoint(const std::string& endpoint, const Params& params, Completion completion)
    {
        paramsForEndpointURL("GET", endpoint, params, false, std::move(completion));
    }
    void PUTWithEndpoint(const std::string& endpoint, const Params& params, Completion completion)
    {
        paramsForEndpointURL("PUT", endpoint, params, false, std::move(completion));
    }
    void DELETEWithEndpoint(const std::string& endpoint, const Params& params, Completion completion)
    {
        paramsForEndpointURL("DELETE", endpoint, params, false, std::move(completion));
    }
    // Opens the GET address with its query in the system browser; false when nothing opened it.
    bool openGETWithEndpoint(const std::string& endpoint, const Params& params);
    void downloadURL(const std::string& address, DownloadCompletion completion);
    // Waits for every request started so far.
    void waitForAll();

    std::string baseURL;
    std::string contentType; // sent as "Content-Type" when not empty
    std::vector<std::pair<std::string, std::string>> customHeaders;
    std::string certificateAuthorityFile; // empty: the system's

private:
    void start(std::function<void()> work);

    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

} // namespace zo::kesk
