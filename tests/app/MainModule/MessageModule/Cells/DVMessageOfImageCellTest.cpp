// The picture and GIF bubbles: the upload veil and its percentage on the virtual clock,
// the queued look, a failed load and its retry, and where a GIF is loaded from.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>

#include "CellTestSupport.h"
#include "DVMediaDecodeCache.h"
#include "DVMessageOfGifImageCell.h"
#include "DVMessageOfImageCell.h"
#include "DVMessageOfMapCell.h"
#include "DVMessageOfVideoCell.h"
#include "DVMessageUtility.h"
#include "UIColor+Theme.h"
#include "foundation/AppHome.h"
#include "kits/KLFileManagerHelper.h"
#include "ui/ImageDownloader.h"
#include "ui/ImageCache.h"
#include "ui/NetworkImage.h"
#include "ui/Screen.h"

namespace {

using celltest::CellTest;

// Two 1 × 1 frames, black then white.
const std::vector<uint8_t> kTwoFrameGif = {
    'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
    0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
    0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};

class DVMessageOfImageCellTest : public CellTest {
protected:
    static std::shared_ptr<KLMessageItem> picture(bool mine, KLMessageStatus status, const std::string& fileurl = "") {
        auto m = textMessage("", mine);
        m->setMsgType(KLMessageTypeImage);
        m->setWidth(1280);
        m->setHeight(720);
        m->setStatus(status);
        m->setFilename(std::string("p.jpg"));
        if (!fileurl.empty()) m->setFileurl(fileurl);
        return m;
    }
    template <class Cell>
    std::shared_ptr<Cell> bind(const std::shared_ptr<KLMessageItem>& m) {
        auto cell = std::make_shared<Cell>();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
        host(cell, 129);
        return cell;
    }
    static std::string text(const std::shared_ptr<ui::Label>& l) { return l ? l->text() : "<none>"; }
};

TEST_F(DVMessageOfImageCellTest, PercentClimbsOneStepPerTickNeverBackAndTheTimerStops) {
    auto m = picture(true, KLMessageStatusSending);
    auto cell = bind<DVMessageOfImageCell>(m);
    // Sending, not the upload in progress: "0%" over a full veil, "发送中" beside it.
    EXPECT_EQ(text(cell->progressLabel()), "0%");
    EXPECT_FALSE(cell->progressLabel()->isHidden());
    EXPECT_EQ(cell->shadowFraction(), 1.0);
    EXPECT_EQ(text(cell->sendStatusLabel()), "发送中");

    cell->setProgressAnimated(0.2, false);
    EXPECT_EQ(text(cell->progressLabel()), "20%");
    cell->setProgressAnimated(0.5, true);
    ASSERT_TRUE(cell->shadowAnimationTimer());
    for (int i = 0; i < 5; ++i) advance(0.016);
    EXPECT_EQ(cell->currentPercentCount(), 25);
    // A new, lower target while the number climbs: it stops there, not at 50.
    cell->setProgressAnimated(0.3, true);
    for (int i = 0; i < 40; ++i) advance(0.016);
    EXPECT_EQ(text(cell->progressLabel()), "30%");
    EXPECT_NEAR(cell->shadowFraction(), 0.7, 1e-6);
    window_->layoutIfNeeded();
    EXPECT_NEAR(cell->progressShadowView()->frame().height(), cell->msgImageView()->frame().height() * 0.7, 1e-3);
    EXPECT_FALSE(cell->shadowAnimationTimer()) << "no timer left firing at its target";
    // Late smaller reports are ignored; 0 always passes.
    cell->setProgressAnimated(0.25, true);
    EXPECT_FALSE(cell->shadowAnimationTimer());
    EXPECT_EQ(cell->currentPercentCount(), 30);
    cell->setProgressAnimated(0, false);
    EXPECT_EQ(text(cell->progressLabel()), "0%");
    EXPECT_EQ(cell->shadowFraction(), 1.0);
    // A new target starts the timer again.
    cell->setProgressAnimated(0.02, true);
    advance(0.016);
    advance(0.016);
    EXPECT_EQ(text(cell->progressLabel()), "2%");
    EXPECT_FALSE(cell->shadowAnimationTimer());

    // Sent: veil, number and status text go at the next bind.
    m->setStatus(KLMessageStatusSent);
    cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
    EXPECT_FALSE(cell->progressLabel());
    EXPECT_FALSE(cell->progressShadowView());
    EXPECT_FALSE(cell->sendStatusLabel());
}

TEST_F(DVMessageOfImageCellTest, QueuedAndUploadedLooks) {
    // Queued, not uploading: the full veil without a number.
    auto queued = bind<DVMessageOfImageCell>(picture(true, KLMessageStatusQueued));
    EXPECT_TRUE(queued->progressLabel()->isHidden());
    EXPECT_FALSE(queued->progressShadowView()->isHidden());
    EXPECT_EQ(queued->shadowFraction(), 1.0);
    EXPECT_EQ(text(queued->sendStatusLabel()), "排队");
    // Uploaded but not yet sent: 99 % at once, a veil 1 % of the picture high.
    auto uploaded = bind<DVMessageOfImageCell>(picture(true, KLMessageStatusSending, "http://127.0.0.1:9/f/p.jpg"));
    EXPECT_EQ(text(uploaded->progressLabel()), "99%");
    EXPECT_NEAR(uploaded->shadowFraction(), 0.01, 1e-6);
    // Reuse clears the overlays (the status text waits for the next bind).
    uploaded->prepareForReuse();
    EXPECT_FALSE(uploaded->progressLabel());
    EXPECT_EQ(uploaded->currentPercentCount(), 0);
}

TEST_F(DVMessageOfImageCellTest, AFailedLoadOffersATapThatLoadsAgain) {
    auto m = picture(false, KLMessageStatusSent, "http://127.0.0.1:9/files/p.jpg");
    auto cell = bind<DVMessageOfImageCell>(m);
    ASSERT_TRUE(cell->loadIndicatorView());
    EXPECT_TRUE(cell->loadIndicatorView()->isAnimating());
    ASSERT_TRUE(waitFor([&] { return cell->loadFailLabel() && !cell->loadFailLabel()->isHidden(); }, 10));
    EXPECT_FALSE(cell->loadIndicatorView()->isAnimating());
    EXPECT_EQ(cell->loadFailLabel()->text(), "点击加载");
    // Readable on the white picture, under a broken-picture mark.
    EXPECT_EQ(cell->loadFailLabel()->textColor(), UIColor::textDarkGrayColor());
    ASSERT_EQ(cell->loadFailLabel()->subviews().size(), 1u);
    auto mark = std::dynamic_pointer_cast<ui::ImageView>(cell->loadFailLabel()->subviews().front());
    ASSERT_TRUE(mark && mark->image());
    window_->layoutIfNeeded();
    EXPECT_FALSE(mark->isHidden());
    EXPECT_LE(mark->frame().maxY(), cell->loadFailLabel()->bounds().midY() - 6) << "above the text";
    EXPECT_GE(mark->frame().minY(), 0);
    EXPECT_FALSE(m->thumbnailForCell());
    cell->didTapLoadFailLabel();
    EXPECT_TRUE(cell->loadFailLabel()->isHidden());
    EXPECT_TRUE(cell->loadIndicatorView()->isAnimating());
    ASSERT_TRUE(waitFor([&] { return !cell->loadFailLabel()->isHidden(); }, 10)) << "failed again, offered again";
}

// A row whose load is still pending (a host that never answers) is reused for a message
// whose picture is already there: the cancelled load reports nothing, so the spinner must
// stop on reuse and on the new bind, for the picture row and for the GIF row alike.
TEST_F(DVMessageOfImageCellTest, AReusedRowShowsNoSpinnerOnceItsPictureIsThere) {
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    socklen_t len = sizeof addr;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string host = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    const auto folder = KLFileManagerHelper::imageDirectoryPathOfCurrentUser();
    std::filesystem::create_directories(folder);
    const auto png = gfx::Image::solidColor(gfx::Color::rgb(0, 120, 0), {40, 30})->pngData();
    std::ofstream(folder + "/kept.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    const auto gifPath = fnd::AppHome::documents() + "/kept.gif";
    std::ofstream(gifPath, std::ios::binary).write(reinterpret_cast<const char*>(kTwoFrameGif.data()), kTwoFrameGif.size());

    auto pending = picture(false, KLMessageStatusSent, host + "/files/slow.jpg");
    auto stored = picture(false, KLMessageStatusSent, host + "/files/kept.png");
    auto storedGif = picture(true, KLMessageStatusSent, host + "/files/kept.gif");
    storedGif->setFilename(std::string("kept.gif"));
    storedGif->setFilepath(gifPath);
    struct Case {
        const char* name;
        bool gifRow;
        std::shared_ptr<KLMessageItem> next;
    } cases[] = {{"picture row, cached picture", false, stored}, {"GIF row, stored GIF", true, storedGif}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pendingGif = picture(false, KLMessageStatusSent, host + "/files/slow.gif");
        pendingGif->setFilename(std::string("slow.gif"));
        std::shared_ptr<DVMessageOfImageCell> cell;
        if (c.gifRow) cell = bind<DVMessageOfGifImageCell>(pendingGif);
        else cell = bind<DVMessageOfImageCell>(pending);
        ASSERT_TRUE(cell->loadIndicatorView());
        EXPECT_TRUE(cell->loadIndicatorView()->isAnimating());
        cell->prepareForReuse();
        EXPECT_FALSE(cell->loadIndicatorView()->isAnimating()) << "reuse stops the spinner";
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(c.next, {}, 1, false);
        ASSERT_TRUE(waitFor([&] { return cell->msgImageView()->image() != nullptr; }, 10));
        fnd::RunLoop::main().drain();
        EXPECT_FALSE(cell->loadIndicatorView()->isAnimating());
        EXPECT_TRUE(cell->loadIndicatorView()->isHidden());
    }
    ::close(silent);
}

// A reused row decodes its new picture for the size the new row shows it at, not for the
// bounds its view kept from a smaller row before (a blurry picture, kept in memory at that
// smaller size). The picture row is the reference; the GIF, video and map rows follow it.
TEST_F(DVMessageOfImageCellTest, AReusedRowGetsAPictureAtLeastItsNewSize) {
    DVMessageOfMapCell::setStaticMapHost("http://127.0.0.1:9");
    struct ResetHost {
        ~ResetHost() { DVMessageOfMapCell::setStaticMapHost(""); }
    } resetHost;
    // Twice as wide as high, so either side may be the one that limits the decoded size.
    const auto source = gfx::Image::solidColor(gfx::Color::rgb(0, 0, 200), {1600, 800});
    const auto bytes = source->pngData();
    auto sized = [](std::shared_ptr<KLMessageItem> m, int w, int h) {
        m->setWidth(w);
        m->setHeight(h);
        return m;
    };
    auto video = [&](int w, int h, const std::string& name) {
        auto m = sized(textMessage("", true), w, h);
        m->setMsgType(KLMessageTypeShortVideo);
        m->setFileurl("http://127.0.0.1:9/files/" + name + ".mp4");
        return m;
    };
    auto place = [&](bool mine, double lng) {
        auto m = textMessage("place", mine);
        m->setMsgType(KLMessageTypeLocation);
        m->setLongitude(lng);
        m->setLatitude(39.9);
        return m;
    };
    auto gif = [&](int w, int h, const std::string& name) {
        auto m = sized(picture(true, KLMessageStatusSent, "http://127.0.0.1:9/files/" + name + ".gif"), w, h);
        m->setFilename(name + ".gif");
        return m;
    };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<DVBaseMessageCell>()> make;
        std::shared_ptr<KLMessageItem> small, large;
        std::function<std::string(const KLMessageItem&)> url;
        std::function<std::shared_ptr<ui::ImageView>(DVBaseMessageCell&)> view;
    };
    auto imageView = [](DVBaseMessageCell& c) { return static_cast<DVMessageOfImageCell&>(c).msgImageView(); };
    const Case cases[] = {
        {"picture", [] { return std::make_shared<DVMessageOfImageCell>(); },
         sized(picture(true, KLMessageStatusSent, "http://127.0.0.1:9/files/p1.jpg"), 60, 40),
         sized(picture(true, KLMessageStatusSent, "http://127.0.0.1:9/files/p2.jpg"), 1280, 720),
         [](const KLMessageItem& m) { return m.sdCacheURL().value_or(""); }, imageView},
        {"GIF", [] { return std::make_shared<DVMessageOfGifImageCell>(); }, gif(60, 40, "g1"), gif(1280, 720, "g2"),
         [](const KLMessageItem& m) { return DVMessageOfGifImageCell::remoteURLForMessage(m); }, imageView},
        {"video cover", [] { return std::make_shared<DVMessageOfVideoCell>(); }, video(60, 40, "v1"),
         video(1280, 720, "v2"),
         [](const KLMessageItem& m) {
             const auto s = DVMessageUtility::calculateCellVideoSizeWithMessage(m);
             return DVMessageOfVideoCell::coverURL(m.fileurl().value_or(""), std::atoi(s[0].c_str()),
                                                   std::atoi(s[1].c_str()));
         },
         [](DVBaseMessageCell& c) { return static_cast<DVMessageOfVideoCell&>(c).videoImageView(); }},
        {"map", [] { return std::make_shared<DVMessageOfMapCell>(); }, place(false, 116.1), place(true, 116.2),
         [](const KLMessageItem& m) { return DVMessageOfMapCell::staticMapURL(m.longitude(), m.latitude()); },
         [](DVBaseMessageCell& c) { return static_cast<DVMessageOfMapCell&>(c).contentImageView(); }},
    };
    const double scale = ui::Screen::main().scale();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& cache = ui::ImageCache::shared();
        for (const auto& m : {c.small, c.large}) cache.storeImageAndData(source, bytes, c.url(*m));
        cache.waitForDiskQueue();
        cache.clearMemory();
        auto cell = c.make();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(c.small, {}, 1, false);
        host(cell, celltest::textRowHeight(*c.small, 1));
        auto view = c.view(*cell);
        ASSERT_TRUE(waitFor([&] { return view->image() && view->image()->pixelAt(0, 0) == source->pixelAt(0, 0); }, 10));
        cell->prepareForReuse();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(c.large, {}, 1, false);
        host(cell, celltest::textRowHeight(*c.large, 1));
        ASSERT_TRUE(waitFor([&] { return view->image() && view->image()->pixelAt(0, 0) == source->pixelAt(0, 0); }, 10));
        EXPECT_EQ(ui::imageURL(*view), c.url(*c.large));
        fnd::RunLoop::main().runUntilIdle();
        const gfx::Size shown = view->bounds().size;
        ASSERT_GT(shown.height, 0);
        EXPECT_GE(view->image()->pixelWidth(), std::floor(shown.width * scale)) << shown.width;
        EXPECT_GE(view->image()->pixelHeight(), std::floor(shown.height * scale)) << shown.height;
        cell->removeFromSuperview();
    }
}

