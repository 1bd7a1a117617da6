#pragma once
// The system's image picker with the camera as source (the only source the app opens): a
// black page with the camera's live picture (the stand-in camera's test pattern), a
// shutter and "取消". The shutter hands the delegate one photo as "public.image" with the
// picture as taken; "取消" tells the delegate, whose default closes the picker, as the
// system does. The picker never closes itself after a photo: the delegate dismisses it.
#include <memory>
#include <string>

#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"

namespace ui {

inline constexpr const char* kImagePickerMediaTypeImage = "public.image";
inline constexpr const char* kImagePickerMediaTypeMovie = "public.movie";

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

// What a finished pick hands over (the info dictionary's values).
struct ImagePickerMediaInfo {
    std::string mediaType;          // "public.image" or "public.movie"
    gfx::ImagePtr originalImage;    // the picture as taken
    gfx::ImagePtr editedImage;      // only when editing was on
    std::string mediaURL;           // a movie's file
};

class ImagePickerController;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                    const ImagePickerMediaInfo& info) = 0;
    // Default: the picker is dismissed (animated).
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker);
};

class ImagePickerController : public ViewController {
public:
    // The size in pixels of a photo the stand-in camera takes.
    static constexpr int kPhotoWidth = 1080;
    static constexpr int kPhotoHeight = 1440;

    ImagePickerController() = default;

    ImagePickerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerSourceType t) { sourceType_ = t; }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool on) { allowsEditing_ = on; }
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ImagePickerControllerDelegate>& d) { delegate_ = d; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return true; }

    // The shutter: one photo to the delegate.
    void takePicture();
    // "取消".
    void cancel();
    // A photo of the camera's current picture (what takePicture hands over).
    static gfx::ImagePtr capturePhoto(int64_t frameIndex = 0);

    std::shared_ptr<Button> shutterButton() const { return shutter_; }
    std::shared_ptr<Button> cancelButton() const { return cancel_; }

private:
    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::shared_ptr<ImageView> preview_;
    std::shared_ptr<Button> shutter_, cancel_;
    int64_t shots_ = 0;
};

}  // namespace ui
