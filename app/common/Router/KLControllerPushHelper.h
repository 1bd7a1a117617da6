#pragma once
// The page router and the one place that finds the page on screen. No state: every
// operation reads the live controller hierarchy. Main thread only.
//
// Route dictionaries {"page", "key1"} come from tapped pushes and notice links. Fixed
// routes: "wop://index" (home stack to its root, tab 0), "wop://webview" (a web page for
// the address in "key1", only when KLServiceHost trusts it: https on the service's web or
// file host; any other address completes (NO, nil) and is logged), "wop://customers" (nothing), "wop://recommend/list"
// (tab 1), "wop://personal" (tab 3); any other text names a page class, built only when
// it is registered with KLPageRegistry. A "page" that is not text counts as missing.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "ui/NavigationController.h"
#include "ui/View.h"
#include "ui/ViewController.h"

class KLContactItem;
class DVMT_BaseChatController;

using KLPushTargetCompletion = std::function<void(bool success, std::shared_ptr<ui::ViewController> target)>;

inline constexpr const char* kKLCallPhoneInterface = "qmr.VirtualPhone.callPhone";
inline constexpr const char* kKLBadPhoneNumberMessage = "电话号码异常，请重新登录后重试";

class KLControllerPushHelper {
public:
    // The root of the application delegate's window (the key window's while the app has no
    // delegate window yet).
    static std::shared_ptr<ui::ViewController> currentRootViewCtl();
    static std::shared_ptr<ui::ViewController> getCurrentDisplayCtl();
    static std::shared_ptr<ui::ViewController> getFirstPresentCtl();
    static std::shared_ptr<ui::ViewController> _topViewController(const std::shared_ptr<ui::ViewController>& vc);
    static std::shared_ptr<ui::ViewController> getTopPresentCtl();
    static std::shared_ptr<ui::ViewController> _topPresentViewController(const std::shared_ptr<ui::ViewController>& vc);
    static std::shared_ptr<ui::ViewController> getTopDisplayCtl();

    // Reuses the first chat page of the stack (popping what lies above it) or opens a new
    // one, pushed or in place of the top page.
    static std::shared_ptr<DVMT_BaseChatController> chatViewCtlWithContactItemNavCtlRemoveCurrentCtl(
        const std::shared_ptr<KLContactItem>& contact, const std::shared_ptr<ui::NavigationController>& nav,
        bool removeCurrentCtl);
    // Null, opening nothing, while the seller info names no service contact (uid <= 0).
    static std::shared_ptr<DVMT_BaseChatController> chatViewCtlForCustomerWithNavCtlRemoveCurrentCtl(
        const std::shared_ptr<ui::NavigationController>& nav, bool removeCurrentCtl);

    // The completion runs at most once, before this returns.
    static void getTargetControllerWithPushInfoCompletionHandler(const fnd::Json& pushInfo,
                                                                 const KLPushTargetCompletion& completion);
    // Ignored while signed out or while anything is presented.
    static void pushControllerWithPushParamer(const fnd::Json& pushInfo);
    static bool presentLoginControllerPresentCompletion(const std::shared_ptr<ui::ViewController>& presenter,
                                                        std::function<void()> completion);

    static void reqForVirtualPhoneWithContactIdSuperView(const fnd::Json& contactId,
                                                         const std::shared_ptr<ui::View>& superView);
    // A missing, empty or non-text number shows the bad-number message and opens nothing.
    static void displayCallWithTel(const fnd::Json& tel);
    static std::vector<std::string> checkHasOwnApp();
};
