/*
 * Binds network pictures to views. Each picture goes into a "slot", which is either the image view
 * itself or one button state's image or background. Each slot keeps at most one pending request,
 * recorded as a loader token attached to the view. `load` cancels the slot's earlier request,
 * shows the placeholder, and tries the memory cache, then the disk cache if the options allow it,
 * before asking ImageLoader. The loader's callback applies the picture only while the view is
 * alive and its token is still the slot's latest. The public functions differ only in the slot
 * name and the `apply` setter.
 */
#include "ui/NetworkImage.h"

#include <cmath>
#include <memory>

#include "ui/Button.h"
#include "ui/ImageDownloader.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"

namespace ui {

namespace {

constexpr const char* kUrlKey = "ui.networkImage.url";

std::string loadKey(const std::string& slot) { return "ui.networkImage.load." + slot; }

void cancelSlot(View& view, const std::string& slot) {
    // The load key is per slot, so cancelling a button's image for one state leaves its other
    // states and its background loading.
    if (auto* token = view.attached<uint64_t>(loadKey(slot))) {
        ImageLoader::shared().cancel(*token);
        view.removeAttached(loadKey(slot));
    }
}

// Starts the load for one slot of a view (the image view itself, or a button state);
// `apply` puts a picture in the slot.
void load(View& view, const std::string& slot, const std::string& url, gfx::ImagePtr placeholder,
          std::function<void(View&, gfx::ImagePtr)> apply, NetworkImageCompletion completion,
          unsigned options = ImageRetryFailed, gfx::Size shownSize = {}) {
    // Cancel before anything else, so a late answer to the earlier request finds no token, or a
    // different one, and is dropped.
    cancelSlot(view, slot);
    // Only the image-view slot records its address, so imageURL reports nothing for button slots;
    // an empty address is recorded too.
    if (slot == "view") view.setAttached<std::string>(kUrlKey, url);
    apply(view, placeholder);
    // The negated tests also catch NaN sizes. With a 100 × 50 point box at scale 2, the box is 200
    // × 100 pixels; at scale 3 a width of 100.3 gives ceil(300.9) = 301.
    if (!(shownSize.width > 0) || !(shownSize.height > 0)) shownSize = view.bounds().size;
    const double screenScale = Screen::main().scale() > 0 ? Screen::main().scale() : 1;
    const gfx::Size shownPixels =
        shownSize.width > 0 && shownSize.height > 0
            ? gfx::Size{std::ceil(shownSize.width * screenScale), std::ceil(shownSize.height * screenScale)}
            : gfx::Size{};
    if (!url.empty()) {
        // The picture made for this size, else the whole one if it is in memory anyway.
        auto image = ImageCache::shared().imageFromMemory(ImageCache::memoryKeyForShownSize(url, shownPixels));
        // The fallback to the full-size entry is tried only when a pixel size was used for the
        // first lookup.
        if (!image && shownPixels.width > 0) image = ImageCache::shared().imageFromMemory(url);
        if (image) {
            apply(view, image);
            if (completion) completion(image, std::nullopt, ImageCacheType::Memory, url);
            return;
        }
        // Checking that the data exists first avoids a decode attempt for an address that was
        // never stored.
        if (options & ImageQueryDiskSync) {
            if (auto image = ImageCache::shared().diskImageDataExists(url)
                                 ? ImageCache::shared().imageFromDisk(url, shownPixels)
                                 : nullptr) {
                apply(view, image);
                if (completion) completion(image, std::nullopt, ImageCacheType::Disk, url);
                return;
            }
        }
    }
    // An empty address skips both caches and still goes to the loader, so its answer arrives
    // through the callback.
    std::weak_ptr<Responder> weak = view.weak_from_this();
    // The token is known only once loadImage returns; the answer always comes later.
    auto token = std::make_shared<uint64_t>(0);
    *token = ImageLoader::shared().loadImage(
        url, [weak, slot, token, apply, completion](gfx::ImagePtr image, std::optional<net::Error> error,
                                                     ImageCacheType type, const std::string& u) {
            auto keep = weak.lock();
            auto* v = keep ? dynamic_cast<View*>(keep.get()) : nullptr;
            if (!v) return;
            auto* current = v->attached<uint64_t>(loadKey(slot));
            if (!current || *current != *token) return;  // a newer request owns the view
            v->removeAttached(loadKey(slot));
            if (image) apply(*v, image);
            if (completion) completion(image, error, type, u);
        },
        (options & ImageRetryFailed) != 0, shownPixels);
    // Stored after loadImage returns; because the answer always comes later, the token is in place
    // before the callback compares against it.
    view.setAttached<uint64_t>(loadKey(slot), *token);
}

}  // namespace

void setImageWithURL(ImageView& view, const std::string& url, gfx::ImagePtr placeholder,
                     NetworkImageCompletion completion) {
    // This overload uses the default options: failures are retried and the disk cache is not
    // searched synchronously.
    load(view, "view", url, std::move(placeholder),
         [](View& v, gfx::ImagePtr image) { static_cast<ImageView&>(v).setImage(std::move(image)); },
         std::move(completion));
}

void setImageWithURL(ImageView& view, const std::string& url, gfx::ImagePtr placeholder, unsigned options,
                     NetworkImageCompletion completion, gfx::Size shownSize) {
    load(view, "view", url, std::move(placeholder),
         [](View& v, gfx::ImagePtr image) { static_cast<ImageView&>(v).setImage(std::move(image)); },
         std::move(completion), options, shownSize);
}

// Only the pending load is dropped; the recorded address stays, so imageURL still returns it.
void cancelImageLoad(ImageView& view) { cancelSlot(view, "view"); }

std::string imageURL(const View& view) {
    const auto* url = view.attached<std::string>(kUrlKey);
    return url ? *url : std::string();
}

void setImageWithURL(Button& button, const std::string& url, unsigned state, gfx::ImagePtr placeholder,
                     NetworkImageCompletion completion) {
    // Slot names include the state number, so each state's image and background load and cancel
    // independently.
    load(button, "image." + std::to_string(state), url, std::move(placeholder),
         [state](View& v, gfx::ImagePtr image) { static_cast<Button&>(v).setImage(std::move(image), state); },
         std::move(completion));
}

void setBackgroundImageWithURL(Button& button, const std::string& url, unsigned state, gfx::ImagePtr placeholder,
                               NetworkImageCompletion completion) {
    load(button, "background." + std::to_string(state), url, std::move(placeholder),
         [state](View& v, gfx::ImagePtr image) { static_cast<Button&>(v).setBackgroundImage(std::move(image), state); },
         std::move(completion));
}

void cancelImageLoad(Button& button, unsigned state) {
    cancelSlot(button, "image." + std::to_string(state));
    cancelSlot(button, "background." + std::to_string(state));
}

}  // namespace ui
