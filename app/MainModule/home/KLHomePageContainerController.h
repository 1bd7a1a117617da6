#pragma once
// The home page container (dashboard and pending call list). For now only what the main
// tab relies on: a page made with its plain initialiser that the main tab shows inside a
// navigation controller. Its dashboard and list come with the home screen's own work.
#include "ui/ViewController.h"

class KLHomePageContainerController : public ui::ViewController {
public:
    KLHomePageContainerController() = default;
    void viewDidLoad() override;
    static void registerPage();
};
