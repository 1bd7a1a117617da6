/*
 * Declares the branch record. It has four scalar fields that both the server mapping and the table
 * binding cover, plus a list of contacts that only the server mapping fills. Columns offers one
 * store column for each bound field, along with lookups over all of them.
 */
#pragma once
// A contact branch (a named group of contacts); rows of "ContactBranchTable" in the
// per-user database.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Mapper.h"
#include "store/Store.h"
#include "KLContactItem.h"

class KLContactListBranchItem;
using KLContactListBranchList = std::vector<std::shared_ptr<KLContactListBranchItem>>;

class KLContactListBranchItem {
public:
    int32_t branchId() const { return branchId_; }
    void setBranchId(int32_t v) { branchId_ = v; }
    const std::optional<std::string>& branchName() const { return branchName_; }
    void setBranchName(std::optional<std::string> v) { branchName_ = std::move(v); }
    int32_t sort() const { return sort_; }
    void setSort(int32_t v) { sort_ = v; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool v) { isSelected_ = v; }
    // The branch's contacts in memory; never stored.
    std::vector<std::shared_ptr<KLContactItem>>& contactList() { return contactList_; }
    const std::vector<std::shared_ptr<KLContactItem>>& contactList() const { return contactList_; }
    // Replaces the whole list; the non-const contactList() overload lets callers edit it in place
    // instead.
    void setContactList(std::vector<std::shared_ptr<KLContactItem>> v) { contactList_ = std::move(v); }

    // The server-key mapping ("sg_id", "gname", "sort").
    static const fnd::JsonMapping<KLContactListBranchItem>& jsonMapping();

    // Table binding of "ContactBranchTable".
    static const store::Binding<KLContactListBranchItem>& tableBinding();
    struct Columns {
        static const store::Column& branchId();
        static const store::Column& branchName();
        static const store::Column& sort();
        static const store::Column& isSelected();
        static const std::vector<store::Column>& all();
        static const store::Column& any();
        static const store::Column* named(std::string_view name);
    };

private:
    // The table's primary key, and 0 until set, so branches never given an id share one key.
    int32_t branchId_ = 0;
    std::optional<std::string> branchName_;
    int32_t sort_ = 0;
    bool isSelected_ = false;
    // Shared pointers, so a contact listed here may also be held elsewhere; the table binding does
    // not restore this list.
    std::vector<std::shared_ptr<KLContactItem>> contactList_;
};
