/*
 * Maps page class names to factories that build a new controller on every lookup. Every lookup
 * first runs KLRegisterAppPages, whose one-time list fills the table, so callers need no set-up
 * call. Explicit registrations can add or replace entries.
 */
#include "KLPageRegistry.h"

#include <map>
#include <mutex>

#include "DVGifPreviewController.h"
#include "DVVideoPreviewController.h"
#include "DVBrowserContainerController.h"
#include "DVReceivedFilesVC.h"
#include "DVScanFileVC.h"
#include "DVImagePreviewController.h"
#include "KLChatListController.h"
#include "KLHomePageContainerController.h"
#include "KLMessageListController.h"
#include "KLAudioPlayController.h"
#include "KLVoiceRecorderController.h"
#include "KLWebViewController.h"
#include "KLLocationSearchController.h"
#include "KLChatContentReviewController.h"
#include "KLMapNavigateController.h"
#include "DVShortVideoController.h"
#include "KLMineController.h"
#include "KLFeedbackController.h"
#include "KLAboutController.h"
#include "KLPrivacyPolicyController.h"

namespace {

// A function-local static, created on first use, so registration never depends on the order in
// which static objects are initialised.
std::map<std::string, KLPageRegistry::Factory>& table() {
    static std::map<std::string, KLPageRegistry::Factory> t;
    return t;
}

}  // namespace

void KLPageRegistry::registerPage(const std::string& className, Factory factory) {
    // Empty names and empty factories are ignored; a repeated name replaces the earlier factory.
    if (className.empty() || !factory) return;
    table()[className] = std::move(factory);
}

// Does not run the one-time list, so a page removed before the first lookup is added again when
// that lookup runs it.
void KLPageRegistry::unregisterPage(const std::string& className) { table().erase(className); }

std::shared_ptr<ui::ViewController> KLPageRegistry::makePage(const std::string& className) {
    KLRegisterAppPages();
    auto it = table().find(className);
    // Each hit calls the factory again, so every call returns a fresh controller; an unknown name
    // gives null.
    return it == table().end() ? nullptr : it->second();
}

bool KLPageRegistry::hasPage(const std::string& className) {
    KLRegisterAppPages();
    return table().count(className) != 0;
}

std::vector<std::string> KLPageRegistry::registeredNames() {
    KLRegisterAppPages();
    std::vector<std::string> names;
    // The map keeps names sorted, so the list comes back in ascending order.
    for (auto& [name, factory] : table()) names.push_back(name);
    return names;
}

void KLRegisterAppPages() {
    // Listed here, not by static initialisers in each page's file: the app is a static
    // library, and a page nothing else refers to would be dropped by the linker.
    static std::once_flag flag;
    // std::call_once runs the list at most once however many lookups arrive, even when they come
    // from several threads at once.
    std::call_once(flag, [] {
        KLWebViewController::registerPage();
        KLHomePageContainerController::registerPage();
        KLChatListController::registerPage();
        KLMessageListController::registerPage();
        KLVoiceRecorderController::registerPage();
        KLAudioPlayController::registerPage();
        KLLocationSearchController::registerPage();
        KLMapNavigateController::registerPage();
        KLChatContentReviewController::registerPage();
        DVShortVideoController::registerPage();
        DVImagePreviewController::registerPage();
        DVGifPreviewController::registerPage();
        DVVideoPreviewController::registerPage();
        DVBrowserContainerController::registerPage();
        DVReceivedFilesVC::registerPage();
        DVScanFileVC::registerPage();
        KLMineController::registerPage();
        KLFeedbackController::registerPage();
        KLAboutController::registerPage();
        KLPrivacyPolicyController::registerPage();
    });
}
