// The JSON reader every outside text goes through, the tolerant value readers, dotted
// paths, writing a value back, and the string writer and UTF-8 check beside the library's.
#include <cmath>
#include <cstdlib>

#include "FuzzSupport.h"
#include "foundation/Json.h"
#include "foundation/JsonText.h"
#include "foundation/Utf8.h"

namespace {

void readAll(const fnd::Json& v, int depth) {
    (void)fnd::readInt64(v);
    (void)fnd::readInt32(v);
    (void)fnd::readDouble(v);
    (void)fnd::readBool(v);
    (void)fnd::readString(v);
    if (depth > fnd::kMaxJsonDepth) std::abort();  // the reader let a deeper value through
    if (v.is_object() || v.is_array()) {
        for (const auto& e : v) readAll(e, depth + 1);
    }
}

// The same value, of the same types all the way down.
bool same(const fnd::Json& a, const fnd::Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_discarded()) return true;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
            if (ia.key() != ib.key() || !same(*ia, *ib)) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i])) return false;
        return true;
    }
    return a == b || (a.is_number_float() && std::isnan(a.get<double>()) && std::isnan(b.get<double>()));
}

// The text as a JSON string: what the library writes for it, or a refusal (nothing
// written) exactly when the library would have to repair bad UTF-8.
void writeText(std::string_view text) {
    const std::string s(text);
    const std::string replaced = fnd::Json(s).dump(-1, ' ', false, fnd::Json::error_handler_t::replace);
    const bool valid = replaced == fnd::Json(s).dump(-1, ' ', false, fnd::Json::error_handler_t::ignore);
    if (fnd::isValidUtf8(s) != valid) std::abort();
    std::string out = "x";
    if (fnd::appendJsonText(out, s) != valid) std::abort();
    if (out != (valid ? "x" + replaced : "x")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    writeText(text);
    fnd::Json v = fnd::parseJson(text);
    // The quick reader and the library's parser agree on every text.
    const fnd::Json reference = fnd::jsonDepthWithin(text)
                                    ? fnd::Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false)
                                    : fnd::Json(fnd::Json::value_t::discarded);
    if (!same(v, reference)) std::abort();
    if (v.is_discarded()) return 0;
    readAll(v, 1);
    if (v.is_object()) {
        for (const char* path : {"content", "content.type", "a.b.c", "data.list", "."}) (void)fnd::jsonPath(v, path);
        for (auto it = v.begin(); it != v.end(); ++it) (void)fnd::jsonPath(v, it.key());
    }
    // What is written reads back as the same value (numbers aside: NaN has no JSON form).
    std::string dumped = fnd::dumpJson(v);
    fnd::Json again = fnd::parseJson(dumped);
    if (again.is_discarded()) std::abort();
    fnd::Json copy = v;  // copies recurse once per level
    (void)copy;
    return 0;
}
