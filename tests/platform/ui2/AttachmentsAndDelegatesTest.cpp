// Attachments drawn in labels and text views and deleted as one; delegates given through the
// scroll view base still get the list's calls; list factories of one shape.
#include <gtest/gtest.h>

#include <mutex>

#include "Ui2Test.h"
#include "foundation/Logger.h"
#include "graphics/Image.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Snapshot.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextView.h"
#include "ui/TouchDriver.h"
#include "ui/Unmodelled.h"

using namespace ui2test;
using ui::IndexPath;

namespace {

// Pure red, so that isRed can tell the attachment's pixels from the white host behind them.
const gfx::Color kRed = gfx::Color::rgb(255, 0, 0);

// "a" + face + "b": the face a red square 20 points wide.
gfx::AttributedString withFace(const gfx::TextAttributes& base, gfx::ImagePtr image, const std::string& name = "face") {
    // Builds three runs: "a", then the placeholder character carrying the attachment, then "b".
    // The image is placed at the placeholder's position in the layout.
    gfx::AttributedString s("a", base);
    gfx::TextAttributes fa = base;
    // The attributes are copied from base, so the placeholder keeps the surrounding font and only
    // gains the attachment.
    fa.attachment = gfx::TextAttachment{16, 4, 20, name, std::move(image)};
    s.append(gfx::AttributedString("\xEF\xBF\xBC", fa));
    s.append(gfx::AttributedString("b", base));
    return s;
}

// Default attributes with only the font set. Every string in these tests uses it, so layouts agree
// between label and text view.
gfx::TextAttributes font16() {
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(16);
    return a;
}

// Channels are compared as fractions with a margin, so a pixel counts as red when it is close to
// pure red.
bool isRed(gfx::Color c) { return c.r > 0.9 && c.g < 0.1 && c.b < 0.1 && c.a > 0.9; }

}  // namespace

class AttachmentsTest : public Ui2Test {};

TEST_F(AttachmentsTest, LabelAndTextViewDrawTheAttachmentImageInItsBox) {
    // The image is 20 by 20, the same width as the attachment box that withFace sets.
    auto image = gfx::Image::solidColor(kRed, {20, 20});
    auto label = std::make_shared<ui::Label>(gfx::Rect{0, 0, 200, 40});
    label->setAttributedText(withFace(font16(), image));
    auto text = std::make_shared<ui::TextView>(gfx::Rect{0, 50, 200, 60});
    text->setAttributedText(withFace(font16(), image));
    auto host = std::make_shared<ui::View>(gfx::Rect{0, 0, 200, 120});
    host->setBackgroundColor(gfx::Color::white());
    host->addSubview(label);
    host->addSubview(text);
    show(host);
    auto img = gfx::snapshotImage(*host, NAN, 1);
    // The label's box: the layout's attachment box, in the label's centred text rect.
    auto layout = label->layoutInBounds();
    auto boxes = layout.attachmentBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The layout is measured in the label's own text space and centred vertically in the 40-point
    // label. For example, a layout 20 tall is shifted down by (40 - 20) / 2 = 10.
    gfx::Rect box = boxes[0].box.offset(0, (40 - layout.size().height) / 2);
    EXPECT_TRUE(isRed(img->pixelAt(static_cast<int>(box.midX()), static_cast<int>(box.midY()))));
    // Three points to the right of the box must not be red, so the image is drawn only inside its
    // box.
    EXPECT_FALSE(isRed(img->pixelAt(static_cast<int>(box.maxX()) + 3, static_cast<int>(box.midY()))));
    // The text view's box is in text-layout space. It is moved by the text origin and by the text
    // view's own y of 50 inside the host.
    auto tbox = text->textLayout().attachmentBoxes().at(0).box.offset(text->textOrigin().x, text->textOrigin().y + 50);
    EXPECT_TRUE(isRed(img->pixelAt(static_cast<int>(tbox.midX()), static_cast<int>(tbox.midY()))));
}

TEST_F(AttachmentsTest, AnimatedAttachmentPlaysInTheViewItNames) {
    auto label = std::make_shared<ui::Label>(gfx::Rect{0, 0, 200, 40});
    // No image is given here. The attachment's name, "gif:smile", is the key that
    // setViewForAttachment uses to find the view that shows it.
    label->setAttributedText(withFace(font16(), nullptr, "gif:smile"));
    auto player = std::make_shared<ui::ImageView>();
    label->setViewForAttachment("gif:smile", player);
    show(label);
    // Forces layout now, so the player is added and framed before the checks.
    label->layoutIfNeeded();
    ASSERT_EQ(player->superview(), label);
    auto layout = label->layoutInBounds();
    gfx::Rect box = layout.attachmentBoxes().at(0).box.offset(0, (40 - layout.size().height) / 2);
    EXPECT_EQ(player->frame(), box);
    // Gone from the text: hidden.
    label->setText("plain");
    label->layoutIfNeeded();
    EXPECT_TRUE(player->isHidden());
}

