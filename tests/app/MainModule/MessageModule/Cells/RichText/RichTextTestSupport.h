#pragma once
// Shared set-up of the rich-text tests: a window on the tall profile and labels laid out
// as the chat's content label (system font 16, unlimited lines, character wrap).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/Canvas.h"
#include "platform/ui/UiTest.h"
#include "ui/ImageView.h"
#include "ui/Snapshot.h"
#include "ui/ViewController.h"
#include "MLEmojiLabel.h"

namespace richtext {

// The delegate the cells are: records every report with the label's state at that moment.
class RecordingDelegate : public MLEmojiLabelDelegate {
public:
    struct Report {
        std::string link;
        MLEmojiLinkKind kind;
        bool linkStillActive;
        bool highlightStillDrawn;
    };
    bool mlEmojiLabelDidSelectLinkWithType(MLEmojiLabel& label, const std::string& link, MLEmojiLinkKind kind) override {
        bool highlighted = false;
        if (label.attributedText())
            for (const auto& run : label.attributedText()->runs())
                if (run.attributes.customValue(kTTTBackgroundFillColorAttributeName)) highlighted = true;
        reports.push_back({link, kind, label.activeLink() != nullptr, highlighted});
        return true;
    }
    std::vector<Report> reports;
};

inline std::shared_ptr<MLEmojiLabel> chatLabel(const std::string& text, double width = 250) {
    auto label = MLEmojiLabel::make();
    label->setFont(gfx::Font::systemFont(16));
    label->setIsMLELabel(true);
    label->isNotLongPG = true;
    label->setText(text);
    const gfx::Size size = label->preferredSizeWithMaxWidth(width);
    label->setFrame({0, 0, width, size.height});
    return label;
}

// The links of a label as (kind, link text) read back through the tap hook's prefixes.
inline std::vector<std::pair<int, std::string>> linksOf(const MLEmojiLabel& label) {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& r : label.links()) {
        for (int kind = 0; kind <= 4; ++kind) {
            const std::string prefix = MLEmojiLabel::linkPrefix(static_cast<MLEmojiLinkKind>(kind));
            if (r.replacementString.compare(0, prefix.size(), prefix) == 0) {
                out.emplace_back(kind, r.replacementString.substr(prefix.size()));
                break;
            }
        }
    }
    return out;
}

inline size_t faceViewCount(const ui::View& v) {
    size_t n = 0;
    for (const auto& s : v.subviews())
        if (std::dynamic_pointer_cast<ui::ImageView>(s)) ++n;
    return n;
}

// Draws the label as the screen would (the faces are placed while drawing).
inline void draw(const ui::View& v) { gfx::snapshotImage(v, NAN, 1); }

}  // namespace richtext
