#pragma once
// The only way the app reads and writes "AccountTable" in the common database: one row per
// uid that ever signed in on this device. Stateless class operations, one statement each.
#include <memory>

#include "KLAccount.h"

class KLAccountDBHelper {
public:
    // Writes every column, replacing the row of the same uid (sign-in and sign-out).
    static bool insertOrReplaceAccount(const std::shared_ptr<KLAccount>& account);
    // Writes the profile and dashboard columns (gender, nickname, phone, avatarUrl, balance,
    // serviceNumber, serviceDuration, serviceIncome, serviceStatus) of the row of the
    // account's uid; the stored sessionId, loginTime and isLogin stay. No row is a success
    // that changes nothing.
    static bool updateAccountInfo(const std::shared_ptr<KLAccount>& account);
    // The first row with isLogin = 1, or nil.
    static std::shared_ptr<KLAccount> selectLoginAccount();
    // The row with the latest loginTime, or nil.
    static std::shared_ptr<KLAccount> selectLastLoginAccount();
};
