#pragma once
// A receipt the app still owes the service: a pending read receipt (one read message of one
// conversation) or an arrive report (the highest message id reported for one conversation
// and message code). Rows of "ReadRecordTable" in the per-user database.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Json.h"
#include "foundation/Mapper.h"
#include "store/Store.h"

enum KLMessageReadRecordType : uint64_t {
    KLMessageReadRecordTypeArrive = 0,
    KLMessageReadRecordTypeRead = 1,
};

class KLMessageReadRecordItem;
using KLMessageReadRecordList = std::vector<std::shared_ptr<KLMessageReadRecordItem>>;

class KLMessageReadRecordItem {
public:
    // `contactId`: the conversation id (or the notice category); `messageCode`: 5 chat, 2
    // notices, 0 in pending read receipts; `messageId`: the message's server id, or the
    // highest one reported; `isSuccess`: the arrive report was accepted.
    int32_t contactId() const { return contactId_; }
    void setContactId(int32_t v) { contactId_ = v; }
    uint64_t messageCode() const { return messageCode_; }
    void setMessageCode(uint64_t v) { messageCode_ = v; }
    KLMessageReadRecordType recordType() const { return recordType_; }
    void setRecordType(KLMessageReadRecordType v) { recordType_ = v; }
    int64_t messageId() const { return messageId_; }
    void setMessageId(int64_t v) { messageId_ = v; }
    bool isSuccess() const { return isSuccess_; }
    void setIsSuccess(bool v) { isSuccess_ = v; }

    // The server-key mapping: "srcid", "code", "max_msgid"; the rest under their own names.
    static const fnd::JsonMapping<KLMessageReadRecordItem>& jsonMapping();
    // The record written through that mapping, as the offline sync sends it.
    fnd::Json toServerJson() const;

    // Table binding of "ReadRecordTable" (no key, no index).
    static const store::Binding<KLMessageReadRecordItem>& tableBinding();
    struct Columns {
        static const store::Column& contactId();
        static const store::Column& messageCode();
        static const store::Column& recordType();
        static const store::Column& messageId();
        static const store::Column& isSuccess();
        static const std::vector<store::Column>& all();
        static const store::Column& any();
        static const store::Column* named(std::string_view name);
    };

private:
    int32_t contactId_ = 0;
    uint64_t messageCode_ = 0;
    KLMessageReadRecordType recordType_ = static_cast<KLMessageReadRecordType>(0);
    int64_t messageId_ = 0;
    bool isSuccess_ = false;
};
