/*
 * Checks the rich-text attachment used for faces and mentions in the input text: the bounds it
 * reports for each kind and line height, what its archive keeps, how the helpers insert
 * attachments that the message splitter turns back into text pieces, how long attachments live,
 * and the frame a text view records for a face. Each attachment is built through initWithType or
 * the helper functions, and the splitter and the text view find it again through the text's
 * attributes.
 */
#include <gtest/gtest.h>

#include "DVMessageUtility.h"
#include "DVTextAttachment.h"
#include "NSMutableAttributedString+AttachmentHelper.h"
#include "RichTextTestSupport.h"
#include "ui/TextView.h"

namespace {

class DVTextAttachmentTest : public uitest::UiTest {};

// Builds an attachment of the given kind and asks it for its bounds on a 300-point-wide line
// fragment of the given height, with the glyph at (7, 3) and character index 0; the width only
// shows in the kind 2 cases.
gfx::Rect boundsFor(int64_t type, double lineHeight, double width = 0) {
    auto a = DVTextAttachment::initWithType(type);
    a->width = width;
    return a->attachmentBoundsForTextContainerProposedLineFragmentGlyphPositionCharacterIndex({0, 0, 300, lineHeight},
                                                                                            {7, 3}, 0);
}

TEST_F(DVTextAttachmentTest, BoundsByKindAndLineHeight) {
    struct Case {
        const char* name;
        int64_t type;
        double H, width;
        gfx::Rect expected;
    };
    // Kind 0 is a fixed 25-point square lowered by half the line height (20 gives -10, 40 gives
    // -20); kind 1 is a square as tall as the line; kind 2 takes its stored width and the line
    // height; an unlisted kind such as 7 reports an empty rectangle.
    const std::vector<Case> cases = {
        {"fixed face, short line", 0, 20, 0, {0, -10, 25, 25}},
        {"fixed face, tall line", 0, 40, 0, {0, -20, 25, 25}},
        {"line face", 1, 20, 0, {0, -4, 20, 20}},
        {"line face follows the line", 1, 30, 0, {0, -9, 30, 30}},
        {"mention", 2, 20, 57, {0, -4, 57, 20}},
        {"mention of width 0 takes no room", 2, 20, 0, {0, -4, 0, 20}},
        {"unknown kind", 7, 20, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boundsFor(c.type, c.H, c.width), c.expected);
    }
    // Asking for bounds also records the frame: the glyph position (7, 3) as its origin and the
    // 22-point line height as both sides.
    auto a = DVTextAttachment::initWithType(1);
    a->attachmentBoundsForTextContainerProposedLineFragmentGlyphPositionCharacterIndex({0, 0, 300, 22}, {7, 3}, 0);
    EXPECT_EQ(a->gifEmojiFrame, gfx::Rect(7, 3, 22, 22));
}

TEST_F(DVTextAttachmentTest, ArchiveKeepsFrameAndNameOnly) {
    auto a = DVTextAttachment::initWithType(2);
    a->emojiFileName = "emo_微笑";
    a->width = 40;
    a->atParamer = {{"UID", "9"}, {"NAME", "Ann"}};
    a->gifEmojiFrame = {1, 2, 3, 4};
    // The archive goes through JSON text and back, so only what survives dumpJson and parseJson is
    // compared.
    auto b = DVTextAttachment::unarchive(fnd::parseJson(fnd::dumpJson(a->archive())));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->emojiFileName, "emo_微笑");
    EXPECT_EQ(b->gifEmojiFrame, gfx::Rect(1, 2, 3, 4));
    // Kind, width and the mention parameters are not archived and come back as their defaults.
    EXPECT_EQ(b->type, 0);
    EXPECT_EQ(b->width, 0);
    EXPECT_TRUE(b->atParamer.empty());
    // A JSON value that is a bare string is not an archive and yields no attachment.
    EXPECT_FALSE(DVTextAttachment::unarchive(fnd::Json("text")));
}

