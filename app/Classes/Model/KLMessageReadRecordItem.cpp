/*
 * Builds what a read record needs beyond its fields: the JSON mapping that reads it under either
 * its own key names or the server's, the reverse server JSON, and the table binding with its
 * column definitions. The mapping and the binding are each built once, on first use, in a
 * function-local static whose initialization C++ makes thread-safe.
 */
#include "KLMessageReadRecordItem.h"

const fnd::JsonMapping<KLMessageReadRecordItem>& KLMessageReadRecordItem::jsonMapping() {
    using R = KLMessageReadRecordItem;
    static const fnd::JsonMapping<R> mapping = [] {
        fnd::JsonMapping<R> m;
        m.i32("contactId", &R::contactId_, {"srcid"});
        m.add("messageCode", {"code"}, [](R& o, const fnd::Json& v) {
            // Set only when the value reads as an integer; anything else leaves the field
            // unchanged.
            if (auto x = fnd::readInt64(v)) o.messageCode_ = static_cast<uint64_t>(*x);
        });
        m.add("recordType", {}, [](R& o, const fnd::Json& v) {
            if (auto x = fnd::readInt64(v)) o.recordType_ = static_cast<KLMessageReadRecordType>(*x);
        });
        m.i64("messageId", &R::messageId_, {"max_msgid"});
        m.boolean("isSuccess", &R::isSuccess_);
        return m;
    }();
    return mapping;
}

fnd::Json KLMessageReadRecordItem::toServerJson() const {
    return fnd::Json{
        {"srcid", contactId_},
        {"code", messageCode_},
        {"recordType", static_cast<uint64_t>(recordType_)},
        {"max_msgid", messageId_},
        {"isSuccess", isSuccess_},
    };
}

const store::Binding<KLMessageReadRecordItem>& KLMessageReadRecordItem::tableBinding() {
    using R = KLMessageReadRecordItem;
    static const store::Binding<R>* binding = [] {
        // Never deleted, so the binding stays valid even while other statics are destroyed at
        // exit.
        auto* b = new store::Binding<R>();
        b->int32("contactId", &R::contactId, &R::setContactId)
            .int64("messageCode", &R::messageCode, &R::setMessageCode)
            .int64("recordType", &R::recordType, &R::setRecordType)
            .int64("messageId", &R::messageId, &R::setMessageId)
            .int32("isSuccess", &R::isSuccess, &R::setIsSuccess);
        return b;
    }();
    return *binding;
}

STORE_DEFINE_COLUMN(KLMessageReadRecordItem, contactId)
STORE_DEFINE_COLUMN(KLMessageReadRecordItem, messageCode)
STORE_DEFINE_COLUMN(KLMessageReadRecordItem, recordType)
STORE_DEFINE_COLUMN(KLMessageReadRecordItem, messageId)
STORE_DEFINE_COLUMN(KLMessageReadRecordItem, isSuccess)
STORE_DEFINE_COLUMN_LOOKUPS(KLMessageReadRecordItem)
