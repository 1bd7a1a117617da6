#pragma once
// The device stand-in: what the app asks of the phone itself.
#include <optional>
#include <string>

namespace ui {

class Device {
public:
    static Device& currentDevice();

    // Turns the interface to an interface orientation (1...4, see InterfaceOrientation.h,
    // where the steps are). False when it is already there, the value is out of range, or
    // the top page refuses it.
    bool changeInterfaceOrientationTo(int64_t orientation);

    // The identifier for this app's vendor on this device: an upper-case UUID
    // ("8C1F...-...", 36 characters) made once per app home and kept in
    // <home>/Library/device-vendor-id. Nil while the device withholds it (as a phone does
    // before its first unlock).
    std::optional<std::string> identifierForVendor();

    // Tests: withhold (false) or give (true) the identifier.
    void setIdentifierForVendorAvailable(bool available);

    // The proximity sensor: it reports only while monitoring is on (the screen goes dark
    // while something is near). Turning monitoring off reads "nothing near" again.
    static constexpr const char* kProximityStateDidChangeNotification = "UIDeviceProximityStateDidChangeNotification";
    void setProximityMonitoringEnabled(bool enabled);
    bool isProximityMonitoringEnabled() const;
    bool proximityState() const;
    // Tests and the window host: something comes near (true) or goes away (false). Posts the
    // change notification on the calling thread when monitoring is on and the state changed.
    void setProximityStateForTesting(bool nearSensor);

    // Which way up the device is held. It reads Unknown while nothing asked for orientation
    // notifications; they are counted, so each begin needs its end.
    enum Orientation : int64_t {
        OrientationUnknown = 0,
        OrientationPortrait = 1,
        OrientationPortraitUpsideDown = 2,
        OrientationLandscapeLeft = 3,
        OrientationLandscapeRight = 4,
        OrientationFaceUp = 5,
        OrientationFaceDown = 6,
    };
    static constexpr const char* kOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";
    void beginGeneratingDeviceOrientationNotifications();
    void endGeneratingDeviceOrientationNotifications();
    bool isGeneratingDeviceOrientationNotifications() const;
    int64_t orientation() const;
    // Tests and the window host: the device is turned to `orientation` (values outside
    // 0...6 read as Unknown). Posts the change notification on the calling thread while
    // notifications are generated and the value changed.
    void setOrientationForTesting(int64_t orientation);

private:
    Device() = default;
    bool available_ = true;
    bool proximityMonitoring_ = false;
    bool proximityNear_ = false;
    int orientationGenerators_ = 0;
    int64_t orientation_ = OrientationPortrait;
};

}  // namespace ui
