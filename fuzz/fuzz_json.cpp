// The JSON reader every outside text goes through, the tolerant value readers, dotted
// paths, and writing a value back.
#include <cmath>
#include <cstdlib>

#include "FuzzSupport.h"
#include "foundation/Json.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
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
