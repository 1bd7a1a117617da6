// Text fields and text views: UTF-16 indices with emoji, composing text, the delegates'
// questions and reports, return and backspace keys, paste, caret and content size, links.
#include <gtest/gtest.h>

#include <functional>

#include "Ui2Test.h"
#include "foundation/NotificationCenter.h"
#include "ui/Keyboard.h"
#include "ui/Pasteboard.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "graphics/TextLayout.h"
#include "ui/TouchDriver.h"

using gfx::TextRange;
using ui2test::Ui2Test;

namespace {

// Each delegate call is recorded in order. Change questions are written as
// "change{location,length}" followed by the replacement text, so a deletion's entry ends right at
// the closing brace. Every question is answered yes, with two exceptions: a change question goes
// to `allow` when it is set, and the return question answers `returns`.
struct FieldLog : ui::TextFieldDelegate {
    std::vector<std::string> log;
    std::function<bool(TextRange, const std::string&)> allow;
    bool returns = true;
    bool textFieldShouldBeginEditing(ui::TextField&) override { log.push_back("shouldBegin"); return true; }
    void textFieldDidBeginEditing(ui::TextField&) override { log.push_back("didBegin"); }
    bool textFieldShouldEndEditing(ui::TextField&) override { log.push_back("shouldEnd"); return true; }
    void textFieldDidEndEditing(ui::TextField&) override { log.push_back("didEnd"); }
    bool textFieldShouldChangeCharacters(ui::TextField&, TextRange r, const std::string& s) override {
        log.push_back("change{" + std::to_string(r.location) + "," + std::to_string(r.length) + "}" + s);
        // An empty `allow` accepts every edit, so a test refuses edits only by setting it.
        return !allow || allow(r, s);
    }
    bool textFieldShouldClear(ui::TextField&) override { log.push_back("shouldClear"); return true; }
    bool textFieldShouldReturn(ui::TextField&) override { log.push_back("shouldReturn"); return returns; }
};

// Change questions are logged in the same format as FieldLog, alongside the view's change,
// selection and editing reports. Link questions are kept apart in `links` with their URL and
// range, and `openLinks` is the answer. The link test shows that this answer decides whether the
// application records the URL as opened.
struct ViewLog : ui::TextViewDelegate {
    std::vector<std::string> log;
    std::function<bool(TextRange, const std::string&)> allow;
    bool openLinks = true;
    std::vector<std::pair<std::string, TextRange>> links;
    bool textViewShouldChangeText(ui::TextView&, TextRange r, const std::string& s) override {
        log.push_back("change{" + std::to_string(r.location) + "," + std::to_string(r.length) + "}" + s);
        return !allow || allow(r, s);
    }
    void textViewDidChange(ui::TextView&) override { log.push_back("didChange"); }
    void textViewDidChangeSelection(ui::TextView&) override { log.push_back("selection"); }
    void textViewDidBeginEditing(ui::TextView&) override { log.push_back("didBegin"); }
    void textViewDidEndEditing(ui::TextView&) override { log.push_back("didEnd"); }
    bool textViewShouldInteractWithURL(ui::TextView&, const std::string& url, TextRange r, ui::TextItemInteraction) override {
        links.push_back({url, r});
        return openLinks;
    }
};

using Log = std::vector<std::string>;

}  // namespace

// Puts a field at y 60 and a text view at y 120 inside a 375 x 812 root. The delegates are set
// before show(). The fixture keeps its own shared pointers to both logs so tests can configure
// them and read what was logged.
class TextInputTest : public Ui2Test {
protected:
    void SetUp() override {
        Ui2Test::SetUp();
        auto root = ui::View::make(gfx::Rect{0, 0, 375, 812});
        field = std::make_shared<ui::TextField>(gfx::Rect{20, 60, 300, 40});
        fieldLog = std::make_shared<FieldLog>();
        field->setDelegate(fieldLog);
        text = std::make_shared<ui::TextView>(gfx::Rect{20, 120, 300, 200});
        // The 16-point system font matters: the content-size test measures against
        // systemFont(16).lineHeight().
        text->setFont(gfx::Font::systemFont(16));
        viewLog = std::make_shared<ViewLog>();
        text->setDelegate(viewLog);
        root->addSubview(field);
        root->addSubview(text);
        show(root);
    }
    std::shared_ptr<ui::TextField> field;
    std::shared_ptr<FieldLog> fieldLog;
    std::shared_ptr<ui::TextView> text;
    std::shared_ptr<ViewLog> viewLog;
};

