/*
 * Builds the picker's grid page and keeps all of its state in this object: the filtered assets,
 * the chosen identifiers in tap order, a thumbnail cache, the original switch and a finished flag.
 * Taps flow from didSelectItem through toggleItemAtIndex, which checks canChoose, updates the
 * choice, reloads the grid and refreshes the bottom bar. cellForItem reads the same state back, so
 * badge numbers and veils are recomputed on every reload. finishSelect resolves each chosen
 * identifier again through the photo library, copies the files out via exportItem, reports once to
 * the delegate and closes through cancel. viewDidLoad must run first, since it creates the views
 * that layout and the bar use.
 */
#include "kits/KLPhotoPickerPicListVC.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <cairo.h>

#include "kits/KLLocalizedHelper.h"
#include "kits/KLPickerChrome.h"
#include "kits/KLPhotoPickerPicCell.h"
#include "media/VideoStillFrame.h"
#include "ui/BarItems.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/View+KLProgressHUD.h"

namespace {

constexpr int kColumns = 4;
constexpr double kSpacing = 2;

std::string L(const std::string& key) { return KLLocalizedHelper::shared().localizedStringForKey(key); }

// False when the file cannot be opened or a read fails; an empty file gives true with no bytes.
bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The text after the last '/', or the whole path when it has none: "a/b.jpg" gives "b.jpg".
std::string lastComponent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

gfx::ImagePtr stillToImage(const media::StillFrame& f) {
    if (f.width <= 0 || f.height <= 0) return nullptr;
    // The frame is premultiplied BGRA, which is what an ARGB32 image holds in memory.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, f.width, f.height);
    // Flushes before writing the pixel memory directly and marks it dirty afterwards, as cairo
    // requires for direct access.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Copies row by row because the surface's stride can be wider than the width times 4 bytes.
    for (int y = 0; y < f.height; ++y)
        std::copy_n(f.bgra.data() + static_cast<size_t>(y) * f.width * 4, f.width * 4, data + static_cast<size_t>(y) * stride);
    cairo_surface_mark_dirty(s);
    auto image = gfx::Image::fromSurface(s);
    cairo_surface_destroy(s);
    return image;
}

}  // namespace

KLPhotoPickerPicListVC::KLPhotoPickerPicListVC(KLPhotoPickerConfig config,
                                               std::weak_ptr<KLPhotoPickerPicListVCDelegate> delegate)
    : config_(std::move(config)), delegate_(std::move(delegate)) {}

void KLPhotoPickerPicListVC::viewDidLoad() {
    setTitle(L("所有照片"));
    view()->setBackgroundColor(gfx::Color::white());
    for (const auto& a : KLPhotoLibrary::shared().allAssets()) {
        const bool video = a->mediaType() == KLPhotoAssetMediaType::Video;
        // Type 0 drops videos, type 1 keeps only videos, and any other type keeps everything.
        if ((config_.type() == 0 && video) || (config_.type() == 1 && !video)) continue;
        assets_.push_back(a);
    }
    // From here on, indices into assets_ are grid item indices.
    std::reverse(assets_.begin(), assets_.end());

    // The handlers hold only a weak reference, so they don't keep the page alive and do nothing
    // once it is gone.
    std::weak_ptr<KLPhotoPickerPicListVC> weak = sharedAs<KLPhotoPickerPicListVC>();
    navigationItem()->setRightBarButtonItem(KLPickerCancelItem([weak] {
        if (auto self = weak.lock()) self->cancel();
    }));

    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->minimumLineSpacing = kSpacing;
    layout->minimumInteritemSpacing = kSpacing;
    collectionView_ = std::make_shared<ui::CollectionView>(gfx::Rect{}, layout);
    collectionView_->setBackgroundColor(gfx::Color::white());
    collectionView_->registerCellClass<KLPhotoPickerPicCell>(kCellIdentifier);
    view()->addSubview(collectionView_);

    bottomBar_ = KLPickerBottomBar();
    view()->addSubview(bottomBar_);

    confirmButton_ = KLPickerConfirmButton(config_, [weak] {
        if (auto self = weak.lock()) self->finishSelect();
    });
    confirmButton_->setTitleColor(config_.badgeNumDisableColor(), ui::ControlStateDisabled);
    bottomBar_->addSubview(confirmButton_);

    // The original switch exists only for the without-operation path, which is the only path that
    // passes its value on.
    if (config_.isSendWithoutOperation()) {
        originalButton_ = ui::Button::create(ui::ButtonType::Custom);
        originalButton_->titleLabel()->setFont(gfx::Font::systemFont(14));
        originalButton_->setTitleColor(gfx::Color::rgb(0x33, 0x33, 0x33));
        originalButton_->addTarget([weak](ui::Control&) {
            if (auto self = weak.lock()) self->setIsOriginal(!self->isOriginal());
        }, ui::TouchUpInside);
        bottomBar_->addSubview(originalButton_);
    }
    collectionView_->setDataSource(sharedAs<KLPhotoPickerPicListVC>());
    collectionView_->setDelegate(sharedAs<KLPhotoPickerPicListVC>());
    refreshBar();
}

