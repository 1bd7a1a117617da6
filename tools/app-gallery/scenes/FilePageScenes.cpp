// Scenes of the received-file pages for the signed-in fixture interpreter: the three
// layouts of the received-file page, the bottom bar's four states, and the preview page
// with a Chinese text, with a picture (save button) and with a file that is gone.
#include <fstream>
#include <memory>
#include <string>

#include "AppGallery.h"
#include "DVReceivedFilesVC.h"
#include "DVScanFileVC.h"
#include "KLFileToolBarView.h"
#include "KLMessageItem.h"
#include "KLNavigationController.h"
#include "SignInFixture.h"
#include "foundation/AppHome.h"
#include "foundation/RunLoop.h"
#include "graphics/Surface.h"
#include "kits/KLFileManagerHelper.h"
#include "service/LocalService.h"

using appgallery::SceneContext;

namespace {

// Builds a file message whose guid is "gallery-file-" followed by the file name, so scenes with
// different names get different guids; size and URL are stored as given.
std::shared_ptr<KLMessageItem> fileMessage(const std::string& name, int64_t size, const std::string& url) {
    auto m = std::make_shared<KLMessageItem>();
    m->setMsgType(KLMessageTypeFile);
    m->setGuid(std::string("gallery-file-") + name);
    m->setFilename(name);
    m->setFilesize(size);
    m->setFileurl(url);
    return m;
}

// Drains the main run loop before laying out, so layout sees every view change made by the queued
// work.
void settle(SceneContext& ctx) {
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
}

// Signs the fixture interpreter in before the page exists and makes a navigation controller around
// the page the window's root. The three received-file scenes differ only in name and size, for
// example 0 bytes for the notice scene.
std::shared_ptr<DVReceivedFilesVC> showReceived(SceneContext& ctx, const std::string& name, int64_t size) {
    appgallery::signInFixtureInterpreter();
    auto page = std::make_shared<DVReceivedFilesVC>();
    page->setItem(fileMessage(name, size, "http://127.0.0.1:9/files/" + name));
    ctx.setRoot(std::make_shared<KLNavigationController>(page));
    settle(ctx);
    return page;
}

// Writes the bytes in binary mode to "gallery-" plus the name in the app home's tmp folder. The
// temporary stream closes, and so flushes, at the end of its statement, before the path is
// returned.
std::string writeFile(const std::string& name, const std::string& bytes) {
    const std::string path = fnd::AppHome::tmp() + "/gallery-" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void showPreview(SceneContext& ctx, const std::string& name, const std::string& path) {
    appgallery::signInFixtureInterpreter();
    // The message size is fixed at 2048 whatever the file on disk holds; only the path set next
    // points at the real bytes.
    auto page = DVScanFileVC::initWithMessageModel(fileMessage(name, 2048, "http://127.0.0.1:9/files/" + name));
    page->setFilepath(path);
    ctx.setRoot(std::make_shared<KLNavigationController>(page));
    // Texts and pictures are read on workers.
    fnd::RunLoop::main().runUntil(
        [&] { return !page->isPreparingText() && !(page->previewVC() && page->previewVC()->isLoading()); }, 60);
    // Runs after the wait ends, either when neither the text nor the preview controller is still
    // loading or when the limit of 60 passes.
    settle(ctx);
}

APP_GALLERY_SCENE("file-page-preview", [](SceneContext& ctx) { showReceived(ctx, "2026年第四季度口译排班表.pdf", 1258291); });

APP_GALLERY_SCENE("file-page-archive", [](SceneContext& ctx) { showReceived(ctx, "会议资料.zip", 3627024); });

APP_GALLERY_SCENE("file-page-notice", [](SceneContext& ctx) { showReceived(ctx, "术语表.numbers", 0); });

APP_GALLERY_SCENE("file-bar-states", [](SceneContext& ctx) {
    auto board = ctx.board("文件底栏");
    const double w = board->bounds().width();
    for (int status = 0; status < 4; ++status) {
        // Each status gets a bar the board's full width, 90 apart from y 110: status 0 sits at 110
        // and status 3 at 380.
        auto bar = KLFileToolBarView::create({0, 110.0 + status * 90, w, KLFileToolBarView::kContentHeight});
        bar->setBarStatus(status);
        // Only status 1 gets a progress value, 0.42, with its size text.
        if (status == 1) bar->configProgressFormatedSize(0.42, "下载中...(1.20M / 2.86M)");
        board->addSubview(bar);
    }
    settle(ctx);
});

APP_GALLERY_SCENE("file-preview-text", [](SceneContext& ctx) {
    const std::string text =
        "口译服务须知\n\n"
        "一、接单后请在三分钟内接通客户的来电，通话中保持环境安静。\n"
        "二、遇到专业术语时，可先向客户确认含义，再进行翻译。\n"
        "三、通话结束后，请在服务记录中填写本次服务的语种和时长。\n\n"
        "祝工作顺利！";
    // The displayed name and the file on disk differ; the bytes go to "gallery-notice.txt".
    showPreview(ctx, "口译服务须知.txt", writeFile("notice.txt", text));
});

APP_GALLERY_SCENE("file-preview-picture", [](SceneContext& ctx) {
    // A 600 by 400 picture: a corner-to-corner gradient and two ellipses, the lower one starting
    // at x -100, so the surface cuts off its left part.
    gfx::Surface s(600, 400);
    auto& c = s.canvas();
    c.drawLinearGradient({0, 0, 600, 400}, {{0, gfx::Color::rgb(24, 180, 237)}, {1, gfx::Color::rgb(102, 220, 121)}},
                         {0, 0}, {600, 400});
    c.fillEllipse({380, 60, 140, 140}, gfx::Color::rgb(255, 240, 180));
    c.fillEllipse({-100, 250, 500, 260}, gfx::Color::rgb(40, 110, 80));
    const auto png = s.pngData();
    // The PNG bytes are copied into a string because writeFile takes a string.
    showPreview(ctx, "现场照片.png", writeFile("photo.png", std::string(png.begin(), png.end())));
});

APP_GALLERY_SCENE("file-preview-missing", [](SceneContext& ctx) {
    // No scene shown here writes this path, so the preview is handed a file name with nothing
    // behind it.
    showPreview(ctx, "已删除的文件.docx", fnd::AppHome::tmp() + "/gallery-no-such-file.docx");
});

}  // namespace