TEST_F(DVMessageOfImageCellTest, GifSources) {
    const auto url = std::string("http://127.0.0.1:9/files/face.gif");
    auto m = picture(false, KLMessageStatusSent, url);
    m->setFilename(std::string("face.gif"));
    m->setFilesize(2 * 1024 * 1024);
    EXPECT_EQ(DVMessageOfGifImageCell::remoteURLForMessage(*m), m->sdCacheURL().value_or("?")) << "2 MB: the thumbnail";
    m->setFilesize(500 * 1024);
    EXPECT_EQ(DVMessageOfGifImageCell::remoteURLForMessage(*m), url) << "500 KB: the full file";
    // A file of that name in the user's picture folder wins, as a file address.
    const auto folder = KLFileManagerHelper::imageDirectoryPathOfCurrentUser();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/face.gif", std::ios::binary).write(reinterpret_cast<const char*>(kTwoFrameGif.data()),
                                                                  kTwoFrameGif.size());
    EXPECT_EQ(DVMessageOfGifImageCell::remoteURLForMessage(*m), "file://" + folder + "/face.gif");
    auto cell = bind<DVMessageOfGifImageCell>(m);
    ASSERT_TRUE(waitFor([&] { return cell->msgImageView()->image() != nullptr; }, 10)) << "loaded from the file";
    EXPECT_FALSE(cell->loadIndicatorView()->isAnimating());
    // A service name that climbs out of the folder is cut to its last component.
    m->setFilename(std::string("../../face.gif"));
    EXPECT_EQ(DVMessageOfGifImageCell::remoteURLForMessage(*m), "file://" + folder + "/face.gif");
    m->setFilename(std::string(".."));
    EXPECT_EQ(DVMessageOfGifImageCell::remoteURLForMessage(*m), url);
}

