// The secret scrubber every log message passes (see scrubSecrets in Logger.h).
#include <string>
#include <string_view>

#include "foundation/Logger.h"

namespace fnd {
namespace {

constexpr std::string_view kMask = "***";

bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Lower case, '_' and '-' dropped.
std::string normalise(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '_' || c == '-') continue;
        out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

enum class KeyKind { None, Secret, Code, WholeLine };

KeyKind classify(std::string_view rawKey) {
    std::string k = normalise(rawKey);
    if (k.empty()) return KeyKind::None;
    if (k == "cookie" || k == "setcookie" || k == "authorization") return KeyKind::WholeLine;
    if (k == "code") return KeyKind::Code;
    static constexpr std::string_view exact[] = {
        "session", "sessionid", "sid", "password", "passwd", "pwd", "secret", "clientsecret",
        "appsecret", "ticket", "verificationcode", "verifycode", "smscode", "authcode",
        "checkcode", "validcode", "captcha", "otp", "passcode", "signature", "sign",
    };
    for (auto e : exact) {
        if (k == e) return KeyKind::Secret;
    }
    if (endsWith(k, "sid") || endsWith(k, "token") || endsWith(k, "sessionid") || endsWith(k, "password") ||
        endsWith(k, "secret")) {
        return KeyKind::Secret;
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

bool isValueEnd(char c) {
    return c == '&' || c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '}' ||
           c == ']' || c == ')' || c == '"' || c == '\'' || c == '<' || c == '>';
}

}  // namespace

std::string scrubSecrets(const std::string& text) {
    // Fast path: a secret needs a separator.
    if (text.find_first_of("=:") == std::string::npos && text.find("earer") == std::string::npos) return text;

    std::string out;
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
        std::string_view word(text.data() + i, wEnd - i);
        out.append(word);

        // Only a word followed by a separator (or "Bearer ") can start a secret.
        const char next = wEnd < n ? text[wEnd] : '\0';
        if (next != '=' && next != ':' && next != ' ' && next != '\t' && next != '"' && next != '\'' &&
            next != '\\') {
            i = wEnd;
            continue;
        }

        // "Bearer <token>"
        if (word.size() == 6 && normalise(word) == "bearer" && next == ' ') {
            size_t v = wEnd;
            while (v < n && text[v] == ' ') ++v;
            size_t vEnd = v;
            while (vEnd < n && !isValueEnd(text[vEnd])) ++vEnd;
            if (vEnd > v) {
                out.append(text, wEnd, v - wEnd);
                out.append(kMask);
                i = vEnd;
                continue;
            }
        }

        KeyKind kind = classify(word);
        if (kind == KeyKind::None) {
            i = wEnd;
            continue;
        }
        // Separator: optional closing quote, spaces, '=' or ':', spaces.
        size_t p = wEnd;
        if (p < n && (text[p] == '"' || text[p] == '\'')) {
            ++p;
        } else if (p + 1 < n && text[p] == '\\' && text[p + 1] == '"') {
            p += 2;
        }
        while (p < n && (text[p] == ' ' || text[p] == '\t')) ++p;
        if (p >= n || (text[p] != '=' && text[p] != ':')) {
            i = wEnd;
            continue;
        }
        ++p;
        while (p < n && (text[p] == ' ' || text[p] == '\t')) ++p;
        if (p >= n) {
            i = wEnd;
            continue;
        }

        if (kind == KeyKind::WholeLine) {
            size_t eol = text.find_first_of("\r\n", p);
            if (eol == std::string::npos) eol = n;
            if (eol > p) {
                out.append(text, wEnd, p - wEnd);
                out.append(kMask);
                i = eol;
                continue;
            }
            i = wEnd;
            continue;
        }

        // The value: quoted (to the closing quote, escapes skipped) or bare.
        char q = text[p];
        size_t vStart, vEnd, resume;
        if (q == '"' || q == '\'') {
            vStart = p + 1;
            vEnd = vStart;
            while (vEnd < n && text[vEnd] != q) {
                if (text[vEnd] == '\\' && vEnd + 1 < n) ++vEnd;
                ++vEnd;
            }
            resume = vEnd;  // the closing quote (or the end) is copied as it is
        } else if (q == '\\' && p + 1 < n && text[p + 1] == '"') {
            // An escaped quote (JSON inside a JSON string) opens the value too.
            vStart = p + 2;
            vEnd = text.find("\\\"", vStart);
            if (vEnd == std::string::npos) vEnd = n;
            resume = vEnd;
        } else {
            if (kind == KeyKind::Code) {  // a bare code is a status code: kept
                i = wEnd;
                continue;
            }
            vStart = p;
            vEnd = p;
            while (vEnd < n && !isValueEnd(text[vEnd])) ++vEnd;
            resume = vEnd;
        }
        std::string_view value(text.data() + vStart, vEnd - vStart);
        if (value.empty() || (kind == KeyKind::Code && !looksLikeVerificationCode(value))) {
            i = wEnd;
            continue;
        }
        out.append(text, wEnd, vStart - wEnd);
        out.append(kMask);
        i = resume;
    }
    return out;
}

}  // namespace fnd
