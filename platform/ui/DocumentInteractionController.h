#pragma once
// The system's "open in another app" stand-in. A controller points at one file URL; its
// open-in menu, presented from a rectangle of a view, lists the installed apps that take
// the file's extension (a table that tests and the window host configure) in an action
// sheet and answers YES, or shows nothing and answers NO when no app takes it. Choosing
// an app hands the file over: the hand-off is recorded (app, path) for tests and logs.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "graphics/Geometry.h"

namespace ui {

class ActionSheet;
class View;
class ViewController;
class DocumentInteractionController;

class DocumentInteractionControllerDelegate {
public:
    virtual ~DocumentInteractionControllerDelegate() = default;
    virtual std::shared_ptr<ViewController> documentInteractionControllerViewControllerForPreview(
        DocumentInteractionController&) {
        return nullptr;
    }
    virtual void documentInteractionControllerDidDismissOpenInMenu(DocumentInteractionController&) {}
};

struct OpenInApp {
    std::string name;                     // shown in the menu
    std::string identifier;               // what a hand-off records
    std::vector<std::string> extensions;  // lower case, without the dot
};

struct OpenInHandOff {
    std::string appIdentifier;
    std::string path;
};

class DocumentInteractionController : public std::enable_shared_from_this<DocumentInteractionController> {
public:
    static std::shared_ptr<DocumentInteractionController> interactionControllerWithURL(const std::string& url);

    const std::string& URL() const { return url_; }
    void setURL(const std::string& url) { url_ = url; }
    std::shared_ptr<DocumentInteractionControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DocumentInteractionControllerDelegate>& d) { delegate_ = d; }

    // NO (and nothing shown) when no installed app takes the file's extension.
    bool presentOpenInMenuFromRectInViewAnimated(gfx::Rect rect, const std::shared_ptr<View>& view, bool animated);
    void dismissMenuAnimated(bool animated);
    // The menu on screen, or null.
    std::shared_ptr<ActionSheet> menu() const { return menu_; }
    // The apps offered for the current URL.
    std::vector<OpenInApp> appsForCurrentURL() const;

    // The "installed apps" (two generic apps by default).
    static void setInstalledApps(std::vector<OpenInApp> apps);
    static std::vector<OpenInApp> installedApps();
    static void resetInstalledApps();
    static std::vector<OpenInHandOff> handOffs();
    static void clearHandOffs();

private:
    std::string url_;
    std::weak_ptr<DocumentInteractionControllerDelegate> delegate_;
    std::shared_ptr<ActionSheet> menu_;
};

}  // namespace ui
