#include "KLChargebackImageItemCell.h"

#include <algorithm>
#include <map>

#include "foundation/Queue.h"
#include "foundation/RunLoop.h"

namespace {

// The longest side a square's picture needs (a square is about 80 points, at 3x).
constexpr double kThumbnailPixels = 240;
// More than the form can hold, so a reload never decodes a picture again.
constexpr size_t kThumbnailsKept = 24;

// Small copies of the form's pictures by file path, made once off the main thread. Main
// thread only.
std::map<std::string, gfx::ImagePtr>& thumbnails() {
    static auto* kept = new std::map<std::string, gfx::ImagePtr>();
    return *kept;
}

gfx::ImagePtr thumbnailOf(const std::string& path) {
    auto image = gfx::Image::fromFile(path);
    if (!image) return nullptr;
    const double longest = std::max(image->pixelWidth(), image->pixelHeight());
    if (longest <= kThumbnailPixels) return image;
    const double f = kThumbnailPixels / longest;
    return image->scaled({image->pixelWidth() * f, image->pixelHeight() * f}, 1);
}

}  // namespace

KLChargebackImageItemCell::KLChargebackImageItemCell() {
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    contentView()->addSubview(imageView_);
}

void KLChargebackImageItemCell::configImageItem(const std::shared_ptr<KLChargebackImageItem>& item) {
    shownPath_.clear();
    if (!item) {
        imageView_->setImage(nullptr);
        return;
    }
    if (item->isDefalut) {
        imageView_->setImage(gfx::Image::named("icon_add_pictures_normal"));
        return;
    }
    // A whole photo decoded on the main thread at every reload would stall the form: the
    // picture is decoded once, elsewhere, and kept small.
    const std::string path = item->filepath;
    shownPath_ = path;
    auto& kept = thumbnails();
    if (auto it = kept.find(path); it != kept.end()) {
        imageView_->setImage(it->second);
        return;
    }
    imageView_->setImage(nullptr);
    std::weak_ptr<KLChargebackImageItemCell> weak = sharedAs<KLChargebackImageItemCell>();
    fnd::globalQueue().async([weak, path] {
        auto image = thumbnailOf(path);
        fnd::RunLoop::main().post([weak, path, image] {
            auto& kept = thumbnails();
            if (kept.size() >= kThumbnailsKept) kept.clear();
            kept[path] = image;
            // The cell is locked here only: a view is let go on the main thread.
            auto cell = weak.lock();
            if (cell && cell->shownPath_ == path) cell->imageView_->setImage(image);
        });
    });
}

void KLChargebackImageItemCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    imageView_->setFrame(contentView()->bounds());
}
