#pragma once
// The only way the app reads and writes "ContactListTable" (conversation partners, one row
// per partner and conversation) and "ContactBranchTable" (contact branches) in the per-user
// database. Stateless class operations; while signed out every write returns false, every
// record lookup nil and every list read an empty list.
#include <cstdint>
#include <memory>

#include "KLContactItem.h"
#include "KLContactListBranchItem.h"

class KLContactListDBHelper {
public:
    // ---- Contacts
    // Inserts the contact, replacing the row of the same (contactId, groupId).
    static bool insertOrReplaceContact(const std::shared_ptr<KLContactItem>& contact);
    // The stored partner `contactId` of conversation `groupId`, or nil.
    static std::shared_ptr<KLContactItem> selectContactWithGroupIdContactId(int64_t groupId, int64_t contactId);
    // One transaction: every contact inserted or replaced, or none.
    static bool insertContactList(const KLContactList& contacts);
    // Every stored contact, in table order.
    static KLContactList selectContactList();
    static bool deleteContactList();
    // One transaction: each listed partner (by contactId) removed from every conversation;
    // all or nothing. An empty list succeeds and changes nothing.
    static bool deleteContactListWithList(const KLContactList& contacts);

    // ---- Branches. The two-statement writes run in one transaction, so a failed second
    // statement leaves the branches as they were.
    // Replaces the branch of the item's branchId.
    static bool insertBranch(const std::shared_ptr<KLContactListBranchItem>& branch);
    // Replaces every stored branch with the given ones (a repeated branchId fails the whole).
    static bool insertContactBranchs(const KLContactListBranchList& branches);
    // Unselects every branch, then gives the item's branch the item's isSelected.
    static bool updateBranchSelected(const std::shared_ptr<KLContactListBranchItem>& branch);
    // Every branch, highest sort first.
    static KLContactListBranchList selectContactBranchs();
    static std::shared_ptr<KLContactListBranchItem> selectBranchWithBranchId(int32_t branchId);
    static bool deleteContactBranchs();
    static bool deleteBranchWithBranchId(int32_t branchId);
};
