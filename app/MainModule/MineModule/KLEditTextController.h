#pragma once
// "编辑": one text under a character limit, counted in UTF-16 units. The edit type picks
// the limit and the box height; only type 0 (the nickname) saves, with
// "translate.Interpreter.User.setUserInfo" {"nickname"}, then reports the saved text and
// pops. While an input method composes nothing is cut or counted; a longer text is cut to
// the limit without splitting a surrogate pair. The counter shows the units left (red below 0).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

class KLContactItem;

class KLEditTextController : public ui::ViewController, public ui::TextViewDelegate {
public:
    KLEditTextController() = default;

    uint64_t editType = 0;
    std::string lastText;
    std::function<void(const std::string& text, uint64_t type)> editComplicationHandle;
    std::shared_ptr<KLContactItem> contactItem;

    // The limit and box height of an edit type: (20, 80), (200, 240), (200, 120) for 2 and
    // 3, (20, 80) for 4, else (0, 80).
    static int32_t maxNumForType(uint64_t type);
    static double boxHeightForType(uint64_t type);
    // The first `limit` UTF-16 units of `text`, one fewer when the cut would split a pair.
    static std::string cutToUnits(const std::string& text, size_t limit);

    int32_t mMaxNum() const { return mMaxNum_; }
    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    const std::shared_ptr<ui::Button>& cleanBtn() const { return cleanBtn_; }
    const std::shared_ptr<ui::View>& boxView() const { return box_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void navRightClick();
    void didClickCleanBtn();
    void reqForUpdateName();

    bool textViewShouldBeginEditing(ui::TextView& textView) override;
    bool textViewShouldEndEditing(ui::TextView& textView) override;
    void textViewDidBeginEditing(ui::TextView& textView) override;
    void textViewDidEndEditing(ui::TextView& textView) override;
    void textViewDidChange(ui::TextView& textView) override;

private:
    void showCount(int32_t remaining);
    void showAlert(const std::string& message);

    int32_t mMaxNum_ = 0;
    std::shared_ptr<ui::View> box_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Label> countLabel_;
    std::shared_ptr<ui::Button> cleanBtn_;
};
