#pragma once

#include <string>

struct sockaddr;

namespace zo::kesk {

// Addresses taken from a service's answer (a profile picture) are fetched
// only from the public internet: a hostile or hijacked answer must not make
// the application ask a service of this machine or of its network (a cloud
// metadata endpoint at 169.254.169.254, a router's page) on its behalf. The
// check is made on the address a name resolves to, at each connection,
// redirects included.

// True for an IPv4 or IPv6 address outside loopback, private, link-local,
// shared (carrier NAT), unspecified, multicast and other reserved ranges;
// IPv4-mapped IPv6 addresses are judged as their IPv4 address.
bool isPublicAddress(const sockaddr* address);

// Makes every connection of the libcurl easy handle (void*, so callers need
// no libcurl types) that would reach a non-public address fail before it is
// opened, with one log line. Off again with publicOnly false.
void restrictToPublicAddresses(void* curl, bool publicOnly);

// Whether the address of url must be restricted: any address that is not on
// the host (scheme, name and port) of the service's configured base, which
// its owner chose (an empty base has no host).
bool needsPublicAddress(const std::string& url, const std::string& serviceBase);

// The one rule for every picture whose address an answer named, set on the
// libcurl easy handle that fetches url: off the service's own host only
// public addresses are connected to, at each connection, redirects included;
// on its own host the picture is fetched as it is, and no redirect is
// followed, so that none leads it elsewhere unchecked.
void applyPictureAddressRule(void* curl, const std::string& url, const std::string& serviceBase);

} // namespace zo::kesk
