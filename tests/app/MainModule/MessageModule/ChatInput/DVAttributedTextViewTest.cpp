/*
 * Checks what the chat input text view puts on the pasteboard and how its responder chain can be
 * handed over. A copy turns each attachment back into text: a mention becomes "@" and its NAME
 * value, and a face becomes its file name. An empty selection leaves the pasteboard untouched. An
 * input next responder replaces the bar's text container in the chain and switches off copy and
 * select-all until that responder is released.
 */
#include <gtest/gtest.h>

#include "DVTextAttachment.h"
#include "InputBarTestSupport.h"
#include "ui/Pasteboard.h"

namespace {

TEST_F(InputBarTest, CopyWritesAttachmentsOut) {
    placeBar();
    auto tv = bar_->inputTextView();
    auto mention = DVTextAttachment::initWithType(DVTextAttachment::Mention);
    mention->atParamer = {{"NAME", "Lin"}, {"UID", "5"}};
    auto face = DVTextAttachment::initWithType(DVTextAttachment::FixedFace);
    face->emojiFileName = "smile.png";
    gfx::AttributedString text("Hi ");
    text.append(mention->attributedStringForLineHeight(20));
    text.append(" ");
    // The same face twice side by side: one run of two placeholders.
    text.append(face->attributedStringForLineHeight(20));
    text.append(face->attributedStringForLineHeight(20));
    text.append("!");
    tv->setAttributedText(text);

    ui::Pasteboard::general().setString("before");
    tv->setSelectedRange({0, 0});
    tv->performAction("copy:", nullptr);
    // The empty range {0, 0} copies nothing, so the earlier "before" is still on the pasteboard.
    EXPECT_EQ(ui::Pasteboard::general().string(), "before");

    tv->setSelectedRange({0, text.length()});
    ASSERT_TRUE(tv->canPerformAction("copy:", nullptr));
    tv->performAction("copy:", nullptr);
    EXPECT_EQ(ui::Pasteboard::general().string(), "Hi @Lin smile.pngsmile.png!");
    tv->setSelectedRange({1, 3});
    tv->copy();
    // Range {1, 3} covers "i", the space and the mention, which takes one unit in the text and
    // comes out as "@Lin".
    EXPECT_EQ(ui::Pasteboard::general().string(), "i @Lin");
    // Typed faces are plain bracketed text: the copy is the selection as it stands.
    tv->setText("a[微笑]b");
    tv->setSelectedRange({1, 4});
    tv->copy();
    // Range {1, 4} is exactly the four units "[", the two characters and "]", with nothing
    // expanded.
    EXPECT_EQ(ui::Pasteboard::general().string(), "[微笑]");
}

TEST_F(InputBarTest, InputNextResponderTakesOverTheChain) {
    placeBar();
    auto tv = bar_->inputTextView();
    tv->setText("abc");
    tv->setSelectedRange({0, 3});
    EXPECT_EQ(tv->nextResponder(), bar_->textViewContainer());
    EXPECT_TRUE(tv->canPerformAction("copy:", nullptr));
    auto other = std::make_shared<ui::View>();
    tv->setInputNextResponder(other);
    EXPECT_EQ(tv->nextResponder(), other);
    // Copy is refused even with all three characters selected, because another responder now takes
    // the chain.
    EXPECT_FALSE(tv->canPerformAction("copy:", nullptr));
    EXPECT_FALSE(tv->canPerformAction("selectAll:", nullptr));
    other.reset();  // held weakly
    // Once the weakly held responder is gone, the chain falls back to the bar's text container.
    EXPECT_EQ(tv->nextResponder(), bar_->textViewContainer());
}

}  // namespace
