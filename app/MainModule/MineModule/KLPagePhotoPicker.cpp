/*
 * Sets the picker up for at most maxPhotos pictures, with no videos and no editing, and themes its
 * badge and buttons. It then presents the picker, animated, inside a KLNavigationController over
 * the page.
 */
#include "KLPagePhotoPicker.h"

#include "KLLocalizedString.h"
#include "KLNavigationController.h"
#include "UIColor+Theme.h"
#include "kits/KLPhotoPickerPicListVC.h"

void KLPresentPhotoPicker(ui::ViewController& page, std::weak_ptr<KLPhotoPickerPicListVCDelegate> delegate,
                          int64_t maxPhotos) {
    KLPhotoPickerConfig config;
    config.setType(0);
    config.setMaxNum(maxPhotos);
    // A video limit of zero.
    config.setVideoMaxNum(0);
    config.setPhotoCanEdit(false);
    config.setVideoCanEdit(false);
    config.setBtnTitle(KLLocalizedString("确定"));
    config.setBadgeNumColor(gfx::Color::white());
    config.setBadgeNumDisableColor(gfx::Color::white());
    config.setBtnNormalColor(UIColor::buttonNormalBackgroundColor());
    config.setBtnHighColor(UIColor::buttonHighlightedBackgroundColor());
    config.setBtnDisableColor(UIColor::buttonDisableBackgroundColor());
    // The picker gets only a weak pointer to the delegate.
    auto picker = std::make_shared<KLPhotoPickerPicListVC>(config, std::move(delegate));
    page.present(std::make_shared<KLNavigationController>(picker), true);
}