TEST_F(TextInputTest, KeysCountInUtf16AndDeleteWholeCharacters) {
    // Before the field becomes first responder, type() returns false and nothing is inserted.
    EXPECT_FALSE(field->type("x")) << "keys reach only the first responder";
    ASSERT_TRUE(field->becomeFirstResponder());
    int changed = 0;
    field->addTarget([&](ui::Control&) { ++changed; }, ui::EditingChanged);
    fieldLog->log.clear();
    // The emoji lies outside the 16-bit range and takes two UTF-16 units. So the length is 4, the
    // three change questions sit at 0, 1 and 3, and the caret ends at 4.
    field->type("a😀b");
    EXPECT_EQ(field->text(), "a😀b");
    EXPECT_EQ(field->attributedText().length(), 4u);
    EXPECT_EQ(field->selectedRange(), (TextRange{4, 0}));
    EXPECT_EQ(fieldLog->log, (Log{"change{0,0}a", "change{1,0}😀", "change{3,0}b"}));
    // EditingChanged fires once per accepted character, giving three.
    EXPECT_EQ(changed, 3);

    fieldLog->log.clear();
    field->deleteBackward();
    field->deleteBackward();
    // The first backspace removes "b" at {3,1}. The second removes both units of the emoji at
    // {1,2}, never half a pair.
    EXPECT_EQ(fieldLog->log, (Log{"change{3,1}", "change{1,2}"})) << "the emoji goes as one";
    EXPECT_EQ(field->text(), "a");

    // A joined family is one character of eight units; a flag is one of four.
    field->type("👨‍👩‍👧🇹🇭");
    // 1 unit for the remaining "a", 8 for the family and 4 for the flag, 13 in all.
    EXPECT_EQ(field->attributedText().length(), 1u + 8 + 4);
    fieldLog->log.clear();
    field->deleteBackward();
    field->deleteBackward();
    // The flag occupies 9..13 and goes first as {9,4}; then the family occupies 1..9 and goes as
    // {1,8}.
    EXPECT_EQ(fieldLog->log, (Log{"change{9,4}", "change{1,8}"}));

    // Typing goes where the caret is; a selection is replaced.
    field->setText("13812345678");
    // With the caret at 3, the space lands after "138". Selecting {0,3} and typing "9" then
    // replaces "138" and leaves the caret right after the 9, at 1.
    field->setSelectedRange({3, 0});
    field->type(" ");
    EXPECT_EQ(field->text(), "138 12345678");
    field->setSelectedRange({0, 3});
    field->type("9");
    EXPECT_EQ(field->text(), "9 12345678");
    EXPECT_EQ(field->selectedRange(), (TextRange{1, 0}));
}

TEST_F(TextInputTest, ComposingTextIsMarkedUntilCommitted) {
    ASSERT_TRUE(text->becomeFirstResponder());
    text->type("你好");
    viewLog->log.clear();
    // The shared keyboard sends marked text to the first responder. "你好" is two units, so "ni" is
    // marked at {2,2} with the caret after it at 4. A marked insertion still goes through the
    // change question, then selection, then didChange.
    EXPECT_TRUE(ui::Keyboard::shared().setMarked("ni"));
    EXPECT_EQ(text->text(), "你好ni");
    EXPECT_EQ(text->markedRange(), (TextRange{2, 2}));
    EXPECT_EQ(text->selectedRange(), (TextRange{4, 0}));
    EXPECT_EQ(viewLog->log, (Log{"change{2,0}ni", "selection", "didChange"}));

    // Marking "nih" replaces the previous marked text. Backspace while composing shortens the
    // marked text to {2,2} instead of ending the composition.
    text->setMarked("nih");
    EXPECT_EQ(text->markedRange(), (TextRange{2, 3}));
    text->deleteBackward();
    EXPECT_EQ(text->text(), "你好ni");
    EXPECT_EQ(text->markedRange(), (TextRange{2, 2}));
    // The composing text is drawn underlined.
    bool underlined = false;
    // Looks for an underlined run starting at or after index 2, where the marked text begins.
    for (auto& line : text->textLayout().lines())
        for (auto& run : line.runs)
            if (run.range.location >= 2 && run.attributes.underline.value_or(false)) underlined = true;
    EXPECT_TRUE(underlined);

    viewLog->log.clear();
    // Committing replaces the whole marked range {2,2} with "你" in a single change question. The
    // caret then sits after the third unit.
    EXPECT_TRUE(ui::Keyboard::shared().commit("你"));
    EXPECT_EQ(text->text(), "你好你");
    EXPECT_FALSE(text->hasMarkedText());
    EXPECT_EQ(text->selectedRange(), (TextRange{3, 0}));
    EXPECT_EQ(viewLog->log, (Log{"change{2,2}你", "selection", "didChange"}));

    // Committing as typed keeps the text and changes nothing.
    text->setMarked("ok");
    viewLog->log.clear();
    // commit() with no argument keeps "ok" exactly as marked, so the delegate hears nothing. The
    // second call returns false because no marked text remains.
    EXPECT_TRUE(text->commit());
    EXPECT_EQ(text->text(), "你好你ok");
    EXPECT_TRUE(viewLog->log.empty());
    EXPECT_FALSE(text->commit()) << "nothing left to commit";

    // Ending editing ends composing.
    text->setMarked("zai");
    // Resigning first responder commits "zai" as typed rather than dropping it.
    text->resignFirstResponder();
    EXPECT_FALSE(text->hasMarkedText());
    EXPECT_EQ(text->text(), "你好你okzai");
}

