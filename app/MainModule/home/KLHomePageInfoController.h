#pragma once
// Page 0 of the home page, the interpreter's dashboard: a pull-to-refresh scroll page with
// the header, the service panel and the order-taking button. The account is refreshed from
// the service each time the page is about to appear and on each pull; the button switches
// order taking with "translate.Interpreter.User.setiInterpreterOrder". Main thread only.
//
// A switch reply changes the account only while the account that asked is still the
// signed-in one (a reply after a sign-out or another sign-in is dropped); it still changes
// it when the page has gone meanwhile. A switch request that gets no reply ends at the
// request deadline with "请求超时，请稍后重试".
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/Button.h"
#include "ui/Layout.h"
#include "ui/RefreshComponent.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

class KLHomePageInfoView;
class KLHomePageContentView;

inline constexpr const char* kKLSetInterpreterOrderInterface = "translate.Interpreter.User.setiInterpreterOrder";

class KLHomePageInfoController : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    KLHomePageInfoController() = default;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void refreshData();
    void refreshUserInfo();
    void clickStartBtn();
    void reqForServiceStatus(uint64_t status);

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    std::function<void(ui::ScrollView&)> scrollCallback;

    std::shared_ptr<ui::ScrollView> scrollContainerView() const { return scrollContainerView_.lock(); }
    std::shared_ptr<KLHomePageInfoView> infoView() const { return infoView_.lock(); }
    std::shared_ptr<KLHomePageContentView> contentView() const { return contentView_.lock(); }
    std::shared_ptr<ui::Button> startBtn() const { return startBtn_.lock(); }
    std::shared_ptr<ui::RefreshHeader> refreshHeader() const { return header_.lock(); }

    // The texts shown after a switch (not localised).
    static constexpr const char* kStartedText = "已开始接单";
    static constexpr const char* kStoppedText = "已停止接单";

private:
    void setupViews();
    void updateButtonTitle();
    std::weak_ptr<KLHomePageInfoController> weakSelf();

    std::weak_ptr<ui::ScrollView> scrollContainerView_;
    std::weak_ptr<ui::View> content_;
    std::weak_ptr<KLHomePageInfoView> infoView_;
    std::weak_ptr<KLHomePageContentView> contentView_;
    std::weak_ptr<ui::Button> startBtn_;
    std::weak_ptr<ui::RefreshHeader> header_;
    // The order button's gap above, height and gap below: tightened on a screen too short
    // for the whole page, so the button and its title show without scrolling.
    ui::ConstraintPtr buttonTop_, buttonHeight_, buttonBottom_;
};
