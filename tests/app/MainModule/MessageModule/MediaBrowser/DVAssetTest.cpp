// The browser asset against the local service's file host and the real image cache: the
// size classes, the whole-or-thumbnail rule, the cache, one load at a time, videos on the
// device and downloaded, and file names taken from hostile addresses.
#include <gtest/gtest.h>

#include "MediaBrowserFixtures.h"
#include <unistd.h>

#include <fstream>

#include "foundation/AppHome.h"
#include "foundation/Queue.h"
#include "graphics/ImageLimits.h"
#include "kits/KLFileManagerHelper.h"
#include "net/Url.h"
#include "support/TestSupport.h"

using mediatest::MediaBrowserTest;
using mediatest::pngBytes;

namespace {

// The fixture adds nothing of its own: each test gets the base fixture's tall screen profile, an
// emptied memory cache, a cleared request log and the counters of end and progress notifications.
class DVAssetTest : public MediaBrowserTest {};

// The class comes from the origin resolution alone: 1 for long pictures, 2 above a million pixels,
// otherwise 0. 1200 x 900 is 1,080,000 pixels, so class 2. 300 x 700 has a ratio of about 2.33,
// under 2.5, so it stays 0. 300 x 100 has a ratio of 3 but is narrower than the screen, so it is
// also 0.
TEST_F(DVAssetTest, SizeClassesOnTheTallPhone) {
    struct Case {
        const char* name;
        double w, h;
        int64_t expected;
    } cases[] = {
        {"tall and taller than the screen", 300, 1000, 1},
        {"tall but ratio under 2.5", 300, 700, 0},
        {"wide and wider than the screen", 700, 200, 1},
        {"wide but narrower than the screen", 300, 100, 0},
        {"over a million pixels", 1200, 900, 2},
        {"unknown size", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A bare asset with only its resolution set, so no message field can sway the class.
        auto a = std::make_shared<DVAsset>();
        a->setOriginResolution({c.w, c.h});
        EXPECT_EQ(a->resolutionType(), c.expected) << c.name;
    }
}

TEST_F(DVAssetTest, MessageFieldsAndTypes) {
    // Even as a file message, the upper-case ".GIF" still yields the gif type, so the extension is
    // matched regardless of case.
    auto m = message("http://127.0.0.1:9/files/a.GIF", 640, 480, KLMessageTypeFile);
    m->setFilename(std::string("a.GIF"));
    auto a = DVAsset::assetWithMessage(*m);
    EXPECT_EQ(a->type(), DVAssetTypeGif);
    // The fixture's message sets a file size of 1572864, which comes back as a decimal string.
    EXPECT_EQ(a->fileSize(), std::optional<std::string>("1572864"));
    EXPECT_EQ(a->originResolution(), (gfx::Size{640, 480}));
    // A short-video message gives the video type even with no size in its content.
    EXPECT_EQ(DVAsset::assetWithMessage(*message("http://h/x/v.mp4", 0, 0, KLMessageTypeShortVideo))->type(), DVAssetTypeVideo);
    // An address that does not parse leaves no asset URL rather than a malformed one.
    EXPECT_EQ(DVAsset::assetWithMessage(*message("not a url", 0, 0))->assetURL(), std::nullopt);
    EXPECT_EQ(DVAsset::assetWithMessage(*message("http://h/t", 0, 0, KLMessageTypeText))->type(), DVAssetTypeNone);
}

// 800 x 600 is 480,000 pixels, which is class 0, so the original is fetched whole rather than
// through a thumbnail.
TEST_F(DVAssetTest, AnOrdinaryPictureDownloadsWholeWithProgress) {
    const auto url = service->putFile("p800.png", pngBytes(800, 600));
    auto a = DVAsset::assetWithMessage(*message(url, 800, 600));
    a->loadUnderlyingAssetAndNotify();
    // Loading is flagged at once and finishes later, so the load runs asynchronously.
    EXPECT_TRUE(a->loadingInProgress());
    ASSERT_TRUE(waitFor([&] { return endsFor(a) == 1; }));
    ASSERT_TRUE(a->originImage());
    // Once a whole picture is loaded, the displayed image and the origin image are the same
    // object.
    EXPECT_EQ(a->underlyingAsset().image, a->originImage());
    EXPECT_EQ(a->originImage()->pixelWidth(), 800);
    EXPECT_FALSE(a->imageData().empty());
    EXPECT_EQ(requestsFor("/files/p800.png"), 1u);
    auto p = progressValues();
    ASSERT_FALSE(p.empty());
    // The last progress value posted is exactly 1.0, whatever the values before it.
    EXPECT_DOUBLE_EQ(p.back(), 1.0);
    // Stored in the cache under its address, bytes and all.
    EXPECT_TRUE(ui::ImageCache::shared().imageFromMemory(url));
}

// 4000 x 3000 is 12,000,000 pixels, which is class 2, so the first load asks only for the
// thumbnail: the original path with "_960x960.png" appended.
TEST_F(DVAssetTest, AHugePictureShowsItsThumbnailUntilTheOriginalIsAsked) {
    const auto url = service->putFile("big.png", pngBytes(4000, 3000));
    auto a = DVAsset::assetWithMessage(*message(url, 4000, 3000));
    EXPECT_EQ(a->resolutionType(), 2);
    a->loadUnderlyingAssetAndNotify();
    ASSERT_TRUE(waitFor([&] { return endsFor(a) == 1; }, 20));
    EXPECT_EQ(requestsFor("/files/big.png_960x960.png"), 1u);
    EXPECT_EQ(requestsFor("/files/big.png"), 0u);
    ASSERT_TRUE(a->underlyingAsset().image);
    EXPECT_FALSE(a->originImage());

    // Asking for the original makes a second request and posts a second end notification. After
    // it, the original replaces the thumbnail as the displayed image.
    a->performDownloadUnderlyingOriginImageAndNotifyIfNeed();
    ASSERT_TRUE(waitFor([&] { return endsFor(a) == 2; }, 20));
    ASSERT_TRUE(a->originImage());
    EXPECT_EQ(a->originImage()->pixelWidth(), 4000);
    EXPECT_EQ(a->underlyingAsset().image, a->originImage());
    EXPECT_EQ(requestsFor("/files/big.png"), 1u);
}

TEST_F(DVAssetTest, AFullPictureInTheCacheNeedsNoRequestAndAMissingThumbnailFails) {
    const std::string url = service->httpBase() + "/files/cached.png";
    auto image = gfx::Image::solidColor(gfx::Color::rgb(0, 0, 255), {1200, 900});
    // The cache is written under the asset's own address. The disk queue is flushed before memory
    // is cleared, so the asset can only find the picture on disk.
    ui::ImageCache::shared().storeImageAndData(image, image->pngData(), url);
    ui::ImageCache::shared().waitForDiskQueue();
    ui::ImageCache::shared().clearMemory();  // from disk
    auto a = DVAsset::assetWithMessage(*message(url, 1200, 900));
    a->loadUnderlyingAssetAndNotify();
    ASSERT_TRUE(waitFor([&] { return endsFor(a) == 1; }));
    // 1200 x 900 is class 2, yet no thumbnail is requested: a cached original takes priority over
    // the network.
    EXPECT_TRUE(service->httpRequests().empty());
    ASSERT_TRUE(a->originImage());
    // The bytes come back exactly as stored, not re-encoded from the decoded image.
    EXPECT_EQ(a->imageData(), image->pngData());

    // Nothing cached, no size known: the thumbnail path, which the host refuses here.
    const auto other = service->putFile("nosize.png", pngBytes(10, 10));
    // The host answers 404 only for the thumbnail path; the original stays servable and must not
    // be fetched as a fallback.
    service->setStatusForPath("/files/nosize.png_960x960.png", 404);
    // With size 0 x 0 the message carries no size content, and the asset still goes the thumbnail
    // way.
    auto b = DVAsset::assetWithMessage(*message(other, 0, 0));
    b->loadUnderlyingAssetAndNotify();
    ASSERT_TRUE(waitFor([&] { return endsFor(b) == 1; }));
    EXPECT_EQ(requestsFor("/files/nosize.png_960x960.png"), 1u);
    // A failed load leaves no displayed asset, clears the loading flag and still posts exactly one
    // end notification.
    EXPECT_FALSE(b->underlyingAsset());
    EXPECT_FALSE(b->loadingInProgress());
}

// Letting go of a loaded picture, and the next load bringing the same kind back from the
// file or the cache without a request: an original as an original, a thumbnail (of a
// picture of unknown size) as a thumbnail rather than a download of the original.
TEST_F(DVAssetTest, AnUnloadedPictureLoadsBackWithoutTheNetwork) {
    // Each case records what the first load produced, so the reload after letting go can be
    // compared with it.
    struct Case {
        const char* name;
        std::shared_ptr<DVAsset> asset;
        bool original;       // the loaded picture is the original
        std::string served;  // the path the first load asks the host for ("" for none)
    };
    // The picture is written into the user's image folder and the message's file path points at
    // it, so no request is expected (served is "").
    const auto localPath = KLFileManagerHelper::imageDirectoryPathOfCurrentUser() + "/on-device.png";
    ASSERT_TRUE(vs::writeFile(localPath, pngBytes(120, 90)));
    auto onDevice = message("http://127.0.0.1:9/files/on-device.png", 120, 90);
    onDevice->setFilepath(localPath);
    Case cases[] = {
        {"whole picture from the host", DVAsset::assetWithMessage(*message(service->putFile("whole.png", pngBytes(800, 600)), 800, 600)),
         true, "/files/whole.png"},
        {"original asked for", DVAsset::assetWithMessage(*message(service->putFile("asked.png", pngBytes(1200, 900)), 1200, 900)),
         true, "/files/asked.png"},
        {"thumbnail of a picture of unknown size",
         DVAsset::assetWithMessage(*message(service->putFile("unsized.png", pngBytes(1200, 900)), 0, 0)), false,
         "/files/unsized.png_960x960.png"},
        {"file on the device", DVAsset::assetWithMessage(*onDevice), true, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& a = c.asset;
        a->loadUnderlyingAssetAndNotify();
        ASSERT_TRUE(waitFor([&] { return endsFor(a) == 1; }, 20));
        // The case is picked out by its exact name; renaming it would silently skip the request
        // for the original.
        if (std::string(c.name) == "original asked for") {
            a->performDownloadUnderlyingOriginImageAndNotifyIfNeed();
            ASSERT_TRUE(waitFor([&] { return endsFor(a) == 2; }, 20));
        }
        ASSERT_TRUE(a->underlyingAsset().image);
        EXPECT_EQ(bool(a->originImage()), c.original);
        const auto picture = a->underlyingAsset().image;
        const gfx::Size resolution = a->originResolution();
        // Taken after the first load, so the reload must not add a single request.
        const size_t requests = service->httpRequests().size();
        if (!c.served.empty()) EXPECT_EQ(requestsFor(c.served), 1u);
        // A weak pointer lets the test see when every other owner of the picture has let go,
        // without keeping it alive itself.
        const std::weak_ptr<const gfx::Image> held = picture;

        // Returns true only when something was actually released.
        EXPECT_TRUE(a->unloadReloadableImage());
        EXPECT_FALSE(a->underlyingAsset());
        EXPECT_FALSE(a->originImage());
        EXPECT_TRUE(a->imageData().empty());
        EXPECT_FALSE(a->unloadReloadableImage());  // nothing left to let go
        // A decoding or downloading thread may still be letting go of its copy of the
        // pointer: wait for that, however slow the machine; a picture kept for good fails.
        EXPECT_TRUE(waitFor([&] {
            // Idle queues end any background copies, and clearing the memory cache drops its copy,
            // so only the test's own picture remains.
            fnd::waitAllQueuesIdle();
            ui::ImageCache::shared().clearMemory();
            return held.use_count() == 1;  // only this test holds it now
        }, 20)) << held.use_count();

        // Counted before reloading, because a reload posts one more end notification on top of the
        // earlier ones.
        const size_t before = endsFor(a);
        a->loadUnderlyingAssetAndNotify();
        ASSERT_TRUE(waitFor([&] { return endsFor(a) == before + 1; }, 20));
        ASSERT_TRUE(a->underlyingAsset().image);
        // Sizes are compared rather than pointers, because the reload decodes a new image from the
        // file or the disk cache.
        EXPECT_EQ(a->underlyingAsset().image->size(), picture->size());
        EXPECT_EQ(bool(a->originImage()), c.original);
        EXPECT_EQ(a->originResolution(), resolution);
        EXPECT_FALSE(a->imageData().empty());
        // Any of the four kinds must come back without touching the host.
        EXPECT_EQ(service->httpRequests().size(), requests);
    }
}

// Three cases where letting go is refused and the asset stays as it was.
TEST_F(DVAssetTest, WhatCannotLoadBackIsKept) {
    // Made with a picture: nowhere else to take it from.
    auto made = DVAsset::assetWithImage(gfx::Image::solidColor(gfx::Color::white(), {20, 20}));
    made->loadUnderlyingAssetAndNotify();
    // Drained so the load's end notification on the main loop is delivered before unloading is
    // tried.
    fnd::RunLoop::main().drain();
    EXPECT_FALSE(made->unloadReloadableImage());
    EXPECT_TRUE(made->underlyingAsset().image);
    EXPECT_TRUE(made->originImage());

    // A load still running keeps its asset as it is.
    const auto url = service->putFile("held.png", pngBytes(50, 40));
    // The host keeps the response pending until released, so the load stays in progress.
    service->holdPath("/files/held.png");
    auto loading = DVAsset::assetWithMessage(*message(url, 50, 40));
    loading->loadUnderlyingAssetAndNotify();
    // Waited for so the refusal is tested while a download really exists.
    ASSERT_TRUE(waitFor([&] { return loading->hasImageDownloadOperation(); }));
    EXPECT_FALSE(loading->unloadReloadableImage());
    EXPECT_TRUE(loading->loadingInProgress());
    // Released and awaited, so no request is left open past the test.
    service->releasePath("/files/held.png");
    ASSERT_TRUE(waitFor([&] { return endsFor(loading) == 1; }, 20));

    // A video is not a picture to let go.
    auto video = DVAsset::assetWithvideoURL("file:///nowhere/clip.mp4");
    // The image is set directly on a video asset; it must survive an unload.
    video->setUnderlyingAsset({gfx::Image::solidColor(gfx::Color::white(), {20, 20}), std::nullopt, nullptr});
    EXPECT_FALSE(video->unloadReloadableImage());
    EXPECT_TRUE(video->underlyingAsset());
}

TEST_F(DVAssetTest, AGifLoadsWholeAndHasNoOriginalToAskFor) {
    // PNG bytes under a ".gif" name: the type follows the address's extension, not the content.
    const auto url = service->putFile("anim.gif", pngBytes(20, 20));
    auto a = DVAsset::assetWithMessage(*message(url, 0, 0));
    ASSERT_EQ(a->type(), DVAssetTypeGif);
    a->loadUnderlyingAssetAndNotify();
    ASSERT_TRUE(waitFor([&] { return endsFor(a) == 1; }));
    EXPECT_EQ(requestsFor("/files/anim.gif"), 1u);
    // The origin image is cleared to show that the refusal comes from the gif type, not from
    // already holding the original.
    a->setOriginImage(nullptr);
    a->performDownloadUnderlyingOriginImageAndNotifyIfNeed();
    // Asking for a gif's original starts no load and makes no request.
    EXPECT_FALSE(a->loadingInProgress());
    EXPECT_EQ(requestsFor("/files/anim.gif"), 1u);
}

TEST_F(DVAssetTest, OneLoadAtATimeAndALoadedAssetEndsAgain) {
    const auto url = service->putFile("once.png", pngBytes(50, 40));
    // The 0.3 delay keeps the first load running while the second call arrives.
    service->setDelayForPath("/files/once.png", 0.3);
    auto a = DVAsset::assetWithMessage(*message(url, 50, 40));
    a->loadUnderlyingAssetAndNotify();
    a->loadUnderlyingAssetAndNotify();
    ASSERT_TRUE(waitFor([&] { return endsFor(a) >= 1; }));
    // Runs the main loop for another 0.3 so that any second end or request would have shown up.
    fnd::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(endsFor(a), 1u);
    EXPECT_EQ(requestsFor("/files/once.png"), 1u);

    // A load on an already loaded asset makes no request and does not flag loading. Its end is
    // posted on a later main-loop turn, so it counts only after the drain.
    a->loadUnderlyingAssetAndNotify();
    EXPECT_FALSE(a->loadingInProgress());
    EXPECT_EQ(endsFor(a), 1u);  // on a later turn of the main loop
    fnd::RunLoop::main().drain();
    EXPECT_EQ(endsFor(a), 2u);
    EXPECT_EQ(requestsFor("/files/once.png"), 1u);
}

TEST_F(DVAssetTest, AReleasedAssetCancelsAndReportsNothing) {
    const auto url = service->putFile("slow.png", pngBytes(50, 40));
    service->holdPath("/files/slow.png");
    auto a = DVAsset::assetWithMessage(*message(url, 50, 40));
    a->loadUnderlyingAssetAndNotify();
    ASSERT_TRUE(waitFor([&] { return a->hasImageDownloadOperation(); }));
    // Cancelling clears the loading flag at once, before the held response is released.
    a->cancelAnyLoading();
    EXPECT_FALSE(a->loadingInProgress());
    // The answer comes after the cancel, and reaches no one.
    service->releasePath("/files/slow.png");
    // The loop is run, queues are idled and the main loop drained, so any late notification would
    // already have been counted.
    fnd::RunLoop::main().runUntil([] { return false; }, 0.3);
    fnd::waitAllQueuesIdle();
    fnd::RunLoop::main().drain();
    EXPECT_EQ(endsFor(a), 0u);
    EXPECT_FALSE(a->underlyingAsset());
}

TEST_F(DVAssetTest, AVideoOnTheDeviceNeedsNoNetworkAndShowsItsFirstFrame) {
    const auto path = mediatest::makeClip(KLFileManagerHelper::videoDirectoryPathOfCurrentUser() + "/clip.mp4");
    // makeClip returns "" without ffmpeg, so the test is skipped rather than failed.
    if (path.empty()) GTEST_SKIP() << "ffmpeg not installed";
    // The message's address on port 9 is never requested: the local file path is used instead.
    auto m = message("http://127.0.0.1:9/files/clip.mp4", 64, 48, KLMessageTypeShortVideo);
    m->setFilepath(path);
    auto a = DVAsset::assetWithMessage(*m);
    auto placeholder = a->placeholderImage();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->pixelWidth(), 64);
    // The clip is solid red, so the centre pixel (32, 24) of the first frame has a red channel
    // above 0.8.
    EXPECT_GT(placeholder->pixelAt(32, 24).r, 0.8);
    EXPECT_EQ(a->placeholderImage(), placeholder);  // kept
    a->loadUnderlyingAssetAndNotify();
    ASSERT_TRUE(waitFor([&] { return endsFor(a) == 1; }, 10));
    EXPECT_EQ(a->underlyingAsset().videoURL, std::optional<std::string>("file://" + path));
    EXPECT_TRUE(a->underlyingAsset().urlAsset);
    EXPECT_TRUE(service->httpRequests().empty());
    std::optional<std::string> playable;
    // The callback has already run when getVideoURL returns, so the result can be checked straight
    // away.
    a->getVideoURL([&](std::optional<std::string> u) { playable = u; });
    EXPECT_EQ(playable, std::optional<std::string>("file://" + path));
}

TEST_F(DVAssetTest, ARemoteVideoDownloadsToTheVideoFolderAndPlaysFromTheNetworkMeanwhile) {
    // 4096 'v' bytes stand in for the video; only their copy to disk is checked.
    const auto url = service->putFile("remote.mp4", std::string(4096, 'v'));
    service->holdPath("/files/remote.mp4");
    auto a = DVAsset::assetWithMessage(*message(url, 0, 0, KLMessageTypeShortVideo));
    const std::string target = KLFileManagerHelper::videoDirectoryPathOfCurrentUser() + "/remote.mp4";
    // The local path is the user's video folder plus the address's last component, known before
    // any load.
    EXPECT_EQ(a->localFilePath(), std::optional<std::string>(target));
    a->loadUnderlyingAssetAndNotify();
    std::optional<std::string> meanwhile;
    // While the download is held, the playable URL is the remote address, so playback need not
    // wait.
    a->getVideoURL([&](std::optional<std::string> u) { meanwhile = u; });
    EXPECT_EQ(meanwhile, std::optional<std::string>(url));
    service->releasePath("/files/remote.mp4");
    ASSERT_TRUE(waitFor([&] { return endsFor(a) == 1; }));
    // After the end notification, the asset points at the downloaded file, whose bytes match the
    // served ones exactly.
    EXPECT_EQ(a->underlyingAsset().videoURL, std::optional<std::string>("file://" + target));
    EXPECT_EQ(vs::readFile(target), std::string(4096, 'v'));
}

TEST_F(DVAssetTest, FileNamesFromHostileAddressesStayInTheUsersFolder) {
    const std::string images = KLFileManagerHelper::imageDirectoryPathOfCurrentUser() + "/";
    struct Case {
        const char* url;
        const char* expectedName;  // nullptr: the hash of the URL with ".jpg" (or the known extension)
        const char* extension;
    } cases[] = {
        {"http://h/files/photo.png?size=1#top", "photo.png", nullptr},
        {"http://h/files/%E5%9B%BE.png", "图.png", nullptr},
        {"http://h/files/..%2F..%2Fetc%2Fpasswd", nullptr, ".jpg"},
        {"http://h/files/%2e%2e", nullptr, ".jpg"},
        {"http://h/files/", nullptr, ".jpg"},
        {"http://h/files/a%00b.PNG", nullptr, ".png"},
        {"http://h/files/sub%5C..%5Cx.gif", nullptr, ".gif"},
    };
    // Every address must give a path inside the image folder. Names that decode to traversal, an
    // empty component, a NUL or a backslash fall back to the URL's hash plus the lower-cased known
    // extension, or ".jpg".
    for (const auto& c : cases) {
        auto a = DVAsset::assetWithURL(c.url);
        const auto path = a->localFilePath();
        ASSERT_TRUE(path) << c.url;
        // rfind from position 0 is a prefix test: the path must start with the image folder.
        ASSERT_EQ(path->rfind(images, 0), 0u) << c.url;
        const std::string name = path->substr(images.size());
        // No slash left in the name means the file sits directly in the folder.
        EXPECT_EQ(name.find('/'), std::string::npos) << c.url;
        if (c.expectedName) EXPECT_EQ(name, c.expectedName) << c.url;
        else EXPECT_EQ(name, net::md5Hex(c.url) + c.extension) << c.url;
    }
    // With no address at all there is no local path.
    EXPECT_EQ(std::make_shared<DVAsset>()->localFilePath(), std::nullopt);
}

TEST_F(DVAssetTest, FileAddressesFromMessagesReadOnlyTheAppsOwnBoundedFiles) {
    // A picture of the same bytes in several places: only the ones inside the home load.
    const auto png = pngBytes(40, 30);
    // A folder outside the app's home, so the same bytes exist on both sides of the boundary.
    const std::string outside = vs::tempDir("dvasset-outside") + "/p.png";
    const std::string inside = fnd::AppHome::documents() + "/p.png";
    const std::string link = fnd::AppHome::documents() + "/link.png";
    const std::string tooBig = fnd::AppHome::documents() + "/big.png";
    for (const auto& path : {outside, inside}) {
        std::ofstream(path, std::ios::binary) << png;
    }
    // The link lies inside the home, but its target does not; loading must not follow it.
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    {
        // A valid picture followed by more bytes than any received picture may have.
        std::ofstream out(tooBig, std::ios::binary);
        out << png;
        // Seeking to the bound and writing one byte makes the file exactly one byte over the
        // network decode limit, with zeros after the PNG.
        out.seekp(std::streamoff(gfx::DecodeLimits::network().maxInputBytes));
        out.put('\0');
    }
    struct Case {
        const char* name;
        std::string url;
        bool loads;
    } cases[] = {
        {"a file in the home", "file://" + inside, true},
        {"a file outside the home", "file://" + outside, false},
        {"a link in the home to a file outside", "file://" + link, false},
        {"a way out of the home by ..", "file://" + fnd::AppHome::documents() + "/../../../" + outside, false},
        {"a device", "file:///dev/zero", false},
        {"a file on another host", "file://elsewhere" + inside, false},
        {"a file in the home above the size bound", "file://" + tooBig, false},
    };
    // Each refused file still posts exactly one end notification. Image and origin are set
    // together or not at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = DVAsset::assetWithURL(c.url);
        a->loadUnderlyingAssetAndNotify();
        ASSERT_TRUE(waitFor([&] { return endsFor(a) == 1; }, 20));
        EXPECT_EQ(a->underlyingAsset().image != nullptr, c.loads);
        EXPECT_EQ(a->originImage() != nullptr, c.loads);
    }
}

}  // namespace
