#pragma once
// The sign-in page. For now only what the router relies on: a page made with its plain
// initialiser and shown inside a navigation controller. The phone and code form comes
// with the sign-in screen's own work.
#include "ui/ViewController.h"

class KLLoginAccountController : public ui::ViewController {
public:
    KLLoginAccountController() = default;
    void viewDidLoad() override;
};
