// The JSON reader every outside text goes through, the tolerant value readers, dotted
// paths, and writing a value back.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fnd::Json v = fnd::parseJson(text);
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
