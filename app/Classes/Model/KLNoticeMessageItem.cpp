/*
 * Formats a notice's time row and defines how a notice is read from JSON and stored. displayTime
 * turns the notice time and the current time into local wall-clock seconds and buckets both into
 * days by floor division. It then picks today, yesterday, a weekday or the full date from the day
 * gap. The mapping pulls fields from dotted paths under "content" and accepts only dictionaries or
 * arrays for the JSON fields; the binding stores those as blobs and keys rows on messageId.
 * Mapping and binding are each built once, on first use.
 */
#include "KLNoticeMessageItem.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "kits/KLDateHelper.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Wall-clock seconds in the local zone at that moment (years 1 to 9999; a time that is no
// number reads as 1970, as the date texts do).
int64_t localSeconds(double unixSeconds) {
    if (!std::isfinite(unixSeconds)) unixSeconds = 0;
    // Bounds the input so that the int64 conversion below and the offset lookup only see values
    // inside the supported years.
    unixSeconds = std::clamp(unixSeconds, -62135596800.0, 253402300799.0);
    // Floor rather than truncation, so -0.5 becomes -1 and an instant before 1970 stays in its own
    // second; the zone offset is taken for that instant, not for now.
    return static_cast<int64_t>(std::floor(unixSeconds)) + fnd::Clock::utcOffsetAt(unixSeconds);
}

// Division rounding toward negative infinity: C++ truncates, so -1 / 86400 gives 0, but the
// remainder is nonzero and the signs differ, so 1 is taken off, giving day -1, the day before the
// epoch.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::string KLNoticeMessageItem::displayTime() const {
    // Sunday first, the order the weekday index below assumes.
    static const char* const kWeekdays[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    // Now is read once and used for both the day checks and the gap check, so they agree.
    const double now = fnd::Clock::now();
    const int64_t thenLocal = localSeconds(time_);
    const int64_t nowLocal = localSeconds(now);
    const int64_t thenDay = floorDiv(thenLocal, kSecondsPerDay);
    const int64_t nowDay = floorDiv(nowLocal, kSecondsPerDay);
    // The hour and minute come from KLDateHelper's own conversion of the same time.
    const std::string hm = KLDateHelper::stringFromTimestamp(time_, "HH:mm");
    // The day checks come first, so a notice from 23:50 yesterday reads as yesterday even though
    // less than a day has passed.
    if (thenDay == nowDay) return hm;
    if (thenDay == nowDay - 1) return "昨天 " + hm;
    // Whole days elapsed on the wall clock, so "6 days" means six full days since then.
    if (floorDiv(nowLocal - thenLocal, kSecondsPerDay) > 5)
        return KLDateHelper::stringFromTimestamp(time_, "yyyy年MM月dd日 HH:mm");
    // Day 0 of the Unix epoch (1970-01-01) was a Thursday.
    const int64_t weekday = ((thenDay + 4) % 7 + 7) % 7;
    // Reached when the gap is at most 5 whole days or negative: then at 23:00 on day 10 and now at
    // 01:00 on day 16 give 5, so this form is used. The double modulo keeps the index in 0 to 6
    // for days before 1970: day -1 gives ((3 % 7) + 7) % 7 = 3, Wednesday.
    return std::string(kWeekdays[weekday]) + " " + hm;
}

