#include "KLKeyChain.h"

#include <algorithm>
#include <cctype>

#include "foundation/Bundle.h"
#include "foundation/KeyChain.h"
#include "foundation/Logger.h"
#include "ui/Device.h"

// Returns a per-install device identifier: the keychain entry under the bundle identifier and
// kAccount, or else the vendor identifier, which is then saved there.
std::optional<std::string> KLKeyChain::gen_uuid() {
    const std::string service = fnd::Bundle::main().infoValue("CFBundleIdentifier").value_or("");
    std::optional<std::string> text = fnd::KeyChain::passwordForServiceAccount(service, kAccount);
    if (!text || text->empty()) {
        text = ui::Device::currentDevice().identifierForVendor();
        if (!text || text->empty()) return std::nullopt;
        // A failed save is only logged. The identifier is still returned, and the next call reads
        // it from the device again.
        if (!fnd::KeyChain::setPasswordForServiceAccount(*text, service, kAccount))
            KLLogWarn("the device identifier could not be stored in the keychain");
    }
    std::string lower = *text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}
