#pragma once
// A fixture for tests of the per-user store: each test starts signed in as one uid in
// its own fresh home, and leaves no open database or current account behind.
#include <cstdint>

#include "support/TestSupport.h"

namespace vs {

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
