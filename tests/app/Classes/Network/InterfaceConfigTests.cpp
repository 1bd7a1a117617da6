// Web page addresses: built from the host on first read, then kept.
#include <functional>

#include "KLInterfaceConfig.h"
#include "support/TestSupport.h"

namespace {

class InterfaceConfigTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        KLInterfaceConfig::shared().reset();
        KLInterfaceConfig::shared().setHostUrl("https://h.example");
    }
    void TearDown() override {
        KLInterfaceConfig::shared().reset();
        vs::TestCase::TearDown();
    }
};

TEST_F(InterfaceConfigTest, EveryPageAddress) {
    auto& c = KLInterfaceConfig::shared();
    // Each row pairs a getter with the path it must append to the host.
    struct Row { std::function<std::string()> get; const char* path; } rows[] = {
        {[&] { return c.userProtocolUrl(); }, "/mobile/H5/index.html#/pages/other/agreement"},
        {[&] { return c.logoutUrl(); }, "/mobile/H5/index.html#/pages/other/log_off"},
        {[&] { return c.privacyUrl(); }, "/mobile/H5/index.html#/pages/other/privacy"},
        {[&] { return c.recommendlUrl(); }, "/mobile/embedded/index.html#/pages/other/recommend"},
        {[&] { return c.stepUrl(); }, "/mobile/embedded/index.html#/pages/other/step"},
        {[&] { return c.rankUrl(); }, "/mobile/embedded/index.html#/pages/other/rank"},
        {[&] { return c.ruleUrl(); }, "/mobile/embedded/index.html#/pages/other/issue_bill"},
        {[&] { return c.reviewUrl(); }, "/mobile/embedded/index.html#/pages/other/examine"},
        {[&] { return c.questionUrl(); }, "/mobile/embedded/index.html#/pages/other/problem"},
        {[&] { return c.helpUrl(); }, "/mobile/embedded/index.html#/pages/other/help_center"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.get(), std::string("https://h.example") + r.path);
}

TEST_F(InterfaceConfigTest, BuiltAddressIgnoresLaterHostChange) {
    auto& c = KLInterfaceConfig::shared();
    // privacy is built and kept before the host changes, while step is first read afterwards and
    // uses the new host.
    const std::string privacy = c.privacyUrl();
    c.setHostUrl("https://other.example");
    EXPECT_EQ(c.privacyUrl(), privacy);
    EXPECT_EQ(c.stepUrl(), "https://other.example/mobile/embedded/index.html#/pages/other/step");
}

TEST_F(InterfaceConfigTest, ClearedAddressRebuildsWithCurrentHost) {
    auto& c = KLInterfaceConfig::shared();
    // This read builds and keeps the logout address.
    c.logoutUrl();
    c.setHostUrl("https://new.example");
    // An empty value clears the kept address, so the next read rebuilds it from the current host;
    // a non-empty value is returned as set.
    c.setLogoutUrl("");
    EXPECT_EQ(c.logoutUrl(), "https://new.example/mobile/H5/index.html#/pages/other/log_off");
    c.setLogoutUrl("https://fixed/page");
    EXPECT_EQ(c.logoutUrl(), "https://fixed/page");
}

TEST(InterfaceConfigDefaults, HostHasSchemeAndNoTrailingSlash) {
    // Paths start with '/', so the host needs a scheme and no trailing slash to join them cleanly.
    const std::string host = kKLWebHostUrl;
    EXPECT_EQ(host.rfind("https://", 0), 0u);
    EXPECT_NE(host.back(), '/');
}

}  // namespace
