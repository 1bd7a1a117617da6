#pragma once
// A file upload started by a page, as the current account. The file library reports on its
// own thread; here every report reaches the page on the main thread, and only while the page
// is still there (a page closed before the upload ends drops the outcome). A failure shows
// `failureText` as an error on the page's view for 1.2 s, then calls `failed` when given.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "ui/ViewController.h"

struct KLPageFileUploadHandlers {
    std::function<void(ui::ViewController& page, const std::string& url)> succeeded;
    std::function<void(ui::ViewController& page)> failed;
    std::function<void(ui::ViewController& page)> progressed;
};

void KLUploadFileForPage(const std::weak_ptr<ui::ViewController>& page, const std::string& path,
                         const std::string& failureText, KLPageFileUploadHandlers handlers);

// The same for a page of a known class, whose handlers take it as that class.
template <class Page>
void KLUploadFileForPage(const std::shared_ptr<Page>& page, const std::string& path, const std::string& failureText,
                         std::type_identity_t<std::function<void(Page&, const std::string& url)>> succeeded,
                         std::type_identity_t<std::function<void(Page&)>> failed = nullptr,
                         std::type_identity_t<std::function<void(Page&)>> progressed = nullptr) {
    static_assert(std::is_base_of_v<ui::ViewController, Page>);
    KLPageFileUploadHandlers handlers;
    if (succeeded)
        handlers.succeeded = [succeeded](ui::ViewController& p, const std::string& url) {
            succeeded(static_cast<Page&>(p), url);
        };
    if (failed) handlers.failed = [failed](ui::ViewController& p) { failed(static_cast<Page&>(p)); };
    if (progressed) handlers.progressed = [progressed](ui::ViewController& p) { progressed(static_cast<Page&>(p)); };
    KLUploadFileForPage(std::weak_ptr<ui::ViewController>(page), path, failureText, std::move(handlers));
}
