#pragma once
// A web page of the service inside the app (agreement and privacy pages, routed pages,
// links from chat text). It loads `url` once its view has loaded and the web user agent
// is ready, shows a 1-point progress bar and the page's title, lets the page go back
// through the script bridge ("klWebJSMethodOfNavBack"), turns "tel:" links into the
// call prompt, keeps new-window links in the same view and shows the no-network
// placeholder with tap-to-retry when a load fails.
//
// The signed-in session goes only to the service's own web host (KLServiceHost decides,
// for every navigation: the first load, links, new windows, redirects and frames): the
// "Cookie" header of the first request, the document-start cookie script (main frame
// only) and the web user agent that carries the session. Pages on any other host get none
// of these and an agent without the session; a redirect away from the service host is
// loaded again without the first request's cookie header, and a page that carries the
// session loads no frame from another host (the agent is the page's, frames included).
// Before sign-in there is no cookie at all.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/HttpClient.h"
#include "ui/ProgressView.h"
#include "ui/WebScriptBridge.h"
#include "ui/WebView.h"
#include "ui/ViewController.h"

inline constexpr const char* kKLWebNavBackHandlerName = "klWebJSMethodOfNavBack";
inline constexpr const char* kKLWebSessionCookieName = "kl_plinth_login_sid";

class KLWebViewController : public ui::ViewController,
                            public ui::WebNavigationDelegate,
                            public ui::WebUIDelegate,
                            public ui::ScrollViewDelegate {
public:
    KLWebViewController() = default;
    ~KLWebViewController() override;

    const std::optional<std::string>& url() const { return url_; }
    void setUrl(std::optional<std::string> url) { url_ = std::move(url); }
    bool isShareEnable() const { return isShareEnable_; }
    void setIsShareEnable(bool on) { isShareEnable_ = on; }

    const std::shared_ptr<ui::WebScriptBridge>& jsBridge() const { return jsBridge_; }
    // Made on first use.
    std::shared_ptr<ui::WebView> webView();
    std::shared_ptr<ui::ProgressView> topProgressView();
    // The request the retry loads: the first one, then each allowed main-frame navigation.
    const std::optional<net::HttpRequest>& request() const { return request_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void navGoBack();
    void showFailPlaceholderWithError(const ui::WebError& error);

    // Navigation and UI delegate.
    void decidePolicyForNavigationAction(ui::WebView& webView, const ui::NavigationAction& action,
                                         std::function<void(ui::NavigationActionPolicy)> decisionHandler) override;
    void didFailProvisionalNavigation(ui::WebView& webView, uint64_t navigation, const ui::WebError& error) override;
    void didFailNavigation(ui::WebView& webView, uint64_t navigation, const ui::WebError& error) override;
    std::shared_ptr<ui::WebView> createWebView(ui::WebView& webView, const ui::WebViewConfiguration& configuration,
                                               const ui::NavigationAction& action,
                                               const ui::WindowFeatures& features) override;

    static void registerPage();
    // A page of the service's web host asks for `lang` ("lang" in its query, before any
    // fragment, replacing one it had); any other address is left as it is.
    static std::string addressInLanguage(const std::string& url, const std::string& lang);

private:
    void userAgentReady(const std::string& sessionAgent);
    void progressChanged(double progress);
    // The cookie script and agent for a main-frame page at `url`.
    void applySessionFor(const std::string& url);

    std::optional<std::string> url_;
    bool isShareEnable_ = false;
    std::shared_ptr<ui::WebScriptBridge> jsBridge_;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::ProgressView> topProgressView_;
    std::optional<net::HttpRequest> request_;
    std::vector<uint64_t> observers_;
    int32_t uid_ = 0;
    std::string sessionId_;
    std::string sessionAgent_, plainAgent_;
    bool pageCarriesSession_ = false;
};
