/*
 * Generates the answers of the fake online service. The constructor installs respond as the
 * server's handler; it takes the path from the target, looks for an override, then compares the
 * path with the known endpoints and builds JSON through trackJson and page. Nothing is stored
 * between requests: ids, titles and links are computed from the path, the query and the public
 * counts. Handler calls run on the server's threads, so the override map is locked and the counts
 * are atomic.
 */
#include "tests/support/online/FakeOnlineService.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "vekit/graphics/PngWriter.h"

namespace testing_support {

namespace {

// Turns "/me/tracks?limit=50&offset=100" into limit = "50" and offset = "100". Values stay as
// sent, without percent-decoding. A piece without '=' is dropped, and a repeated name keeps its
// last value.
std::map<std::string, std::string> parseQuery(const std::string& target)
{
    std::map<std::string, std::string> query;
    const size_t question = target.find('?');
    if (question == std::string::npos) {
        return query;
    }
    std::stringstream pairs(target.substr(question + 1));
    std::string pair;
    while (std::getline(pairs, pair, '&')) {
        const size_t equals = pair.find('=');
        if (equals != std::string::npos) {
            query[pair.substr(0, equals)] = pair.substr(equals + 1);
        }
    }
    return query;
}

// The fallback applies only when the name is absent; a value that does not start with a number
// reads as 0.
int number(const std::map<std::string, std::string>& query, const char* name, int fallback)
{
    const auto it = query.find(name);
    return it == query.end() ? fallback : std::atoi(it->second.c_str());
}

ScriptedResponse json(const std::string& body)
{
    return ScriptedResponse::ok(body, "application/json");
}

} // namespace

FakeOnlineService::FakeOnlineService()
    : FakeOnlineService(0)
{
}

FakeOnlineService::FakeOnlineService(uint16_t port)
    : m_server(std::make_unique<LoopbackHttpServer>(port))
{
    // The handler keeps a plain this pointer. m_server is the last member declared, so it is
    // created after the mutex and the map that respond uses, and destroyed before them.
    m_server->setHandler([this](const HttpRequestRecord& request) { return respond(request); });
}

void FakeOnlineService::setOverride(const std::string& path, ScriptedResponse response)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overrides[path] = std::move(response);
}

// The PNG writer works on a path, so the picture goes through a temporary file that is read back
// and removed. The result is empty when that file cannot be created.
std::string FakeOnlineService::pictureBytes()
{
    const int width = 64;
    const int height = 48;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 200;
        pixels[i + 1] = 40;
        pixels[i + 2] = 90;
        pixels[i + 3] = 255;
    }
    // Created exclusively under a fresh name: nothing planted in /tmp is written through.
    std::string path = "/tmp/fake-online-picture-XXXXXX.png";
    // mkstemps replaces the X's in place, so path then holds the real name; 4 is the length of
    // ".png", the suffix it must leave alone.
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    // The last argument is the size of one pixel row: 64 pixels of 4 bytes, 256.
    zo::vekit::graphics::PngWriter::writeRgba(path, pixels.data(), width, height, width * 4);
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

// Everything follows from the id, so the same track looks the same in each listing. Id 100005
// gives the duration 180005 and the user id 600005.
std::string FakeOnlineService::trackJson(long id) const
{
    std::ostringstream out;
    out << "{\"kind\":\"track\",\"id\":" << id << ",\"title\":\"Track " << id
        << "\",\"duration\":" << 180000 + id % 1000 << ",\"streamable\":true,\"user_favorite\":false,\"artwork_url\":\""
        << baseUrl() << "/art/" << id << "-large.jpg\",\"user\":{\"id\":" << id + 500000 << ",\"username\":\"Artist "
        << id << "\",\"avatar_url\":\"" << baseUrl() << "/avatars/" << id << "-large.jpg\"}}";
    return out.str();
}

// Returns the items from offset up to limit of them, with a next_href while more remain. With a
// total of 230 and the default limit of 50, offset 0 links to offset 50, while offset 200 lists
// items 200 to 229 and has no link, as 250 is past the total. An offset beyond the total gives an
// empty collection.
std::string FakeOnlineService::page(const std::string& path, const std::map<std::string, std::string>& query, int total,
    long firstId, bool playlists) const
{
    const int limit = number(query, "limit", 50);
    const int offset = number(query, "offset", 0);
    std::ostringstream out;
    out << "{\"collection\":[";
    for (int i = offset; i < total && i < offset + limit; ++i) {
        // The first item of a page has the index offset, not 0, so the comma test compares against
        // offset.
        if (i > offset) {
            out << ",";
        }
        if (playlists) {
            // Each list holds one track, numbered 1000 above the list: with firstId 300000, list
            // 300002 contains track 301002.
            out << "{\"id\":" << firstId + i << ",\"title\":\"List " << i << "\",\"user_id\":1,\"tracks\":["
                << trackJson(firstId + 1000 + i) << "]}";
        } else {
            out << trackJson(firstId + i);
        }
    }
    out << "]";
    if (offset + limit < total) {
        out << ",\"next_href\":\"" << baseUrl() << path << "?limit=" << limit << "&offset=" << offset + limit
            << "&linked_partitioning=1\"";
    }
    out << "}";
    return out.str();
}

