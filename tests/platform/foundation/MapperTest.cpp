/*
 * Tests `JsonMapping`, which copies values from a JSON object into an existing struct field by
 * field. Each field is found by its own name or by a list of alternate keys and dotted paths.
 * Values are converted between text, numbers and booleans, and out-of-range numbers are clamped.
 * Null, a wrong type or input that is not an object leaves the field unchanged. Nested objects and
 * arrays of objects are filled through the nested type's own mapping.
 */
#include <cmath>
#include <limits>

#include "foundation/Mapper.h"
#include "support/TestSupport.h"

using namespace fnd;

namespace {

struct Seller {
    int64_t serviceUid = 0;
    std::string serviceName;
    // Built once by the lambda on first use; the alternate keys are tried in the order they are
    // listed.
    static const JsonMapping<Seller>& mapping() {
        static const JsonMapping<Seller> m = [] {
            JsonMapping<Seller> m;
            m.i64("serviceUid", &Seller::serviceUid, {"service_uid", "serviceUid"});
            m.text("serviceName", &Seller::serviceName, {"service_name"});
            return m;
        }();
        return m;
    }
};

struct Account {
    int32_t uid = -1;
    int64_t loginTime = -1;
    double balance = -1;
    bool isLogin = false;
    std::string nickname = "unset";
    std::optional<std::string> sessionId;
    std::string tplId;
    Json extra;
    std::shared_ptr<Seller> sellerInfo;
    std::vector<std::shared_ptr<Seller>> sellers;

    static const JsonMapping<Account>& mapping() {
        static const JsonMapping<Account> m = [] {
            JsonMapping<Account> m;
            // Each registration returns the mapping, so the fields can be chained.
            m.i32("uid", &Account::uid, {"user_id", "uid"})
                .i64("loginTime", &Account::loginTime)
                .dbl("balance", &Account::balance)
                .boolean("isLogin", &Account::isLogin, {"is_login"})
                .text("nickname", &Account::nickname)
                .optText("sessionId", &Account::sessionId, {"session_id"})
                .text("tplId", &Account::tplId, {"content.tpl_id"})
                .json("extra", &Account::extra)
                .nested<Seller>("sellerInfo", &Account::sellerInfo, &Seller::mapping)
                .array<Seller>("sellers", &Account::sellers, &Seller::mapping, {"seller_list"});
            return m;
        }();
        return m;
    }
};

// Starts from the struct's defaults, so a field left unchanged shows up as -1 or "unset".
Account map(const Json& j) {
    Account a;
    Account::mapping().apply(a, j);
    return a;
}

}  // namespace

// Strings become numbers ("1001" gives 1001, "12.50" gives 12.5), 1 becomes true, and keys are
// found through alternates and the dotted path. In `seller_list` the element "junk" is skipped
// while the two objects are mapped.
TEST(MapperTest, KeysAlternativesPathsAndOwnNames) {
    Json j = parseJson(R"({
        "user_id": "1001", "loginTime": 1700000000, "balance": "12.50", "is_login": 1,
        "nickname": "Lin", "session_id": "abc", "content": {"tpl_id": 7},
        "extra": {"k": [1]},
        "sellerInfo": {"service_uid": "88", "service_name": "Support"},
        "seller_list": [{"serviceUid": 1}, "junk", {"service_uid": 2}]
    })");
    Account a = map(j);
    EXPECT_EQ(a.uid, 1001);
    EXPECT_EQ(a.loginTime, 1700000000);
    EXPECT_DOUBLE_EQ(a.balance, 12.5);
    EXPECT_TRUE(a.isLogin);
    EXPECT_EQ(a.nickname, "Lin");
    EXPECT_EQ(a.sessionId, "abc");
    EXPECT_EQ(a.tplId, "7");
    EXPECT_EQ(a.extra, (Json{{"k", {1}}}));
    ASSERT_TRUE(a.sellerInfo);
    EXPECT_EQ(a.sellerInfo->serviceUid, 88);
    EXPECT_EQ(a.sellerInfo->serviceName, "Support");
    ASSERT_EQ(a.sellers.size(), 2u);  // the non-object element is skipped
    EXPECT_EQ(a.sellers[0]->serviceUid, 1);
    EXPECT_EQ(a.sellers[1]->serviceUid, 2);
}

