// Edition table and what the IM library is told at start-up.
#include "KLLoginHelper.h"
#include "KLUdpConfig.h"
#include "imlink/ConfigApi.h"
#include "support/TestSupport.h"

namespace {

// Each test may switch the edition or environment, so TearDown puts back edition 10 in environment
// 0. Later tests here rely on that: edition 10 gives project KL_RUX with environment "test".
class UdpConfigTest : public vs::TestCase {
protected:
    void TearDown() override {
        KLUdpConfig::configAppEnvironmentType(10, 0);
        vs::TestCase::TearDown();
    }
};

TEST_F(UdpConfigTest, EveryEditionSetsProjectIdAndTag) {
    // Each row gives an edition, the project name the library receives, and the project id and
    // tag. Editions 3 and 4 share KL_QMR but differ in id and tag, and editions 5, 7 and 10 share
    // KL_RUX.
    struct Row { uint64_t app; const char* project; const char* id; const char* tag; } rows[] = {
        {1, "KL_SELLER", "0", "plinthVip"}, {2, "KL_CUSTOM", "0", "plinthGuide"}, {3, "KL_QMR", "18", "qmr"},
        {4, "KL_QMR", "19", "wop"},         {5, "KL_RUX", "30", "rux"},           {6, "KL_TOVA", "28", "tova"},
        {7, "KL_RUX", "23", "rux"},         {8, "KL_QE", "32", "qe"},             {9, "KL_POLVENT", "34", "polvent"},
        {10, "KL_RUX", "44", "translate"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.app);
        KLUdpConfig::configAppEnvironmentType(r.app, 0);
        EXPECT_EQ(KLUdpConfig::currentApp(), r.app);
        EXPECT_EQ(im::ConfigApi::project(), r.project);
        EXPECT_EQ(KLUdpConfig::currentAppProjectId(), r.id);
        EXPECT_EQ(KLUdpConfig::currentAppProjectTag(), r.tag);
        // Configuring any edition resets the library's agent to the one the login helper builds
        // for uid 0 and an empty session.
        EXPECT_EQ(im::ConfigApi::userAgent(), KLLoginHelper::resetReqUseragentWithUidSession_id(0, ""));
    }
}

TEST_F(UdpConfigTest, UnknownEditionKeepsProjectButSetsEnvironmentAndAgent) {
    // Edition 3 is set first so the kept project, id and tag are known values.
    KLUdpConfig::configAppEnvironmentType(3, 0);
    // The apps 0 and 11 fall outside the table's 1 to 10. Each is still recorded as the current
    // app, but the edition-3 project, id and tag stay. Environment 1 still turns into "release",
    // and the agent is rebuilt from the kept tag "qmr" and id "18".
    for (uint64_t app : {0u, 11u}) {
        KLUdpConfig::configAppEnvironmentType(app, 1);
        EXPECT_EQ(KLUdpConfig::currentApp(), app);
        EXPECT_EQ(im::ConfigApi::project(), "KL_QMR");
        EXPECT_EQ(KLUdpConfig::currentAppProjectId(), "18");
        EXPECT_EQ(KLUdpConfig::currentAppProjectTag(), "qmr");
        EXPECT_EQ(im::ConfigApi::env(), "release");
        EXPECT_EQ(im::ConfigApi::userAgent().rfind("PlinthReqUAID/qmr/18/", 0), 0u);
    }
}

TEST_F(UdpConfigTest, EnvironmentOneIsReleaseEverythingElseTest) {
    // Only environment 1 maps to "release"; both 0 and 2 give "test".
    KLUdpConfig::configAppEnvironmentType(1, 1);
    EXPECT_EQ(im::ConfigApi::env(), "release");
    KLUdpConfig::configAppEnvironmentType(10, 0);
    EXPECT_EQ(im::ConfigApi::env(), "test");
    KLUdpConfig::configAppEnvironmentType(10, 2);
    EXPECT_EQ(im::ConfigApi::env(), "test");
}

TEST_F(UdpConfigTest, AppEditionGivesAnonymousAgentWithEmptySessionAndUid) {
    KLUdpConfig::configAppEnvironmentType(10, 0);
    EXPECT_EQ(im::ConfigApi::project(), "KL_RUX");
    EXPECT_EQ(im::ConfigApi::env(), "test");
    // The expected agent is built from the helper's device name and version, so it does not depend
    // on the machine. Tag "translate" and id "44" lead it, and it ends in "/0/".
    EXPECT_EQ(im::ConfigApi::userAgent(), "PlinthReqUAID/translate/44/" + KLLoginHelper::currentDeviceName() +
                                              "//IOS/" + KLLoginHelper::currentVersion() + "/0/");
}

TEST_F(UdpConfigTest, SetupsReachTheLibrary) {
    KLUdpConfig::setupUid(42);
    KLUdpConfig::setupCookie("session_id=s");
    KLUdpConfig::setupUserAgent("UA");
    EXPECT_EQ(im::ConfigApi::uid(), 42u);
    EXPECT_EQ(im::ConfigApi::cookie(), "session_id=s");
    EXPECT_EQ(im::ConfigApi::userAgent(), "UA");
    // Setting uid 0 and an empty cookie reaches the library too, rather than being skipped as
    // unset.
    KLUdpConfig::setupUid(0);
    KLUdpConfig::setupCookie("");
    EXPECT_EQ(im::ConfigApi::uid(), 0u);
    EXPECT_EQ(im::ConfigApi::cookie(), "");
}

}  // namespace
