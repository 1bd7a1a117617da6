#include "KLContactListDBHelper.h"

#include <functional>

#include "KLDatabaseManager.h"

namespace {

using C = KLContactItem::Columns;
using B = KLContactListBranchItem::Columns;
using ContactTable = store::Table<KLContactItem>;
using BranchTable = store::Table<KLContactListBranchItem>;

// Runs `body` in one transaction on the per-user database, with the table taken from that
// same database; rolls back when `body` fails.
template <class T>
bool inTransaction(const char* tableName, const std::function<bool(store::Table<T>&)>& body) {
    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    if (!db) return false;
    return db->withTransaction([&] {
        auto table = db->table<T>(tableName);
        return table && body(*table);
    });
}

}  // namespace

// ---- Contacts

bool KLContactListDBHelper::insertOrReplaceContact(const std::shared_ptr<KLContactItem>& contact) {
    auto table = KLDatabaseManager::userTableOfContactList();
    return contact && table && table->insertOrReplace(*contact);
}

std::shared_ptr<KLContactItem> KLContactListDBHelper::selectContactWithGroupIdContactId(int64_t groupId,
                                                                                       int64_t contactId) {
    auto table = KLDatabaseManager::userTableOfContactList();
    if (!table) return nullptr;
    return table->selectFirst(store::Query(C::groupId() == groupId && C::contactId() == contactId));
}

bool KLContactListDBHelper::insertContactList(const KLContactList& contacts) {
    auto table = KLDatabaseManager::userTableOfContactList();
    return table && table->insertOrReplace(contacts);
}

KLContactList KLContactListDBHelper::selectContactList() {
    auto table = KLDatabaseManager::userTableOfContactList();
    if (!table) return {};
    return table->select().value_or(KLContactList());
}

bool KLContactListDBHelper::deleteContactList() {
    auto table = KLDatabaseManager::userTableOfContactList();
    return table && table->remove();
}

bool KLContactListDBHelper::deleteContactListWithList(const KLContactList& contacts) {
    return inTransaction<KLContactItem>(KLDatabaseManager::kContactListTable, [&](ContactTable& table) {
        for (const auto& c : contacts) {
            if (!c || !table.remove(C::contactId() == c->contactId())) return false;
        }
        return true;
    });
}

// ---- Branches

bool KLContactListDBHelper::insertBranch(const std::shared_ptr<KLContactListBranchItem>& branch) {
    if (!branch) return false;
    return inTransaction<KLContactListBranchItem>(KLDatabaseManager::kContactBranchTable, [&](BranchTable& table) {
        return table.remove(B::branchId() == int64_t{branch->branchId()}) && table.insertOrReplace(*branch);
    });
}

bool KLContactListDBHelper::insertContactBranchs(const KLContactListBranchList& branches) {
    return inTransaction<KLContactListBranchItem>(KLDatabaseManager::kContactBranchTable, [&](BranchTable& table) {
        return table.remove() && table.insert(branches);
    });
}

bool KLContactListDBHelper::updateBranchSelected(const std::shared_ptr<KLContactListBranchItem>& branch) {
    if (!branch) return false;
    return inTransaction<KLContactListBranchItem>(KLDatabaseManager::kContactBranchTable, [&](BranchTable& table) {
        KLContactListBranchItem none;
        none.setIsSelected(false);
        return table.update({B::isSelected()}, none) &&
               table.update({B::isSelected()}, *branch, B::branchId() == int64_t{branch->branchId()});
    });
}

KLContactListBranchList KLContactListDBHelper::selectContactBranchs() {
    auto table = KLDatabaseManager::userTableOfContactBranch();
    if (!table) return {};
    return table->select(store::Query().orderBy({B::sort().desc()})).value_or(KLContactListBranchList());
}

std::shared_ptr<KLContactListBranchItem> KLContactListDBHelper::selectBranchWithBranchId(int32_t branchId) {
    auto table = KLDatabaseManager::userTableOfContactBranch();
    return table ? table->selectFirst(store::Query(B::branchId() == int64_t{branchId})) : nullptr;
}

bool KLContactListDBHelper::deleteContactBranchs() {
    auto table = KLDatabaseManager::userTableOfContactBranch();
    return table && table->remove();
}

bool KLContactListDBHelper::deleteBranchWithBranchId(int32_t branchId) {
    auto table = KLDatabaseManager::userTableOfContactBranch();
    return table && table->remove(B::branchId() == int64_t{branchId});
}
