/*
 * Shows a picture item. configEmoji sets the add-button picture, a local file's picture taken
 * through the shared memory cache keyed by path, or starts a remote load from the address
 * DVMessageUtility::judgeImageUrl gives for the item. prepareForReuse cancels any load in flight,
 * clears the item and the picture, and turns touches off until the next picture is there.
 */
#include "DVEmojiImageItemCell.h"

#include <filesystem>

#include "DVMessageUtility.h"
#include "UIColor+Theme.h"
#include "ui/ImageCache.h"
#include "ui/NetworkImage.h"

DVEmojiImageItemCell::DVEmojiImageItemCell(gfx::Rect frame) : DVEmojiBaseCell(frame) {
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    contentView()->addSubview(imageView_);
    setHighlightImage(UIImage::kl_imageWithColor(UIColor::chatBackgroundColor()));
}

void DVEmojiImageItemCell::prepareForReuse() {
    DVEmojiBaseCell::prepareForReuse();
    emojiItem_.reset();
    ui::cancelImageLoad(*imageView_);
    imageView_->setImage(nullptr);
    setUserInteractionEnabled(false);
}

void DVEmojiImageItemCell::configEmoji(std::shared_ptr<DVEmoji> item) {
    // The same item again, or null on a cleared cell, does nothing, so a repeated configure
    // neither reloads nor changes touches.
    if (item == emojiItem_) return;
    emojiItem_ = std::move(item);
    // A null item leaves the cell empty and taking no touches.
    if (!emojiItem_) return;
    if (emojiItem_->type() == DVEmojiTypeCollectAdd) {
        imageView_->setImage(gfx::Image::named("DV_收藏表情加号"));
        setUserInteractionEnabled(true);
        return;
    }
    const std::string path = emojiItem_->emojiPath().value_or("");
    std::error_code ec;
    // The error-code form does not throw. A path that is not a regular file, or whose status
    // cannot be read, falls through to the remote load like an empty one.
    if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
        // Local pictures go through the same memory cache as downloaded ones, by path.
        auto& cache = ui::ImageCache::shared();
        gfx::ImagePtr image = cache.imageFromMemory(path);
        if (!image) {
            image = gfx::Image::fromFile(path);
            // Only a picture that decoded is stored in the cache.
            if (image) cache.storeImageInMemory(image, path);
        }
        imageView_->setImage(image);
        setUserInteractionEnabled(true);
        return;
    }
    // The completion holds the cell only weakly, so a cell gone before the load ends is not kept
    // alive and is skipped.
    std::weak_ptr<ui::Responder> weakCell = weak_from_this();
    ui::setImageWithURL(*imageView_, DVMessageUtility::judgeImageUrl(*emojiItem_), nullptr,
                        [weakCell](gfx::ImagePtr image, std::optional<net::Error> error, ui::ImageCacheType,
                                   const std::string&) {
                            auto cell = std::dynamic_pointer_cast<DVEmojiImageItemCell>(weakCell.lock());
                            // Touches stay off when the load fails or brings no picture.
                            if (cell && image && !error) cell->setUserInteractionEnabled(true);
                        });
}

void DVEmojiImageItemCell::layoutSubviews() {
    DVEmojiBaseCell::layoutSubviews();
    imageView_->setFrame(contentView()->bounds().inset({3, 3, 3, 3}));
}