void KLPhotoPickerPicListVC::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const gfx::Rect b = view()->bounds();
    const double safeBottom = view()->safeAreaInsets().bottom;
    // Below a visible navigation bar (the page fills its controller's screen, bar included).
    double top = contentTopBelowNavigationBar();
    // The bar grows by the bottom safe inset; the grid takes what is left between the top and the
    // bar, never a negative height.
    const double barH = kBottomBarHeight + safeBottom;
    collectionView_->setFrame({0, top, b.width(), std::max(0.0, b.height() - barH - top)});
    auto layout = std::static_pointer_cast<ui::CollectionViewFlowLayout>(collectionView_->collectionViewLayout());
    // Item side for four columns: a width of 375 gives floor((375 - 6) / 4) = 92.
    const double side = std::floor((b.width() - kSpacing * (kColumns - 1)) / kColumns);
    // Reloads only when the side changes, so repeated layout passes don't rebuild every cell.
    if (layout->itemSize.width != side) {
        layout->itemSize = {side, side};
        collectionView_->reloadData();
    }
    bottomBar_->setFrame({0, b.height() - barH, b.width(), barH});
    confirmButton_->setFrame({b.width() - 12 - 84, 9, 84, 32});
    if (originalButton_) originalButton_->setFrame({12, 9, 90, 32});
}

bool KLPhotoPickerPicListVC::canChoose(const KLPhotoAsset& asset) const {
    // A chosen item passes before any limit is checked, so it can always be let go.
    if (orderOf(asset.localIdentifier()) > 0) return true;
    if (static_cast<int64_t>(selected_.size()) >= config_.maxNum()) return false;
    if (asset.mediaType() == KLPhotoAssetMediaType::Video) {
        if (config_.videoMinDuration() > 0 && asset.duration() < config_.videoMinDuration()) return false;
        if (config_.videoMaxDuration() > 0 && asset.duration() > config_.videoMaxDuration()) return false;
        // Counts the chosen videos by looking each identifier up again; one that no longer
        // resolves is not counted.
        int64_t videos = 0;
        for (const auto& id : selected_)
            if (auto a = KLPhotoLibrary::shared().fetchAssetWithLocalIdentifier(id);
                a && a->mediaType() == KLPhotoAssetMediaType::Video)
                ++videos;
        // Only type 2 limits the number of videos; with the default videoMaxNum of 0 it refuses
        // every unchosen video.
        if (config_.type() == 2 && videos >= config_.videoMaxNum()) return false;
    }
    return true;
}

int KLPhotoPickerPicListVC::orderOf(const std::string& id) const {
    // The 1-based place in the choice, or 0 when absent: in [a, b, c], b gives 2.
    auto it = std::find(selected_.begin(), selected_.end(), id);
    return it == selected_.end() ? 0 : static_cast<int>(it - selected_.begin()) + 1;
}

bool KLPhotoPickerPicListVC::toggleItemAtIndex(size_t index) {
    if (index >= assets_.size()) return false;
    const auto& asset = *assets_[index];
    if (orderOf(asset.localIdentifier()) > 0) {
        // Later items shift down one place, so their badges renumber on the reload below.
        std::erase(selected_, asset.localIdentifier());
    } else {
        if (!canChoose(asset)) {
            const bool video = asset.mediaType() == KLPhotoAssetMediaType::Video;
            // A video refused while there is still room broke a video rule (length or count);
            // anything else that is refused means the choice is full.
            std::string text = video && static_cast<int64_t>(selected_.size()) < config_.maxNum()
                                   ? L("该视频不可选择")
                                   : L("已达到最多可选数量");
            ui::kl_showMessageDuration(view(), text, 1.2);
            return false;
        }
        selected_.push_back(asset.localIdentifier());
    }
    // A full reload, since one change can renumber the badges and change which items are veiled.
    if (collectionView_) collectionView_->reloadData();
    refreshBar();
    return true;
}

void KLPhotoPickerPicListVC::setIsOriginal(bool on) {
    isOriginal_ = on;
    refreshBar();
}

void KLPhotoPickerPicListVC::refreshBar() {
    if (!confirmButton_) return;
    std::string title = config_.btnTitle();
    // Three chosen with the default title reads 确定(3); with none chosen, the bare title shows.
    if (!selected_.empty()) title += "(" + std::to_string(selected_.size()) + ")";
    confirmButton_->setTitle(title);
    confirmButton_->setTitle(title, ui::ControlStateDisabled);
    confirmButton_->setEnabled(!selected_.empty());
    if (originalButton_) originalButton_->setTitle((isOriginal_ ? "● " : "○ ") + L("原图"));
}