TEST_F(DVMessageOfImageCellTest, ALocalGifPlaysWithoutNetworkAndIsDecodedOnce) {
    DVMediaDecodeCache::shared().removeAll();
    const auto path = fnd::AppHome::documents() + "/sent.gif";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(kTwoFrameGif.data()), kTwoFrameGif.size());
    auto m = picture(true, KLMessageStatusSent, "http://127.0.0.1:9/files/sent.gif");
    m->setFilename(std::string("sent.gif"));
    m->setFilepath(path);
    auto cell = bind<DVMessageOfGifImageCell>(m);
    EXPECT_TRUE(ui::imageURL(*cell->msgImageView()).empty()) << "no network for a local GIF";
    EXPECT_FALSE(cell->loadIndicatorView());
    ASSERT_TRUE(waitFor([&] { return cell->msgImageView()->image() && cell->msgImageView()->image()->isAnimated(); }, 10));
    EXPECT_EQ(DVMediaDecodeCache::shared().count(), 1u);
    // Bound again (a reused row): the kept animation is set at once.
    auto again = bind<DVMessageOfGifImageCell>(m);
    ASSERT_TRUE(again->msgImageView()->image());
    EXPECT_TRUE(again->msgImageView()->image()->isAnimated());

    // A row reused for another message before the decode ends does not get the old GIF.
    DVMediaDecodeCache::shared().removeAll();
    auto reused = bind<DVMessageOfGifImageCell>(m);
    reused->prepareForReuse();
    auto other = picture(true, KLMessageStatusSent);
    reused->configChateMessageCellMsgIndexPathChatTypeIsEditing(other, {}, 1, false);
    ASSERT_TRUE(waitFor([&] { return DVMediaDecodeCache::shared().count() == 1; }, 10));
    fnd::RunLoop::main().drain();
    EXPECT_FALSE(reused->msgImageView()->image() && reused->msgImageView()->image()->isAnimated());

    // Bytes that are no GIF leave the still (none here) and never throw.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a gif";
    DVMediaDecodeCache::shared().removeAll();
    auto broken = bind<DVMessageOfGifImageCell>(m);
    for (int i = 0; i < 20; ++i) fnd::RunLoop::main().drain();
    EXPECT_FALSE(broken->msgImageView()->image() && broken->msgImageView()->image()->isAnimated());
}

}  // namespace
