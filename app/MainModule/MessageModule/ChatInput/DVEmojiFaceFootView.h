#pragma once
// The empty footer under the face page's last section: room for its last row to scroll
// clear of the floating delete key.
#include "ui/CollectionView.h"

class DVEmojiFaceFootView : public ui::CollectionReusableView {
public:
    explicit DVEmojiFaceFootView(gfx::Rect frame = {}) : ui::CollectionReusableView(frame) {}
};
