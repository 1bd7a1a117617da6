#pragma once
// Network images on views: the placeholder at once, the picture when it arrives (from the
// cache or the network), and the completion on the main queue. Each view (and each state
// of a button) keeps only its latest request: a new address, or a cancel, drops the
// earlier one, so a reused cell never shows a picture meant for the row it showed before.
// The view is held weakly while it waits (views live in shared_ptrs): a view that is gone
// gets nothing.
//
// A picture is decoded no larger than the view shows it: the box is the size given, else the
// view's bounds when it has them (in pixels of the main screen), and the picture comes out
// at the smallest size that covers it (its size in points unchanged; see gfx::decodeImage).
// A view with no bounds yet and no size given gets the whole picture.
#include <functional>
#include <optional>
#include <string>

#include "graphics/Image.h"
#include "net/HttpClient.h"
#include "ui/ImageCache.h"

namespace ui {

class ImageView;
class Button;
class View;

// How a load treats failures and the disk cache.
enum ImageOptions : unsigned {
    ImageOptionsNone = 0,
    // Ask the network again for an address that failed before. Without it, an address whose
    // download failed for a lasting reason (a bad address, an HTTP error, bytes that are no
    // picture) is not asked again in this run: the placeholder stays and the completion gets
    // the earlier failure. A cancelled, timed-out or offline download is always retried.
    ImageRetryFailed = 1u << 0,
    // Look in the disk cache on the calling thread, so a stored picture is set before the
    // call returns (a reused row shows its picture at once, without a frame of placeholder).
    ImageQueryDiskSync = 1u << 1,
};

using NetworkImageCompletion =
    std::function<void(gfx::ImagePtr image, std::optional<net::Error> error, ImageCacheType cacheType, const std::string& url)>;

// A picture already in memory is set (and the completion run) before the call returns; any
// other answer comes later. A failure leaves the placeholder. Every failure is retried.
void setImageWithURL(ImageView& view, const std::string& url, gfx::ImagePtr placeholder = nullptr,
                     NetworkImageCompletion completion = nullptr);
// The same with options (ImageOptions, or-ed), and the size in points the picture is shown at
// (empty: the view's bounds).
void setImageWithURL(ImageView& view, const std::string& url, gfx::ImagePtr placeholder, unsigned options,
                     NetworkImageCompletion completion = nullptr, gfx::Size shownSize = {});
void cancelImageLoad(ImageView& view);
// The address the view shows or waits for ("" when none).
std::string imageURL(const View& view);

// The image of a button state (and its background image).
void setImageWithURL(Button& button, const std::string& url, unsigned state, gfx::ImagePtr placeholder = nullptr,
                     NetworkImageCompletion completion = nullptr);
void setBackgroundImageWithURL(Button& button, const std::string& url, unsigned state,
                               gfx::ImagePtr placeholder = nullptr, NetworkImageCompletion completion = nullptr);
void cancelImageLoad(Button& button, unsigned state);

}  // namespace ui
