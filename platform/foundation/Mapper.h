#pragma once
// The server-key mapper used by every server-data record: per property a key, a list of
// alternative keys (first present wins) or a dotted path; properties without an entry
// read under their own name; nested records; typed arrays. A wrong JSON type or null
// leaves the field unchanged. Records declare their mapping once (a function-local static).
//
// The same declaration gives the generic keyed coding of a record (its archive): encode()
// writes every property declared through a typed helper under its own name, decode() reads
// them back by those names. Properties added with a bare `add` have no coding of their own.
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
    // The property's value as its archive holds it (null for an absent optional).
    using Encode = std::function<Json(const T&)>;

    // keys empty → the property's own name; each key may be a dotted path.
    JsonMapping& add(std::string property, std::vector<std::string> keys, Apply apply) {
        return add(std::move(property), std::move(keys), std::move(apply), nullptr, nullptr);
    }
    // With its keyed coding: `encode` writes the value, `decode` (default: `apply`) reads it.
    JsonMapping& add(std::string property, std::vector<std::string> keys, Apply apply, Encode encode,
                     Apply decode = nullptr) {
        if (keys.empty()) keys.push_back(property);
        if (encode && !decode) decode = apply;
        entries_.push_back({std::move(property), std::move(keys), std::move(apply), std::move(encode), std::move(decode)});
        return *this;
    }

    JsonMapping& i32(std::string p, int32_t T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readInt32(v)) o.*m = *x;
        }, [m](const T& o) { return Json(o.*m); });
    }
    JsonMapping& i64(std::string p, int64_t T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readInt64(v)) o.*m = *x;
        }, [m](const T& o) { return Json(o.*m); });
    }
    JsonMapping& dbl(std::string p, double T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readDouble(v)) o.*m = *x;
        }, [m](const T& o) { return Json(o.*m); });
    }
    JsonMapping& boolean(std::string p, bool T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readBool(v)) o.*m = *x;
        }, [m](const T& o) { return Json(o.*m); });
    }
    JsonMapping& text(std::string p, std::string T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readString(v)) o.*m = *x;
        }, [m](const T& o) { return Json(o.*m); });
    }
    JsonMapping& optText(std::string p, std::optional<std::string> T::*m,
                         std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readString(v)) o.*m = *x;
        }, [m](const T& o) { return o.*m ? Json(*(o.*m)) : Json(); });
    }
    // Unsigned 32-bit (negative values clamp to 0).
    JsonMapping& u32(std::string p, uint32_t T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (auto x = readInt64(v)) o.*m = *x < 0 ? 0u : (*x > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(*x));
        }, [m](const T& o) { return Json(o.*m); });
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
        }, [m](const T& o) { return Json(o.*m); });
    }
    JsonMapping& i64Array(std::string p, std::vector<int64_t> T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (!v.is_array()) return;
            std::vector<int64_t> out;
            for (const auto& e : v) {
                if (auto x = readInt64(e)) out.push_back(*x);
            }
            o.*m = std::move(out);
        }, [m](const T& o) { return Json(o.*m); });
    }
    // A JSON dictionary or array kept as it is (only objects/arrays are accepted).
    JsonMapping& json(std::string p, Json T::*m, std::vector<std::string> keys = {}) {
        return add(std::move(p), std::move(keys), [m](T& o, const Json& v) {
            if (v.is_object() || v.is_array()) o.*m = v;
        }, [m](const T& o) { return Json(o.*m); });
    }
    // A nested record filled from the nested object.
    template <class R>
    JsonMapping& nested(std::string p, std::shared_ptr<R> T::*m,
                        const JsonMapping<R>& (*mapping)(), std::vector<std::string> keys = {}) {
        return add(
            std::move(p), std::move(keys),
            [m, mapping](T& o, const Json& v) {
                if (!v.is_object()) return;
                auto r = std::make_shared<R>();
                mapping().apply(*r, v);
                o.*m = std::move(r);
            },
            [m, mapping](const T& o) { return o.*m ? mapping().encode(*(o.*m)) : Json(); },
            [m, mapping](T& o, const Json& v) {
                if (!v.is_object()) return;
                auto r = std::make_shared<R>();
                mapping().decode(*r, v);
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

    // Generic keyed coding: an object with every coded property under its own name.
    Json encode(const T& obj) const {
        Json out = Json::object();
        for (const auto& e : entries_)
            if (e.encode) out[e.property] = e.encode(obj);
        return out;
    }
    // Reads an encode()d object into `obj`, which the caller made with its plain initialiser:
    // a property absent, null or of a wrong type keeps that value.
    void decode(T& obj, const Json& coded) const {
        if (!coded.is_object()) return;
        for (const auto& e : entries_) {
            if (!e.decode) continue;
            auto it = coded.find(e.property);
            if (it != coded.end() && !it->is_null()) e.decode(obj, *it);
        }
    }

private:
    struct Entry {
        std::string property;
        std::vector<std::string> keys;
        Apply apply;
        Encode encode;
        Apply decode;
    };
    std::vector<Entry> entries_;
};

}  // namespace fnd
