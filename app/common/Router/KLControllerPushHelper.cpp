/*
 * Finds the page on screen by walking the live controller tree from the window's root, and routes
 * push dictionaries, chat openings, the login sheet and calls from there. Tab bars descend into
 * their selected controller, and navigation stacks into their top page. Presented controllers are
 * followed separately from the key window's root. Routing either switches tabs itself or hands a
 * built page to a completion, which pushControllerWithPushParamer pushes onto the current page's
 * stack. The phone request keeps only a weak hold on its view and ends the activity indicator it
 * started on every reply.
 */
#include "KLControllerPushHelper.h"

#include <algorithm>
#include <cctype>

#include "DVMT_BaseChatController.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLLoginAccountController.h"
#include "KLPageRegistry.h"
#include "KLRequestDeadline.h"
#include "KLServiceHost.h"
#include "KLUdpNetwork.h"
#include "KLWebViewController.h"
#include "foundation/Logger.h"
#include "foundation/MainThread.h"
#include "foundation/Scrub.h"
#include "ui/Application.h"
#include "ui/TabBarController.h"
#include "ui/View+KLProgressHUD.h"
#include "ui/ViewController+KLBaseKit.h"
#include "ui/Window.h"

namespace {

// Chat type given to every chat page this router opens or reuses.
constexpr int64_t kRouterChatType = 1;

std::shared_ptr<ui::ViewController> keyWindowRoot() {
    auto window = ui::Application::shared().keyWindow();
    return window ? window->rootViewController() : nullptr;
}

// A missing account or a uid of 0 or below counts as signed out.
bool isSignedIn() {
    auto account = KLAccountManager::currentAccount();
    return account && account->uid() > 0;
}

// The selected stack back to its root without animation, then the tab (an index the tab
// bar does not have leaves the selection as it is).
void popSelectedAndSelect(ui::TabBarController& tabs, size_t index) {
    // Only a navigation stack is popped; any other selected controller is left as it is before the
    // tab changes.
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tabs.selectedViewController()))
        nav->popToRootViewController(false);
    tabs.setSelectedIndex(index);
}

// Bytes are read as unsigned, so any UTF-8 multi-byte character fails; an empty string passes.
bool isAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80; });
}

std::string trimmed(std::string s) {
    // The unsigned char cast keeps std::isspace defined for bytes above 0x7F. An all-space string
    // ends empty because the first erase removes everything.
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), space));
    s.erase(std::find_if_not(s.rbegin(), s.rend(), space).base(), s.end());
    return s;
}

}  // namespace

std::shared_ptr<ui::ViewController> KLControllerPushHelper::currentRootViewCtl() {
    auto delegate = ui::Application::shared().delegate();
    auto window = delegate ? delegate->window() : nullptr;
    if (window) return window->rootViewController();
    return keyWindowRoot();
}

// Ignores presented controllers. A tab root gives its selected page, or that stack's top; a
// navigation root gives its top; any other root, or none, gives null.
std::shared_ptr<ui::ViewController> KLControllerPushHelper::getCurrentDisplayCtl() {
    fnd::assertMainThread("KLControllerPushHelper::getCurrentDisplayCtl");
    auto root = currentRootViewCtl();
    if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root)) {
        auto selected = tabs->selectedViewController();
        if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(selected)) return nav->topViewController();
        return selected;
    }
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root)) return nav->topViewController();
    return nullptr;
}

// Looks one level only: what the key window's root presents, or that stack's top page.
std::shared_ptr<ui::ViewController> KLControllerPushHelper::getFirstPresentCtl() {
    auto root = keyWindowRoot();
    auto presented = root ? root->presentedViewController() : nullptr;
    if (!presented) return nullptr;
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(presented)) return nav->topViewController();
    return presented;
}

// Recurses until a controller is neither a stack nor a tab bar. For example, tabs with selected
// stack [A, B], where B is a plain page, gives B. An empty stack, or a tab bar with nothing
// selected, returns itself.
std::shared_ptr<ui::ViewController> KLControllerPushHelper::_topViewController(
    const std::shared_ptr<ui::ViewController>& vc) {
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(vc)) {
        auto top = nav->topViewController();
        return top ? _topViewController(top) : vc;
    }
    if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(vc)) {
        auto selected = tabs->selectedViewController();
        return selected ? _topViewController(selected) : vc;
    }
    return vc;
}

// For stacks, tab bars and plain pages it returns what _topViewController returns.
std::shared_ptr<ui::ViewController> KLControllerPushHelper::_topPresentViewController(
    const std::shared_ptr<ui::ViewController>& vc) {
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(vc)) {
        auto top = nav->topViewController();
        return top ? _topViewController(top) : vc;
    }
    if (std::dynamic_pointer_cast<ui::TabBarController>(vc)) return _topViewController(vc);
    return vc;
}

