/*
 * A page that edits one text chosen by editType: the type sets the limit in UTF-16 units and the
 * box's height. viewDidLoad builds a white box holding the text view, with the controller as its
 * delegate, a count label and a clear button. The delegate callbacks cut over-long input and
 * refresh the count. The finish button checks the text and, for type 0, sends the new nickname,
 * writes it into that account and the database, calls editComplicationHandle and pops the page.
 * editType and lastText are read in viewDidLoad, so they must be set before the view loads.
 */
#include "KLEditTextController.h"

#include <cstdio>

#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLAccountManager.h"
#include "KLLocalizedString.h"
#include "KLRequestDeadline.h"
#include "UIColor+Theme.h"
#include "graphics/AttributedString.h"
#include "ui/Alert.h"
#include "ui/NavigationBar+KLBaseKit.h"
#include "ui/View+KLProgressHUD.h"
#include "KLPageContentTop.h"

namespace {
constexpr const char* kSetUserInfoInterface = "translate.Interpreter.User.setUserInfo";
constexpr double kMessageSeconds = 1.2;

// Counts UTF-16 units, not bytes or characters: a character outside the basic plane, such as most
// emoji, counts 2.
int32_t unitsOf(const std::string& text) { return static_cast<int32_t>(gfx::utf16Length(text)); }
}  // namespace

// Any type not listed gets 0, which turns off the cut in textViewDidChange and makes navRightClick
// refuse any nonempty text.
int32_t KLEditTextController::maxNumForType(uint64_t type) {
    switch (type) {
        case 0: case 4: return 20;
        case 1: case 2: case 3: return 200;
        default: return 0;
    }
}

// Type 1 gets the tallest box; 0, 4 and unknown types get 80.
double KLEditTextController::boxHeightForType(uint64_t type) {
    switch (type) {
        case 1: return 240;
        case 2: case 3: return 120;
        default: return 80;
    }
}

// Returns the text unchanged when within the limit; otherwise it cuts the UTF-16 units at the
// limit and steps back one if that would split a pair. Example: limit 20, 19 plain units then an
// emoji at units 19 and 20; unit 19 is a high surrogate, so end becomes 19 and the emoji is
// dropped whole.
std::string KLEditTextController::cutToUnits(const std::string& text, size_t limit) {
    std::u16string units = gfx::utf8ToUtf16(text);
    if (units.size() <= limit) return text;
    size_t end = limit;
    if (end > 0 && (units[end - 1] & 0xFC00) == 0xD800) --end;  // a high surrogate without its pair
    return gfx::utf16ToUtf8(std::u16string_view(units).substr(0, end));
}

void KLEditTextController::viewDidLoad() {
    view()->setBackgroundColor(UIColor::commonBackgroundColor());
    setTitle(KLLocalizedString("编辑"));
    // A weak capture, so the bar button and clear button do not keep the controller alive.
    std::weak_ptr<KLEditTextController> weak = sharedAs<KLEditTextController>();
    navigationItem()->setRightBarButtonItem(ui::itemWithTargetActionNomalImageHigeLightedImageImageEdgeInsets(
        [weak] {
            if (auto self = weak.lock()) self->navRightClick();
        },
        gfx::Image::named("icon_nav_finish_normal"), gfx::Image::named("icon_nav_finish_high"), {0, -15, 0, 15}));
    // Must be set before the first showCount, which prints it.
    mMaxNum_ = maxNumForType(editType);

    box_ = std::make_shared<ui::View>();
    box_->setBackgroundColor(gfx::Color::white());
    view()->addSubview(box_);

    textView_ = std::make_shared<ui::TextView>();
    textView_->setTextColor(gfx::Color::black());
    textView_->setFont(gfx::Font::systemFont(16));
    textView_->setBackgroundColor(gfx::Color::white());
    textView_->setScrollEnabled(false);
    textView_->setText(lastText);
    box_->addSubview(textView_);
    // sharedAs needs the controller owned by a shared pointer by the time the view loads.
    textView_->setDelegate(sharedAs<KLEditTextController>());

    countLabel_ = std::make_shared<ui::Label>();
    countLabel_->setBackgroundColor(gfx::Color::clear());
    countLabel_->setFont(gfx::Font::systemFont(13));
    countLabel_->setTextAlignment(gfx::TextAlignment::Right);
    box_->addSubview(countLabel_);
    // A starting text over the limit shows its negative count in the warning colour at once:
    // saving it would be refused.
    showCount(mMaxNum_ - unitsOf(lastText));

    cleanBtn_ = ui::Button::create(ui::ButtonType::Custom);
    cleanBtn_->setImage(gfx::Image::named("btn_textView_clean"));
    cleanBtn_->setImageEdgeInsets({5, 5, 5, 5});
    cleanBtn_->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->didClickCleanBtn();
    }, ui::TouchUpInside);
    // Shown only between textViewDidBeginEditing and textViewDidEndEditing.
    cleanBtn_->setHidden(true);
    box_->addSubview(cleanBtn_);
}

