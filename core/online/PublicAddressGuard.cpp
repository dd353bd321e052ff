/*
 * Decides which network addresses a picture download may reach. The rule compares the picture's
 * origin with that of the service's base; when they differ, or the base has none, it installs a
 * socket callback on the curl handle. libcurl then calls that back for each connection it opens,
 * and the callback tests the resolved address against the reserved ranges. The rule must be
 * applied before the transfer starts.
 */
#include "core/online/PublicAddressGuard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include <curl/curl.h>

#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

// Takes the address in host byte order, as the network constants below are written.
bool isPublicIPv4(uint32_t address)
{
    const auto in = [address](uint32_t network, int bits) {
        const uint32_t mask = bits == 0 ? 0 : ~uint32_t { 0 } << (32 - bits);
        return (address & mask) == network;
    };
    return !(in(0x00000000, 8) // "this network"
        || in(0x0A000000, 8) // private
        || in(0x64400000, 10) // shared address space (carrier NAT)
        || in(0x7F000000, 8) // loopback
        || in(0xA9FE0000, 16) // link-local, cloud metadata
        || in(0xAC100000, 12) // private
        || in(0xC0000000, 24) // protocol assignments
        || in(0xC0A80000, 16) // private
        || in(0xC6120000, 15) // benchmarking
        || in(0xE0000000, 4) // multicast
        || in(0xF0000000, 4)); // reserved and broadcast
}

bool isPublicIPv6(const in6_addr& address)
{
    const uint8_t* b = address.s6_addr;
    // Both forms carry the IPv4 address in their last four bytes, in network order, hence the
    // ntohl.
    if (IN6_IS_ADDR_V4MAPPED(&address) || IN6_IS_ADDR_V4COMPAT(&address)) {
        uint32_t v4 = 0;
        std::memcpy(&v4, b + 12, 4);
        return isPublicIPv4(ntohl(v4));
    }
    if (IN6_IS_ADDR_UNSPECIFIED(&address) || IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_LINKLOCAL(&address)
        || IN6_IS_ADDR_SITELOCAL(&address) || IN6_IS_ADDR_MULTICAST(&address)) {
        return false;
    }
    // The mask drops the lowest bit, so first bytes FC and FD both match.
    if ((b[0] & 0xFE) == 0xFC) {
        return false; // unique local
    }
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B) {
        return false; // NAT64: an IPv4 address behind it could be anything
    }
    if (b[0] == 0x20 && b[1] == 0x02) {
        return false; // 6to4: the same
    }
    return true;
}

// Runs after name resolution, so a public-looking name that resolves to a private address is still
// refused. CURL_SOCKET_BAD makes that connection attempt fail.
curl_socket_t openPublicSocket(void* /*clientp*/, curlsocktype purpose, struct curl_sockaddr* address)
{
    if (purpose == CURLSOCKTYPE_IPCXN && !isPublicAddress(&address->addr)) {
        char text[INET6_ADDRSTRLEN] = "?";
        if (address->family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr, text, sizeof text);
        } else if (address->family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr, text, sizeof text);
        }
        zo::logger::Logger::instance().logf(
            "Not connecting to %s: an address from a service's answer must be public\n", text);
        return CURL_SOCKET_BAD;
    }
    // Replacing libcurl's own opening means creating the socket here; SOCK_CLOEXEC keeps it out of
    // programs the process executes.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// "scheme://host:port" of an address, the port filled in from the scheme.
std::string origin(const std::string& url)
{
    CURLU* parsed = curl_url();
    std::string result;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
            && curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK
            && curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            // With the port filled in, an https address without a port equals the same one with
            // :443. Failure at any part leaves the result empty.
            result = std::string(scheme) + "://" + host + ":" + port;
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    return result;
}

} // namespace

bool isPublicAddress(const sockaddr* address)
{
    if (address == nullptr) {
        return false;
    }
    if (address->sa_family == AF_INET) {
        return isPublicIPv4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6) {
        return isPublicIPv6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    }
    // Families other than IPv4 and IPv6 count as not public.
    return false;
}

void restrictToPublicAddresses(void* handle, bool publicOnly)
{
    CURL* curl = static_cast<CURL*>(handle);
    // A null callback restores libcurl's default opening, so a reused handle does not keep an
    // earlier restriction.
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, publicOnly ? &openPublicSocket : nullptr);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, nullptr);
}

bool needsPublicAddress(const std::string& url, const std::string& serviceBase)
{
    const std::string own = origin(serviceBase);
    // An unparsable url has an empty origin, which differs from any valid base and is therefore
    // restricted.
    return own.empty() || origin(url) != own;
}

void applyPictureAddressRule(void* handle, const std::string& url, const std::string& serviceBase)
{
    const bool publicOnly = needsPublicAddress(url, serviceBase);
    restrictToPublicAddresses(handle, publicOnly);
    if (!publicOnly) {
        // Only this branch touches the redirect option; a caller enabling redirects must do so
        // before this call, or it would undo the setting.
        curl_easy_setopt(static_cast<CURL*>(handle), CURLOPT_FOLLOWLOCATION, 0L);
    }
}

} // namespace zo::kesk