// Each round takes what the current controller presents, then moves to that one's visible leaf to
// ask again. For example, root presents stack N with top A, and A presents B: the result is B. The
// result is the last presented controller itself, not its leaf.
std::shared_ptr<ui::ViewController> KLControllerPushHelper::getTopPresentCtl() {
    auto current = keyWindowRoot();
    if (!current || !current->presentedViewController()) return nullptr;
    std::shared_ptr<ui::ViewController> presented;
    while (current && current->presentedViewController()) {
        presented = current->presentedViewController();
        current = _topPresentViewController(presented);
    }
    return presented;
}

// Anything presented wins over the page in the tab or stack.
std::shared_ptr<ui::ViewController> KLControllerPushHelper::getTopDisplayCtl() {
    auto top = getTopPresentCtl();
    return top ? top : getCurrentDisplayCtl();
}

std::shared_ptr<DVMT_BaseChatController> KLControllerPushHelper::chatViewCtlWithContactItemNavCtlRemoveCurrentCtl(
    const std::shared_ptr<KLContactItem>& contact, const std::shared_ptr<ui::NavigationController>& nav,
    bool removeCurrentCtl) {
    if (!nav) return nullptr;
    // The first chat page found in the stack's order is reused with the new contact, and
    // everything above it is popped without animation.
    for (const auto& vc : nav->viewControllers()) {
        if (auto chat = std::dynamic_pointer_cast<DVMT_BaseChatController>(vc)) {
            chat->configCurrentChatViewControllerChatType(contact, kRouterChatType);
            nav->popToViewController(chat, false);
            return chat;
        }
    }
    auto chat = std::make_shared<DVMT_BaseChatController>();
    chat->setAllowsSendVoice(true);
    chat->configCurrentChatViewControllerChatType(contact, kRouterChatType);
    // Replacing swaps only the top page for the chat; an empty stack just gets the chat as its
    // only page.
    if (removeCurrentCtl) {
        auto stack = nav->viewControllers();
        if (!stack.empty()) stack.pop_back();
        stack.push_back(chat);
        nav->setViewControllers(stack, true);
    } else {
        nav->pushViewController(chat, true);
    }
    return chat;
}

std::shared_ptr<DVMT_BaseChatController> KLControllerPushHelper::chatViewCtlForCustomerWithNavCtlRemoveCurrentCtl(
    const std::shared_ptr<ui::NavigationController>& nav, bool removeCurrentCtl) {
    auto account = KLAccountManager::currentAccount();
    auto seller = account ? account->sellerInfo() : nullptr;
    if (!seller) return nullptr;
    const int64_t serviceUid = fnd::jsonInt64(fnd::Json(seller->serviceUid().value_or("")));
    const int64_t serviceGid = fnd::jsonInt64(fnd::Json(seller->serviceGid().value_or("")));
    // No service contact: there is nobody to chat with.
    if (serviceUid <= 0) return nullptr;
    // A contact not stored locally is built from the seller's service fields.
    auto contact = KLContactListDBHelper::selectContactWithGroupIdContactId(serviceGid, serviceUid);
    if (!contact) {
        contact = std::make_shared<KLContactItem>();
        contact->setGroupId(serviceGid);
        contact->setContactId(serviceUid);
        contact->setPhone(seller->servicePhone());
        contact->setNickname(seller->serviceName());
        contact->setAvatarUrl(seller->serviceLogo());
    }
    return chatViewCtlWithContactItemNavCtlRemoveCurrentCtl(contact, nav, removeCurrentCtl);
}

void KLControllerPushHelper::getTargetControllerWithPushInfoCompletionHandler(const fnd::Json& pushInfo,
                                                                              const KLPushTargetCompletion& completion) {
    // Captures by reference because every call to complete happens before this method returns.
    auto complete = [&](bool ok, std::shared_ptr<ui::ViewController> target) {
        if (completion) completion(ok, std::move(target));
    };
    // A missing, empty or non-text page completes (true, null): success with nothing to show, so
    // the caller pushes nothing.
    if (!pushInfo.is_object() || pushInfo.empty()) return complete(true, nullptr);
    auto pageIt = pushInfo.find("page");
    if (pageIt == pushInfo.end() || !pageIt->is_string() || pageIt->get_ref<const std::string&>().empty())
        return complete(true, nullptr);
    auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(currentRootViewCtl());
    if (!tabs) return complete(true, nullptr);
    const std::string& page = pageIt->get_ref<const std::string&>();

    // Tab routes switch the tab here and return without calling the completion at all; the
    // customers route likewise returns without it.
    if (page == "wop://index") return popSelectedAndSelect(*tabs, 0);
    if (page == "wop://webview") {
        auto web = std::make_shared<KLWebViewController>();
        auto keyIt = pushInfo.find("key1");
        // Without a text key1, the web page is returned with no address set.
        if (keyIt != pushInfo.end() && keyIt->is_string()) {
            const std::string& address = keyIt->get_ref<const std::string&>();
            // Only pages of the service's own hosts: a "javascript:" or "file:" address
            // would run or read something inside the app's web view, and any other page
            // would open from a notification that looks like the service's own.
            if (!KLServiceHost::isTrustedPageUrl(address)) {
                KLLogWarn("路由_拒绝打开网页 %s", fnd::scrubbedExcerpt(address, 120).c_str());
                return complete(false, nullptr);
            }
            web->setUrl(address);
        }
        return complete(true, web);
    }
    if (page == "wop://customers") return;
    if (page == "wop://recommend/list") return popSelectedAndSelect(*tabs, 1);
    if (page == "wop://personal") return popSelectedAndSelect(*tabs, 3);

    // Names with non-ASCII bytes never reach the registry; unknown or refused names complete
    // (false, null).
    auto target = isAscii(page) ? KLPageRegistry::makePage(page) : nullptr;
    if (!target) return complete(false, nullptr);
    complete(true, target);
}

