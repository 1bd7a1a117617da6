/*
 * Only create builds a usable view: the public constructor alone never runs setup, so it has no
 * label or tap handler. configText and codeLabel reach the label through a weak pointer, so once
 * the label is gone they do nothing or return null.
 */
#pragma once
// The country-code label in front of the phone field; a tap anywhere calls tapCodeBlock.
#include <functional>
#include <memory>
#include <string>

#include "ui/Label.h"
#include "ui/View.h"

class KLCountryCodeView : public ui::View {
public:
    explicit KLCountryCodeView(gfx::Rect frame = {});
    static std::shared_ptr<KLCountryCodeView> create(gfx::Rect frame = {});

    void configText(const std::string& text);
    std::shared_ptr<ui::Label> codeLabel() const { return codeLabel_.lock(); }
    const std::function<void()>& tapCodeBlock() const { return tapCodeBlock_; }
    void setTapCodeBlock(std::function<void()> block) { tapCodeBlock_ = std::move(block); }

    void layoutSubviews() override;

private:
    void setup();
    std::weak_ptr<ui::Label> codeLabel_;
    std::weak_ptr<ui::View> separator_;
    std::function<void()> tapCodeBlock_;
};