std::shared_ptr<KLPhotoItem> KLPhotoPickerPicListVC::exportItem(const KLPhotoAssetPtr& asset) const {
    std::vector<uint8_t> bytes;
    if (!readFile(asset->sourcePath(), bytes)) return nullptr;
    auto item = KLPhotoItem::photoModelWithPHAsset(asset);
    // The helper names the copy from the source's file name; an empty saved path means saving
    // failed, and no item is returned.
    const std::string name = KLPhotoPickerHelper::createHashName(lastComponent(asset->sourcePath()));
    const std::string path = KLPhotoPickerHelper::saveImageDataName(bytes, name);
    if (path.empty()) return nullptr;
    item->setFilename(name);
    item->setFilepath(path);
    item->setFilesize(bytes.size());
    // Decodes the bytes only for images whose size is missing from the library.
    if (asset->mediaType() == KLPhotoAssetMediaType::Image &&
        (asset->pixelWidth() <= 0 || asset->pixelHeight() <= 0)) {
        if (auto image = gfx::Image::decode(bytes)) item->setImageSize(image->size());
    }
    return item;
}

void KLPhotoPickerPicListVC::finishSelect() {
    // finished_ makes any later call after a successful report do nothing.
    if (selected_.empty() || finished_) return;
    std::vector<std::shared_ptr<KLPhotoItem>> items;
    for (const auto& id : selected_) {
        auto asset = KLPhotoLibrary::shared().fetchAssetWithLocalIdentifier(id);
        if (!asset) continue;
        if (auto item = exportItem(asset)) items.push_back(std::move(item));
    }
    // With nothing exported, the page stays open and finished_ stays false, so the user can try
    // again.
    if (items.empty()) {
        ui::kl_showErrorDuration(view(), L("读取照片失败"), 1.2);
        return;
    }
    finished_ = true;
    if (auto d = delegate()) {
        bool told = false;
        // The without-operation callback goes first when it is configured; if it answers false, as
        // the default does, the plain callback gets the same items.
        if (config_.isSendWithoutOperation()) told = d->photoPickerFinishSelectPhotosWithoutOperationIsOriginal(items, isOriginal_);
        if (!told) d->photoPickerFinishSelectPhotos(items);
    }
    cancel();
}

void KLPhotoPickerPicListVC::cancel() {
    // Presented inside a navigation controller: close what was presented.
    std::shared_ptr<ui::ViewController> shown = navigationController();
    if (!shown) shown = sharedAs<ui::ViewController>();
    shown->dismiss(true);
}

gfx::ImagePtr KLPhotoPickerPicListVC::thumbnailFor(const KLPhotoAsset& asset) {
    // Cached per identifier, null results included, so a failed load is not retried while the page
    // lives.
    if (auto it = thumbnails_.find(asset.localIdentifier()); it != thumbnails_.end()) return it->second;
    gfx::ImagePtr image;
    if (asset.mediaType() == KLPhotoAssetMediaType::Video) {
        if (auto still = media::stillFrameOfVideo(asset.sourcePath(), 0)) image = stillToImage(*still);
    } else {
        image = gfx::Image::fromFile(asset.sourcePath());
    }
    // Caps the longer side at 240: 4000 by 3000 gives k = 0.06 and an image of 240 by 180; smaller
    // images stay as they are.
    if (image && (image->size().width > 240 || image->size().height > 240)) {
        const double k = 240 / std::max(image->size().width, image->size().height);
        image = image->scaled({image->size().width * k, image->size().height * k});
    }
    thumbnails_[asset.localIdentifier()] = image;
    return image;
}

int64_t KLPhotoPickerPicListVC::numberOfItems(ui::CollectionView&, int64_t) {
    return static_cast<int64_t>(assets_.size());
}

std::shared_ptr<ui::CollectionViewCell> KLPhotoPickerPicListVC::cellForItem(ui::CollectionView& cv,
                                                                            const ui::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<KLPhotoPickerPicCell>(cv.dequeueReusableCell(kCellIdentifier, indexPath));
    const auto& asset = *assets_.at(static_cast<size_t>(indexPath.item()));
    const bool video = asset.mediaType() == KLPhotoAssetMediaType::Video;
    // Photos pass -1, so the cell hides the length label.
    cell->configure(thumbnailFor(asset), orderOf(asset.localIdentifier()), video ? asset.duration() : -1,
                    canChoose(asset), config_.btnNormalColor(), config_.badgeNumColor());
    return cell;
}

void KLPhotoPickerPicListVC::didSelectItem(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    // Deselects at once, since the choice lives in selected_ and not in the view's selection.
    cv.deselectItem(indexPath, false);
    toggleItemAtIndex(static_cast<size_t>(indexPath.item()));
}
