#pragma once
// Pages that a route may name by class name. Each page class registers a plain factory
// under its own class name (its `registerPage()`); the router builds only pages found
// here, so a route can never make an arbitrary object. KLRegisterAppPages() registers the
// app's routable pages once; tests may add their own.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/ViewController.h"

class KLPageRegistry {
public:
    using Factory = std::function<std::shared_ptr<ui::ViewController>()>;

    // A later registration under the same name replaces the earlier one. Main thread.
    static void registerPage(const std::string& className, Factory factory);
    static void unregisterPage(const std::string& className);
    // A new page each call, or null when no page bears that name.
    static std::shared_ptr<ui::ViewController> makePage(const std::string& className);
    static bool hasPage(const std::string& className);
    static std::vector<std::string> registeredNames();

    template <class T>
    static void registerPlain(const std::string& className) {
        registerPage(className, [] { return std::make_shared<T>(); });
    }
};

// Registers every routable page of the app (once; later calls do nothing).
void KLRegisterAppPages();
