/*
 * Defines KLAccount's JSON mapping and table binding. accountWithJson fills a new account from a
 * server object through the mapping. The mapping is built once and names each field, then the
 * server keys it is read from. The binding maps the same fields, except sellerInfo, to columns,
 * with uid as the key.
 */
#include "KLAccount.h"

const fnd::JsonMapping<KLAccount>& KLAccount::jsonMapping() {
    using A = KLAccount;
    // Built once, on the first call, and then shared.
    static const fnd::JsonMapping<A> mapping = [] {
        fnd::JsonMapping<A> m;
        // gender and serviceStatus are enums, so the integer from readInt64 is cast to the
        // member's type: "sex": 2 becomes KLAccountGenderFemale. When readInt64 gives no value,
        // the member keeps its current value.
        auto u64 = [](auto A::*member) {
            return [member](A& o, const fnd::Json& v) {
                // remove_reference_t is needed because o.*member is an lvalue, so its decltype is
                // a reference type.
                if (auto x = fnd::readInt64(v)) o.*member = static_cast<std::remove_reference_t<decltype(o.*member)>>(*x);
            };
        };
        m.i32("uid", &A::uid_, {"user_id"});
        m.optText("sessionId", &A::sessionId_, {"session_id"});
        m.add("gender", {"sex"}, u64(&A::gender_));
        m.optText("nickname", &A::nickname_, {"nickname"});
        m.optText("phone", &A::phone_, {"phone"});
        m.optText("avatarUrl", &A::avatarUrl_, {"profile_photo"});
        m.optText("balance", &A::balance_, {"balance"});
        m.i32("serviceNumber", &A::serviceNumber_, {"service_number"});
        m.optText("serviceDuration", &A::serviceDuration_, {"service_duration"});
        m.optText("serviceIncome", &A::serviceIncome_, {"service_income"});
        m.add("serviceStatus", {"order_state"}, u64(&A::serviceStatus_));
        m.nested("sellerInfo", &A::sellerInfo_, &KLAccountSellerItem::jsonMapping);
        m.i64("loginTime", &A::loginTime_);
        m.i32("isLogin", &A::isLogin_);
        return m;
    }();
    return mapping;
}

std::shared_ptr<KLAccount> KLAccount::accountWithJson(const fnd::Json& dict) {
    // Non-objects return nullptr before any account is made.
    if (!dict.is_object()) return nullptr;
    auto account = std::make_shared<KLAccount>();
    // The mapping writes onto a freshly built account, so every value starts from its defaults,
    // such as uid 0 and isLogin 0.
    jsonMapping().apply(*account, dict);
    return account;
}

const store::Binding<KLAccount>& KLAccount::tableBinding() {
    using A = KLAccount;
    // Built once, on the first call, and never freed, like the mapping above.
    static const store::Binding<A>* binding = [] {
        auto* b = new store::Binding<A>();
        b->int32("uid", &A::uid, &A::setUid)
            .text("sessionId", &A::sessionId, &A::setSessionId)
            .text("nickname", &A::nickname, &A::setNickname)
            .text("phone", &A::phone, &A::setPhone)
            .text("avatarUrl", &A::avatarUrl, &A::setAvatarUrl)
            .int64("gender", &A::gender, &A::setGender)
            .text("balance", &A::balance, &A::setBalance)
            .int32("serviceNumber", &A::serviceNumber, &A::setServiceNumber)
            .text("serviceDuration", &A::serviceDuration, &A::setServiceDuration)
            .text("serviceIncome", &A::serviceIncome, &A::setServiceIncome)
            .int64("serviceStatus", &A::serviceStatus, &A::setServiceStatus)
            .int64("loginTime", &A::loginTime, &A::setLoginTime)
            .int32("isLogin", &A::isLogin, &A::setIsLogin)
            .primaryKey("uid");
        return b;
    }();
    return *binding;
}

// One column accessor for each bound column, plus the all, any and named lookups declared in
// Columns.
STORE_DEFINE_COLUMN(KLAccount, uid)
STORE_DEFINE_COLUMN(KLAccount, sessionId)
STORE_DEFINE_COLUMN(KLAccount, nickname)
STORE_DEFINE_COLUMN(KLAccount, phone)
STORE_DEFINE_COLUMN(KLAccount, avatarUrl)
STORE_DEFINE_COLUMN(KLAccount, gender)
STORE_DEFINE_COLUMN(KLAccount, balance)
STORE_DEFINE_COLUMN(KLAccount, serviceNumber)
STORE_DEFINE_COLUMN(KLAccount, serviceDuration)
STORE_DEFINE_COLUMN(KLAccount, serviceIncome)
STORE_DEFINE_COLUMN(KLAccount, serviceStatus)
STORE_DEFINE_COLUMN(KLAccount, loginTime)
STORE_DEFINE_COLUMN(KLAccount, isLogin)
STORE_DEFINE_COLUMN_LOOKUPS(KLAccount)
