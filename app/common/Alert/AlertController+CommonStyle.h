#pragma once
// The app's two ready-made alerts on the platform's alert controller: the common centred
// message alert (the caller adds the actions and presents it) and the charge prompt with
// its own two buttons. Neither closes on a tap on the dimmed background.
#include <functional>
#include <memory>
#include <string>

#include "ui/Alert.h"

namespace AlertController {

// The alert component's centred style and its pop-in animation.
inline constexpr int kKLAlertAnimationType = 5;
// The charge prompt's alert view: its title spans this width; its content sits 30 points in
// from each side, so the content is 240 points wide.
inline constexpr double kKLChargeAlertWidth = 300;
inline constexpr double kKLChargeContentInset = 30;

std::shared_ptr<ui::AlertController> factoryCommonAlertCtl(const std::string& message);
// Either block may be null; the buttons do not close the alert by themselves.
std::shared_ptr<ui::AlertController> factoryChargeAlertCtlWithContentChargeBlockCancelBlock(
    const std::string& content, std::function<void()> chargeBlock, std::function<void()> cancelBlock);

}  // namespace AlertController