void KLEditTextController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Focuses the text on appearance so the keyboard comes up; skipped if it already has focus.
    if (textView_ && !textView_->isFirstResponder()) textView_->becomeFirstResponder();
}

void KLEditTextController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const gfx::Rect b = view()->bounds();
    const double h = boxHeightForType(editType);
    // The box starts at KLPageContentTop; the count sits bottom right, 5 above the box's bottom,
    // and the clear button top right.
    box_->setFrame({0, KLPageContentTop(*this), b.width(), h});
    textView_->setFrame({10, 0, std::max(0.0, b.width() - 20), h});
    countLabel_->setFrame({b.width() - 10 - 70, h - 5 - 15, 70, 15});
    cleanBtn_->setFrame({b.width() - 5 - 30, 5, 30, 30});
}

void KLEditTextController::showCount(int32_t remaining) {
    char text[32];
    // Example: 23 units against 20 prints "-3/20", 7 units prints "13/20".
    std::snprintf(text, sizeof text, "%d/%d", remaining, mMaxNum_);
    countLabel_->setText(text);
    // The theme's readable grey: #999 on the white box is below 3:1.
    countLabel_->setTextColor(remaining < 0 ? gfx::Color::rgb(0xff, 0x3b, 0x30) : UIColor::textDarkGrayColor());
}

void KLEditTextController::textViewDidChange(ui::TextView& textView) {
    // While an input method still holds uncommitted text, nothing is cut or counted, so a word
    // being composed is not broken.
    if (textView.hasMarkedText()) return;
    if (mMaxNum_ > 0 && unitsOf(textView.text()) > mMaxNum_)
        textView.setText(cutToUnits(textView.text(), static_cast<size_t>(mMaxNum_)));
    showCount(mMaxNum_ - unitsOf(textView.text()));
}

bool KLEditTextController::textViewShouldBeginEditing(ui::TextView&) { return true; }
bool KLEditTextController::textViewShouldEndEditing(ui::TextView&) { return true; }
void KLEditTextController::textViewDidBeginEditing(ui::TextView&) { cleanBtn_->setHidden(false); }
void KLEditTextController::textViewDidEndEditing(ui::TextView&) { cleanBtn_->setHidden(true); }

void KLEditTextController::didClickCleanBtn() {
    // Resets the count to the full limit along with emptying the text.
    textView_->setText("");
    showCount(mMaxNum_);
}

void KLEditTextController::showAlert(const std::string& message) {
    // The message is localised here, so callers pass the untranslated key.
    auto alert = ui::AlertController::create(KLLocalizedString("提示"), KLLocalizedString(message));
    alert->addAction(ui::AlertAction::create(KLLocalizedString("确定"), ui::AlertActionStyle::Cancel));
    present(alert, true);
}

void KLEditTextController::navRightClick() {
    // Ending editing first also hides the clear button before the checks run.
    textView_->resignFirstResponder();
    const std::string text = textView_->text();
    // Over the limit is refused for every type; only type 0 sends a request or warns about empty
    // text.
    if (unitsOf(text) > mMaxNum_) {
        showAlert("超出最大字数限制");
    } else if (!text.empty()) {
        if (editType == 0) reqForUpdateName();
    } else if (editType == 0) {
        showAlert("名称不能为空");
    }
}

void KLEditTextController::reqForUpdateName() {
    ui::kl_showActivityMessage(view(), KLLocalizedString("更新中"));
    const std::string name = textView_->text();
    // Taken when the request starts, so the reply updates this account even if another sign-in
    // happens in between.
    const int32_t senderUid = KLAccountManager::currentUid();
    std::weak_ptr<KLEditTextController> weak = sharedAs<KLEditTextController>();
    KLRequestDeadline::reqWithInterfaceParamerCompletionHandler(
        kSetUserInfoInterface, fnd::Json{{"nickname", name}},
        [weak, name, senderUid](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) {
            // The page may be gone by the reply; the account update below still runs without it.
            auto self = weak.lock();
            // Any non-zero state shows the server's message for 1.2 s and leaves the page and
            // account as they were.
            if (state != 0) {
                if (self) ui::kl_showErrorDuration(self->view(), msg, kMessageSeconds);
                return;
            }
            // Only into the account that asked: another sign-in since must not take it.
            // As a new copy: readers on other threads keep the whole account they took.
            if (auto account = KLAccountManager::sharedAccountManager().updateAccountOfUid(
                    senderUid, [&name](KLAccount& a) { a.setNickname(name); }))
                KLAccountDBHelper::updateAccountInfo(account);
            if (!self) return;
            // The handler gets the new name and 0.
            if (self->editComplicationHandle) self->editComplicationHandle(name, 0);
            // The page pops only after the success message finishes, locking the weak pointer
            // again because it may have gone meanwhile.
            ui::kl_showSuccessDurationCompletion(self->view(), KLLocalizedString("已更新"), kMessageSeconds, [weak] {
                auto s = weak.lock();
                if (!s) return;
                if (auto nav = s->navigationController()) nav->popViewController(true);
            });
        },
        nullptr, true);
}