TEST_F(TextInputTest, ReturnAndBackspaceAskTheDelegate) {
    // The chat input sends on return and inserts nothing; it still hears a backspace on
    // an empty text.
    ASSERT_TRUE(text->becomeFirstResponder());
    // Only the newline is refused; every other insertion passes.
    viewLog->allow = [](TextRange, const std::string& s) { return s != "\n"; };
    viewLog->log.clear();
    // Backspace on the empty text still asks with {0,0} and an empty string. It is followed by no
    // selection or didChange entry, and the refused newline later gets the same treatment.
    text->deleteBackward();
    text->type("hi\n");
    EXPECT_EQ(viewLog->log, (Log{"change{0,0}", "change{0,0}h", "selection", "didChange", "change{1,0}i", "selection",
                                 "didChange", "change{2,0}\n"}));
    EXPECT_EQ(text->text(), "hi");
    viewLog->allow = nullptr;
    // Once `allow` is cleared, pressReturn inserts the newline through the normal path.
    text->pressReturn();
    EXPECT_EQ(text->text(), "hi\n");

    // A field's return asks shouldReturn and ends editing only when someone listens for it.
    ASSERT_TRUE(field->becomeFirstResponder());
    fieldLog->log.clear();
    field->type("a\n");
    // In a field, "\n" is not offered as a change. It asks shouldReturn instead, and with no
    // EditingDidEndOnExit target the field stays first responder even though the delegate answered
    // yes.
    EXPECT_EQ(fieldLog->log, (Log{"change{0,0}a", "shouldReturn"}));
    EXPECT_TRUE(field->isFirstResponder());
    int exits = 0;
    field->addTarget([&](ui::Control&) { ++exits; }, ui::EditingDidEndOnExit);
    // With a target registered, return fires it once and resigns first responder, so the
    // delegate's last entry is didEnd.
    field->pressReturn();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(fieldLog->log.back(), "didEnd");
}

TEST_F(TextInputTest, DelegatesRefuseEditsAndPasteIsOneEdit) {
    // A sign-in field that keeps digits only.
    fieldLog->allow = [](TextRange, const std::string& s) {
        // An empty replacement has no non-digit, so deletions still pass.
        return s.find_first_not_of("0123456789") == std::string::npos;
    };
    ASSERT_TRUE(field->becomeFirstResponder());
    // Each typed character is asked separately, so only the "a" is refused and "12" remains.
    field->type("1a2");
    EXPECT_EQ(field->text(), "12");
    ui::Pasteboard::general().setString("345678");
    fieldLog->log.clear();
    // A paste reaches the delegate as one change question carrying the whole string at the caret,
    // location 2.
    EXPECT_TRUE(ui::Keyboard::shared().paste());
    EXPECT_EQ(fieldLog->log, (Log{"change{2,0}345678"}));
    EXPECT_EQ(field->text(), "12345678");
    ui::Pasteboard::general().setString("9x");
    // "9x" holds a non-digit, so nothing of it is inserted, not even the "9".
    field->paste();
    EXPECT_EQ(field->text(), "12345678") << "refused as a whole";

    // The clear button clears through its own question.
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    EXPECT_TRUE(field->isClearButtonShown());
    int changed = 0;
    field->addTarget([&](ui::Control&) { ++changed; }, ui::EditingChanged);
    // Clearing asks shouldClear rather than a change question, and still fires EditingChanged
    // exactly once.
    EXPECT_TRUE(field->tapClearButton());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(fieldLog->log.back(), "shouldClear");
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(field->isClearButtonShown()) << "no clear button without text";

    // A secure field keeps its text to itself.
    field->setSecureTextEntry(true);
    // Typing "2468" after the clear passes the digit filter. Copy and Cut are then refused even
    // with all four digits selected, while text() still returns them.
    field->type("2468");
    field->setSelectedRange({0, 4});
    EXPECT_FALSE(field->canPerformAction(ui::EditAction::Copy, nullptr));
    EXPECT_FALSE(field->canPerformAction(ui::EditAction::Cut, nullptr));
    EXPECT_EQ(field->text(), "2468");
}

