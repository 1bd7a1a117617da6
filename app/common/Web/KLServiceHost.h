#pragma once
// The one answer to "is this address the service's own?", asked before anything that
// carries the signed-in session (cookie header, cookie script, the session's user agent)
// goes with a request, and before a pushed route opens a page.
//
// An address matches a host base ("https://m.vesparin.com", "http://127.0.0.1:8765") only
// when, parsed: its scheme is the base's (https; plain http only where the base itself is
// http on the loopback host, as the local stand-in service is), its host equals the base's
// host compared without case and exactly (no suffix, no trailing dot), it has no user info,
// and its port is the base's, an absent port being the scheme's default. An address with a
// control character, a space or a "\" anywhere is never the service's: engines read such
// addresses in ways a parser may not (a "\" ends the host in a browser), and the safe
// answer to doubt is no.
#include <string>
#include <string_view>

class KLServiceHost {
public:
    // The service's web host (KLInterfaceConfig::hostUrl): the only place the session goes.
    static bool isServiceWebHost(std::string_view url);
    // A page a pushed route may open: on the web host or on the service's file host.
    static bool isTrustedPageUrl(std::string_view url);
    // The comparison itself.
    static bool matchesHostBase(std::string_view url, std::string_view hostBase);
};
