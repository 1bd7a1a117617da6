/*
 * Converts between XML property-list text and Json values. Reader is a single forward cursor over
 * a string_view. document skips the prologue, requires a plist root tag, reads one element
 * recursively and then requires the closing plist tag; any other input gives nullopt. Tags are
 * found by scanning to the next '>', and only the tag name is kept, so attributes are ignored.
 * Text entities are decoded, including numeric references, which are encoded to UTF-8. write goes
 * the other way: it emits the XML header and plist tag, then writeValue recurses over the value
 * with tab indentation.
 */
#include "foundation/PropertyList.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#include <unicode/utf8.h>

namespace fnd {
namespace {

// Holds only a view, so the text must outlive the Reader; parse creates and uses it within a
// single expression.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    std::optional<Json> document() {
        skipMisc();
        // Any other root is rejected before tags are read, so a bare "<dict>" document fails.
        if (!startsWith("<plist")) return std::nullopt;
        auto open = readTag();
        if (!open || open->closing) return std::nullopt;
        skipMisc();
        // "<plist/>" yields a null Json.
        if (open->selfClosing) return Json();
        auto value = element();
        if (!value) return std::nullopt;
        skipMisc();
        auto close = readTag();
        if (!close || !close->closing || close->name != "plist") return std::nullopt;
        return value;
    }

private:
    struct Tag {
        std::string name;
        bool closing = false;
        bool selfClosing = false;
    };

    // i_ never exceeds s_.size(), so substr does not throw here; near the end it returns a shorter
    // view, which simply fails the comparison.
    bool startsWith(std::string_view p) const { return s_.substr(i_, p.size()) == p; }

    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    // White space, the XML declaration, comments and the document type.
    void skipMisc() {
        // Loops so that a declaration, comments and a doctype are skipped in any order; an
        // unterminated one consumes the rest of the text.
        for (;;) {
            skipSpace();
            if (startsWith("<?")) {
                auto e = s_.find("?>", i_);
                i_ = e == std::string_view::npos ? s_.size() : e + 2;
            } else if (startsWith("<!--")) {
                auto e = s_.find("-->", i_);
                i_ = e == std::string_view::npos ? s_.size() : e + 3;
            } else if (startsWith("<!")) {
                auto e = s_.find('>', i_);
                i_ = e == std::string_view::npos ? s_.size() : e + 1;
            } else {
                return;
            }
        }
    }

    // Splits the text between '<' and the next '>'. For example, "</dict>" is a closing tag named
    // dict, "<true/>" is self-closing, and "<plist version=\"1.0\">" gives the name plist with its
    // attribute dropped.
    std::optional<Tag> readTag() {
        if (i_ >= s_.size() || s_[i_] != '<') return std::nullopt;
        auto e = s_.find('>', i_);
        if (e == std::string_view::npos) return std::nullopt;
        std::string_view body = s_.substr(i_ + 1, e - i_ - 1);
        i_ = e + 1;
        Tag t;
        if (!body.empty() && body.front() == '/') {
            t.closing = true;
            body.remove_prefix(1);
        }
        if (!body.empty() && body.back() == '/') {
            t.selfClosing = true;
            body.remove_suffix(1);
        }
        size_t n = 0;
        while (n < body.size() && body[n] != ' ' && body[n] != '\t' && body[n] != '\n' && body[n] != '\r') ++n;
        t.name = std::string(body.substr(0, n));
        return t;
    }

    // Character data up to the next tag, entities resolved; nullopt on a bad entity.
    std::optional<std::string> text() {
        std::string out;
        while (i_ < s_.size() && s_[i_] != '<') {
            if (s_[i_] != '&') {
                out += s_[i_++];
                continue;
            }
            auto semi = s_.find(';', i_);
            // An '&' with no later ';' fails the whole text.
            if (semi == std::string_view::npos) return std::nullopt;
            std::string_view ent = s_.substr(i_ + 1, semi - i_ - 1);
            i_ = semi + 1;
            if (ent == "amp") out += '&';
            else if (ent == "lt") out += '<';
            else if (ent == "gt") out += '>';
            else if (ent == "quot") out += '"';
            else if (ent == "apos") out += '\'';
            else if (ent.size() > 1 && ent[0] == '#') {
                uint32_t cp = 0;
                const bool hex = ent[1] == 'x' || ent[1] == 'X';
                for (size_t k = hex ? 2 : 1; k < ent.size(); ++k) {
                    char c = ent[k];
                    int d = (c >= '0' && c <= '9') ? c - '0'
                            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                    // cp is tested before each multiply, so it cannot overflow: the largest value
                    // that passes, 0x10FFFF, becomes 17,825,791 at most after one hex digit, well
                    // within 32 bits, and the next digit is rejected.
                    if (d < 0 || cp > 0x10FFFF) return std::nullopt;
                    cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
                }
                // Zero, values beyond U+10FFFF and surrogates are rejected. "&#x;" has no digits,
                // so cp stays 0 and is rejected.
                if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
                uint8_t bytes[U8_MAX_LENGTH];
                int32_t n = 0;
                // The buffer holds U8_MAX_LENGTH bytes, the most one code point needs, and cp was
                // range-checked above.
                U8_APPEND_UNSAFE(bytes, n, cp);
                out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
            } else {
                return std::nullopt;
            }
        }
        return out;
    }

