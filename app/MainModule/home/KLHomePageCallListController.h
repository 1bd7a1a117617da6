#pragma once
// Page 1 of the home page, the pending call requests. For now an empty page; the list comes
// with the call request work.
#include "ui/ViewController.h"

class KLHomePageCallListController : public ui::ViewController {
public:
    KLHomePageCallListController() = default;
    void viewDidLoad() override;
};