TEST(MapperTest, FirstPresentAlternativeWins) {
    EXPECT_EQ(map(Json{{"uid", 5}}).uid, 5);
    EXPECT_EQ(map(Json{{"user_id", 4}, {"uid", 5}}).uid, 4);
    // A present null in the first key wins and leaves the field unchanged.
    EXPECT_EQ(map(Json{{"user_id", nullptr}, {"uid", 5}}).uid, -1);
}

TEST(MapperTest, WrongTypesAndNullLeaveFieldsUnchanged) {
    Account a = map(parseJson(R"({
        "user_id": {"x": 1}, "loginTime": [1], "balance": "abc", "is_login": "maybe",
        "nickname": null, "session_id": {}, "extra": "text", "sellerInfo": 5, "seller_list": {}
    })"));
    EXPECT_EQ(a.uid, -1);
    EXPECT_EQ(a.loginTime, -1);
    EXPECT_EQ(a.balance, -1);
    EXPECT_FALSE(a.isLogin);
    EXPECT_EQ(a.nickname, "unset");
    EXPECT_FALSE(a.sessionId);
    EXPECT_TRUE(a.extra.is_null());
    EXPECT_FALSE(a.sellerInfo);
    EXPECT_TRUE(a.sellers.empty());
}

// Numbers are clamped: 1e30 gives INT32_MAX and the text "-1e30" gives INT64_MIN, while NaN,
// infinity and "1e400" (too large for a double) are rejected. The text "12abc" gives 12 from its
// leading digits.
TEST(MapperTest, HostileNumbers) {
    Account a;
    Json j;
    j["user_id"] = 1e30;
    j["loginTime"] = std::nan("");
    j["balance"] = std::numeric_limits<double>::infinity();
    Account::mapping().apply(a, j);
    EXPECT_EQ(a.uid, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(a.loginTime, -1);  // NaN is no number
    EXPECT_EQ(a.balance, -1);    // infinity is no number
    Account b = map(Json{{"user_id", "12abc"}, {"loginTime", "-1e30"}, {"balance", "1e400"}});
    EXPECT_EQ(b.uid, 12);
    EXPECT_EQ(b.loginTime, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(b.balance, -1);
}

TEST(MapperTest, NonObjectChangesNothing) {
    EXPECT_EQ(map(Json::array()).uid, -1);
    EXPECT_EQ(map(Json("x")).nickname, "unset");
    // Unparsable text yields a value that apply treats as no object, so the defaults stay.
    EXPECT_EQ(map(parseJson("{bad")).uid, -1);
}

TEST(MapperTest, NumbersAsTextAndTextAsNumbers) {
    // A number given for a text field is written as its text ("123", "45.5"), and the text "true"
    // becomes the boolean true.
    Account a = map(Json{{"nickname", 123}, {"session_id", 45.5}, {"is_login", "true"}});
    EXPECT_EQ(a.nickname, "123");
    EXPECT_EQ(a.sessionId, "45.5");
    EXPECT_TRUE(a.isLogin);
}

namespace {
struct Lists {
    uint32_t gender = 9;
    std::vector<std::string> names;
    std::vector<int64_t> ids;
    static const JsonMapping<Lists>& mapping() {
        static const JsonMapping<Lists> m = [] {
            JsonMapping<Lists> m;
            m.u32("gender", &Lists::gender).textArray("names", &Lists::names).i64Array("ids", &Lists::ids, {"id_list"});
            return m;
        }();
        return m;
    }
};
}  // namespace

TEST(MapperTest, UnsignedAndTypedScalarArrays) {
    Lists l;
    // `names` keeps text and numbers as text and drops null and the object; `ids` turns 1, "2" and
    // true into 1, 2 and 1 and drops "x".
    Lists::mapping().apply(l, parseJson(R"({"gender":"2","names":["a",1,null,{}],"id_list":[1,"2",true,"x"]})"));
    EXPECT_EQ(l.gender, 2u);
    EXPECT_EQ(l.names, (std::vector<std::string>{"a", "1"}));
    EXPECT_EQ(l.ids, (std::vector<int64_t>{1, 2, 1}));
    // -5 clamps to 0 for the unsigned field, and a `names` value that is not an array leaves the
    // earlier list as it was.
    Lists::mapping().apply(l, Json{{"gender", -5}, {"names", "notalist"}});
    EXPECT_EQ(l.gender, 0u);
    EXPECT_EQ(l.names, (std::vector<std::string>{"a", "1"}));
    // 1e30 clamps to 0xFFFFFFFF, the largest uint32_t.
    Lists::mapping().apply(l, Json{{"gender", 1e30}});
    EXPECT_EQ(l.gender, 0xFFFFFFFFu);
}
