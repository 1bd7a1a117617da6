#pragma once
// A conversation partner, keyed by the partner's user id and the conversation id, with
// nickname, avatar and two pinyin search keys. Rows of "ContactListTable" in the
// per-user database.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Mapper.h"
#include "store/Store.h"
#include "KLContactProtocol.h"

class KLContactItem;
using KLContactList = std::vector<std::shared_ptr<KLContactItem>>;

class KLContactItem : public KLContactProtocol {
public:
    int64_t contactId() const override { return contactId_; }
    void setContactId(int64_t v) override { contactId_ = v; }
    int64_t groupId() const override { return groupId_; }
    void setGroupId(int64_t v) override { groupId_ = v; }
    const std::optional<std::string>& nickname() const override { return nickname_; }
    // Also recomputes both search keys from the new nickname.
    void setNickname(std::optional<std::string> v) override;
    // The search keys from the current nickname: full pinyin and initials.
    void setUserSearchPinYin();
    const std::optional<std::string>& avatarUrl() const override { return avatarUrl_; }
    void setAvatarUrl(std::optional<std::string> v) override { avatarUrl_ = std::move(v); }

    const std::optional<std::string>& phone() const { return phone_; }
    void setPhone(std::optional<std::string> v) { phone_ = std::move(v); }
    int32_t branchId() const { return branchId_; }
    void setBranchId(int32_t v) { branchId_ = v; }
    bool isDelete() const { return isDelete_; }
    void setIsDelete(bool v) { isDelete_ = v; }
    const std::optional<std::string>& mSearchPinYin() const { return mSearchPinYin_; }
    void setMSearchPinYin(std::optional<std::string> v) { mSearchPinYin_ = std::move(v); }
    const std::optional<std::string>& mSearchPinYinHead() const { return mSearchPinYinHead_; }
    void setMSearchPinYinHead(std::optional<std::string> v) { mSearchPinYinHead_ = std::move(v); }

    // The server-key mapping ("customer_uid" else "fid", "cs_id", "c_name", ...).
    static const fnd::JsonMapping<KLContactItem>& jsonMapping();

    // Table binding of "ContactListTable".
    static const store::Binding<KLContactItem>& tableBinding();
    struct Columns {
        static const store::Column& contactId();
        static const store::Column& groupId();
        static const store::Column& nickname();
        static const store::Column& phone();
        static const store::Column& branchId();
        static const store::Column& avatarUrl();
        static const store::Column& mSearchPinYin();
        static const store::Column& mSearchPinYinHead();
        static const std::vector<store::Column>& all();
        static const store::Column& any();
        static const store::Column* named(std::string_view name);
    };

private:
    int64_t contactId_ = 0;
    int64_t groupId_ = 0;
    std::optional<std::string> nickname_;
    std::optional<std::string> avatarUrl_;
    std::optional<std::string> phone_;
    int32_t branchId_ = 0;
    bool isDelete_ = false;
    std::optional<std::string> mSearchPinYin_;
    std::optional<std::string> mSearchPinYinHead_;
};
