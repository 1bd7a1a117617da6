#pragma once
// The server-key mapper used by every server-data record: per property a key, a list of
// alternative keys (first present wins) or a dotted path; properties without an entry
// read under their own name; nested records; typed arrays. A wrong JSON type or null
// leaves the field unchanged. Records declare their mapping once (a function-local static).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Json.h"

namespace fnd {

template <class T>
class JsonMapping {
public:
    // Called only with a present, non-null value; the setter decides what it accepts.
    using Apply = std::function<void(T&, const Json&)>;

    // keys empty → the property's own name; each key may be a dotted path.
    JsonMapping& add(std::string property, std::vector<std::string> keys, Apply apply) {
        if (keys.empty()) keys.push_back(property);
        entries_.push_back({std::move(property), std::move(keys), std::move(apply)});
        return *this;
    }

    JsonMapping& i32(std::string p, int32_t T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readInt32(v)) o.*m = *x;
        });
    }
    JsonMapping& i64(std::string p, int64_t T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readInt64(v)) o.*m = *x;
        });
    }
    JsonMapping& dbl(std::string p, double T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readDouble(v)) o.*m = *x;
        });
    }
    JsonMapping& boolean(std::string p, bool T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readBool(v)) o.*m = *x;
        });
    }
    JsonMapping& text(std::string p, std::string T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readString(v)) o.*m = *x;
        });
    }
    JsonMapping& optText(std::string p, std::optional<std::string> T::*m,
                         std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readString(v)) o.*m = *x;
        });
    }
    // Unsigned 32-bit (negative values clamp to 0).
    JsonMapping& u32(std::string p, uint32_t T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readInt64(v)) o.*m = *x < 0 ? 0u : (*x > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(*x));
        });
    }
    // Typed arrays of texts / integers; elements that do not read are skipped.
    JsonMapping& textArray(std::string p, std::vector<std::string> T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (!v.is_array()) return;
            std::vector<std::string> out;
            for (const auto& e : v) {
                if (auto x = readString(e)) out.push_back(std::move(*x));
            }
            o.*m = std::move(out);
        });
    }
    JsonMapping& i64Array(std::string p, std::vector<int64_t> T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (!v.is_array()) return;
            std::vector<int64_t> out;
            for (const auto& e : v) {
                if (auto x = readInt64(e)) out.push_back(*x);
            }
            o.*m = std::move(out);
        });
    }
    // A JSON dictionary or array kept as it is (only objects/arrays are accepted).
    JsonMapping& json(std::string p, Json T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (v.is_object() || v.is_array()) o.*m = v;
        });
    }
    // A nested record filled from the nested object.
    template <class R>
    JsonMapping& nested(std::string p, std::shared_ptr<R> T::*m,
                        const JsonMapping<R>& (*mapping)(), std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m, mapping](T& o, const Json& v) {
            if (!v.is_object()) return;
            auto r = std::make_shared<R>();
            mapping().apply(*r, v);
            o.*m = std::move(r);
        });
    }
    // A typed array of nested records; non-object elements are skipped.
    template <class R>
    JsonMapping& array(std::string p, std::vector<std::shared_ptr<R>> T::*m,
                       const JsonMapping<R>& (*mapping)(), std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m, mapping](T& o, const Json& v) {
            if (!v.is_array()) return;
            std::vector<std::shared_ptr<R>> out;
            for (const auto& e : v) {
                if (!e.is_object()) continue;
                auto r = std::make_shared<R>();
                mapping().apply(*r, e);
                out.push_back(std::move(r));
            }
            o.*m = std::move(out);
        });
    }

    // Fills `obj` from `dict`; a non-object `dict` changes nothing.
    void apply(T& obj, const Json& dict) const {
        if (!dict.is_object()) return;
        for (const auto& e : entries_) {
            for (const auto& k : e.keys) {
                const Json* v = jsonPath(dict, k);
                if (!v) continue;
                if (!v->is_null()) e.apply(obj, *v);
                break;  // first present key wins, even when its value is null
            }
        }
    }

private:
    struct Entry {
        std::string property;
        std::vector<std::string> keys;
        Apply apply;
    };
    std::vector<Entry> entries_;
};

}  // namespace fnd
