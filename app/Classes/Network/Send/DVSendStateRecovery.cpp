/*
 * Lets messages left failed by a kill be shown as sent if the service accepted them. remember()
 * gathers the pending guids and, only when no observer is active, subscribes once to the UDP
 * sign-in notification. On that notification, ask() drops the observer and questions the service
 * in batches. Each accepted guid whose row is still an own failed message is rewritten as sent
 * with the service's ids, in both the message and chat-list stores.
 */
#include "DVSendStateRecovery.h"

#include "KLChatListDBHelper.h"
#include "KLIMClientManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLUdpNetwork.h"
#include "DVSendMessageManager.h"
#include "foundation/Logger.h"

namespace {

constexpr const char* kSendStateInterface = "customer.visitor.msg.sendState";
// As many ids as the service takes in one question.
constexpr size_t kIdsPerQuestion = 200;

}  // namespace

DVSendStateRecovery& DVSendStateRecovery::shared() {
    static DVSendStateRecovery recovery;
    return recovery;
}

void DVSendStateRecovery::remember() {
    // Guids add to whatever is already waiting, so a second call before sign-in asks about both
    // sets under the one observer.
    for (auto& guid : KLMessageDBHelper::selectPendingSendGuids()) waiting_.push_back(std::move(guid));
    if (waiting_.empty() || signedIn_.active()) return;
    signedIn_ = fnd::NotificationCenter::defaultCenter().addObserver(KLUserDidUDPLoginSuccessNotification,
                                                                     [](const fnd::Notification&) { shared().ask(); });
}

void DVSendStateRecovery::ask() {
    // Removing the observer first makes this a single question; emptying waiting_ lets a later
    // remember() start afresh.
    signedIn_.remove();
    std::vector<std::string> guids = std::move(waiting_);
    waiting_.clear();
    // Batches of kIdsPerQuestion: 450 guids go out as questions of 200, 200 and 50, each answered
    // on its own.
    for (size_t from = 0; from < guids.size(); from += kIdsPerQuestion) {
        fnd::Json ids = fnd::Json::array();
        for (size_t i = from; i < guids.size() && i < from + kIdsPerQuestion; ++i) ids.push_back(guids[i]);
        KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
            kSendStateInterface, fnd::Json{{"pro_msg_ids", ids}},
            [](uint64_t state, int32_t, const std::string& msg, const fnd::Json& data) {
                // A failed batch is not asked again: its guids have already left waiting_, so
                // those messages stay failed.
                if (state != 0) {
                    KLLogWarn("发送状态查询失败 %s", msg.c_str());
                    return;
                }
                auto sent = data.is_object() ? data.find("sent") : data.end();
                if (!data.is_object() || sent == data.end() || !sent->is_array()) return;
                bool any = false;
                for (const auto& s : *sent) {
                    if (!s.is_object()) continue;
                    const std::string guid = fnd::readString(s.value("promsgid", fnd::Json())).value_or("");
                    const int64_t msgid = fnd::readInt64(s.value("msgid", fnd::Json())).value_or(0);
                    // An entry without a guid or a positive msgid cannot be matched to a stored
                    // sent state, so it is skipped.
                    if (guid.empty() || msgid <= 0) continue;
                    // Only a message still failed from the kill: one the user has resent
                    // meanwhile is its send line's.
                    auto row = KLMessageDBHelper::selectMessageWithGuid(guid);
                    if (!row || !row->isMyMsg() || row->status() != KLMessageStatusFailed) continue;
                    auto carrier = std::make_shared<KLMessageItem>();
                    carrier->setStatus(KLMessageStatusSent);
                    carrier->setMsgid(msgid);
                    carrier->setRecordId(fnd::readInt64(s.value("recordid", fnd::Json())).value_or(0));
                    carrier->setMsgTime(fnd::readInt64(s.value("time", fnd::Json())).value_or(0));
                    KLMessageDBHelper::updateMessageSuccessGuid(carrier, guid);
                    KLChatListDBHelper::updateChatlistMessageStatusMsgidMsgTimeGuid(KLMessageStatusSent, msgid,
                                                                                    carrier->msgTime(), guid);
                    any = true;
                }
                // At most one notification per answered batch, and only if it changed a row.
                if (any) fnd::NotificationCenter::defaultCenter().post(KLMessageCenterDidSendMessageCallback);
            });
    }
}