TEST_F(DVTextAttachmentTest, HelperBuildsAttachmentsTheSplitterReads) {
    gfx::TextAttributes font15;
    font15.font = gfx::Font::systemFont(15);
    gfx::AttributedString text("hi @", font15);
    // The mention helper puts the attachment in place of the typed @, and it gets a width and a
    // picture of its own.
    auto mention = attachATContentAtIndexOfTypeIsNeedReplace(text, {{"UID", "42"}, {"NAME", "Bo"}}, 4, 2, true);
    ASSERT_TRUE(mention);
    EXPECT_GT(mention->width, 0);
    EXPECT_TRUE(mention->image);
    EXPECT_EQ(text.length(), 4u) << "the typed @ was replaced";
    text.append(" and ", font15);
    auto face = attachImageNamedOfType(text, "emo_微笑", 1);
    EXPECT_FALSE(face->image) << "no emo_微笑.png in the bundle: the face keeps its place without a picture";
    gfx::AttributedString other;
    // A name without that prefix finds its picture and adds exactly one placeholder character to
    // the empty text.
    EXPECT_TRUE(attachImageNamedOfType(other, "微笑", 0)->image);
    EXPECT_EQ(other.length(), 1u);
    text.append(" bye", font15);
    // The attributes at index 3 lead back to the very mention object the helper returned.
    EXPECT_EQ(DVTextAttachment::attachmentForTextAttachment(*text.attributesAt(3).attachment), mention);

    // The splitter cuts the text at each attachment: plain runs become content pieces, the mention
    // carries its UID and NAME, and the face carries its name.
    const auto pieces = DVMessageUtility::splitMessageContentWithInputText(text);
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[0].content, "hi ");
    EXPECT_EQ(pieces[1].messageSplitType, DVMessageSplitTypeMention);
    EXPECT_EQ(pieces[1].atUid, "42");
    EXPECT_EQ(pieces[1].atName, "Bo");
    EXPECT_EQ(pieces[2].content, " and ");
    EXPECT_EQ(pieces[3].messageSplitType, DVMessageSplitTypeFace);
    EXPECT_EQ(pieces[3].content, "微笑") << "the face name less its first four characters";
    EXPECT_EQ(pieces[4].content, " bye");
    // Joining the pieces and rendering them writes the mention as @ and its name and the face as
    // its name in brackets.
    EXPECT_EQ(DVMessageUtility::displayTextWithTextContent(DVMessageUtility::messageContentWithSplitItems(pieces)),
              "hi @Bo and [微笑] bye");
}

TEST_F(DVTextAttachmentTest, AnAttachmentLivesAsLongAsTheTextsThatShowIt) {
    // A thousand input texts with a face and a mention each, as the input bar builds them
    // message after message: nothing of them may outlive their texts.
    std::vector<std::weak_ptr<DVTextAttachment>> made;
    gfx::AttributedString kept;
    for (int i = 0; i < 1000; ++i) {
        gfx::AttributedString text("hi ");
        made.push_back(attachImageNamedOfType(text, "微笑", 0));
        made.push_back(attachATContentAtIndexOfTypeIsNeedReplace(text, {{"UID", "7"}, {"NAME", "Bo"}}, 1, 2, false));
        // Only the last text is kept, so its face and mention, at indices 1998 and 1999, are the
        // ones expected to survive.
        if (i == 999) kept = text;
    }
    size_t alive = 0;
    for (const auto& w : made) alive += !w.expired();
    EXPECT_EQ(alive, 2u) << "only the last text's two attachments are still shown";
    // A copy of a text shares its attachments; the reader finds them through any copy.
    const gfx::AttributedString copy = kept;
    // Clearing the original leaves the copy as the only owner of the shared attachments.
    kept = {};
    ASSERT_TRUE(copy.attributesAt(1).attachment);
    auto mention = DVTextAttachment::attachmentForTextAttachment(*copy.attributesAt(1).attachment);
    ASSERT_TRUE(mention);
    EXPECT_EQ(mention->type, DVTextAttachment::Mention);
    EXPECT_EQ(mention, made[1999].lock());
    // A box that is not ours (a picture attachment of another kind) gives nothing.
    gfx::TextAttachment foreign;
    // Sharing the name is not enough: the lookup returns only attachments of its own kind.
    foreign.name = "DVTextAttachment";
    EXPECT_FALSE(DVTextAttachment::attachmentForTextAttachment(foreign));
}

TEST_F(DVTextAttachmentTest, GifEmojiFrameIsWhereTheTextViewLaidTheGlyphOut) {
    auto view = std::make_shared<ui::TextView>(gfx::Rect{0, 0, 200, 100});
    gfx::TextAttributes font15;
    font15.font = gfx::Font::systemFont(15);
    gfx::AttributedString text("abc", font15);
    auto face = attachImageNamedOfType(text, "微笑", 1);
    text.append("\nnext line ", font15);
    auto second = attachImageNamedOfType(text, "微笑", 1);
    // Setting the text lays it out, and that layout fills in each face's gifEmojiFrame.
    view->setAttributedText(text);
    const gfx::Rect f = face->gifEmojiFrame, g = second->gifEmojiFrame;
    const gfx::TextLayout& layout = view->textLayout();
    const auto boxes = layout.attachmentBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    const gfx::Point origin = view->textOrigin();
    // The recorded frame is the layout's box for the attachment shifted by the view's text origin,
    // so it is in view coordinates.
    EXPECT_EQ(f, boxes[0].box.offset(origin.x, origin.y));
    EXPECT_EQ(g, boxes[1].box.offset(origin.x, origin.y));
    EXPECT_GT(f.x(), origin.x) << "after the three letters";
    EXPECT_GT(g.y(), f.y()) << "on the second line";
    EXPECT_GT(f.width(), 0);
    // Typing in front moves the face, and its frame with it.
    gfx::AttributedString longer("xyz", font15);
    longer.append(text);
    // Laying out the longer text updates the same face object, which is why the old pointer sees
    // the new frame.
    view->setAttributedText(longer);
    EXPECT_GT(face->gifEmojiFrame.x(), f.x());
}

}  // namespace
