#pragma once
// Scenes that need a signed-in interpreter get one the way the app does: an embedded local
// service (started once, in the app home the gallery made for the scene), a code asked for with
// "translate.User.Login.smsCode", read from the service out of band, and
// "translate.User.Login.mobileLogin"; the account manager then holds the account.
#include <cstdint>
#include <memory>
#include <string>

namespace svc {
class LocalService;
}

namespace appgallery {

// The gallery's service (started on first use; the IM library points at it).
svc::LocalService& galleryService();
// Signs in the fixture interpreter with this mobile number (10001's by default); true when
// the account manager holds it afterwards, its avatar then in the image cache.
bool signInFixtureInterpreter(const std::string& mobile = "13800000001");

// While it lives, the interface language is `lang` ("en", "th"); Chinese again after. The
// gallery's service comes first: the language lives in the defaults of its private home.
class SceneLanguage {
public:
    explicit SceneLanguage(const std::string& lang);
    ~SceneLanguage();
    SceneLanguage(const SceneLanguage&) = delete;
    SceneLanguage& operator=(const SceneLanguage&) = delete;
};

}  // namespace appgallery
