#pragma once
// The device stand-in: what the app asks of the phone itself.
#include <optional>
#include <string>

namespace ui {

class Device {
public:
    static Device& currentDevice();

    // The identifier for this app's vendor on this device: an upper-case UUID
    // ("8C1F...-...", 36 characters) made once per app home and kept in
    // <home>/Library/device-vendor-id. Nil while the device withholds it (as a phone does
    // before its first unlock).
    std::optional<std::string> identifierForVendor();

    // Tests: withhold (false) or give (true) the identifier.
    void setIdentifierForVendorAvailable(bool available);

private:
    Device() = default;
    bool available_ = true;
};

}  // namespace ui
