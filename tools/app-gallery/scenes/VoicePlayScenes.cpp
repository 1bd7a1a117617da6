// Scenes of the voice-file page over a chat: playing a 10.9 s voice at 3 s, and a voice that
// is still being downloaded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "AppGallery.h"
#include "KLAudioPlayController.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "kits/AudioSession.h"
#include "media/PcmAudio.h"
#include "ui/Animation.h"
#include "ui/Application.h"

using appgallery::SceneContext;

namespace {

// A spoken-length tone, written as the page would find it on the device.
std::string voiceFile(double seconds) {
    media::PcmAudio pcm;
    pcm.sampleRate = 16000;
    pcm.channels = 1;
    for (int64_t i = 0; i < int64_t(seconds * pcm.sampleRate); ++i)
        pcm.samples.push_back(0.2f * float(std::sin(2 * M_PI * 330 * double(i) / pcm.sampleRate)));
    std::string path = fnd::AppHome::tmp() + "/gallery-voice.wav";
    auto bytes = media::wavBytes(pcm);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::shared_ptr<KLAudioPlayController> present(SceneContext& ctx, std::shared_ptr<KLAudioItem> item) {
    ui::Application::shared().becomeActive();
    kits::AudioSession::sharedInstance().resetForTesting();
    ctx.board("消息");
    auto page = std::make_shared<KLAudioPlayController>();
    page->setAudio(std::move(item));
    ctx.window->rootViewController()->present(page, false);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    return page;
}

APP_GALLERY_SCENE("voice-file-page", [](SceneContext& ctx) {
    auto item = std::make_shared<KLAudioItem>();
    item->filepath = voiceFile(10.9);
    auto page = present(ctx, item);
    // The file opens off the main thread, on the real clock, while the virtual one stands.
    fnd::RunLoop::main().runUntil([&] { return !page->isLoadingAudio(); }, 20);
    for (int i = 0; i < 302; ++i) {  // just past 3 s: the label cuts to whole seconds
        fnd::Clock::advance(0.01);
        fnd::RunLoop::main().drain();
    }
    ctx.window->layoutIfNeeded();
    ctx.renderTime = ui::mediaTime() + 1;
});

// A server on this machine that takes connections and never answers, so a download from it
// neither finishes nor fails while the scene is drawn. Open until the scene's process ends.
int silentServerPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return 0;
    }
    return ntohs(address.sin_port);
}

APP_GALLERY_SCENE("voice-file-downloading", [](SceneContext& ctx) {
    auto item = std::make_shared<KLAudioItem>();
    // The page shows its indicator until the download ends, which it does not here.
    item->fileurl = "http://127.0.0.1:" + std::to_string(silentServerPort()) + "/files/voice.aac";
    present(ctx, item);
    ctx.renderTime = ui::mediaTime() + 0.5;
});

}  // namespace
