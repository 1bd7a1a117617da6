// The secret scrubber every log message passes (see scrubSecrets in Logger.h and Scrub.h).
#include "foundation/Scrub.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/Logger.h"

namespace fnd {
namespace {

constexpr std::string_view kMask = "***";

bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A key lower-cased with '_' and '-' dropped, built on the stack: every word of every log
// line is classified, so this must not allocate. A longer key keeps only its tail, which
// is all the suffix rules look at; such a key never equals a listed name.
class NormalKey {
public:
    explicit NormalKey(std::string_view key) {
        for (size_t i = key.size(); i-- > 0;) {
            const char c = key[i];
            if (c == '_' || c == '-') continue;
            if (len_ == kCap) {
                truncated_ = true;
                break;
            }
            buf_[kCap - 1 - len_++] = lowerAscii(c);
        }
    }
    std::string_view view() const { return {buf_ + (kCap - len_), len_}; }
    bool is(std::string_view name) const { return !truncated_ && view() == name; }
    bool endsWith(std::string_view suffix) const {
        auto v = view();
        return v.size() >= suffix.size() && v.substr(v.size() - suffix.size()) == suffix;
    }

private:
    static constexpr size_t kCap = 32;
    char buf_[kCap];
    size_t len_ = 0;
    bool truncated_ = false;
};

enum class KeyKind { None, Secret, Code, WholeLine };

KeyKind classify(std::string_view rawKey) {
    const NormalKey k(rawKey);
    if (k.view().empty()) return KeyKind::None;
    if (k.is("cookie") || k.is("setcookie") || k.is("authorization")) return KeyKind::WholeLine;
    if (k.is("code")) return KeyKind::Code;
    static constexpr std::string_view exact[] = {
        "session",     "sessionid",  "sid",       "password", "passwd",    "pwd",      "pass",
        "secret",      "clientsecret", "appsecret", "ticket",  "auth",      "jwt",      "verificationcode",
        "verifycode",  "smscode",    "authcode",  "checkcode", "validcode", "mobilecode", "vcode",
        "captcha",     "otp",        "passcode",  "signature", "sign",
    };
    for (auto e : exact) {
        if (k.is(e)) return KeyKind::Secret;
    }
    static constexpr std::string_view suffixes[] = {
        "sid", "token", "sessionid", "sessionkey", "password", "secret", "apikey", "privatekey",
    };
    for (auto s : suffixes) {
        if (k.endsWith(s)) return KeyKind::Secret;
    }
    return KeyKind::None;
}

bool looksLikeVerificationCode(std::string_view v) {
    if (v.size() < 4 || v.size() > 8) return false;
    for (char c : v) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

// Ends a value whatever follows it.
bool isDelimiter(char c) {
    return c == '&' || c == ';' || c == ',' || c == '\n' || c == '\r' || c == '}' || c == ']' || c == ')' ||
           c == '"' || c == '\'' || c == '<' || c == '>';
}

bool isValueEnd(char c) { return isDelimiter(c) || isBlank(c); }

// "%3D" / "%3A" (a URL-encoded '=' or ':') at i.
bool isEncodedSeparator(std::string_view t, size_t i) {
    return i + 2 < t.size() && t[i] == '%' && t[i + 1] == '3' && (lowerAscii(t[i + 2]) == 'd' || lowerAscii(t[i + 2]) == 'a');
}

// "%26" / "%3B" / "%2C" (a URL-encoded '&', ';' or ',') at i.
bool isEncodedDelimiter(std::string_view t, size_t i) {
    if (i + 2 >= t.size() || t[i] != '%') return false;
    const char a = t[i + 1], b = lowerAscii(t[i + 2]);
    return (a == '2' && (b == '6' || b == 'c')) || (a == '3' && b == 'b');
}

// The end of a bare value starting at p: up to a delimiter, taking in further words
// ("password: correct horse battery") but stopping before a blank that is followed by the
// next "key=" or "key:" pair. Trailing blanks are not part of the value.
size_t bareValueEnd(std::string_view t, size_t p, bool encoded) {
    const size_t n = t.size();
    size_t v = p;
    while (v < n) {
        const char c = t[v];
        if (encoded && isEncodedDelimiter(t, v)) break;
        if (isBlank(c)) {
            size_t w = v;
            while (w < n && isBlank(t[w])) ++w;
            if (w >= n || isDelimiter(t[w])) break;
            size_t we = w;
            while (we < n && isKeyChar(t[we])) ++we;
            if (we > w && we < n && (t[we] == '=' || t[we] == ':' || isEncodedSeparator(t, we))) break;
            v = w;
            continue;
        }
        if (isDelimiter(c)) break;
        ++v;
    }
    return v;
}

// Key-based pass. Returns false (leaving `out` untouched) when nothing was masked.
bool scrubKeys(std::string_view text, std::string& out) {
    // Fast path: a secret needs a separator.
    if (text.find_first_of("=:%") == std::string_view::npos && text.find("earer") == std::string_view::npos)
        return false;

    bool masked = false;
    out.clear();
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        char c = text[i];
        if (!isKeyChar(c) || (i > 0 && isKeyChar(text[i - 1]))) {
            out.push_back(c);
            ++i;
            continue;
        }
        // A word starts at i.
        size_t wEnd = i;
        while (wEnd < n && isKeyChar(text[wEnd])) ++wEnd;
        std::string_view word = text.substr(i, wEnd - i);
        out.append(word);

        // Only a word followed by a separator (or "Bearer" and a blank) can start a secret.
        const char next = wEnd < n ? text[wEnd] : '\0';
        if (next != '=' && next != ':' && !isBlank(next) && next != '"' && next != '\'' && next != '\\' &&
            next != '%') {
            i = wEnd;
            continue;
        }

        // "Bearer <token>"
        if (word.size() == 6 && NormalKey(word).is("bearer") && isBlank(next)) {
            size_t v = wEnd;
            while (v < n && isBlank(text[v])) ++v;
            size_t vEnd = v;
            while (vEnd < n && !isValueEnd(text[vEnd])) ++vEnd;
            if (vEnd > v) {
                out.append(text.substr(wEnd, v - wEnd));
                out.append(kMask);
                masked = true;
                i = vEnd;
                continue;
            }
        }

        KeyKind kind = classify(word);
        if (kind == KeyKind::None) {
            i = wEnd;
            continue;
        }
        // Separator: optional closing quote, blanks, '=' or ':' (or either URL-encoded), blanks.
        size_t p = wEnd;
        if (p < n && (text[p] == '"' || text[p] == '\'')) {
            ++p;
        } else if (p + 1 < n && text[p] == '\\' && text[p + 1] == '"') {
            p += 2;
        }
        while (p < n && isBlank(text[p])) ++p;
        bool encoded = false;
        if (p < n && (text[p] == '=' || text[p] == ':')) {
            ++p;
        } else if (isEncodedSeparator(text, p)) {
            encoded = true;
            p += 3;
        } else {
            i = wEnd;
            continue;
        }
        while (p < n && isBlank(text[p])) ++p;
        if (p >= n) {
            i = wEnd;
            continue;
        }

        if (kind == KeyKind::WholeLine) {
            size_t eol = text.find_first_of("\r\n", p);
            if (eol == std::string_view::npos) eol = n;
            out.append(text.substr(wEnd, p - wEnd));
            out.append(kMask);
            masked = true;
            i = eol;
            continue;
        }

        // The value: quoted (to the closing quote, escapes skipped) or bare.
        char q = text[p];
        size_t vStart, vEnd;
        if (q == '"' || q == '\'') {
            vStart = p + 1;
            vEnd = vStart;
            while (vEnd < n && text[vEnd] != q) {
                if (text[vEnd] == '\\' && vEnd + 1 < n) ++vEnd;
                ++vEnd;
            }
            if (vEnd > n) vEnd = n;
        } else if (q == '\\' && p + 1 < n && text[p + 1] == '"') {
            // An escaped quote (JSON inside a JSON string) opens the value too.
            vStart = p + 2;
            vEnd = text.find("\\\"", vStart);
            if (vEnd == std::string_view::npos) vEnd = n;
        } else {
            if (kind == KeyKind::Code) {  // a bare code is a status code: kept
                i = wEnd;
                continue;
            }
            vStart = p;
            vEnd = bareValueEnd(text, p, encoded);
        }
        std::string_view value = text.substr(vStart, vEnd - vStart);
        if (value.empty() || (kind == KeyKind::Code && !looksLikeVerificationCode(value))) {
            i = wEnd;
            continue;
        }
        out.append(text.substr(wEnd, vStart - wEnd));
        out.append(kMask);
        masked = true;
        i = vEnd;  // a closing quote (or the end) is copied as it is
    }
    return masked;
}

struct KnownValues {
    std::string sessionId;
    std::string issuedCode;
};

std::mutex& knownValuesMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const KnownValues>& knownValuesSlot() {
    static std::shared_ptr<const KnownValues> values;
    return values;
}
std::shared_ptr<const KnownValues> knownValues() {
    std::lock_guard<std::mutex> lock(knownValuesMutex());
    return knownValuesSlot();
}

// Replaces every occurrence of `value` in `s`.
void maskValue(std::string& s, std::string_view value) {
    if (value.empty()) return;
    size_t pos = s.find(value);
    if (pos == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    size_t from = 0;
    while (pos != std::string::npos) {
        out.append(s, from, pos - from);
        out.append(kMask);
        from = pos + value.size();
        pos = s.find(value, from);
    }
    out.append(s, from, std::string::npos);
    s = std::move(out);
}

}  // namespace

void setScrubbedValue(ScrubbedValue which, std::string value) {
    if (value.size() < 4) value.clear();
    std::lock_guard<std::mutex> lock(knownValuesMutex());
    auto& slot = knownValuesSlot();
    auto next = std::make_shared<KnownValues>(slot ? *slot : KnownValues{});
    (which == ScrubbedValue::SessionId ? next->sessionId : next->issuedCode) = std::move(value);
    if (next->sessionId.empty() && next->issuedCode.empty()) {
        slot.reset();
    } else {
        slot = std::move(next);
    }
}

std::string scrubSecrets(const std::string& text) {
    std::string out;
    const bool keyed = scrubKeys(text, out);
    const std::string& scrubbed = keyed ? out : text;
    auto values = knownValues();
    auto occurs = [&scrubbed](const std::string& v) { return !v.empty() && scrubbed.find(v) != std::string::npos; };
    if (!values || (!occurs(values->sessionId) && !occurs(values->issuedCode))) return keyed ? out : text;
    std::string result = scrubbed;
    maskValue(result, values->sessionId);
    maskValue(result, values->issuedCode);
    return result;
}

std::string scrubbedExcerpt(std::string_view text, size_t maxBytes) {
    std::string s = scrubSecrets(std::string(text));
    if (s.size() <= maxBytes) return s;
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
    return s;
}

}  // namespace fnd
