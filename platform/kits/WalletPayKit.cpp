#include "kits/WalletPayKit.h"

#include <cctype>

#include "ui/Application.h"

namespace kits {

namespace {

// The RFC 3986 unreserved set. Every other byte, each UTF-8 byte of a non-ASCII character
// included, is percent-encoded.
bool unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Example: "ok done" becomes "ok%20done", with upper-case hex digits.
std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a '%' with two hex digits after it decodes. "a%2Gb" and a trailing "%4" pass
        // through unchanged, and '+' stays '+'.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Lets the host comparison below ignore case.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

WalletPayKit& WalletPayKit::defaultService() {
    static auto* kit = new WalletPayKit;
    return *kit;
}

// Each call appends to the history and replaces any earlier callback, so only the last order's
// callback can be answered.
void WalletPayKit::payOrder(const std::string& orderString, const std::string& scheme, WalletResultCallback callback) {
    std::lock_guard<std::mutex> lk(m_);
    payCalls_.push_back({orderString, scheme});
    payCallback_ = std::move(callback);
}

std::string WalletPayKit::returnURL(const std::string& scheme, int64_t resultStatus, const std::string& memo) {
    return scheme + "://safepay/?resultStatus=" + std::to_string(resultStatus) + "&memo=" + percentEncode(memo);
}

std::optional<fnd::Json> WalletPayKit::resultFromReturnURL(const std::string& url) {
    auto sep = url.find("://");
    if (sep == std::string::npos) return std::nullopt;
    std::string_view rest(url);
    rest.remove_prefix(sep + 3);
    auto hostEnd = rest.find_first_of("/?#");
    if (lower(std::string(rest.substr(0, hostEnd))) != "safepay") return std::nullopt;
    // All three keys are always present as strings, empty unless the query sets them. Unknown keys
    // are ignored, and a repeated key keeps its last value.
    fnd::Json result{{"resultStatus", ""}, {"memo", ""}, {"result", ""}};
    auto q = rest.find('?');
    if (q == std::string_view::npos) return result;
    std::string_view query = rest.substr(q + 1);
    // A fragment after the query is not part of any value.
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        auto eq = pair.find('=');
        std::string key = percentDecode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1));
        if (result.contains(key)) result[key] = value;
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return result;
}

bool WalletPayKit::processOrderWithPaymentResult(const std::string& url, const WalletResultCallback& callback) {
    auto result = resultFromReturnURL(url);
    if (!result) return false;
    // A null callback is allowed, and a payment URL still reports true.
    if (callback) callback(*result);
    return true;
}

void WalletPayKit::processAuthResult(const std::string& url, const WalletResultCallback&) {
    std::lock_guard<std::mutex> lk(m_);
    // The callback is never called: the URL is only recorded.
    authURLs_.push_back(url);
}

std::vector<WalletPayKit::PayCall> WalletPayKit::payCalls() const {
    std::lock_guard<std::mutex> lk(m_);
    return payCalls_;
}

std::vector<std::string> WalletPayKit::authResultURLs() const {
    std::lock_guard<std::mutex> lk(m_);
    return authURLs_;
}

bool WalletPayKit::answerWithReturnURL(int64_t resultStatus, const std::string& memo) {
    std::string scheme;
    {
        std::lock_guard<std::mutex> lk(m_);
        if (payCalls_.empty()) return false;
        // The lock is released before delivering, because the app's URL handling may call back
        // into this non-recursive mutex, for example through payCalls.
        scheme = payCalls_.back().scheme;
    }
    return ui::Application::shared().deliverURL(returnURL(scheme, resultStatus, memo));
}

bool WalletPayKit::answerThroughPayCallback(int64_t resultStatus, const std::string& memo) {
    WalletResultCallback callback;
    std::string scheme;
    {
        std::lock_guard<std::mutex> lk(m_);
        if (payCalls_.empty() || !payCallback_) return false;
        callback = payCallback_;
        scheme = payCalls_.back().scheme;
    }
    // Going through returnURL and back gives the same dictionary, with status as text and memo
    // decoded, that the URL path would report. The copied callback runs outside the lock.
    callback(*resultFromReturnURL(returnURL(scheme, resultStatus, memo)));
    return true;
}

void WalletPayKit::resetForTesting() {
    std::lock_guard<std::mutex> lk(m_);
    payCalls_.clear();
    payCallback_ = nullptr;
    authURLs_.clear();
}

}  // namespace kits
