// The application's installed open-URL handler takes incoming URLs in place of the delegate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/Application.h"

using namespace ui;

namespace {

struct UrlDelegate : ApplicationDelegate {
    std::vector<std::string> urls;
    bool openURL(Application&, const std::string& url, const fnd::Json&) override {
        urls.push_back(url);
        return true;
    }
};

// The shared application is a singleton, so it is reset first to drop any delegate or handler left
// by an earlier test.
TEST(OpenURLHandlerTest, InstalledHandlerTakesURLsUntilRemoved) {
    auto& app = Application::shared();
    app.resetForTesting();
    auto delegate = std::make_shared<UrlDelegate>();
    app.setDelegate(delegate);

    std::vector<std::string> handled;
    // The handler returns false and deliverURL passes that result back, so one false covers both
    // the return and the handled case; the delegate never sees the URL.
    app.setOpenURLHandler([&](const std::string& url, const fnd::Json& options) {
        handled.push_back(url + " " + options.value("source", ""));
        return false;
    });
    EXPECT_FALSE(app.deliverURL("demo://safepay/?resultStatus=9000", {{"source", "wallet"}}));
    EXPECT_EQ(handled, std::vector<std::string>{"demo://safepay/?resultStatus=9000 wallet"});
    EXPECT_TRUE(delegate->urls.empty());

    // Setting a null handler sends delivery back to the delegate, whose true becomes the result.
    app.setOpenURLHandler(nullptr);
    EXPECT_TRUE(app.deliverURL("demo://other"));
    EXPECT_EQ(delegate->urls, std::vector<std::string>{"demo://other"});

    app.setOpenURLHandler([](const std::string&, const fnd::Json&) { return true; });
    app.resetForTesting();  // forgets the handler with the delegate
    // With neither handler nor delegate left, delivery reports false.
    EXPECT_FALSE(app.deliverURL("demo://x"));
}

}  // namespace