const fnd::JsonMapping<KLNoticeMessageItem>& KLNoticeMessageItem::jsonMapping() {
    using N = KLNoticeMessageItem;
    static const fnd::JsonMapping<N> mapping = [] {
        fnd::JsonMapping<N> m;
        m.optText("tplId", &N::tplId_, {"content.tpl_id"});
        m.add("tplParamer", {"content.tpl_data"}, [](N& o, const fnd::Json& v) {
            // Anything but an object leaves the field as it was.
            if (v.is_object()) o.tplParamer_ = v;
        });
        // The links are declared as dictionaries: other elements are left out.
        m.add("tplLinkList", {"content.tpl_data.key_link"}, [](N& o, const fnd::Json& v) {
            if (!v.is_array()) return;
            fnd::Json links = fnd::Json::array();
            for (const auto& e : v)
                if (e.is_object()) links.push_back(e);
            // Replaced by the filtered copy: [{"a":1}, "x", 3] becomes [{"a":1}], and an array
            // with no objects becomes an empty array rather than null.
            o.tplLinkList_ = std::move(links);
        });
        m.add("linkParamer", {"content.link_data"}, [](N& o, const fnd::Json& v) {
            if (v.is_object()) o.linkParamer_ = v;
        });
        m.optText("title", &N::title_, {"content.title"});
        m.i32("msgType", &N::msgType_, {"content.msg_type"});
        m.dbl("time", &N::time_, {"content.time"});
        m.i64("messageId", &N::messageId_, {"msgid"});
        // Read from the server's "read_state" but not part of the table binding below.
        m.boolean("viewed", &N::viewed_, {"read_state"});
        m.i64("versionId", &N::versionId_, {"version"});
        m.add("messageCode", {"code"}, [](N& o, const fnd::Json& v) {
            if (auto x = fnd::readInt64(v)) o.messageCode_ = static_cast<KLOnlineMessageCode>(*x);
        });
        m.optText("noticeName", &N::noticeName_, {"content.msg_type_name"});
        m.optText("noticeAvatar", &N::noticeAvatar_, {"content.msg_type_ico"});
        m.boolean("timeDisplayStatus", &N::timeDisplayStatus_);
        return m;
    }();
    return mapping;
}

const store::Binding<KLNoticeMessageItem>& KLNoticeMessageItem::tableBinding() {
    using N = KLNoticeMessageItem;
    static const store::Binding<N>* binding = [] {
        auto* b = new store::Binding<N>();
        // Binds every field except viewed and timeDisplayStatus, so those two are not stored in
        // the table.
        b->text("tplId", &N::tplId, &N::setTplId)
            .blob("tplParamer", &N::tplParamer, &N::setTplParamer)
            .blob("tplLinkList", &N::tplLinkList, &N::setTplLinkList)
            .blob("linkParamer", &N::linkParamer, &N::setLinkParamer)
            .text("title", &N::title, &N::setTitle)
            .int32("msgType", &N::msgType, &N::setMsgType)
            .real("time", &N::time, &N::setTime)
            .int64("messageId", &N::messageId, &N::setMessageId)
            .int64("versionId", &N::versionId, &N::setVersionId)
            .int64("messageCode", &N::messageCode, &N::setMessageCode)
            .text("noticeName", &N::noticeName, &N::setNoticeName)
            .text("noticeAvatar", &N::noticeAvatar, &N::setNoticeAvatar)
            .primaryKey("messageId")
            .index("_multiIndexSubfix", "msgType")
            .index("_multiIndexSubfix", "messageId");
        return b;
    }();
    return *binding;
}

STORE_DEFINE_COLUMN(KLNoticeMessageItem, tplId)
STORE_DEFINE_COLUMN(KLNoticeMessageItem, tplParamer)
STORE_DEFINE_COLUMN(KLNoticeMessageItem, tplLinkList)
STORE_DEFINE_COLUMN(KLNoticeMessageItem, linkParamer)
STORE_DEFINE_COLUMN(KLNoticeMessageItem, title)
STORE_DEFINE_COLUMN(KLNoticeMessageItem, msgType)
STORE_DEFINE_COLUMN(KLNoticeMessageItem, time)
STORE_DEFINE_COLUMN(KLNoticeMessageItem, messageId)
STORE_DEFINE_COLUMN(KLNoticeMessageItem, versionId)
STORE_DEFINE_COLUMN(KLNoticeMessageItem, messageCode)
STORE_DEFINE_COLUMN(KLNoticeMessageItem, noticeName)
STORE_DEFINE_COLUMN(KLNoticeMessageItem, noticeAvatar)
STORE_DEFINE_COLUMN_LOOKUPS(KLNoticeMessageItem)
