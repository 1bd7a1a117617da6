#pragma once
// One system notice, shown as a template card in the notice list of its category. Rows of
// "NoticeTable" in the per-user database, keyed by the server's `messageId`.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Json.h"
#include "foundation/Mapper.h"
#include "store/Store.h"
#include "KLMessageTypes.h"

class KLNoticeMessageItem;
using KLNoticeMessageList = std::vector<std::shared_ptr<KLNoticeMessageItem>>;

class KLNoticeMessageItem {
public:
    // `tplParamer` and `linkParamer` are dictionaries, `tplLinkList` an array of dictionaries
    // (page routes); each is nil when a null JSON value. `time` is in Unix seconds.
    // `viewed` and `timeDisplayStatus` live in memory only.
    const std::optional<std::string>& tplId() const { return tplId_; }
    void setTplId(std::optional<std::string> v) { tplId_ = std::move(v); }
    const fnd::Json& tplParamer() const { return tplParamer_; }
    void setTplParamer(fnd::Json v) { tplParamer_ = std::move(v); }
    const fnd::Json& tplLinkList() const { return tplLinkList_; }
    void setTplLinkList(fnd::Json v) { tplLinkList_ = std::move(v); }
    const fnd::Json& linkParamer() const { return linkParamer_; }
    void setLinkParamer(fnd::Json v) { linkParamer_ = std::move(v); }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> v) { title_ = std::move(v); }
    int32_t msgType() const { return msgType_; }
    void setMsgType(int32_t v) { msgType_ = v; }
    double time() const { return time_; }
    void setTime(double v) { time_ = v; }
    int64_t messageId() const { return messageId_; }
    void setMessageId(int64_t v) { messageId_ = v; }
    bool viewed() const { return viewed_; }
    void setViewed(bool v) { viewed_ = v; }
    int64_t versionId() const { return versionId_; }
    void setVersionId(int64_t v) { versionId_ = v; }
    KLOnlineMessageCode messageCode() const { return messageCode_; }
    void setMessageCode(KLOnlineMessageCode v) { messageCode_ = v; }
    const std::optional<std::string>& noticeName() const { return noticeName_; }
    void setNoticeName(std::optional<std::string> v) { noticeName_ = std::move(v); }
    const std::optional<std::string>& noticeAvatar() const { return noticeAvatar_; }
    void setNoticeAvatar(std::optional<std::string> v) { noticeAvatar_ = std::move(v); }
    bool timeDisplayStatus() const { return timeDisplayStatus_; }
    void setTimeDisplayStatus(bool v) { timeDisplayStatus_ = v; }

    // The time row text, in the local time zone as of now (fnd::Clock): "HH:mm" today,
    // "昨天 HH:mm" yesterday, "星期一 HH:mm" (the Chinese weekday) up to 5 whole days back or
    // for a later day, and "yyyy年MM月dd日 HH:mm" (calendar year) when older.
    std::string displayTime() const;

    // The server-key mapping: dotted keys are paths into "content".
    static const fnd::JsonMapping<KLNoticeMessageItem>& jsonMapping();

    // Table binding of "NoticeTable".
    static const store::Binding<KLNoticeMessageItem>& tableBinding();
    struct Columns {
        static const store::Column& tplId();
        static const store::Column& tplParamer();
        static const store::Column& tplLinkList();
        static const store::Column& linkParamer();
        static const store::Column& title();
        static const store::Column& msgType();
        static const store::Column& time();
        static const store::Column& messageId();
        static const store::Column& versionId();
        static const store::Column& messageCode();
        static const store::Column& noticeName();
        static const store::Column& noticeAvatar();
        static const std::vector<store::Column>& all();
        static const store::Column& any();
        static const store::Column* named(std::string_view name);
    };

private:
    std::optional<std::string> tplId_;
    fnd::Json tplParamer_;
    fnd::Json tplLinkList_;
    fnd::Json linkParamer_;
    std::optional<std::string> title_;
    int32_t msgType_ = 0;
    double time_ = 0;
    int64_t messageId_ = 0;
    bool viewed_ = false;
    int64_t versionId_ = 0;
    KLOnlineMessageCode messageCode_ = static_cast<KLOnlineMessageCode>(0);
    std::optional<std::string> noticeName_;
    std::optional<std::string> noticeAvatar_;
    bool timeDisplayStatus_ = false;
};
