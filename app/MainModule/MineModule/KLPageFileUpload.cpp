/*
 * Starts an upload through the file library while holding the page weakly. Each progress and
 * completion report becomes a post to the main run loop, which finds the page again before calling
 * the handlers.
 */
#include "KLPageFileUpload.h"

#include "KLAccountManager.h"
#include "KLUdpFileNetwork.h"
#include "foundation/RunLoop.h"
#include "ui/View+KLProgressHUD.h"

namespace {

constexpr double kFailureSeconds = 1.2;

}  // namespace

void KLUploadFileForPage(const std::weak_ptr<ui::ViewController>& page, const std::string& path,
                         const std::string& failureText, KLPageFileUploadHandlers handlers) {
    // One shared copy of the handlers serves both the progress closure and the completion closure.
    auto shared = std::make_shared<const KLPageFileUploadHandlers>(std::move(handlers));
    KLUdpFileProgressHandler progress = [](int64_t, float) {};
    if (shared->progressed)
        progress = [page, shared](int64_t, float) {
            fnd::RunLoop::main().post([page, shared] {
                if (auto p = page.lock()) shared->progressed(*p);
            });
        };
    KLUdpFileNetwork::uploadFileWithTypeFilepathUidProgressHandlerCompletionHandler(
        0, path, KLAccountManager::currentUid(), std::move(progress),
        [page, shared, failureText](uint64_t code, const std::string& url, const std::string&) {
            fnd::RunLoop::main().post([page, shared, failureText, code, url] {
                auto p = page.lock();
                if (!p) return;
                // Any non-zero code counts as a failure; only code 0 passes the url on to
                // succeeded.
                if (code != 0) {
                    ui::kl_showErrorDuration(p->view(), failureText, kFailureSeconds);
                    if (shared->failed) shared->failed(*p);
                    return;
                }
                if (shared->succeeded) shared->succeeded(*p, url);
            });
        });
}
