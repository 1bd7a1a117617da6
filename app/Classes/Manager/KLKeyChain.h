#pragma once
// The device identifier: one per install, kept in the keychain under the app's bundle
// identifier and the account "user", sent as "deviceid" when the IM client logs in.
#include <optional>
#include <string>

class KLKeyChain {
public:
    static constexpr const char* kAccount = "user";
    // The stored identifier in lower case; on first use the device's identifier for vendor
    // is stored (in the case it came). Nil when neither exists.
    static std::optional<std::string> gen_uuid();
};
