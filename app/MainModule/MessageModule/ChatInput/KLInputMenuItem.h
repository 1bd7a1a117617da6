#pragma once
// One benefit chip of the input menu strip: a gift, traffic or coupons, received or not.
#include <cstdint>
#include <memory>
#include <string>

class KLInputMenuItem {
public:
    enum Type : uint64_t { Gift = 0, Traffic = 1, Coupons = 2 };

    static std::shared_ptr<KLInputMenuItem> make() { return std::make_shared<KLInputMenuItem>(); }

    uint64_t type() const { return type_; }
    void setType(uint64_t type) { type_ = type; }
    bool isSend() const { return isSend_; }
    void setIsSend(bool isSend) { isSend_ = isSend; }
    // 0: not received yet; any other value: received.
    uint64_t status() const { return status_; }
    void setStatus(uint64_t status) { status_ = status; }
    // Always follows the status ("未领", "已领", "已核销" above 1); a stored title is kept
    // but never shown, since the chip's width has to match what its status says.
    std::string title() const;
    void setTitle(const std::string& title) { storedTitle_ = title; }

private:
    uint64_t type_ = Gift;
    bool isSend_ = false;
    uint64_t status_ = 0;
    std::string storedTitle_;
};
