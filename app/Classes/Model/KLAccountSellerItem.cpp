/*
 * Builds one table tying each seller property to its server key, and uses that same table for
 * keyed archiving. jsonMapping fills a function-local static on its first call, so every later
 * call shares one mapping. encodeWithCoder writes a seller through that mapping, and initWithCoder
 * reads one back through it.
 */
#include "KLAccountSellerItem.h"

const fnd::JsonMapping<KLAccountSellerItem>& KLAccountSellerItem::jsonMapping() {
    using S = KLAccountSellerItem;
    // Built once, inside a lambda, on first use. C++ makes that static initialisation thread-safe.
    static const fnd::JsonMapping<S> mapping = [] {
        fnd::JsonMapping<S> m;
        m.optText("sellerId", &S::sellerId_, {"seller_id"});
        m.optText("sellerName", &S::sellerName_, {"seller_name"});
        m.optText("overage", &S::overage_, {"overage"});
        m.optText("loseMoneyRatio", &S::loseMoneyRatio_, {"lose_money_ratio"});
        m.optText("keepMoneyRatio", &S::keepMoneyRatio_, {"keep_money_ratio"});
        m.optText("loseMoney", &S::loseMoney_, {"lose_money"});
        m.optText("keepMoney", &S::keepMoney_, {"keep_money"});
        m.i32("showMoneyType", &S::showMoneyType_, {"show_money_type"});
        m.boolean("isRecharge", &S::isRecharge_, {"is_recharge"});
        m.optText("keepRatio", &S::keepRatio_, {"keep_ratio"});
        m.optText("loseRatio", &S::loseRatio_, {"lose_ratio"});
        m.optText("brandId", &S::brandId_, {"brand_id"});
        m.optText("brandName", &S::brandName_, {"brand_name"});
        m.optText("brandLogo", &S::brandLogo_, {"brand_logo"});
        // Two property names differ from their server keys: isOpenVanto reads "is_vanto" and
        // serviceLogo reads "service_img".
        m.boolean("isOpenVanto", &S::isOpenVanto_, {"is_vanto"});
        m.optText("serviceName", &S::serviceName_, {"service_name"});
        m.optText("servicePhone", &S::servicePhone_, {"service_phone"});
        m.optText("serviceLogo", &S::serviceLogo_, {"service_img"});
        m.optText("serviceUid", &S::serviceUid_, {"service_id"});
        m.optText("serviceGid", &S::serviceGid_, {"service_gid"});
        return m;
    }();
    return mapping;
}

fnd::Json KLAccountSellerItem::encodeWithCoder() const { return jsonMapping().encode(*this); }

std::shared_ptr<KLAccountSellerItem> KLAccountSellerItem::initWithCoder(const fnd::Json& coder) {
    // Anything other than a JSON object, such as an array or null, yields null rather than an
    // empty seller.
    if (!coder.is_object()) return nullptr;
    // The seller starts default-constructed, so its member initialisers are the starting values
    // that decoding works on.
    auto seller = std::make_shared<KLAccountSellerItem>();
    jsonMapping().decode(*seller, coder);
    return seller;
}