TEST_F(TextInputTest, ContentSizeAndCaretFollowTheText) {
    std::vector<std::pair<double, double>> heights;
    // The observer receives the old and new content sizes; only the heights are kept.
    text->addContentSizeObserver([&](gfx::Size o, gfx::Size n) { heights.push_back({o.height, n.height}); });
    double line = gfx::Font::systemFont(16).lineHeight();
    // An empty view is one line tall plus 16 points of vertical inset. The caret check below shows
    // 8 of them are at the top.
    EXPECT_NEAR(text->contentSize().height, line + 16, 0.01) << "one empty line and the insets";
    ASSERT_TRUE(text->becomeFirstResponder());
    gfx::Rect c0 = text->caretRectForIndex(0);
    EXPECT_EQ(c0.x(), ui::TextView::kDefaultLineFragmentPadding);
    EXPECT_EQ(c0.y(), 8);
    text->type("Hello");
    EXPECT_GT(text->caretRectForIndex(5).x(), c0.x());
    // "Hello" fits on one line, so no content-size change is reported.
    EXPECT_TRUE(heights.empty()) << "one line stays one line";

    text->type("\n");
    // The newline adds one line, giving exactly one report that grows the height by one line
    // height.
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_NEAR(heights[0].second - heights[0].first, line, 0.01);
    gfx::Rect c6 = text->caretRectForIndex(6);
    // Index 6 is just past "Hello\n", at the start of the second line.
    EXPECT_EQ(c6.x(), c0.x()) << "the caret starts the empty new line";
    EXPECT_GT(c6.y(), c0.y());

    // Wrapping makes the content taller too.
    text->type("远程口译服务为中文、英文和泰文的客户提供即时的语音与视频翻译。远程口译服务为中文、英文和泰文的客户提供即时的语音与视频翻译。");
    // The long text wraps at 300 points, so the height passes three lines plus insets.
    // sizeThatFits at the view's own 300 width agrees with contentSize.
    EXPECT_GT(text->contentSize().height, 3 * line + 16);
    EXPECT_EQ(text->sizeThatFits({300, 10000}).height, text->contentSize().height);

    // Asked at its own width, it answers from the layout it keeps, as a fresh view would;
    // after an edit, from the new text.
    auto fresh = [&] {
        auto v = std::make_shared<ui::TextView>(text->frame());
        v->setFont(gfx::Font::systemFont(16));
        v->setText(text->text());
        return v->sizeThatFits({text->bounds().width(), 10000});
    };
    // A global count of laid-out units, held by reference so later reads see new work. An
    // unchanged count shows that sizeThatFits at the view's own width reused its kept layout.
    uint64_t& units = gfx::TextLayout::unitsLaidOut();
    const uint64_t before = units;
    const gfx::Size kept = text->sizeThatFits({text->bounds().width(), 10000});
    EXPECT_EQ(units, before);
    EXPECT_EQ(kept, fresh());
    text->type("远程口译服务为中文、英文和泰文的客户提供即时的语音与视频翻译。");
    EXPECT_GT(text->sizeThatFits({text->bounds().width(), 10000}).height, kept.height);
    // After an edit, the answer reflects the new text and again matches an independent view.
    EXPECT_EQ(text->sizeThatFits({text->bounds().width(), 10000}), fresh());
}

