/*
 * Reads and writes the account table held by KLDatabaseManager's common database. Each method
 * fetches the table, returns false or nullptr when the table or the account is missing, and
 * otherwise runs exactly one table call.
 */
#include "KLAccountDBHelper.h"

#include "KLDatabaseManager.h"

namespace {
using C = KLAccount::Columns;
}

bool KLAccountDBHelper::insertOrReplaceAccount(const std::shared_ptr<KLAccount>& account) {
    auto table = KLDatabaseManager::commonTableOfAccount();
    // The check short-circuits, so a null account or a missing table returns false without
    // touching the table.
    return account && table && table->insertOrReplace(*account);
}

bool KLAccountDBHelper::updateAccountInfo(const std::shared_ptr<KLAccount>& account) {
    auto table = KLDatabaseManager::commonTableOfAccount();
    if (!account || !table) return false;
    // Only the listed columns are written, and only on the row whose uid matches the account's.
    return table->update({C::gender(), C::nickname(), C::phone(), C::avatarUrl(), C::balance(), C::serviceNumber(),
                          C::serviceDuration(), C::serviceIncome(), C::serviceStatus()},
                         *account, C::uid() == int64_t{account->uid()});
}

std::shared_ptr<KLAccount> KLAccountDBHelper::selectLoginAccount() {
    auto table = KLDatabaseManager::commonTableOfAccount();
    return table ? table->selectFirst(store::Query(C::isLogin() == int64_t{1})) : nullptr;
}

std::shared_ptr<KLAccount> KLAccountDBHelper::selectLastLoginAccount() {
    auto table = KLDatabaseManager::commonTableOfAccount();
    // The rows are sorted newest loginTime first and the top one is taken, whatever its isLogin
    // value.
    return table ? table->selectFirst(store::Query().orderBy({C::loginTime().desc()})) : nullptr;
}
