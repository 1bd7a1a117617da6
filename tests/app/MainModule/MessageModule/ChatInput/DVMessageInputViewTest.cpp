/*
 * Drives the chat input bar through the keyboard, the pasteboard, taps and edit actions, then
 * checks the text, the caret in UTF-16 units, the delegate's log and the layout. The fixture's
 * placeBar builds a bar in a window and focus sets its text and caret. The delegate records each
 * call as a string such as "send(hi)" or "fullScreen(0)", and tests clear that log before the step
 * under test. Table tests run each row on a fresh bar, with SCOPED_TRACE naming the row. Also
 * covered are the bundle's face list and its cache, the length cap, full-screen input with its
 * line-feed hint timer, the reply strip's height constraint and the buttons each option set gives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DVReplayMessageLabel.h"
#include "InputBarTestSupport.h"
#include "support/TestSupport.h"
#include "KLInputMenuView.h"
#include "foundation/Bundle.h"
#include "graphics/AttributedString.h"
#include "ui/Keyboard.h"
#include "ui/Pasteboard.h"
#include "ui/TouchDriver.h"

namespace {

using Calls = std::vector<std::string>;
// The rows use kEnd as a sentinel for a caret placed at the end of the text.
constexpr size_t kEnd = gfx::TextRange::NotFound;

// Words, so that the layout finds places to wrap (a single 8000-letter word is slow to lay
// out and no one writes one).
std::string words(size_t units) {
    std::string s;
    // Alternates 'a' and a space, so words(5) is "a a a". Every character is ASCII, so the length
    // in UTF-16 units equals units.
    for (size_t i = 0; i < units; ++i) s += (i % 2) ? ' ' : 'a';
    return s;
}

bool validUtf16(const std::u16string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        // A high surrogate must be followed by a low one, and the pair is then stepped over as
        // one. For example, 0xD83D as the last unit returns false.
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
            // A low surrogate with no high one before it is a broken pair.
            return false;
        }
    }
    return true;
}

TEST_F(InputBarTest, KeysOnTheTextView) {
    enum class Key { Return, TypeAt, Paste, Backspace, EmojiDelete };
    struct Row {
        const char* name;
        std::string text;
        size_t caret;  // kEnd: the end
        Key key;
        std::string pasted;
        bool fullScreen, reply, noFaces;
        std::string expectText;
        size_t expectCaret;
        Calls calls;
    };
    // Two texts just under the cap. longA leaves one free unit, so a two-unit emoji would cross
    // the cap. longB leaves two free units, so the emoji fits exactly.
    const std::string longA = words(7999);
    const std::string longB = words(7998);
    // Backspace after a listed face token removes the whole token without a change report, while
    // an unlisted bracketed word loses only its "]". An empty text reports removeReply only when
    // the reply strip is up. EmojiDelete trims from the end whatever the caret: "abc" with the
    // caret at 1 becomes "ab" with the caret at 2, and a family emoji goes as a whole.
    const Row rows[] = {
        {"return on empty", "", kEnd, Key::Return, "", false, false, false, "", 0, {}},
        {"return sends", "hi", kEnd, Key::Return, "", false, false, false, "hi", 2, {"send(hi)"}},
        {"return in full screen", "hi", kEnd, Key::Return, "", true, false, false, "hi", 2, {"fullScreen(0)", "send(hi)"}},
        {"@ typed", "abcd", 2, Key::TypeAt, "", false, false, false, "ab@cd", 3, {"at(abcd)", "change"}},
        {"@ pasted in a longer text", "abcd", 2, Key::Paste, "x@y", false, false, false, "abx@ycd", 5, {"change"}},
        {"listed face token", "hi[微笑]", kEnd, Key::Backspace, "", false, false, false, "hi", 2, {}},
        {"unlisted bracketed word", "hi[word]", kEnd, Key::Backspace, "", false, false, false, "hi[word", 7, {"change"}},
        {"caret inside after a token", "a[微笑]b", 5, Key::Backspace, "", false, false, false, "a[微笑b", 4, {"change"}},
        {"token followed by ]", "[微笑]]", kEnd, Key::Backspace, "", false, false, false, "[微笑]", 4, {"change"}},
        {"empty, no reply strip", "", kEnd, Key::Backspace, "", false, false, false, "", 0, {}},
        {"empty, reply strip", "", kEnd, Key::Backspace, "", false, true, false, "", 0, {"removeReply"}},
        {"token emptying the text keeps the strip", "[微笑]", kEnd, Key::Backspace, "", false, true, false, "", 0, {}},
        {"emoji delete, caret mid-text", "abc", 1, Key::EmojiDelete, "", false, false, false, "ab", 2, {}},
        {"emoji delete, family emoji", "a👨‍👩‍👧", kEnd, Key::EmojiDelete, "", false, false, false, "a", 1, {}},
        {"emoji delete, listed token", "x[微笑]", 0, Key::EmojiDelete, "", false, false, false, "x", 1, {}},
        {"no face list: backspace", "hi[微笑]", kEnd, Key::Backspace, "", false, false, true, "hi[微笑", 5, {"change"}},
        {"no face list: emoji delete", "hi[微笑]", kEnd, Key::EmojiDelete, "", false, false, true, "hi[微笑", 5, {}},
        // 7999 + a two-unit emoji straddling unit 8000: the emoji goes, never half of it.
        {"cap at a straddling emoji", longA, kEnd, Key::Paste, "😀b", false, false, false, longA, 7999, {"change"}},
        {"cap right after an emoji", longB, kEnd, Key::Paste, "😀bb", false, false, false, longB + "😀", 8000, {"change"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Every row starts from a freshly placed bar, so no state carries over from the row
        // before.
        placeBar();
        // With an empty face list, "[微笑]" is ordinary bracketed text and is deleted one unit at a
        // time.
        if (r.noFaces) bar_->setEmojiFetchList({});
        // The end is counted in UTF-16 units: "hi[微笑]" gives 6, not its 10 UTF-8 bytes.
        focus(r.text, {r.caret == kEnd ? gfx::AttributedString(r.text).length() : r.caret, 0});
        if (r.fullScreen) bar_->operationFullScreenItem();
        // Passing true here turns the reply strip on, which the two reply rows rely on.
        if (r.reply) bar_->configComposeApplyMessageStateHeightConstraint(true, kBarHeight);
        // Only the calls caused by the key itself are compared.
        delegate_->log.clear();
        auto& keyboard = ui::Keyboard::shared();
        switch (r.key) {
        case Key::Return: keyboard.pressReturn(); break;
        case Key::TypeAt: EXPECT_TRUE(keyboard.type("@")); break;
        case Key::Paste:
            ui::Pasteboard::general().setString(r.pasted);
            EXPECT_TRUE(keyboard.paste());
            break;
        case Key::Backspace: keyboard.deleteBackward(); break;
        case Key::EmojiDelete: bar_->deleteLastText(); break;
        }
        EXPECT_EQ(text(), r.expectText);
        EXPECT_EQ(caret(), r.expectCaret);
        EXPECT_EQ(delegate_->log, r.calls);
        // Three checks apply to every row: the text stays within the cap, no surrogate pair is
        // split, and no row ends in full-screen input. Pressing return in full screen reports
        // fullScreen(0) before send.
        const auto units = bar_->inputTextView()->attributedText().utf16();
        EXPECT_LE(units.size(), DVMessageInputView::kMaxTextLength);
        EXPECT_TRUE(validUtf16(units));
        EXPECT_FALSE(bar_->fullScreenInput());
    }
}

TEST_F(InputBarTest, FaceListIsReadFromTheBundle) {
    placeBar();
    const auto& list = bar_->emojiFetchList();
    ASSERT_FALSE(list.empty());
    // Every entry is a bracketed token, and the first one is "[微笑]".
    EXPECT_EQ(list.front(), "[微笑]");
    for (const auto& token : list) EXPECT_TRUE(token.front() == '[' && token.back() == ']') << token;
}

// The list is read once, not by every chat's bar; only a move of the bundle's roots reads
// it again.
TEST_F(InputBarTest, FaceListIsReadOnceUntilTheBundlesRootsMove) {
    auto& bundle = fnd::Bundle::main();
    const std::string saved = bundle.resourceRoot();
    const std::string dir = vs::tempDir("vs-faces");
    const auto writeList = [&dir](const char* face) {
        vs::writeFile(dir + "/FaceList.plist",
                      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                                  "<array><string>") + face + "</string></array>\n</plist>\n");
    };
    writeList("[one]");
    bundle.setResourceRoot(dir);
    // Each call builds a new bar, so equal lists show that the list is shared between bars rather
    // than read by each.
    const auto listOfNewBar = [] { return DVMessageInputView::initWithFrame({0, 0, 375, 50})->emojiFetchList(); };
    EXPECT_EQ(listOfNewBar(), std::vector<std::string>{"[one]"});
    writeList("[two]");
    // The file was rewritten, but the cached list is still served.
    EXPECT_EQ(listOfNewBar(), std::vector<std::string>{"[one]"});
    // Setting the same directory again still counts as a move of the roots and forces a fresh
    // read.
    bundle.setResourceRoot(dir);
    EXPECT_EQ(listOfNewBar(), std::vector<std::string>{"[two]"});
    // Restores the app's own root so that other tests get the real list.
    bundle.setResourceRoot(saved);
    EXPECT_EQ(listOfNewBar().front(), "[微笑]");
}

TEST_F(InputBarTest, InsertingFacesAndEmojiAtTheCaret) {
    placeBar();
    focus("ab", {1, 0});
    // A face name is wrapped in brackets before it is inserted at the caret. "[微笑]" is 4 units, so
    // the caret goes from 1 to 5.
    bar_->appenEmojiIsEmoji("微笑", false);
    EXPECT_EQ(text(), "a[微笑]b");
    EXPECT_EQ(caret(), 5u);
    // An emoji is inserted as it is. It is two units, so the caret goes from 5 to 7.
    bar_->appenEmojiIsEmoji("😀", true);
    EXPECT_EQ(text(), "a[微笑]😀b");
    EXPECT_EQ(caret(), 7u);
    // Plain text in the bar's font, and no report: the chat screen runs the change rules.
    for (const auto& run : bar_->inputTextView()->attributedText().runs()) {
        ASSERT_TRUE(run.attributes.font);
        EXPECT_EQ(run.attributes.font->size(), DVMessageInputView::kTextFontSize);
    }
    EXPECT_TRUE(delegate_->log.empty());
    // Typing goes on after the insertion.
    ui::Keyboard::shared().type("c");
    EXPECT_EQ(text(), "a[微笑]😀cb");
}

TEST_F(InputBarTest, FullScreenButtonFollowsTheLineCount) {
    placeBar();
    auto fullScreen = bar_->fullScreenBtn();
    ASSERT_TRUE(fullScreen);
    focus("");
    auto& keyboard = ui::Keyboard::shared();
    keyboard.type("a");
    bar_->operationLineFeed();
    keyboard.type("b");
    // Lines are counted in the text view, and here "a\nb" gives 2.
    EXPECT_EQ(bar_->numberOfLinesForTextView(*bar_->inputTextView()), 2u);
    EXPECT_TRUE(fullScreen->isHidden());
    bar_->operationLineFeed();  // "a\nb\n": the empty line after it does not count
    EXPECT_EQ(bar_->numberOfLinesForTextView(*bar_->inputTextView()), 2u);
    EXPECT_TRUE(fullScreen->isHidden());
    keyboard.type("c");
    EXPECT_EQ(text(), "a\nb\nc");
    // The button appears from three counted lines: "a\nb\nc" counts 3, while "a\nb\n" counts 2.
    EXPECT_FALSE(fullScreen->isHidden());
    keyboard.deleteBackward();
    EXPECT_TRUE(fullScreen->isHidden());

    // In full-screen input it stays whatever the count; leaving looks at the count again.
    bar_->operationFullScreenItem();
    EXPECT_FALSE(fullScreen->isHidden());
    EXPECT_EQ(fullScreen->image(), gfx::Image::named("icon_inputibox_exit_fullscreen"));
    // These two backspaces leave "a\n", but the button stays while full-screen input is on.
    keyboard.deleteBackward();
    keyboard.deleteBackward();
    EXPECT_FALSE(fullScreen->isHidden());
    bar_->operationFullScreenItem();
    EXPECT_TRUE(fullScreen->isHidden());
    EXPECT_EQ(fullScreen->image(), gfx::Image::named("icon_inputibox_fullscreen"));
    // The trailing empty line is not counted, so "a\n" is 1, and an empty text is 0.
    EXPECT_EQ(bar_->numberOfLinesForTextView(*bar_->inputTextView()), 1u);
    bar_->inputTextView()->setText("");
    EXPECT_EQ(bar_->numberOfLinesForTextView(*bar_->inputTextView()), 0u);
}

TEST_F(InputBarTest, PanelButtonsAndFullScreenInput) {
    placeBar();
    auto voice = bar_->audioBtn(), face = bar_->faceBtn(), more = bar_->moreBtn();
    bar_->operationFullScreenItem();
    delegate_->log.clear();

    // The face panel keeps full-screen input, and the log shows recent(1) before face(1). The
    // voice and more buttons each report fullScreen(0) before their own selection.
    ui::drive::tap(*face);  // the emoji keyboard can be used in full-screen input
    EXPECT_TRUE(bar_->fullScreenInput());
    ui::drive::tap(*voice);
    EXPECT_FALSE(bar_->fullScreenInput());
    bar_->operationFullScreenItem();
    ui::drive::tap(*more);
    EXPECT_FALSE(bar_->fullScreenInput());
    ui::drive::tap(*more);  // the selected one again: deselected
    EXPECT_EQ(delegate_->log, (Calls{"recent(1)", "face(1)", "fullScreen(0)", "voice(1)", "fullScreen(1)",
                                     "fullScreen(0)", "more(1)", "more(0)"}));
    EXPECT_FALSE(voice->isSelected());
    EXPECT_FALSE(face->isSelected());
    EXPECT_FALSE(more->isSelected());

    // At most one panel button is selected; the start of editing deselects it quietly.
    ui::drive::tap(*voice);
    ui::drive::tap(*face);
    EXPECT_FALSE(voice->isSelected());
    EXPECT_TRUE(face->isSelected());
    delegate_->log.clear();
    // Starting to edit clears the face selection without a face(0) report.
    ASSERT_TRUE(bar_->inputTextView()->becomeFirstResponder());
    EXPECT_FALSE(face->isSelected());
    EXPECT_EQ(delegate_->log, (Calls{"willBegin", "didBegin"}));
}

TEST_F(InputBarTest, LineFeedHintHidesAfterFiveSecondsUnlessFullScreenEnds) {
    placeBar();
    // The top line only shows outside full screen once it is allowed.
    bar_->setAllowsTopLineView(true);
    auto lineFeed = bar_->lineFeedBtn();
    auto hint = bar_->lineFeedLabel();
    ASSERT_TRUE(lineFeed && hint);
    EXPECT_EQ(hint->text(), "换行");
    EXPECT_TRUE(lineFeed->isHidden());

    bar_->operationFullScreenItem();
    EXPECT_TRUE(bar_->topLineView()->isHidden());
    EXPECT_FALSE(lineFeed->isHidden());
    EXPECT_FALSE(hint->isHidden());
    // The hint is still up at 4.9 seconds and is gone at 5.1. The line-feed button stays.
    advance(4.9);
    EXPECT_FALSE(hint->isHidden());
    advance(0.2);
    EXPECT_TRUE(hint->isHidden());
    EXPECT_FALSE(lineFeed->isHidden());

    bar_->operationFullScreenItem();
    // Leaving full screen hides the line-feed button and brings the top line back.
    EXPECT_TRUE(lineFeed->isHidden());
    EXPECT_FALSE(bar_->topLineView()->isHidden());
    bar_->operationFullScreenItem();
    EXPECT_FALSE(hint->isHidden());
    advance(2);
    bar_->resetFullScreenInputStatus();  // switching off drops the pending hiding
    EXPECT_FALSE(bar_->isHintHidingPending());
    bar_->resetFullScreenInputStatus();  // already off: nothing, not even a report
    // Four reports: two toggles, one more entry, and the first reset. The second reset adds
    // nothing.
    EXPECT_EQ(delegate_->log, (Calls{"fullScreen(1)", "fullScreen(0)", "fullScreen(1)", "fullScreen(0)"}));

    // The delayed hiding does not keep a bar alive.
    bar_->operationFullScreenItem();
    EXPECT_TRUE(bar_->isHintHidingPending());
    // The pending hiding must not hold the bar. Once the bar is released, the weak pointer expires
    // and the text view's delegate is cleared.
    std::weak_ptr<DVMessageInputView> weak = bar_;
    auto textView = bar_->inputTextView();
    bar_->removeFromSuperview();
    bar_.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(textView->delegate(), nullptr);
    // Lets the hiding's moment pass after the bar is gone.
    advance(6);
}

TEST_F(InputBarTest, ReplyStripChangesTheAtLeastHeightOnlyOnAChange) {
    placeBar();
    // A bar placed by its frame alone is not given a constraint to be laid out by.
    bar_->configComposeApplyMessageStateHeightConstraint(true, kBarHeight);
    // These calls come before any height constraint exists, so they add none.
    bar_->configComposeApplyMessageStateHeightConstraint(false, kBarHeight + 34);
    EXPECT_TRUE(bar_->constraints().empty());
    ui::Layout::make(bar_, [](ui::ConstraintMaker& m) { m.height().greaterThanOrEqualTo(kBarHeight); });
    auto atLeast = [&] {
        for (const auto& c : bar_->constraints())
            if (c->firstAttribute() == ui::LayoutAttribute::Height && c->relation() == ui::LayoutRelation::GreaterOrEqual)
                return c->constant();
        return -1.0;
    };
    auto reply = bar_->replyMessageLabel();
    const double textTop = bar_->inputTextView()->frame().y();
    // With the strip off, the reply label is 0 high at y 6 and inset 8 from each side of the
    // container. The text view sits at y 7.
    EXPECT_EQ(reply->frame(), (gfx::Rect{8, 6, bar_->textViewContainer()->frame().width() - 16, 0}));
    EXPECT_EQ(textTop, 7);

    bar_->configComposeApplyMessageStateHeightConstraint(true, kBarHeight);
    EXPECT_TRUE(bar_->isReplyMessageState());
    // Turning the strip on raises the at-least height by 34. A repeat with the strip already on
    // keeps it at kBarHeight + 34, whatever height is passed.
    EXPECT_EQ(atLeast(), kBarHeight + 34);
    bar_->configComposeApplyMessageStateHeightConstraint(true, kBarHeight + 34);
    EXPECT_EQ(atLeast(), kBarHeight + 34);
    // The bar is made 87 high with its bottom at 812 - 34. After layout, the label is 28 high at y
    // 12 and the text is pushed down to y 41.
    bar_->setFrame({0, 812 - 34 - 87, 375, 87});
    window_->layoutIfNeeded();
    EXPECT_EQ(reply->frame().y(), 12);
    EXPECT_EQ(reply->frame().height(), 28);
    EXPECT_EQ(bar_->inputTextView()->frame().y(), 41);

    bar_->configComposeApplyMessageStateHeightConstraint(false, kBarHeight + 34);
    EXPECT_FALSE(bar_->isReplyMessageState());
    // Turning the strip off brings the constant back to kBarHeight. Repeating the call changes
    // nothing, and the bar still has only the one constraint.
    EXPECT_EQ(atLeast(), kBarHeight);
    bar_->configComposeApplyMessageStateHeightConstraint(false, kBarHeight);
    EXPECT_EQ(atLeast(), kBarHeight);
    EXPECT_EQ(bar_->constraints().size(), 1u);

    bar_->configComposeApplyMessageStateHeightConstraint(true, kBarHeight);
    window_->layoutIfNeeded();
    delegate_->log.clear();
    // Tapping the reply label with the strip up reports tapReply.
    ui::drive::tap(*reply);
    EXPECT_EQ(delegate_->log, (Calls{"tapReply"}));
}

TEST_F(InputBarTest, ControlsByOptions) {
    struct Row {
        bool voice, face, more;
        double containerLeft, containerRight;  // in the bar
        bool smallButtons;
    };
    // More button 331..371 (0 wide at 371 without multimedia); face button 40 left of it.
    const Row rows[] = {
        {true, true, true, 48, 287, true},
        {true, false, true, 48, 327, true},
        {false, true, true, 8, 287, true},
        {false, false, true, 8, 331, true},
        {false, false, false, 8, 363, false},
        {true, false, false, 48, 367, false},
    };
    // Each row builds a fresh bar with the given options in a 375-wide bar. The container's left
    // edge is 48 with the voice button and 8 without, and its right edge depends on which buttons
    // follow it.
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.voice << r.face << r.more);
        placeBar(r.voice, r.face, r.more);
        EXPECT_EQ(bool(bar_->audioBtn()), r.voice);
        EXPECT_EQ(bool(bar_->faceBtn()), r.face);
        ASSERT_TRUE(bar_->moreBtn());
        // The full-screen and line-feed buttons exist only when the more button does.
        EXPECT_EQ(bool(bar_->fullScreenBtn()), r.smallButtons);
        EXPECT_EQ(bool(bar_->lineFeedBtn()), r.smallButtons);
        auto container = bar_->textViewContainer()->frame();
        EXPECT_EQ(container.x(), r.containerLeft);
        EXPECT_EQ(container.maxX(), r.containerRight);
        EXPECT_EQ(container.y(), 0);
        EXPECT_EQ(container.height(), kBarHeight);
        // The more button always exists. Without its option it is 0 wide at x 371.
        EXPECT_EQ(bar_->moreBtn()->frame(), (gfx::Rect{r.more ? 331.0 : 371.0, 2, r.more ? 40.0 : 0.0, 51}));
        if (r.voice) {
            EXPECT_EQ(bar_->audioBtn()->frame(), (gfx::Rect{4, 7.5, 40, 40}));
        }
        if (r.face) {
            EXPECT_EQ(bar_->faceBtn()->frame(), (gfx::Rect{291, 7.5, 40, 40}));
        }
        if (r.smallButtons) {
            // The small buttons are centred over the face button (291 + 20 = 311), or over the
            // more button (331 + 20 = 351) when there is no face button.
            const double centreX = r.face ? 311 : 351;
            const double above = r.face ? 7.5 : 2;
            // The full-screen button's bottom is 6 above the top of the button below it. With a
            // face button it is at 296.5, -27.5, and 29 square.
            EXPECT_EQ(bar_->fullScreenBtn()->frame(), (gfx::Rect{centreX - 14.5, above - 6 - 29, 29, 29}));
            // The line-feed button sits another 6 + 29 above and reaches the bar's right edge.
            // With a face button that is y -62.5 and width 78.5.
            EXPECT_EQ(bar_->lineFeedBtn()->frame(), (gfx::Rect{centreX - 14.5, above - 6 - 29 - 6 - 29, 375 - (centreX - 14.5), 29}));
        }
        // Back to front as built: the line, the strip, the buttons, the text, the small buttons.
        std::vector<std::shared_ptr<ui::View>> order{bar_->topLineView(), bar_->topMenuView(), bar_->moreBtn()};
        if (r.voice) order.push_back(bar_->audioBtn());
        if (r.face) order.push_back(bar_->faceBtn());
        order.push_back(bar_->textViewContainer());
        if (r.smallButtons) {
            order.push_back(bar_->fullScreenBtn());
            order.push_back(bar_->lineFeedBtn());
        }
        // Subviews must be in exactly this back-to-front order.
        EXPECT_EQ(bar_->subviews(), order);
        auto tv = bar_->inputTextView();
        // The text view is inset 6 on each side and 7 from the top, and is 13 shorter than the
        // bar.
        EXPECT_EQ(tv->frame(), (gfx::Rect{6, 7, container.width() - 12, kBarHeight - 13}));
        EXPECT_EQ(tv->contentInset(), (gfx::EdgeInsets{3, 0, 0, 0}));
        EXPECT_EQ(tv->returnKeyType(), ui::ReturnKeyType::Send);
        EXPECT_EQ(tv->font().size(), 15);
        EXPECT_TRUE(bar_->topLineView()->isHidden());
        EXPECT_FALSE(bar_->topMenuView()->isHidden());  // until the chat configures it
        EXPECT_TRUE(bar_->giftView()->isHidden());
    }
}

TEST_F(InputBarTest, WithoutADelegateTheBarStillWorks) {
    placeBar();
    // The bar's delegate is removed, so the recording delegate should receive nothing.
    bar_->setDelegate(nullptr);
    focus("hi");
    ui::drive::tap(*bar_->faceBtn());
    EXPECT_TRUE(bar_->faceBtn()->isSelected());
    bar_->operationFullScreenItem();
    EXPECT_TRUE(bar_->fullScreenInput());
    ui::Keyboard::shared().pressReturn();
    // Return with no delegate leaves the text as it is but still ends full-screen input.
    EXPECT_EQ(text(), "hi");
    EXPECT_FALSE(bar_->fullScreenInput());
    ui::Keyboard::shared().type("@x");
    // "@" with no delegate is simply typed as text.
    EXPECT_EQ(text(), "hi@x");
    EXPECT_TRUE(delegate_->log.empty());
}

TEST_F(InputBarTest, EditActionsReachingTheBar) {
    placeBar();
    struct Row {
        const char* action;
        std::string text;
        std::optional<std::string> pasteboard;
        bool can;
        std::string textAfter;
        std::optional<std::string> pasteboardAfter;
    };
    const Row rows[] = {
        {"cut:", "abc", "p", false, "abc", "p"},
        {"copy:", "", "p", false, "", "p"},
        {"copy:", "abc", "p", true, "abc", "abc"},
        {"paste:", "abc", std::nullopt, false, "abc", std::nullopt},
        {"paste:", "abc", "", false, "abc", std::nullopt},
        {"paste:", "abc", "xy", true, "abcxy", "xy"},
        {"paste:", "", "xy", true, "xy", "xy"},
        {"select:", "abc", "p", false, "abc", "p"},
        {"selectAll:", "abc", "p", false, "abc", "p"},
        {"delete:", "abc", "p", false, "abc", "p"},
        {kDVOperationLineFeedAction, "abc", "p", true, "\nabc", "p"},  // at the selection's start
        {kDVOperationFullScreenItemAction, "abc", "p", true, "abc", "p"},
    };
    // Only copy with a selection, paste with a non-empty pasteboard, line feed and the full-screen
    // item are accepted. Cut, select, select-all and delete are refused.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.action);
        bar_->inputTextView()->setText(r.text);
        // When there is text, the selection is its first character.
        bar_->inputTextView()->setSelectedRange({0, r.text.empty() ? 0u : 1u});
        // std::nullopt leaves the pasteboard empty. An empty string is refused for paste just the
        // same.
        ui::Pasteboard::general().setString(r.pasteboard);
        EXPECT_EQ(bar_->canPerformAction(r.action, nullptr), r.can);
        // Paste appends at the end, "abc" becoming "abcxy", and does not replace the selected "a".
        if (r.can) bar_->performAction(r.action, nullptr);
        EXPECT_EQ(text(), r.textAfter);
        auto board = ui::Pasteboard::general().string();
        // An absent pasteboard string is compared as "".
        EXPECT_EQ(board.value_or(""), r.pasteboardAfter.value_or(""));
    }
    // The full-screen row ran once, so full-screen input is on after the loop.
    EXPECT_TRUE(bar_->fullScreenInput());

    // The chat screen's menu item travels from the focused text view up to the bar.
    bar_->resetFullScreenInputStatus();
    focus("ab", {1, 0});
    ui::EditMenu::shared().setMenuItems({{"换行", kDVOperationLineFeedAction}});
    ui::EditMenu::shared().showMenu(bar_->inputTextView(), {0, 0, 10, 10});
    // The tap starts at the focused text view and reaches the bar. The line feed is inserted at
    // caret 1, giving "a\nb" with the caret at 2.
    ASSERT_TRUE(ui::EditMenu::shared().tapItem(kDVOperationLineFeedAction));
    EXPECT_EQ(text(), "a\nb");
    EXPECT_EQ(caret(), 2u);
}

TEST_F(InputBarTest, PastingPastTheCapThroughTheBar) {
    placeBar();
    bar_->inputTextView()->setText(words(7999));
    // "e" alone would fit in the last free unit, but it is dropped together with its combining
    // mark, and the emoji goes too. The text is left unchanged.
    ui::Pasteboard::general().setString("e\xCC\x81😀");  // e + combining acute, then an emoji
    bar_->performAction("paste:", nullptr);
    EXPECT_EQ(text(), words(7999));
}

}  // namespace
