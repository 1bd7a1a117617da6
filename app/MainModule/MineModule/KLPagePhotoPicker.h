#pragma once
// The app's photo picker (pictures only, no editing, themed buttons), shown by a page in its
// own navigation controller; `delegate` hears which photos were chosen.
#include <cstdint>
#include <memory>

#include "kits/KLPhotoPickerPicListVCDelegate.h"
#include "ui/ViewController.h"

void KLPresentPhotoPicker(ui::ViewController& page, std::weak_ptr<KLPhotoPickerPicListVCDelegate> delegate,
                          int64_t maxPhotos);