// Overrides come first, then the endpoints in the order written, so an exact path must stand
// before a prefix that would also match it. A target without a query is used whole, since substr
// accepts npos as the length.
ScriptedResponse FakeOnlineService::respond(const HttpRequestRecord& request)
{
    const std::string path = request.target.substr(0, request.target.find('?'));
    {
        // The lock covers just the lookup and the copy of the answer; generating JSON below runs
        // without it, so requests do not wait for each other there.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto it = m_overrides.find(path); it != m_overrides.end()) {
            return it->second;
        }
    }
    const auto query = parseQuery(request.target);
    // SoundCloud.
    if (path == "/oauth2/token") {
        return json(std::string("{\"access_token\":\"") + kSoundCloudToken + "\",\"refresh_token\":\""
            + kSoundCloudRefreshToken + "\",\"expires_in\":0,\"scope\":\"non-expiring\"}");
    }
    if (path == "/me") {
        return json("{\"id\":4242,\"username\":\"djfake\",\"full_name\":\"DJ Fake\",\"plan\":\"Free\","
                    "\"country\":\"Nowhere\",\"avatar_url\":\""
            + baseUrl() + "/avatar.png\",\"followers_count\":12,\"track_count\":" + std::to_string(ownTrackCount.load())
            + ",\"followings_count\":3,\"public_favorites_count\":" + std::to_string(favoriteCount.load()) + "}");
    }
    if (path == "/avatar.png" || path == "/mixcloud-pic.png") {
        return ScriptedResponse::ok(pictureBytes(), "image/png");
    }
    if (path == "/me/tracks") {
        // The atomic count is read once, as the argument, so one page uses a single total even if
        // a test changes the count meanwhile. The three listings start at different ids, which
        // keeps their tracks apart.
        return json(page(path, query, ownTrackCount, 100000, false));
    }
    if (path == "/me/favorites") {
        return json(page(path, query, favoriteCount, 200000, false));
    }
    if (path == "/me/playlists") {
        return json(page(path, query, playlistCount, 300000, true));
    }
    if (path == "/tracks") {
        // The search text is ignored: the answer is the same three tracks, 400000 to 400002, as a
        // bare array rather than a paged collection.
        std::string body = "[";
        for (int i = 0; i < 3; ++i) {
            body += (i ? "," : "") + trackJson(400000 + i);
        }
        return json(body + "]");
    }
    // rfind with position 0 tests for a prefix. The 8 skipped characters are "/tracks/", so
    // "/tracks/42" gives track 42.
    if (path.rfind("/tracks/", 0) == 0) {
        return json(trackJson(std::atol(path.c_str() + 8)));
    }
    if (path.rfind("/playlists/", 0) == 0) {
        // Skips the 11 characters of "/playlists/"; list 7 contains tracks 8 and 9.
        const long id = std::atol(path.c_str() + 11);
        return json("{\"id\":" + std::to_string(id) + ",\"title\":\"List\",\"tracks\":[" + trackJson(id + 1) + ","
            + trackJson(id + 2) + "]}");
    }
    if (path.rfind("/users/", 0) == 0) {
        return json("{\"id\":" + std::string(path.c_str() + 7) + ",\"username\":\"someone\"}");
    }
    if (path == "/explore/categories") {
        return json("{\"music\":[\"Hip+Hop\",\"Techno\"]}");
    }
    // Has to follow the /explore/categories test, because that path starts with this prefix too.
    if (path.rfind("/explore/", 0) == 0) {
        return json("{\"tracks\":[" + trackJson(500001) + "," + trackJson(500002) + "]}");
    }
    // Mixcloud.
    if (path == "/oauth/access_token") {
        return json(std::string("{\"access_token\":\"") + kMixcloudToken + "\"}");
    }
    // The trailing slash alone separates this Mixcloud profile from SoundCloud's "/me" above, so
    // paths must not be normalised before they are compared.
    if (path == "/me/") {
        return json("{\"username\":\"djfake\",\"key\":\"/djfake/\"}");
    }
    if (path == "/djfake" || path == "/djfake/") {
        return json("{\"username\":\"djfake\",\"name\":\"DJ Fake\",\"cloudcast_count\":3,\"follower_count\":7,"
                    "\"pictures\":{\"320wx320h\":\""
            + baseUrl() + "/mixcloud-pic.png\"}}");
    }
    if (path == "/upload/") {
        return json("{\"result\":{\"success\":true,\"message\":\"Uploaded\"}}");
    }
    return ScriptedResponse::withStatus(404, "{\"error\":\"not found\"}");
}

} // namespace testing_support