TEST_F(AttachmentsTest, DeleteRemovesAWholeAttachment) {
    auto text = std::make_shared<ui::TextView>(gfx::Rect{0, 0, 300, 100});
    show(text);
    ASSERT_TRUE(text->becomeFirstResponder());
    // A face stored with its code under the placeholder, then two single-character faces.
    gfx::AttributedString s("x", font16());
    gfx::TextAttributes smile = font16();
    smile.attachment = gfx::TextAttachment{16, 4, 20, "smile", nullptr};
    // The coded face is the placeholder plus its four-character bracketed code, five characters in
    // one run.
    s.append(gfx::AttributedString("\xEF\xBF\xBC[微笑]", smile));
    s.append(gfx::AttributedString("\xEF\xBF\xBC\xEF\xBF\xBC", smile));
    text->setAttributedText(s);
    // Counted in characters: 1 for "x", 5 for the coded face, 2 for the single faces, 8 in all.
    ASSERT_EQ(text->attributedText().length(), 8u);
    // A caret at the very end, after the last single face.
    text->setSelectedRange({8, 0});
    ASSERT_TRUE(text->deleteBackward());  // the last face only
    EXPECT_EQ(text->attributedText().length(), 7u);
    ASSERT_TRUE(text->deleteBackward());  // the one beside it
    EXPECT_EQ(text->text(), "x\xEF\xBF\xBC[微笑]");
    ASSERT_TRUE(text->deleteBackward());  // the coded face, all five characters
    EXPECT_EQ(text->text(), "x");
    // A caret put inside an attachment deletes all of it too.
    text->setAttributedText(s);
    // Index 3 falls inside the coded face, which spans 1 to 5. Deleting removes the whole run and
    // leaves the caret at 1, where the run began.
    text->setSelectedRange({3, 0});
    ASSERT_TRUE(text->deleteBackward());
    EXPECT_EQ(text->text(), "x\xEF\xBF\xBC\xEF\xBF\xBC");
    EXPECT_EQ(text->selectedRange(), (gfx::TextRange{1, 0}));
}

namespace {

// One object acts as a table data source, a table delegate and a text view delegate. It records
// selected rows and counts scroll calls.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate, public ui::TextViewDelegate {
public:
    int64_t numberOfRows(ui::TableView&, int64_t) override { return 3; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, const IndexPath& ip) override {
        // Uses the cell class registered under "row" in each test.
        return tv.dequeueReusableCell("row", ip);
    }
    void didSelectRow(ui::TableView&, const IndexPath& ip) override { selected.push_back(ip); }
    void scrollViewDidScroll(ui::ScrollView&) override { ++scrolls; }
    std::vector<IndexPath> selected;
    int scrolls = 0;
};

}  // namespace

TEST_F(AttachmentsTest, DelegateSetThroughTheScrollViewBaseKeepsTheListCalls) {
    auto table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, 375, 300});
    table->registerCellClass<ui::TableViewCell>("row");
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    // The delegate is set through a ScrollView reference. The next check shows the table still
    // treats it as its table delegate.
    ui::ScrollView& asScroll = *table;
    asScroll.setDelegate(rows);
    show(table);
    EXPECT_EQ(table->delegate(), rows);
    // Taps the third row of section 0, which must reach didSelectRow.
    ui::drive::tap(*table->cellForRow({0, 2}));
    EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{0, 2}}));
    // One object may serve a table and a text view at once.
    auto text = std::make_shared<ui::TextView>();
    text->setDelegate(rows);
    EXPECT_EQ(text->delegate(), rows);
    // A plain scroll delegate clears the table's own.
    auto plain = std::make_shared<ui::ScrollViewDelegate>();
    table->setDelegate(plain);
    EXPECT_EQ(table->delegate(), nullptr);
    EXPECT_EQ(table->ui::ScrollView::delegate(), plain);
}

TEST_F(AttachmentsTest, TableAndCollectionFactoriesGetTheReuseIdentifier) {
    std::vector<std::string> asked;
    auto table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, 375, 300});
    // Each factory gets the identifier it was registered under. The shared vector records the
    // order of the calls, table first and then collection.
    table->registerCell("t", [&](const std::string& id) {
        asked.push_back(id);
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, id);
    });
    auto cv = std::make_shared<ui::CollectionView>(gfx::Rect{0, 0, 375, 300}, std::make_shared<ui::CollectionViewFlowLayout>());
    cv->registerCell("c", [&](const std::string& id) {
        asked.push_back(id);
        return std::make_shared<ui::CollectionViewCell>();
    });
    EXPECT_EQ(table->dequeueReusableCell("t")->reuseIdentifier(), "t");
    EXPECT_EQ(cv->dequeueReusableCell("c", {0, 0})->reuseIdentifier(), "c");
    EXPECT_EQ(asked, (std::vector<std::string>{"t", "c"}));
}

namespace {

}  // namespace

TEST_F(AttachmentsTest, RowAnimationsChangeAtOnceAndSaySoOnce) {
    // Clears the record of which unmodelled features have already been reported, so the one notice
    // about row animations can appear again in this test.
    ui::resetNotModelledForTesting();
    auto lines = std::make_shared<vs::LogLines>();
    fnd::Logger::shared().addOutput(lines);
    auto table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, 375, 300});
    table->registerCellClass<ui::TableViewCell>("row");
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    show(table);
    table->reloadRows({{0, 0}}, ui::TableViewRowAnimation::Fade);
    table->reloadRows({{0, 1}}, ui::TableViewRowAnimation::Automatic);
    table->reloadRows({{0, 2}}, ui::TableViewRowAnimation::None);
    // Flushes queued log lines before counting, so every message written so far is counted.
    fnd::Logger::shared().flush();
    size_t said = 0;
    for (const auto& m : lines->messages())
        if (m.find("table row animations") != std::string::npos) ++said;
    EXPECT_EQ(said, 1u);
    // A further reload with an animation after the notice has been given must add no message.
    table->reloadRows({{0, 0}}, ui::TableViewRowAnimation::Fade);
    fnd::Logger::shared().flush();
    size_t after = 0;
    for (const auto& m : lines->messages())
        if (m.find("table row animations") != std::string::npos) ++after;
    EXPECT_EQ(after, said);
    // The reloaded row has a cell right away, because the change is applied at once instead of
    // animated.
    EXPECT_NE(table->cellForRow({0, 0}), nullptr);
}
