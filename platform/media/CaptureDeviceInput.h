#pragma once
// A capture device as an input of a session. Making one fails when the user refused
// access to that kind of device.
#include <memory>

#include "media/CaptureDevice.h"

namespace media {

class CaptureDeviceInput {
public:
    static std::shared_ptr<CaptureDeviceInput> make(const std::shared_ptr<CaptureDevice>& device, Error* error = nullptr);
    const std::shared_ptr<CaptureDevice>& device() const { return device_; }

private:
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
    std::shared_ptr<CaptureDevice> device_;
};
using CaptureDeviceInputPtr = std::shared_ptr<CaptureDeviceInput>;

}  // namespace media
