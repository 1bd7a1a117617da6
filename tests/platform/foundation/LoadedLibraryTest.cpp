// Libraries opened on first use: every thread that asks first gets the one opening, a set
// that cannot be opened says which library and why (and stays unopened), and what is
// looked up is the library's own function.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "foundation/LoadedLibrary.h"

namespace {

TEST(LoadedLibrary, OpensOnceForAllThreadsAndFindsTheLibrarysFunctions) {
    const fnd::LoadedLibrary lib("libm", "test", {"libm.so.6"});
    std::vector<std::thread> threads;
    std::vector<void*> found(8);
    for (size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([&, i] { found[i] = lib.load() ? lib.symbol("cos") : nullptr; });
    for (auto& t : threads) t.join();
    for (void* f : found) EXPECT_EQ(f, found[0]);
    ASSERT_NE(found[0], nullptr);
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(found[0])(0.0), 1.0);
    EXPECT_TRUE(lib.loadError().empty());
}

TEST(LoadedLibrary, AMissingLibraryIsNamedAndTheSetStaysUnopened) {
    // The first of the set opens; the second does not exist: the set as a whole fails.
    const fnd::LoadedLibrary lib("Nothing", "test", {"libm.so.6", "libvs-not-installed.so.1"});
    EXPECT_FALSE(lib.load());
    EXPECT_FALSE(lib.load());
    EXPECT_EQ(lib.loadError().rfind("cannot load Nothing: ", 0), 0u) << lib.loadError();
    EXPECT_NE(lib.loadError().find("libvs-not-installed.so.1"), std::string::npos) << lib.loadError();
    EXPECT_DEATH(lib.symbol("cos"), "Nothing has no cos: cannot load Nothing");
}

}  // namespace
