/*
 * Keeps the installed-apps table and the hand-off log as process-wide vectors shared by every
 * controller. Presenting gathers the apps that take the URL's extension and lists their names in
 * an action sheet. Its handler maps the clicked index back to an app by subtracting the sheet's
 * first other-button index. Every close clears menu_ and tells the delegate.
 */
#include "ui/DocumentInteractionController.h"

#include <algorithm>
#include <cctype>

#include "foundation/Logger.h"
#include "ui/Alert.h"
#include "ui/DocumentPreviewController.h"

namespace ui {

namespace {

std::vector<OpenInApp> defaultApps() {
    return {
        {"文档阅读器", "app.reader",
         {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "log", "csv", "xml", "pages", "key", "numbers",
          "rtf", "md"}},
        {"解压助手", "app.unarchiver", {"zip", "rar", "7z", "tar", "gz"}},
    };
}

std::vector<OpenInApp>& appsSlot() {
    // Allocated once and never deleted, so the table stays usable while the process exits.
    static auto* apps = new std::vector<OpenInApp>(defaultApps());
    return *apps;
}

std::vector<OpenInHandOff>& handOffSlot() {
    static auto* h = new std::vector<OpenInHandOff>();
    return *h;
}

// A dot before the last slash belongs to a directory and yields no extension. Example: "/a.b/file"
// gives "", "/x/Report.PDF" gives "pdf", and "/x/file." gives "".
std::string extensionOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

std::shared_ptr<DocumentInteractionController> DocumentInteractionController::interactionControllerWithURL(
    const std::string& url) {
    auto c = std::make_shared<DocumentInteractionController>();
    c->url_ = url;
    return c;
}

std::vector<OpenInApp> DocumentInteractionController::appsForCurrentURL() const {
    const std::string ext = extensionOf(pathOfFileURL(url_));
    std::vector<OpenInApp> out;
    if (ext.empty()) return out;
    // Matching is exact against the lower-cased extension and keeps table order; each app appears
    // at most once.
    for (const auto& app : appsSlot())
        if (std::find(app.extensions.begin(), app.extensions.end(), ext) != app.extensions.end()) out.push_back(app);
    return out;
}

bool DocumentInteractionController::presentOpenInMenuFromRectInViewAnimated(gfx::Rect, const std::shared_ptr<View>& view,
                                                                           bool) {
    const auto apps = appsForCurrentURL();
    if (apps.empty() || !view) return false;
    // Any earlier menu is dismissed before the new one replaces menu_.
    dismissMenuAnimated(false);
    std::vector<std::string> titles;
    for (const auto& a : apps) titles.push_back(a.name);
    std::weak_ptr<DocumentInteractionController> weak = weak_from_this();
    const std::string path = pathOfFileURL(url_);
    // apps and path are captured by value, so a choice stands even if the URL or the table changes
    // before the tap.
    menu_ = std::make_shared<ActionSheet>("", "取消", "", titles, [weak, apps, path](AlertView& sheet, int index) {
        const int first = sheet.firstOtherButtonIndex();
        // Cancel, or any index outside the app buttons, records nothing. Example: first 1 and
        // index 2 hand off to apps[1].
        if (first >= 0 && index >= first && size_t(index - first) < apps.size()) {
            handOffSlot().push_back({apps[size_t(index - first)].identifier, path});
            KLLogInfo("open in: %s", apps[size_t(index - first)].identifier.c_str());
        }
        // The delegate hears of every close, chosen or cancelled, while the controller still
        // exists.
        if (auto self = weak.lock()) {
            self->menu_.reset();
            if (auto d = self->delegate()) d->documentInteractionControllerDidDismissOpenInMenu(*self);
        }
    });
    menu_->showInView(view);
    return true;
}

void DocumentInteractionController::dismissMenuAnimated(bool animated) {
    if (!menu_) return;
    // menu_ is emptied before dismissal, so menu() already reads null. Dismissing with the cancel
    // index records no hand-off.
    auto m = std::move(menu_);
    if (m->isVisible()) m->dismissWithClickedButtonIndex(m->cancelButtonIndex(), animated);
}

// These statics change the table and log for every controller at once.
void DocumentInteractionController::setInstalledApps(std::vector<OpenInApp> apps) { appsSlot() = std::move(apps); }
std::vector<OpenInApp> DocumentInteractionController::installedApps() { return appsSlot(); }
void DocumentInteractionController::resetInstalledApps() { appsSlot() = defaultApps(); }
std::vector<OpenInHandOff> DocumentInteractionController::handOffs() { return handOffSlot(); }
void DocumentInteractionController::clearHandOffs() { handOffSlot().clear(); }

}  // namespace ui
