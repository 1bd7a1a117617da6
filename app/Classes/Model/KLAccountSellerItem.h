#pragma once
// The seller and customer-service information nested in the account's server data; held in
// memory only (never stored in a table). It is archivable: the keyed archive holds every
// property under its own name; nothing in the app archives one today.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Mapper.h"

class KLAccountSellerItem {
public:
    const std::optional<std::string>& sellerId() const { return sellerId_; }
    void setSellerId(std::optional<std::string> v) { sellerId_ = std::move(v); }
    const std::optional<std::string>& sellerName() const { return sellerName_; }
    void setSellerName(std::optional<std::string> v) { sellerName_ = std::move(v); }
    const std::optional<std::string>& overage() const { return overage_; }
    void setOverage(std::optional<std::string> v) { overage_ = std::move(v); }
    const std::optional<std::string>& loseMoneyRatio() const { return loseMoneyRatio_; }
    void setLoseMoneyRatio(std::optional<std::string> v) { loseMoneyRatio_ = std::move(v); }
    const std::optional<std::string>& keepMoneyRatio() const { return keepMoneyRatio_; }
    void setKeepMoneyRatio(std::optional<std::string> v) { keepMoneyRatio_ = std::move(v); }
    const std::optional<std::string>& loseMoney() const { return loseMoney_; }
    void setLoseMoney(std::optional<std::string> v) { loseMoney_ = std::move(v); }
    const std::optional<std::string>& keepMoney() const { return keepMoney_; }
    void setKeepMoney(std::optional<std::string> v) { keepMoney_ = std::move(v); }
    int32_t showMoneyType() const { return showMoneyType_; }
    void setShowMoneyType(int32_t v) { showMoneyType_ = v; }
    bool isRecharge() const { return isRecharge_; }
    void setIsRecharge(bool v) { isRecharge_ = v; }
    const std::optional<std::string>& keepRatio() const { return keepRatio_; }
    void setKeepRatio(std::optional<std::string> v) { keepRatio_ = std::move(v); }
    const std::optional<std::string>& loseRatio() const { return loseRatio_; }
    void setLoseRatio(std::optional<std::string> v) { loseRatio_ = std::move(v); }
    const std::optional<std::string>& brandId() const { return brandId_; }
    void setBrandId(std::optional<std::string> v) { brandId_ = std::move(v); }
    const std::optional<std::string>& brandName() const { return brandName_; }
    void setBrandName(std::optional<std::string> v) { brandName_ = std::move(v); }
    const std::optional<std::string>& brandLogo() const { return brandLogo_; }
    void setBrandLogo(std::optional<std::string> v) { brandLogo_ = std::move(v); }
    bool isOpenVanto() const { return isOpenVanto_; }
    void setIsOpenVanto(bool v) { isOpenVanto_ = v; }
    const std::optional<std::string>& serviceName() const { return serviceName_; }
    void setServiceName(std::optional<std::string> v) { serviceName_ = std::move(v); }
    const std::optional<std::string>& servicePhone() const { return servicePhone_; }
    void setServicePhone(std::optional<std::string> v) { servicePhone_ = std::move(v); }
    const std::optional<std::string>& serviceLogo() const { return serviceLogo_; }
    void setServiceLogo(std::optional<std::string> v) { serviceLogo_ = std::move(v); }
    const std::optional<std::string>& serviceUid() const { return serviceUid_; }
    void setServiceUid(std::optional<std::string> v) { serviceUid_ = std::move(v); }
    const std::optional<std::string>& serviceGid() const { return serviceGid_; }
    void setServiceGid(std::optional<std::string> v) { serviceGid_ = std::move(v); }

    // The server-key mapping ("seller_id", "service_id", ...).
    static const fnd::JsonMapping<KLAccountSellerItem>& jsonMapping();

    // Keyed archiving through the mapper's generic keyed coding: every property under its
    // own name ("sellerId", ..., "serviceGid"; an absent text as null).
    fnd::Json encodeWithCoder() const;
    // A seller made with the plain initialiser, then every property read back by its name;
    // null for an archive that is not a keyed object. What is missing keeps its initial value.
    static std::shared_ptr<KLAccountSellerItem> initWithCoder(const fnd::Json& coder);

private:
    std::optional<std::string> sellerId_;
    std::optional<std::string> sellerName_;
    std::optional<std::string> overage_;
    std::optional<std::string> loseMoneyRatio_;
    std::optional<std::string> keepMoneyRatio_;
    std::optional<std::string> loseMoney_;
    std::optional<std::string> keepMoney_;
    int32_t showMoneyType_ = 0;
    bool isRecharge_ = false;
    std::optional<std::string> keepRatio_;
    std::optional<std::string> loseRatio_;
    std::optional<std::string> brandId_;
    std::optional<std::string> brandName_;
    std::optional<std::string> brandLogo_;
    bool isOpenVanto_ = false;
    std::optional<std::string> serviceName_;
    std::optional<std::string> servicePhone_;
    std::optional<std::string> serviceLogo_;
    std::optional<std::string> serviceUid_;
    std::optional<std::string> serviceGid_;
};
