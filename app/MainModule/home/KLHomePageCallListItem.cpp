/*
 * Turns list replies into records: a key-to-member mapping built once, then one shared record per
 * object element of a JSON array.
 */
#include "KLHomePageCallListItem.h"

const fnd::JsonMapping<KLHomePageCallListItem>& KLHomePageCallListItem::jsonMapping() {
    using C = KLHomePageCallListItem;
    // Built on the first call and shared by every later one; time reads as a 64-bit number,
    // duration as 32-bit.
    static const fnd::JsonMapping<C> mapping = [] {
        fnd::JsonMapping<C> m;
        m.text("user_id", &C::user_id);
        m.text("nickname", &C::nickname);
        m.text("profile_photo", &C::profile_photo);
        m.i64("time", &C::time);
        m.i32("duration", &C::duration);
        m.text("record_id", &C::record_id);
        return m;
    }();
    return mapping;
}

std::vector<std::shared_ptr<KLHomePageCallListItem>> KLHomePageCallListItem::itemsFromList(const fnd::Json& list) {
    std::vector<std::shared_ptr<KLHomePageCallListItem>> out;
    // A missing list or any non-array value gives an empty result, not a failure.
    if (!list.is_array()) return out;
    for (const auto& e : list) {
        if (!e.is_object()) continue;
        auto item = std::make_shared<KLHomePageCallListItem>();
        jsonMapping().apply(*item, e);
        out.push_back(std::move(item));
    }
    return out;
}
