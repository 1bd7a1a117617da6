/*
 * Creates an input only for a non-null device whose media type has access granted in the current
 * setup. Otherwise it fills the error with Unsupported or NotAuthorized and returns null.
 */
#include "media/CaptureDeviceInput.h"

namespace media {

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::make(const std::shared_ptr<CaptureDevice>& device, Error* error) {
    if (!device) {
        if (error) *error = {kMediaErrorDomain, ErrorCode::Unsupported, "No device."};
        return nullptr;
    }
    if (!CaptureDevice::accessGranted(device->mediaType())) {
        if (error) *error = {kMediaErrorDomain, ErrorCode::NotAuthorized, "Access to the " + device->localizedName() + " was refused."};
        return nullptr;
    }
    return std::shared_ptr<CaptureDeviceInput>(new CaptureDeviceInput(device));
}

}  // namespace media
