#pragma once
// A fixture for tests of the per-user store: each test starts signed in as one uid in
// its own fresh home, and leaves no open database or current account behind.
#include <cstdint>

#include "support/TestSupport.h"

namespace vs {

// A fixture for tests of opening and closing the stores themselves: each test starts and
// ends signed out with no database open, neither the per-user one nor the common one.
class StoreTestCase : public TestCase {
protected:
    void SetUp() override;
    void TearDown() override;

    // Closes the per-user database, drops the common one and clears the current account.
    static void reset();
    // Makes `uid` the current account and leaves an open per-user database as it is, as an
    // account change without a sign-out does.
    static void signIn(int32_t uid);
};

class SignedInTestCase : public TestCase {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes `uid` the current account (closing any per-user database first).
    static void signIn(int32_t uid);
    // Closes the per-user database and clears the current account.
    static void signOut();

    static constexpr int32_t kUid = 5;
};

}  // namespace vs
