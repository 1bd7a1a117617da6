/*
 * Shows a list of items as horizontally paged full-size images, with a delete button in the
 * navigation bar. The setters keep the current index inside the model array, and the pages are
 * rebuilt from the models whenever they change after the view has loaded. Layout scrolls to the
 * current index; scrolling updates the index in turn. Deleting removes the current model, reports
 * its old position, and pops the page once none remain.
 */
#include "kits/KLPhotoPreviewChooseController.h"

#include <algorithm>
#include <cmath>

#include "kits/KLLocalizedHelper.h"
#include "ui/BarItems.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"

namespace {
std::string L(const std::string& key) { return KLLocalizedHelper::shared().localizedStringForKey(key); }
}  // namespace

void KLPhotoPreviewChooseController::setModelArray(std::vector<std::shared_ptr<KLPhotoItem>> models) {
    models_ = std::move(models);
    // Keeps the index inside the new array: with 3 models an index of 5 becomes 2, and an empty
    // array resets it to 0.
    current_ = models_.empty() ? 0 : std::min(current_, models_.size() - 1);
    // Before the view loads there is no scroll view; viewDidLoad builds the pages then.
    if (isViewLoaded()) rebuildPages();
}

void KLPhotoPreviewChooseController::setCurrentModelIndex(size_t index) {
    current_ = models_.empty() ? 0 : std::min(index, models_.size() - 1);
    if (isViewLoaded()) {
        updateTitle();
        view()->setNeedsLayout();
    }
}

void KLPhotoPreviewChooseController::viewDidLoad() {
    view()->setBackgroundColor(gfx::Color::black());
    scrollView_ = std::make_shared<ui::ScrollView>();
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setDelegate(sharedAs<KLPhotoPreviewChooseController>());
    view()->addSubview(scrollView_);

    deleteButton_ = ui::Button::create(ui::ButtonType::Custom);
    deleteButton_->setTitle(L("删除"));
    deleteButton_->setTitleColor(gfx::Color::white());
    deleteButton_->titleLabel()->setFont(gfx::Font::systemFont(15));
    deleteButton_->setBackgroundImage(gfx::Image::solidColor(gfx::Color::rgb(0xda, 0x4a, 0x4a)));
    deleteButton_->setCornerRadius(4);
    deleteButton_->setClipsToBounds(true);
    std::weak_ptr<KLPhotoPreviewChooseController> weak = sharedAs<KLPhotoPreviewChooseController>();
    deleteButton_->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->deleteCurrentPhoto();
    }, ui::TouchUpInside);
    deleteButton_->setFrame({0, 0, 56, 30});
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::withCustomView(deleteButton_));
    rebuildPages();
}

void KLPhotoPreviewChooseController::rebuildPages() {
    // Old pages are removed first, so the scroll view never holds pages for models that are gone.
    for (auto& p : pages_) p->removeFromSuperview();
    pages_.clear();
    for (const auto& m : models_) {
        auto page = std::make_shared<ui::ImageView>();
        page->setContentMode(ui::ContentMode::ScaleAspectFit);
        page->setClipsToBounds(true);
        // A null model gets an empty page, so page positions still match model indices.
        gfx::ImagePtr image = m ? m->previewPhoto() : nullptr;
        if (!image && m && !m->filepath().empty()) image = gfx::Image::fromFile(m->filepath());
        page->setImage(image);
        scrollView_->addSubview(page);
        pages_.push_back(page);
    }
    updateTitle();
    view()->setNeedsLayout();
}

void KLPhotoPreviewChooseController::updateTitle() {
    setTitle(models_.empty() ? "" : std::to_string(current_ + 1) + "/" + std::to_string(models_.size()));
}

void KLPhotoPreviewChooseController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const gfx::Rect b = view()->bounds();
    double top = contentTopBelowNavigationBar();
    const gfx::Rect area{0, top, b.width(), std::max(0.0, b.height() - top)};
    scrollView_->setFrame(area);
    for (size_t i = 0; i < pages_.size(); ++i)
        pages_[i]->setFrame({area.width() * static_cast<double>(i), 0, area.width(), area.height()});
    scrollView_->setContentSize({area.width() * static_cast<double>(pages_.size()), area.height()});
    // Every layout pass scrolls back to current_, so the index must be right before layout runs.
    scrollView_->setContentOffset({area.width() * static_cast<double>(current_), 0});
}

void KLPhotoPreviewChooseController::syncIndexFromOffset() {
    const double w = scrollView_->bounds().width();
    if (w <= 0 || models_.empty()) return;
    // Takes the page nearest to the offset: 760 over a width of 375 rounds 2.03 to page 2, clamped
    // into the model range.
    const double page = std::round(scrollView_->contentOffset().x / w);
    current_ = static_cast<size_t>(std::clamp(page, 0.0, static_cast<double>(models_.size() - 1)));
    updateTitle();
}

void KLPhotoPreviewChooseController::scrollViewDidEndDecelerating(ui::ScrollView&) { syncIndexFromOffset(); }

void KLPhotoPreviewChooseController::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    // When the drag ends with deceleration, scrollViewDidEndDecelerating syncs instead, once the
    // scroll stops.
    if (!willDecelerate) syncIndexFromOffset();
}

void KLPhotoPreviewChooseController::deleteCurrentPhoto() {
    if (models_.empty()) return;
    const size_t position = current_;
    models_.erase(models_.begin() + static_cast<std::ptrdiff_t>(position));
    // The block gets the position the model had, before the index moves.
    if (deleteBlock_) deleteBlock_(position);
    if (models_.empty()) {
        if (auto nav = navigationController()) nav->popViewController(true);
        return;
    }
    // Stays at the same position, or steps back when the last model went: deleting position 2 of 3
    // leaves index 1.
    current_ = std::min(position, models_.size() - 1);
    rebuildPages();
}
