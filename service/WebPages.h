#pragma once
// The service's own web pages, as the app opens them: the agreement, privacy and log-off
// pages (/mobile/H5/index.html, the page named by the address's "#/pages/other/<name>")
// and the embedded pages (/mobile/embedded/index.html: the recommendation page, which
// talks to the app through the page bridge's "vsBridge" script messages).
//
// Language: a "lang" parameter (zh, en, th) wins, then the first of Accept-Language the
// service writes, else Chinese.
#include <memory>
#include <string>

#include "service/HttpWsServer.h"

namespace svc {

// True when `path` is one of the pages (GET or HEAD).
bool isWebPagePath(const std::string& path);
void serveWebPage(const HttpRequestView& request, const std::shared_ptr<HttpResponder>& responder);
// The language a request is answered in: "zh", "en" or "th".
std::string webPageLanguage(const HttpRequestView& request);

}  // namespace svc
