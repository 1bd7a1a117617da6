#pragma once
// What the capture controls ask the camera page to do.
#include <cstdint>

enum DVShortVideoViewAction : int64_t {
    DVShortVideoViewActionBack = 0,
    DVShortVideoViewActionSwapCamera = 1,
    DVShortVideoViewActionTakePhoto = 2,
    DVShortVideoViewActionBeginRecord = 3,
    DVShortVideoViewActionEndRecord = 4,
    DVShortVideoViewActionRevoke = 5,
    DVShortVideoViewActionConfirm = 6,
};
