#include "SignInFixture.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLUdpNetwork.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "imlink/ConfigApi.h"
#include "kits/KLLocalizedHelper.h"
#include "service/AccountHandlers.h"
#include "service/LocalService.h"
#include "ui/ImageCache.h"
#include "ui/ImageDownloader.h"

namespace appgallery {

svc::LocalService& galleryService() {
    // The sign-in stores an account: in the home the gallery made for the scene.
    static svc::LocalService* service = [] {
        auto* s = new svc::LocalService();
        s->start();
        im::ConfigApi::setServiceUrl(s->imUrl());
        return s;
    }();
    return *service;
}

namespace {

// One request through the app's channel, served until it answers.
bool request(const std::string& interface, const fnd::Json& params, fnd::Json* data, int32_t* code = nullptr) {
    bool done = false, ok = false;
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        interface, params, [&](uint64_t state, int32_t replyCode, const std::string&, const fnd::Json& reply) {
            done = true;
            ok = state == 0;
            if (data) *data = reply;
            if (code) *code = replyCode;
        });
    fnd::RunLoop::main().runUntil([&] { return done; }, 10);
    return ok;
}

// The account's own avatar comes over HTTP on the loader's threads. Fetched into the image
// cache here, every view that shows it finds it at once, as on a phone that has shown it
// before, rather than by chance before or after the picture is taken.
void cacheOwnAvatar() {
    auto held = KLAccountManager::currentAccount();
    const std::string url = held && held->avatarUrl() ? *held->avatarUrl() : "";
    if (url.empty() || ui::ImageCache::shared().imageFromMemory(url)) return;
    auto done = std::make_shared<bool>(false);
    ui::ImageLoader::shared().loadImage(url, [done](gfx::ImagePtr, std::optional<net::Error>, ui::ImageCacheType,
                                                    const std::string&) { *done = true; });
    fnd::RunLoop::main().runUntil([done] { return *done; }, 10);
}

}  // namespace

bool signInFixtureInterpreter(const std::string& mobile) {
    auto& service = galleryService();
    const bool thai = !mobile.empty() && mobile[0] == '0';
    if (!request("translate.User.Login.smsCode", {{"phone", mobile}, {"country", thai ? "TH" : "CN"}}, nullptr)) {
        // Asked again within the minute: let the service's clock move on and ask again.
        fnd::Clock::advance(svc::AccountHandlers::kResendInterval);
        if (!request("translate.User.Login.smsCode", {{"phone", mobile}, {"country", thai ? "TH" : "CN"}}, nullptr))
            return false;
    }
    auto code = service.accounts().codeForPhone(mobile);
    if (!code) return false;
    fnd::Json account;
    const fnd::Json login = {{"phone", mobile}, {"verification_code", *code}};
    int32_t refusal = 0;
    if (!request("translate.User.Login.mobileLogin", login, &account, &refusal)) {
        // Many sign-ins within one minute of the service's clock: let it move on.
        if (refusal != svc::AccountHandlers::kTooManyChecks) return false;
        fnd::Clock::advance(svc::AccountHandlers::kCheckWindow);
        if (!request("translate.User.Login.mobileLogin", login, &account)) return false;
    }
    KLAccountManager::exitAccount();
    KLAccountManager::setupAccountInfo(account);
    auto held = KLAccountManager::currentAccount();
    if (!held || held->uid() <= 0) return false;
    cacheOwnAvatar();
    return true;
}

SceneLanguage::SceneLanguage(const std::string& lang) {
    galleryService();
    KLLocalizedHelper::shared().setCurrentLanguage(lang);
}

SceneLanguage::~SceneLanguage() { KLLocalizedHelper::shared().setCurrentLanguage("zh"); }

}  // namespace appgallery
