#pragma once
// The profile page. For now the least form the home page relies on: a white page that keeps
// the opener's update callback; the profile itself (avatar, gender, nickname, language,
// sign-out) comes with the profile work.
#include <functional>

#include "ui/ViewController.h"

class KLUserInfoSetController : public ui::ViewController {
public:
    KLUserInfoSetController() = default;
    void viewDidLoad() override;

    // Called after a successful change of the profile, so the opener redraws.
    std::function<void()> updateUserInfoBlock;
};
