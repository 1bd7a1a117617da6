/*
 * Reduces each address to scheme, host and port with originOf, then compares the address's origin
 * with the host base's; any doubt while parsing returns nothing, and so a no. isServiceWebHost
 * compares against the configured web host, and isTrustedPageUrl also tries the file host base.
 */
#include "KLServiceHost.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "KLInterfaceConfig.h"
#include "imlink/ConfigApi.h"
#include "net/Url.h"

namespace {

// Lowers ASCII only and ignores the locale, so no byte outside A to Z changes.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); });
    return out;
}

bool hasUnsafeByte(std::string_view url) {
    return std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F || c == '\\'; });
}

bool isHostChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

struct Origin {
    std::string scheme, host;
    int port = 0;
};

// Scheme, host and effective port of an address, or nothing when its authority is not a
// plain host (user info, odd characters, a port that is not a number).
std::optional<Origin> originOf(std::string_view url) {
    if (hasUnsafeByte(url)) return std::nullopt;
    const net::UrlParts parts = net::parseUrl(url);
    if (!parts.hasAuthority) return std::nullopt;
    Origin o;
    o.scheme = lower(parts.scheme);
    if (o.scheme != "https" && o.scheme != "http") return std::nullopt;
    const std::string& authority = parts.authority;
    // Any "@" in the authority means user info, and the address is refused rather than having the
    // user info split off.
    if (authority.find('@') != std::string::npos) return std::nullopt;
    std::string_view host = authority, port;
    // A bracketed host keeps its brackets, so it compares with a base written as "[::1]"; after
    // the "]" comes either nothing or ":" and a port.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = std::string_view(authority).substr(0, close + 1);
        std::string_view rest = std::string_view(authority).substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
        }
        if (!std::all_of(host.begin() + 1, host.end() - 1,
                         [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
            return std::nullopt;
    } else {
        // The first colon splits host from port: "h:8080" gives port 8080, while "h:" gives an
        // empty port and so the scheme's default.
        const size_t colon = authority.find(':');
        if (colon != std::string::npos) {
            host = std::string_view(authority).substr(0, colon);
            port = std::string_view(authority).substr(colon + 1);
        }
        if (!std::all_of(host.begin(), host.end(), isHostChar)) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    o.host = lower(host);
    if (port.empty()) {
        o.port = o.scheme == "https" ? 443 : 80;
    } else {
        // Allowing at most five digits keeps std::stoi within int, so it cannot throw; "99999"
        // passes this test and fails the range check below.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        o.port = std::stoi(std::string(port));
        if (o.port < 1 || o.port > 65535) return std::nullopt;
    }
    return o;
}

bool isLoopback(const std::string& host) { return host == "127.0.0.1" || host == "localhost" || host == "[::1]"; }

}  // namespace

bool KLServiceHost::matchesHostBase(std::string_view url, std::string_view hostBase) {
    const auto base = originOf(hostBase);
    const auto target = originOf(url);
    if (!base || !target) return false;
    // Plain http only for the local stand-in service, which has no certificate.
    if (base->scheme == "http" && !isLoopback(base->host)) return false;
    return target->scheme == base->scheme && target->host == base->host && target->port == base->port;
}

bool KLServiceHost::isServiceWebHost(std::string_view url) {
    return matchesHostBase(url, KLInterfaceConfig::shared().hostUrl());
}

bool KLServiceHost::isTrustedPageUrl(std::string_view url) {
    return isServiceWebHost(url) || matchesHostBase(url, im::ConfigApi::fileHostBase());
}