    // The text of a simple element whose open tag was read, and its close tag.
    std::optional<std::string> simpleBody(const std::string& name) {
        // text stops at the first '<', so a nested tag makes the close check fail.
        auto body = text();
        if (!body) return std::nullopt;
        auto close = readTag();
        if (!close || !close->closing || close->name != name) return std::nullopt;
        return body;
    }

    std::optional<Json> element(int depth = 0) {
        // Bounds recursion to 256 nesting levels.
        if (depth > 256) return std::nullopt;
        skipMisc();
        auto tag = readTag();
        if (!tag || tag->closing) return std::nullopt;
        const std::string& name = tag->name;
        if (name == "true" || name == "false") {
            // Accepts "<true/>" or "<true>…</true>"; any text inside is ignored.
            if (!tag->selfClosing && !simpleBody(name)) return std::nullopt;
            return Json(name == "true");
        }
        if (name == "array") {
            Json arr = Json::array();
            if (tag->selfClosing) return arr;
            for (;;) {
                skipMisc();
                if (startsWith("</")) {
                    auto close = readTag();
                    if (!close || close->name != "array") return std::nullopt;
                    return arr;
                }
                auto v = element(depth + 1);
                if (!v) return std::nullopt;
                arr.push_back(std::move(*v));
            }
        }
        if (name == "dict") {
            Json obj = Json::object();
            if (tag->selfClosing) return obj;
            for (;;) {
                skipMisc();
                if (startsWith("</")) {
                    auto close = readTag();
                    if (!close || close->name != "dict") return std::nullopt;
                    return obj;
                }
                auto keyTag = readTag();
                if (!keyTag || keyTag->name != "key" || keyTag->closing) return std::nullopt;
                // "<key/>" gives an empty key.
                std::optional<std::string> key = keyTag->selfClosing ? std::string() : simpleBody("key");
                if (!key) return std::nullopt;
                auto v = element(depth + 1);
                if (!v) return std::nullopt;
                // A duplicate key keeps the later value.
                obj[*key] = std::move(*v);
            }
        }
        // A self-closing scalar has an empty body; "<integer/>" then fails because stoll throws on
        // empty text.
        std::optional<std::string> body = tag->selfClosing ? std::string() : simpleBody(name);
        if (!body) return std::nullopt;
        if (name == "string" || name == "date") return Json(*body);
        if (name == "data") {
            // Whitespace is stripped, but the base64 is not decoded.
            std::string compact;
            for (char c : *body)
                if (c != ' ' && c != '\n' && c != '\r' && c != '\t') compact += c;
            return Json(compact);
        }
        if (name == "integer") {
            try {
                size_t used = 0;
                // stoll skips leading whitespace but used must cover the whole body. " 12" is
                // accepted, while "12 " and "12abc" are rejected. A value out of range throws and
                // gives nullopt.
                long long v = std::stoll(*body, &used);
                if (used != body->size()) return std::nullopt;
                return Json(static_cast<int64_t>(v));
            } catch (...) {
                return std::nullopt;
            }
        }
        if (name == "real") {
            try {
                size_t used = 0;
                double v = std::stod(*body, &used);
                if (used != body->size()) return std::nullopt;
                return Json(v);
            } catch (...) {
                return std::nullopt;
            }
        }
        // An unknown element name fails the whole parse.
        return std::nullopt;
    }

    std::string_view s_;
    size_t i_ = 0;
};

// Quotes are left alone because only element text is written, never attributes.
void escapeInto(std::string& out, const std::string& s) {
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}

void writeValue(std::string& out, const Json& v, int indent) {
    const std::string pad(static_cast<size_t>(indent), '\t');
    if (v.is_object()) {
        out += pad + "<dict>\n";
        for (auto it = v.begin(); it != v.end(); ++it) {
            out += pad + "\t<key>";
            escapeInto(out, it.key());
            out += "</key>\n";
            writeValue(out, it.value(), indent + 1);
        }
        out += pad + "</dict>\n";
    } else if (v.is_array()) {
        out += pad + "<array>\n";
        for (const auto& e : v) writeValue(out, e, indent + 1);
        out += pad + "</array>\n";
    } else if (v.is_boolean()) {
        out += pad + (v.get<bool>() ? "<true/>\n" : "<false/>\n");
    } else if (v.is_number_integer()) {
        // Integers are tested before the general number case, so they are written as <integer>,
        // not <real>.
        out += pad + "<integer>" + std::to_string(v.get<int64_t>()) + "</integer>\n";
    } else if (v.is_number()) {
        std::ostringstream s;
        // Default stream formatting gives six significant digits, so 0.1234567 is written as
        // 0.123457.
        s << v.get<double>();
        out += pad + "<real>" + s.str() + "</real>\n";
    } else if (v.is_string()) {
        out += pad + "<string>";
        escapeInto(out, v.get<std::string>());
        out += "</string>\n";
    } else {
        // Null, and any kind not handled above, is written as an empty string, which reads back as
        // "".
        out += pad + "<string></string>\n";
    }
}

}  // namespace

std::optional<Json> PropertyList::parse(std::string_view xml) { return Reader(xml).document(); }

std::optional<Json> PropertyList::readFile(const std::string& path) {
    // Binary mode passes the bytes through unchanged to parse.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return parse(s.str());
}

std::string PropertyList::write(const Json& value) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n";
    writeValue(out, value, 0);
    out += "</plist>\n";
    return out;
}

}  // namespace fnd
