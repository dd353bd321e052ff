/*
 * Decides from the request line and headers alone whether a request may go on to its body. The
 * checks run in a fixed order and the first that fails sets the status, so a client without the
 * secret gets 404 before its headers are parsed. After the path, the header lines are collected
 * into a map, and the later checks look fields up there. Nothing is kept between calls.
 */
#include "platform/robot/RobotRequestHead.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>

namespace zo::platform::robot {

namespace {

std::string lowerCase(std::string text)
{
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    // Blank or empty text ends here, so the search for the last character below always finds one.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Compares in time independent of where the texts differ.
bool sameSecret(const std::string& given, const std::string& secret)
{
    // An empty secret matches nothing, and equal sizes keep the loop's index inside both texts.
    if (given.size() != secret.size() || secret.empty())
        return false;
    unsigned char difference = 0;
    // A differing bit stays set in the sum, so the loop needs no early exit.
    for (size_t i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

bool pathCarriesSecret(const std::string& path, const std::string& secret)
{
    if (!path.starts_with('/'))
        return false;
    // For "/abc/RPC2" the slash is at 4, the segment is "abc" and the rest "/RPC2". The rest is
    // compared whole, so "/abc/RPC2/x" or a query after RPC2 is refused.
    const size_t slash = path.find('/', 1);
    const std::string segment = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    return sameSecret(segment, secret) && (rest.empty() || rest == "/" || rest == "/RPC2");
}

bool hostIsOurs(const std::string& host, const RequestRules& rules)
{
    // The port is required: with port 8080 "LocalHost:8080" passes and plain "localhost" does not.
    // An empty boundHost is skipped, or ":8080" would pass as a host.
    const std::string port = ":" + std::to_string(rules.port);
    for (const std::string& name :
        { std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]"), rules.boundHost })
        if (!name.empty() && lowerCase(host) == name + port)
            return true;
    return false;
}

bool isTextXml(const std::string& contentType)
{
    // Parameters are cut off first, so "Text/XML; charset=utf-8" counts as text/xml.
    const std::string mediaType = lowerCase(trimmed(contentType.substr(0, contentType.find(';'))));
    return mediaType == "text/xml";
}

} // namespace

HeadVerdict judgeRequestHead(const std::string& head, const RequestRules& rules)
{
    HeadVerdict verdict;
    const size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    if (!requestLine.starts_with("POST ")) {
        verdict.refusal = "405 Method Not Allowed";
        return verdict;
    }
    // The path starts at 5, behind "POST ". In "POST /s/RPC2 HTTP/1.1" the next blank is at 12,
    // which leaves seven characters of path.
    const size_t pathEnd = requestLine.find(' ', 5);
    if (pathEnd == std::string::npos || !requestLine.substr(pathEnd + 1).starts_with("HTTP/1.")) {
        verdict.refusal = "400 Bad Request";
        return verdict;
    }
    if (!pathCarriesSecret(requestLine.substr(5, pathEnd - 5), rules.secret)) {
        verdict.refusal = "404 Not Found";
        return verdict;
    }

    std::map<std::string, std::string> fields;
    // Here at stands on the line break before the next header line; it becomes npos after the last
    // one, or at once when there are no headers.
    for (size_t at = lineEnd; at != std::string::npos && at < head.size();) {
        const size_t start = at + 2;
        const size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        at = end;
        const size_t colon = line.find(':');
        // Folded lines and repeated fields are how requests smuggle a second meaning.
        if (colon == std::string::npos || colon == 0 || line[0] == ' ' || line[0] == '\t'
            || !fields.emplace(lowerCase(line.substr(0, colon)), trimmed(line.substr(colon + 1))).second) {
            verdict.refusal = "400 Bad Request";
            return verdict;
        }
    }
    // Names were stored in lower case, so callers must ask in lower case.
    auto field = [&fields](const char* name) -> std::optional<std::string> {
        auto found = fields.find(name);
        return found == fields.end() ? std::nullopt : std::optional<std::string>(found->second);
    };

    // An Origin field is refused even when its value is empty; a missing Host becomes "", which
    // matches no name.
    if (field("origin") || !hostIsOurs(field("host").value_or(""), rules)) {
        verdict.refusal = "403 Forbidden";
        return verdict;
    }
    if (!isTextXml(field("content-type").value_or(""))) {
        verdict.refusal = "415 Unsupported Media Type";
        return verdict;
    }
    // HttpConnection finds the end of a body by its Content-Length only, so other framings cannot
    // be read.
    if (field("transfer-encoding")) {
        verdict.refusal = "501 Not Implemented";
        return verdict;
    }
    const std::optional<std::string> length = field("content-length");
    if (!length) {
        verdict.refusal = "411 Length Required";
        return verdict;
    }
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value, 10);
    // from_chars takes no sign or blanks, and "12a" stops before its end. A number of digits too
    // large for the type is still consumed whole, so it passes here and gets the 413 below.
    if (length->empty() || error == std::errc::invalid_argument || end != length->data() + length->size()) {
        verdict.refusal = "400 Bad Request";
        return verdict;
    }
    if (error == std::errc::result_out_of_range || value > rules.maxBodyBytes) {
        verdict.refusal = "413 Payload Too Large";
        return verdict;
    }
    verdict.contentLength = static_cast<size_t>(value);
    verdict.expectContinue = lowerCase(field("expect").value_or("")) == "100-continue";
    return verdict;
}

} // namespace zo::platform::robot
