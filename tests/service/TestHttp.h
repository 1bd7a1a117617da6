/*
 * httpFetch runs one blocking libcurl request and fills a TestHttpResponse with the status, the
 * body and the response headers. Both are gathered through captureless callbacks. controlFetch
 * builds on it by adding the bearer token and the "/control/" prefix.
 */
#pragma once
// A small blocking HTTP client for tests of the file host and the control API (libcurl).
#include <curl/curl.h>

#include <map>
#include <string>

#include "service/LocalService.h"

namespace vs {

struct TestHttpResponse {
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    // The transport outcome. When no response arrives, status stays 0 and this holds the libcurl
    // error.
    CURLcode result = CURLE_OK;
};

inline TestHttpResponse httpFetch(const std::string& method, const std::string& url,
                                  const std::map<std::string, std::string>& headers = {},
                                  const std::string& body = "", long timeoutSeconds = 20) {
    TestHttpResponse r;
    CURL* c = curl_easy_init();
    curl_slist* hs = nullptr;
    for (auto& [k, v] : headers) hs = curl_slist_append(hs, (k + ": " + v).c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // This keeps libcurl from using signals for its timeout, which matters because test processes
    // run several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, hs);
    // NOBODY makes curl send HEAD and not wait for a body.
    if (method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        // Every other verb is sent with the body. The size is given explicitly so that no
        // terminator is assumed, and an empty body is sent as zero bytes.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    // Returning anything other than s*n makes curl abort the transfer.
    curl_write_callback onBody = [](char* p, size_t s, size_t n, void* u) {
        static_cast<std::string*>(u)->append(p, s * n);
        return s * n;
    };
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    // This runs once per header line, including the status line and the blank line. Those have no
    // colon and are skipped. For example, "Content-Type: text/html\r\n" is stored as
    // "content-type" → "text/html". A repeated header keeps its last value.
    curl_write_callback onHeader = [](char* p, size_t s, size_t n, void* u) {
        std::string line(p, s * n);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string k = line.substr(0, colon), v = line.substr(colon + 1);
            for (auto& ch : k) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
            while (!v.empty() && (v.front() == ' ')) v.erase(v.begin());
            while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
            (*static_cast<std::map<std::string, std::string>*>(u))[k] = v;
        }
        return s * n;
    };
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.headers);
    r.result = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    // The header list must live until perform returns, so it is freed only afterwards.
    curl_slist_free_all(hs);
    curl_easy_cleanup(c);
    return r;
}

// A call to the service's control API as its tester makes it: with the token, from no
// web page. `what` is the path after "/control/".
inline TestHttpResponse controlFetch(const svc::LocalService& service, const std::string& method,
                                     const std::string& what, const std::string& body = "",
                                     std::map<std::string, std::string> headers = {}) {
    // emplace leaves any Authorization the caller already supplied in place.
    headers.emplace("Authorization", "Bearer " + service.controlToken());
    return httpFetch(method, service.httpBase() + "/control/" + what, headers, body);
}

}  // namespace vs
