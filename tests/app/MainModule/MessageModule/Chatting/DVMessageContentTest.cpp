/*
 * Exercises how message contents are built, read back and shown. Content strings come from split
 * items through messageContentWithSplitItems. They are then read by contentObjects,
 * displayTextWithTextContent, imageJsonDataParserSize and the chat cache's reply-header reader.
 * DVMessageContentScanner's work counter shows that this reading stays linear in the length. Other
 * tests cover the cut at kMaxContentBytes, conversation summaries, image size pieces, hashed file
 * names, bubble sizes, thumbnail URLs and the local picture store. The fixture empties the shared
 * content cache and switches to zh before each test, so no cached text or localized label carries
 * over.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "foundation/Clock.h"
#include "graphics/Image.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLLocalizedHelper.h"
#include "kits/KLStringHelpers.h"
#include "support/TestSupport.h"
#include "ui/Screen.h"
#include "DVEmoji.h"
#include "DVMessageContentScanner.h"
#include "DVMessageUtility.h"
#include "KLChatCache.h"
#include "KLMessageItem.h"

namespace {

using Size2 = DVMessageUtility::DisplaySize;

class DVMessageContentTest : public vs::TestCase {
protected:
    // The content cache answers by guid and type and is never refreshed (see KLChatCacheTest), so
    // a leftover entry from another test would hide the text built here.
    void SetUp() override {
        vs::TestCase::SetUp();
        KLChatCache::shared().msgContentCache().removeAllObjects();
        // The expected summary labels below are the zh strings, and ReplyStripAndReminderTexts
        // switches to en partway through.
        KLLocalizedHelper::shared().setCurrentLanguage("zh");
    }
};

std::string reply(const std::string& uid, const std::string& msg) {
    DVMessageSplitItem r;
    r.messageSplitType = DVMessageSplitTypeReply;
    r.atUid = uid;
    r.applyMsgid = "77";
    r.applyTime = "1700000000";
    r.content = msg;
    return DVMessageUtility::messageContentWithSplitItems({r});
}

// Encodes one face piece, which the display renders as the name in square brackets.
std::string face(const std::string& name) {
    DVMessageSplitItem f;
    f.messageSplitType = DVMessageSplitTypeFace;
    f.content = name;
    return DVMessageUtility::messageContentWithSplitItems({f});
}

TEST_F(DVMessageContentTest, PlainTextSplitsIntoOnePieceAndReplyComesFirst) {
    // Typed input stays a single Text piece even when it holds bracketed face notation; no face
    // piece is split out of it.
    const auto pieces = DVMessageUtility::splitMessageContentWithInputText(gfx::AttributedString("hello [微笑]"));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].messageSplitType, DVMessageSplitTypeText);
    EXPECT_EQ(pieces[0].content, "hello [微笑]");

    const std::string content = reply("9", "quoted") + "hello";
    // contentObjects gives one entry per piece: the parsed object for the reply, and an empty
    // entry for the trailing text.
    const auto objects = DVMessageUtility::contentObjects(content);
    ASSERT_EQ(objects.size(), 2u);
    ASSERT_TRUE(objects[0]);
    EXPECT_EQ(*objects[0], (fnd::Json{{"type", "9"}, {"uid", "9"}, {"id", "77"}, {"time", "1700000000"}, {"msg", "quoted"}}));
    EXPECT_FALSE(objects[1]);
    // The reply's separator is followed directly by the text, with nothing in between.
    EXPECT_EQ(content.substr(content.size() - 8), ".^|hello");
}

TEST_F(DVMessageContentTest, ReadersAndDisplayText) {
    struct Case {
        const char* name;
        std::string content;
        size_t parsedObjects;  // parts the "}.^|" readers parse
        std::string display;
    };
    // The cases contrast what the "}.^|" readers parse with what the display renders. A face after
    // text is not parsed but is still shown. A mention becomes "@name". A separator in plain text
    // stays literal. Braces inside a quoted value do not end the object. A type-3 piece is parsed
    // but left out of the display.
    const std::vector<Case> cases = {
        {"plain text", "just text", 0, "just text"},
        {"reply then text", reply("9", "q") + "answer", 1, "answer"},
        {"text then face: the readers miss it, the display reads it", "hi " + face("微笑") + "!", 0, "hi [微笑]!"},
        {"face first", face("大笑") + " ok", 1, "[大笑] ok"},
        {"mention", "cc {\"type\":\"10\",\"uid\":\"3\",\"name\":\"Ann\"}.^| see", 0, "cc @Ann see"},
        {"plain text containing the separator", "a}.^|b", 0, "a}.^|b"},
        {"braces inside a value", "x {\"type\":\"2\",\"msg\":\"{y}\"}.^|", 0, "x [{y}]"},
        {"reply, text, face", reply("9", "q") + "see " + face("哭"), 1, "see [哭]"},
        {"unknown kind is left out", "{\"type\":\"3\",\"msg\":\"640\"}.^|z", 1, "z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t parsed = 0;
        // Only non-empty entries count as parsed objects.
        for (const auto& o : DVMessageUtility::contentObjects(c.content)) parsed += o ? 1 : 0;
        EXPECT_EQ(parsed, c.parsedObjects);
        EXPECT_EQ(DVMessageUtility::displayTextWithTextContent(c.content), c.display);
    }
}

// Contents come from peers: however they are shaped, reading one costs a bounded amount
// of work per byte. Each shape is read at 16 KB and at 64 KB; the work must stay under a
// fixed multiple of the length, and quadrupling the length must not do much more than
// quadruple the work.
TEST_F(DVMessageContentTest, EveryReaderDoesWorkLinearInTheContentLength) {
    // Appends whole units while they still fit, so the result never passes the byte target.
    // Example: a 5-byte unit at 16384 bytes gives 3276 units, or 16380 bytes.
    auto repeat = [](const std::string& unit, size_t bytes) {
        std::string s;
        while (s.size() + unit.size() <= bytes) s += unit;
        return s;
    };
    struct Shape {
        const char* name;
        std::function<std::string(size_t)> make;
    };
    // Each shape builds a content of about the requested size. The shapes stress the readers with
    // unclosed values, deep nesting, quotes inside keys, bad UTF-8 and long runs of separators.
    const std::vector<Shape> shapes = {
        {"one open value, then separators", [&](size_t n) { return "{\"a\":\"" + repeat("x}.^|", n - 6); }},
        {"nested braces", [&](size_t n) { return repeat("{\"a\":", n / 2) + repeat("}.^|", n / 2); }},
        {"braces and quotes", [&](size_t n) { return repeat("{\"{\":\"}", n - 4) + "}.^|"; }},
        {"separators only", [&](size_t n) { return repeat("}.^|", n); }},
        {"open objects closed by separators", [&](size_t n) { return repeat("{\"k\":1 }.^|{", n); }},
        {"faces back to back", [&](size_t n) { return repeat("{\"type\":\"2\",\"msg\":\"f\"}.^|", n); }},
        {"bytes that are not UTF-8", [&](size_t n) { return repeat("{\"a\":\"\xff\xc3\"}.^|", n); }},
        {"one long key", [&](size_t n) { return "{\"" + repeat("{\\\"", n - 8) + "\":1}.^|"; }},
        {"plain text", [&](size_t n) { return repeat("plain text ", n); }},
    };
    // This is a budget for all four readers together, per byte of content.
    constexpr uint64_t kUnitsPerByte = 40;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        uint64_t work[2] = {0, 0};
        const size_t sizes[2] = {16 * 1024, 64 * 1024};
        for (int k = 0; k < 2; ++k) {
            const std::string content = shape.make(sizes[k]);
            // workUnits is a running counter that is never reset, so only the difference across
            // the four calls is charged to this content.
            uint64_t& units = DVMessageContentScanner::workUnits();
            const uint64_t before = units;
            DVMessageUtility::displayTextWithTextContent(content);
            DVMessageUtility::contentObjects(content);
            DVMessageUtility::imageJsonDataParserSize(content);
            KLChatCache::shared().applyContentStringWithContentDisID(content, 0);
            work[k] = units - before;
            EXPECT_LE(work[k], kUnitsPerByte * content.size()) << content.size() << " bytes";
        }
        // The two sizes are four times apart. Allowing five times the work leaves slack for fixed
        // costs, while quadratic work would grow about sixteenfold.
        EXPECT_LE(work[1], 5 * work[0]);
    }
}

TEST_F(DVMessageContentTest, AContentOverTheServiceLimitIsShownCutAtACharacter) {
    const std::string han = "\xE4\xB8\xAD";  // 中
    std::string longText;
    while (longText.size() <= DVMessageContentScanner::kMaxContentBytes) longText += han;
    const std::string shown = DVMessageUtility::displayTextWithTextContent(face("微笑") + longText);
    ASSERT_GE(shown.size(), 6u);
    // "[微笑]" takes 8 bytes: two brackets and two 3-byte characters.
    EXPECT_EQ(shown.substr(0, 8), "[微笑]");
    // The shown text ends in a three-byte mark that follows the cut.
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    // The three extra bytes allowed over the limit are the mark.
    EXPECT_LE(shown.size(), DVMessageContentScanner::kMaxContentBytes + 3);
    // Whole characters only: the text before the mark is a run of complete 中.
    const std::string body = shown.substr(8, shown.size() - 11);
    // The 8-byte face prefix and the 3-byte mark are removed first, so what is left must be whole
    // 3-byte characters.
    EXPECT_EQ(body.size() % 3, 0u);
    EXPECT_EQ(body.substr(body.size() - 3), han);
    // At the limit exactly nothing is cut.
    const std::string atLimit(DVMessageContentScanner::kMaxContentBytes, 'a');
    EXPECT_EQ(DVMessageUtility::displayTextWithTextContent(atLimit), atLimit);
}

TEST_F(DVMessageContentTest, SummariesUseTheDisplayText) {
    KLMessageItem m;
    m.setGuid(std::string("g1"));
    m.setMsgType(KLMessageTypeText);
    // Reply, then text, then a face. Every summary path drops the reply and renders the face.
    m.setContent(reply("9", "q") + "hi " + face("微笑"));
    EXPECT_EQ(DVMessageUtility::displayMessageTextContent(m), "hi [微笑]");
    EXPECT_EQ(DVMessageUtility::backMessageIntroduction(m), "hi [微笑]");
    EXPECT_EQ(KLChatCache::shared().contentCacheWithMessageMessageCacheType(m, 0), "hi [微笑]");
    // The reminder is the sender's name, a colon, then the display text.
    const gfx::AttributedString reminder = DVMessageUtility::getChatReminderMessageName(m, "Ann");
    EXPECT_EQ(reminder.string(), "Ann:hi [微笑]");
    // The "Ann:" prefix carries the 14-point system font. Index 4, the first byte of the text,
    // carries no font attribute.
    EXPECT_EQ(reminder.attributesAt(0).font, gfx::Font::systemFont(14));
    EXPECT_FALSE(reminder.attributesAt(4).font);

    m.setContent(std::string("a}.^|b"));
    // The guid changes with the content, so no entry cached under g1 can answer for it.
    m.setGuid(std::string("g2"));
    EXPECT_EQ(DVMessageUtility::displayMessageTextContent(m), "a}.^|b");
}

TEST_F(DVMessageContentTest, ReplyStripAndReminderTexts) {
    struct Case {
        KLMessageType type;
        std::string back;
        std::string reminder;
    };
    // Each item has content "Place" and filename "f.pdf". The back introduction uses a type label,
    // with location and file adding the content or filename after a left quote mark. Only image
    // and voice give a label in the reminder; the other types show the content. Type 77 has no
    // known case and gets the unsupported label.
    const std::vector<Case> cases = {
        {KLMessageTypeImage, "[图片]", "N:图片"},
        {KLMessageTypeLocation, "\u201C[地图]Place", "N:Place"},
        {KLMessageTypeVoice, "[语音]", "N:语音"},
        {KLMessageTypeFile, "\u201C[文件]f.pdf", "N:Place"},
        {KLMessageTypeShortVideo, "[短视频]", "N:Place"},
        {KLMessageTypeRecalled, "Place", "N:Place"},
        {static_cast<KLMessageType>(77), "[客户端不支持类型]", "N:Place"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        KLMessageItem m;
        m.setMsgType(c.type);
        m.setContent(std::string("Place"));
        m.setFilename(std::string("f.pdf"));
        EXPECT_EQ(DVMessageUtility::backMessageIntroduction(m), c.back);
        EXPECT_EQ(DVMessageUtility::getChatReminderMessageName(m, "N").string(), c.reminder);
    }
    KLMessageItem empty;
    empty.setMsgType(KLMessageTypeLocation);
    // An empty location still yields the name and colon, with nothing after them.
    EXPECT_EQ(DVMessageUtility::getChatReminderMessageName(empty, "N").string(), "N:");
    // The next SetUp puts zh back for the other tests.
    KLLocalizedHelper::shared().setCurrentLanguage("en");
    KLMessageItem other;
    other.setMsgType(static_cast<KLMessageType>(77));
    EXPECT_EQ(DVMessageUtility::backMessageIntroduction(other), "[Not supported]");
}

TEST_F(DVMessageContentTest, ImageSizeContent) {
    const std::string c = DVMessageUtility::imageJsonDataSizeWithWightImageHeight(640, 480);
    EXPECT_EQ(DVMessageUtility::imageJsonDataParserSize(c), (Size2{"640", "480"}));
    // Only the first piece, through its separator, is kept. A size needs both pieces, so parsing
    // fails.
    const std::string one = c.substr(0, c.find(".^|") + 3);
    EXPECT_FALSE(DVMessageUtility::imageJsonDataParserSize(one));
    EXPECT_FALSE(DVMessageUtility::imageJsonDataParserSize(""));
    // When the first of the two pieces has an empty msg, no size is returned even though the
    // second has a value.
    EXPECT_FALSE(DVMessageUtility::imageJsonDataParserSize("{\"type\":\"3\",\"msg\":\"\"}.^|{\"type\":\"3\",\"msg\":\"4\"}.^|"));
}

TEST_F(DVMessageContentTest, HashNames) {
    // The virtual clock fixes the timestamp, and t is its six-decimal text, so the hashes are
    // predictable.
    useVirtualClock(1700000000.123456);
    const std::string t = "1700000000.123456";
    // The stem is what comes before the first dot and the extension is what follows the last dot.
    // So "a.b.c" hashes "a" plus the time and gets ".c".
    EXPECT_EQ(DVMessageUtility::createHashName(std::string("a.b.c")), kl_hash("a" + t).substr(0, 12) + ".c");
    // With no dot, "voice" serves as both the stem and the extension.
    EXPECT_EQ(DVMessageUtility::createHashName(std::string("voice")), kl_hash("voice" + t).substr(0, 12) + ".voice");
    EXPECT_EQ(DVMessageUtility::createHashName(std::nullopt), kl_hash(t + "_").substr(20) + ".");
    // A missing name takes kl_hash's text from offset 20 plus a dot. 13 bytes means 12 hash
    // characters, so the hash text is 32 long.
    EXPECT_EQ(DVMessageUtility::createHashName(std::nullopt).size(), 13u);
}

TEST_F(DVMessageContentTest, DisplaySizes) {
    // The tall profile gives a 375 by 812 screen, which the pinned sizes below depend on.
    ui::Screen::main().setProfile(ui::DeviceProfile::tall());
    ASSERT_EQ(ui::Screen::main().bounds().size, gfx::Size(375, 812));
    struct Video {
        int32_t w, h;
        Size2 expected;
    };
    // Landscape and portrait videos are scaled to fixed bubble sizes, and 100 by 80 is kept as it
    // is. Zero, negative or half-zero sizes fall back to 255 by 191.
    for (const auto& c : std::vector<Video>{{1280, 720, {"187", "105"}},
                                            {720, 1280, {"152", "270"}},
                                            {0, 0, {"255", "191"}},
                                            {100, 80, {"100", "80"}},
                                            {-5, 40, {"255", "191"}},
                                            {0, 300, {"255", "191"}}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        KLMessageItem m;
        m.setWidth(c.w);
        m.setHeight(c.h);
        EXPECT_EQ(DVMessageUtility::calculateCellVideoSizeWithMessage(m), c.expected);
        if (c.w > 0 && c.h > 0) {
            EXPECT_EQ(DVMessageUtility::calculateCellVideoSizeWithContent(
                          DVMessageUtility::imageJsonDataSizeWithWightImageHeight(c.w, c.h)),
                      c.expected);
        }
    }
    EXPECT_EQ(DVMessageUtility::calculateCellVideoSizeWithContent("nothing"), (Size2{"255", "191"}));

    struct Gif {
        int32_t w, h;
        Size2 expected;
    };
    // Sizes for images with a size piece come back in six-decimal form, while the zero size gives
    // "100" by "100". Example: 200 by 100 is capped to width 165, so the height is 165 × 100 / 200
    // = 82.5. Both 300 by 60 and 1000 by 100 end at 41.25, a quarter of 165, so wide images keep
    // at least that height. Small squares grow to 80, and 150 by 150 shrinks to 120.
    for (const auto& c : std::vector<Gif>{{0, 0, {"100", "100"}},
                                          {300, 60, {"165.000000", "41.250000"}},
                                          {150, 150, {"120.000000", "120.000000"}},
                                          {200, 100, {"165.000000", "82.500000"}},
                                          {40, 40, {"80.000000", "80.000000"}},
                                          {10, 400, {"40.000000", "80.000000"}},
                                          {1000, 100, {"165.000000", "41.250000"}}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(DVMessageUtility::calculateCellImageSizeWithSizeContent(
                      DVMessageUtility::imageJsonDataSizeWithWightImageHeight(c.w, c.h)),
                  c.expected);
    }
}

TEST_F(DVMessageContentTest, ThumbnailUrlsAndEmojiPictures) {
    struct Case {
        std::string url;
        int quality;
        std::string expected;
    };
    // ".gif" and ".GIF" pass through unchanged, but ".Gif" gets a suffix, so that match depends on
    // case. Videos get a jpg frame at quality 2 and an mp4 suffix at quality 0. A PNG at qualities
    // 1, 3 and -1 always ends in _40.
    for (const auto& c : std::vector<Case>{{"", 1, ""},
                                           {"h/x.gif", 1, "h/x.gif"},
                                           {"h/x.GIF", 2, "h/x.GIF"},
                                           {"h/x.Gif", 1, "h/x.Gif_960x960_40.gif"},
                                           {"h/x.mp4", 2, "h/x.mp4_960x960_90.jpg"},
                                           {"h/x.mp4", 0, "h/x.mp4_960x960.mp4"},
                                           {"h/a.PNG", 1, "h/a.PNG_960x960_40.png"},
                                           {"h/a.PNG", 3, "h/a.PNG_960x960_40.png"},
                                           {"h/a.PNG", -1, "h/a.PNG_960x960_40.png"}}) {
        SCOPED_TRACE(c.url + " q" + std::to_string(c.quality));
        EXPECT_EQ(DVMessageUtility::resizeImageSizeWithImageUrlQuality(c.url, c.quality), c.expected);
    }
    DVEmoji e;
    e.setEmojiURL(std::string("h/big.gif"));
    // 5242880 is 5 × 1024 × 1024. Just below it the gif URL is kept, and at it the 240x240 suffix
    // is added.
    e.setEmojiSize(std::string("5242879"));
    EXPECT_EQ(DVMessageUtility::judgeImageUrl(e), "h/big.gif");
    e.setEmojiSize(std::string("5242880"));
    EXPECT_EQ(DVMessageUtility::judgeImageUrl(e), "h/big.gif_240x240.gif");
    e.setEmojiURL(std::string("h/big.png"));
    // With the size still at the threshold, a png gets the 960x960 suffix with no quality.
    EXPECT_EQ(DVMessageUtility::judgeImageUrl(e), "h/big.png_960x960.png");

    KLMessageItem m;
    for (const auto& [name, isImage] : std::vector<std::pair<std::string, bool>>{
             {"a.PNG", true}, {"b.jpeg", true}, {"c.gif", true}, {"d.JPG", true}, {"e.pdf", false}, {"png", false}}) {
        m.setFilename(name);
        EXPECT_EQ(DVMessageUtility::isImageMessage(m), isImage) << name;
    }
}

TEST_F(DVMessageContentTest, PictureFilesKeepTheLastComponentAndRefuseUnsafeNames) {
    const std::vector<uint8_t> png = gfx::Image::solidColor(gfx::Color::rgb(255, 0, 0), {4, 4})->pngData();
    // Only the last path component is kept, so the file lands in the user's image directory and no
    // parent directory is reached.
    auto path = DVMessageUtility::saveImageDataName(png, "../../evil/p.png");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, KLFileManagerHelper::imageDirectoryPathOfCurrentUser() + "/p.png");
    EXPECT_TRUE(DVMessageUtility::readLocalImageCacheWithFilename("p.png"));
    EXPECT_TRUE(DVMessageUtility::readLocalImageCacheWithFilename("x/../p.png")) << "the last component only";

    // Each name leaves no usable last component or holds a byte that cannot be in a path. The
    // length-6 constructor keeps the embedded NUL in the string.
    for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("a/.."),
                                  std::string("dir/"), std::string("p\0.png", 6)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DVMessageUtility::saveImageDataName(png, bad));
        EXPECT_FALSE(DVMessageUtility::saveSmallImageDataName(png, bad));
        EXPECT_FALSE(DVMessageUtility::readLocalImageCacheWithFilename(bad));
    }
    // The refused relative path must not have created a folder under Documents.
    EXPECT_FALSE(std::filesystem::exists(KLFileManagerHelper::pathForDocumentsDirectory() + "/evil"));

    // Thumbnail first, then the picture.
    const std::vector<uint8_t> small = gfx::Image::solidColor(gfx::Color::rgb(0, 0, 255), {2, 2})->pngData();
    ASSERT_TRUE(DVMessageUtility::saveSmallImageDataName(small, "p.png"));
    // After a 2 by 2 thumbnail is saved under the same name, the read returns it ahead of the 4 by
    // 4 picture.
    EXPECT_EQ(DVMessageUtility::readLocalImageCacheWithFilename("p.png")->pixelWidth(), 2);

    // A failed write gives no path.
    const std::string dir = KLFileManagerHelper::imageDirectoryPathOfCurrentUser();
    ::chmod(dir.c_str(), 0500);
    const bool writable = ::access((dir + "/.").c_str(), W_OK) == 0;  // root can write anyway
    if (!writable) {
        EXPECT_FALSE(DVMessageUtility::saveImageDataName(png, "q.png"));
    }
    ::chmod(dir.c_str(), 0700);
    std::filesystem::create_directory(dir + "/taken.png");
    EXPECT_FALSE(DVMessageUtility::saveImageDataName(png, "taken.png")) << "a folder stands where the file goes";
}

}  // namespace