TEST_F(TextInputTest, TypingScrollsTheEnclosingListToTheCaret) {
    // A list cut short (as by a keyboard) whose field and text view lie below its foot,
    // one inside a plain view inside the list.
    auto list = std::make_shared<ui::ScrollView>(gfx::Rect{0, 400, 375, 150});
    list->setContentSize({375, 1200});
    auto row = ui::View::make(gfx::Rect{0, 500, 375, 400});
    auto deepText = std::make_shared<ui::TextView>(gfx::Rect{15, 200, 345, 106});
    deepText->setFont(gfx::Font::systemFont(17));
    auto deepField = std::make_shared<ui::TextField>(gfx::Rect{15, 600, 345, 40});
    row->addSubview(deepText);
    list->addSubview(row);
    list->addSubview(deepField);
    text->superview()->addSubview(list);
    // Converts the caret into list coordinates, where bounds start at the content offset. It
    // checks the caret lies inside them, with half a point of tolerance.
    auto caretShows = [&](ui::View& input, gfx::Rect caret) {
        const gfx::Rect inList = input.convertRectTo(caret, list.get());
        const gfx::Rect seen = list->bounds();
        return inList.minY() >= seen.minY() - 0.5 && inList.maxY() <= seen.maxY() + 0.5;
    };

    ASSERT_TRUE(deepText->becomeFirstResponder());
    deepText->type("通话中偶尔听不到对方的声音");
    // Typing scrolls the list until the caret is in view; on failure the message prints the
    // offset.
    EXPECT_TRUE(caretShows(*deepText, deepText->caretRectForIndex(deepText->selectedRange().location)))
        << "offset " << list->contentOffset().y;
    const double afterText = list->contentOffset().y;
    deepText->type("好");
    EXPECT_EQ(list->contentOffset().y, afterText) << "a caret in sight moves nothing";

    ASSERT_TRUE(deepField->becomeFirstResponder());
    deepField->type("abc");
    EXPECT_TRUE(caretShows(*deepField, deepField->caretRectForIndex(3))) << "offset " << list->contentOffset().y;

    // A list that does not scroll stays where it is.
    list->setContentOffset({0, 0}, false);
    list->setScrollEnabled(false);
    deepText->becomeFirstResponder();
    deepText->type("x");
    EXPECT_EQ(list->contentOffset().y, 0);
}

TEST_F(TextInputTest, LinksGoToTheDelegateAndOpenWhenAllowed) {
    gfx::TextAttributes base;
    base.font = gfx::Font::systemFont(13);
    gfx::AttributedString s("登录即同意《用户协议》与《隐私协议》", base);
    gfx::TextAttributes link;
    link.link = "privateProtocol";
    // Links cover four units from 13 and four from 6, with each character here one UTF-16 unit.
    s.addAttributes(link, {13, 4});
    link.link = "https://example.com/terms";
    s.addAttributes(link, {6, 4});
    text->setAttributedText(s);
    // Link taps work only on a non-editable view; the end of this test shows an editable one
    // refuses them.
    text->setEditable(false);

    // tapLink finds the link by its value. The delegate receives the URL and its range, and
    // because it allowed the link, the application records it as opened.
    EXPECT_TRUE(text->tapLink("privateProtocol"));
    ASSERT_EQ(viewLog->links.size(), 1u);
    EXPECT_EQ(viewLog->links[0].first, "privateProtocol");
    EXPECT_EQ(viewLog->links[0].second, (TextRange{13, 4}));
    EXPECT_EQ(ui::Application::shared().openedURLs(), (std::vector<std::string>{"privateProtocol"}));

    // A finger on the other link, with the delegate keeping it for itself.
    viewLog->openLinks = false;
    // Character 7 lies inside the link at {6,4}. Tapping its centre through the touch driver
    // reaches the delegate, which refuses, so nothing more is opened.
    gfx::Rect r = text->firstRectForRange({7, 1});
    ui::drive::tap(ui::drive::pointIn(*text, {r.midX(), r.midY()}));
    ASSERT_EQ(viewLog->links.size(), 2u);
    EXPECT_EQ(viewLog->links[1].first, "https://example.com/terms");
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), 1u);

    // A tap beside the links is no link tap; an editable view has no link taps.
    ui::drive::tap(ui::drive::pointIn(*text, {text->firstRectForRange({1, 1}).midX(), r.midY()}));
    EXPECT_EQ(viewLog->links.size(), 2u);
    text->setEditable(true);
    EXPECT_FALSE(text->tapLink("privateProtocol"));
}

TEST_F(TextInputTest, TapsFocusAndPlaceTheCaret) {
    text->setText("Hello world");
    // One point right of the caret at index 6, and at y 15 within the first line below the top
    // inset. The tap both focuses the view and places the caret at 6.
    ui::drive::tap(ui::drive::pointIn(*text, {text->caretRectForIndex(6).x() + 1, 15}));
    EXPECT_TRUE(text->isFirstResponder());
    EXPECT_EQ(viewLog->log.front(), "didBegin");
    EXPECT_EQ(text->selectedRange(), (TextRange{6, 0}));
    // Tapping the field takes first responder, so the text view ends editing.
    ui::drive::tap(ui::drive::centerOf(*field));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(viewLog->log.back(), "didEnd");
}
