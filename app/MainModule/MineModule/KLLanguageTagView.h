#pragma once
// The three interface-language buttons of the mine page, right to left "中文", "English",
// "ไทย" (56 wide each, 168 in all), with thin separators around "English". A tap on the
// selected button does nothing; any other tap selects that button and reports its type
// (0 Chinese, 1 English, 2 Thai). Nothing is selected until reloadLanguageView.
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/Button.h"
#include "ui/View.h"

class KLLanguageTagView : public ui::View {
public:
    static constexpr double kButtonWidth = 56;

    explicit KLLanguageTagView(gfx::Rect frame = {});

    // Selects the button of the current language type (anything but 1 and 2: Chinese).
    void reloadLanguageView();
    void clickChinaBtn();
    void clickEnglishBtn();
    void clickThaiBtn();

    std::function<void(uint64_t type)> changeLanguageBlock;

    std::shared_ptr<ui::Button> chinaBtn() const { return chinaBtn_.lock(); }
    std::shared_ptr<ui::Button> englishBtn() const { return englishBtn_.lock(); }
    std::shared_ptr<ui::Button> thaiBtn() const { return thaiBtn_.lock(); }
    const std::shared_ptr<ui::View>& leftSeparator() const { return leftLine_; }
    const std::shared_ptr<ui::View>& rightSeparator() const { return rightLine_; }

    gfx::Size intrinsicContentSize() const override { return {3 * kButtonWidth, ui::kNoIntrinsicMetric}; }
    void layoutSubviews() override;

private:
    void commonInit();
    void choose(uint64_t type);
    std::weak_ptr<ui::Button> chinaBtn_, englishBtn_, thaiBtn_;
    std::shared_ptr<ui::View> leftLine_, rightLine_;
};
