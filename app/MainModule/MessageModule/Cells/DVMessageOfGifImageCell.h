#pragma once
// An animated-GIF message (type 3 whose file name ends in ".gif"): the image cell's twin,
// with the same veil, percentage, status text and tap-to-load label, sized by the
// picture's own size in the message content. A GIF on this device plays from its file with
// no network (decoded off the main thread, kept in a small cache); otherwise it loads from
// the user's image folder, from the thumbnail address when it is 1 MiB or more, else from
// the full file.
#include <memory>
#include <string>

#include "DVMessageOfImageCell.h"

class DVMessageOfGifImageCell : public DVMessageOfImageCell {
public:
    explicit DVMessageOfGifImageCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                     const std::string& reuseIdentifier = "DVMessageOfGifImageCell");

    // The address step 2 of the load picks for a message with no playable local file.
    static std::string remoteURLForMessage(const KLMessageItem& message);

protected:
    void loadImageViewContent() override;
    double displayWidth(const KLMessageItem& message) const override;
};
