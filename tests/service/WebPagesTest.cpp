// The service's own web pages over HTTP: the language each request gets, and that every
// page of every language is there with its title.
#include <gtest/gtest.h>

#include "TestHttp.h"
#include "service/LocalService.h"
#include "support/TestSupport.h"

namespace {

// Each test gets a freshly started local service. Its pages are fetched over real HTTP.
class WebPages : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        ASSERT_TRUE(service.start());
    }
    // The service is stopped before the base teardown runs.
    void TearDown() override {
        service.stop();
        vs::TestCase::TearDown();
    }
    svc::LocalService service;
};

TEST_F(WebPages, LanguageComesFromTheParameterThenAcceptLanguageElseChinese) {
    struct Case {
        const char* name;
        std::string query;
        std::string acceptLanguage;
        std::string want;
    };
    // Each case gives a query, an Accept-Language header and the expected language. For "fr-FR,
    // en-GB;q=0.8", fr is unknown, so en is chosen. For "?lang=de" with header "th", the unknown
    // parameter is ignored and th wins. When nothing is known, the result falls back to zh.
    const Case cases[] = {
        {"nothing asked", "", "", "zh"},
        {"header", "", "th-TH,th;q=0.9,en;q=0.5", "th"},
        {"first known tag of the header", "", "fr-FR, en-GB;q=0.8", "en"},
        {"parameter over header", "?lang=en", "th", "en"},
        {"unknown parameter falls to the header", "?lang=de", "th", "th"},
        {"nothing known", "", "fr, de", "zh"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> h;
        // An empty string means the header is left out entirely, not sent empty.
        if (!c.acceptLanguage.empty()) h["Accept-Language"] = c.acceptLanguage;
        auto r = vs::httpFetch("GET", service.httpBase() + "/mobile/H5/index.html" + c.query, h);
        EXPECT_EQ(r.status, 200) << c.name;
        // The chosen language has to appear both in the Content-Language header and in the page's
        // html lang attribute.
        EXPECT_EQ(r.headers["content-language"], c.want) << c.name;
        EXPECT_NE(r.body.find("<html lang=\"" + c.want + "\""), std::string::npos) << c.name;
    }
}

TEST_F(WebPages, EveryPageIsThereInEveryLanguage) {
    struct Case {
        const char* path;
        const char* lang;
        const char* title;
    };
    // Each case pairs a page and a language with a title that must appear in the body. Some pages
    // are checked for several titles.
    const Case cases[] = {
        {"/mobile/H5/index.html", "zh", "Vesparin用户协议"},       {"/mobile/H5/index.html", "zh", "隐私政策"},
        {"/mobile/H5/index.html", "zh", "注销账号"},               {"/mobile/embedded/index.html", "zh", "推荐给朋友"},
        {"/mobile/H5/index.html", "en", "Privacy Policy"},         {"/mobile/H5/index.html", "en", "Close Account"},
        {"/mobile/embedded/index.html", "en", "Recommend to a Friend"},
        {"/mobile/H5/index.html", "th", "นโยบายความเป็นส่วนตัว"}, {"/mobile/embedded/index.html", "th", "แนะนำให้เพื่อน"},
    };
    for (const auto& c : cases) {
        auto r = vs::httpFetch("GET", service.httpBase() + c.path + "?lang=" + c.lang);
        EXPECT_EQ(r.status, 200) << c.path;
        // Every page has to be served as UTF-8 HTML, because the titles include Chinese and Thai
        // text.
        EXPECT_EQ(r.headers["content-type"], "text/html; charset=utf-8");
        EXPECT_NE(r.body.find(c.title), std::string::npos) << c.path << " " << c.lang << " " << c.title;
    }
    // Only the embedded page talks to the app.
    EXPECT_NE(vs::httpFetch("GET", service.httpBase() + "/mobile/embedded/index.html").body.find("vsBridge"), std::string::npos);
    // No lang parameter is given here, so this checks the default-language H5 page.
    EXPECT_EQ(vs::httpFetch("GET", service.httpBase() + "/mobile/H5/index.html").body.find("vsBridge"), std::string::npos);
    // The page accepts only reads: a POST is refused with 405. An unknown file under the same
    // folder returns 404.
    EXPECT_EQ(vs::httpFetch("POST", service.httpBase() + "/mobile/H5/index.html", {}, "x").status, 405);
    EXPECT_EQ(vs::httpFetch("GET", service.httpBase() + "/mobile/H5/other.html").status, 404);
}

}  // namespace