void KLControllerPushHelper::pushControllerWithPushParamer(const fnd::Json& pushInfo) {
    fnd::assertMainThread("KLControllerPushHelper::pushControllerWithPushParamer");
    // In these cases even tab routes do nothing, because the router is not called at all.
    if (!isSignedIn()) return;
    if (getTopPresentCtl()) return;
    getTargetControllerWithPushInfoCompletionHandler(pushInfo, [](bool ok, std::shared_ptr<ui::ViewController> target) {
        if (!ok || !target) return;
        auto current = getCurrentDisplayCtl();
        // A current page outside any navigation stack gets nothing pushed.
        auto nav = current ? current->navigationController() : nullptr;
        if (nav) nav->pushViewController(target, true);
    });
}

bool KLControllerPushHelper::presentLoginControllerPresentCompletion(const std::shared_ptr<ui::ViewController>& presenter,
                                                                     std::function<void()> completion) {
    fnd::assertMainThread("KLControllerPushHelper::presentLoginControllerPresentCompletion");
    // true means signed in and nothing is presented; the completion then never runs.
    if (isSignedIn()) return true;
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<KLLoginAccountController>());
    ui::kl_setAutomaticallySetModalPresentationStyle(*nav, false);
    nav->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    // Presented without animation. Without a presenter nothing appears and the completion never
    // runs, yet false is still returned.
    if (presenter) presenter->present(nav, false, [completion] { if (completion) completion(); });
    return false;
}

void KLControllerPushHelper::reqForVirtualPhoneWithContactIdSuperView(const fnd::Json& contactId,
                                                                      const std::shared_ptr<ui::View>& superView) {
    if (superView) ui::kl_showActivity(superView);
    // Weak capture: the request does not keep the view alive, and a view that is gone by the reply
    // gets no HUD change.
    std::weak_ptr<ui::View> weakView = superView;
    // The indicator blocks touches, so every answer ends it: a failure shows its message in
    // its place, a withheld reply (a sign-in elsewhere and the like) too, and a service
    // that never answers ends at the request deadline with the time-out message.
    KLRequestDeadline::reqWithInterfaceParamerCompletionHandler(
        kKLCallPhoneInterface, fnd::Json{{"connect_uid", contactId}},
        [weakView](uint64_t state, int32_t, const std::string& msg, const fnd::Json& data) {
            auto view = weakView.lock();
            if (state != 0) {
                // A failure with an empty message just hides the indicator; otherwise the message
                // replaces it for 1.2 seconds.
                if (!view) return;
                if (msg.empty())
                    ui::kl_hideHUD(view);
                else
                    ui::kl_showErrorDuration(view, msg, 1.2);
                return;
            }
            if (view) ui::kl_hideHUD(view);
            fnd::Json number = data.is_object() && data.contains("middleNumber") ? data["middleNumber"] : fnd::Json();
            // A number sent as digits is still a number; anything else counts as none.
            if (number.is_number_integer()) number = std::to_string(number.get<int64_t>());
            displayCallWithTel(number);
        },
        nullptr, /*endOnWithheld=*/true);
}

void KLControllerPushHelper::displayCallWithTel(const fnd::Json& tel) {
    const std::string number = tel.is_string() ? trimmed(tel.get<std::string>()) : std::string();
    if (number.empty()) {
        auto window = ui::Application::shared().keyWindow();
        if (window) ui::kl_showMessageWithGestureEnableDuration(window, kKLBadPhoneNumberMessage, 1.2);
        return;
    }
    ui::Application::shared().openURL(trimmed("telprompt://" + number), fnd::Json::object());
}

std::vector<std::string> KLControllerPushHelper::checkHasOwnApp() {
    std::vector<std::string> apps{"苹果地图"};
    const std::pair<const char*, const char*> schemes[] = {
        {"baidumap://map/", "百度地图"}, {"iosamap://", "高德地图"}, {"qqmap://map/", "腾讯地图"}};
    // The first entry is always listed; each of the three schemes adds its display name, in fixed
    // order, only when canOpenURL accepts it.
    for (const auto& [scheme, name] : schemes)
        if (ui::Application::shared().canOpenURL(scheme)) apps.push_back(name);
    return apps;
}
