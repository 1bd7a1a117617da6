// The content JSON of each message type, the line entries, and the service's answer.
#include "SendTestSupport.h"

#include "KLUdpNetwork.h"

namespace {

using namespace sendtest;

// A message of the given type with a fixed 32-character guid; every other field keeps its default.
KLMessageItem::Ptr record(KLMessageType type) {
    auto m = std::make_shared<KLMessageItem>();
    m->setMsgType(type);
    m->setGuid(std::string("0123456789abcdef0123456789abcdef"));
    return m;
}

// Results are compared as parsed JSON, so key order and spacing do not matter, but the text must
// contain no newline.
TEST(SendContent, OneObjectPerMessageTypeWithTextValues) {
    struct Row {
        const char* name;
        std::function<KLMessageItem::Ptr()> build;
        const char* json;
    };
    // In these rows every number is written as a string: 3.0 becomes "3" and 12.25 becomes
    // "12.25". Content is omitted when it was never set, and a fileurl of "(null)" is left out
    // just like an absent one, while width and height still appear as "0". The file row's
    // 5000000000 is larger than 32 bits and still comes out exact. The recall notice and unknown
    // type 7 both become type "0" with the same fixed content.
    const std::vector<Row> rows{
        {"text", [] { auto m = record(KLMessageTypeText); m->setContent(std::string("你好 \"x\"")); return m; },
         R"({"type":"0","content":"你好 \"x\""})"},
        {"text without content", [] { return record(KLMessageTypeText); }, R"({"type":"0"})"},
        {"image", [] {
             auto m = record(KLMessageTypeImage);
             m->setFileurl(std::string("http://h/a.jpg"));
             m->setWidth(640);
             m->setHeight(480);
             return m;
         }, R"({"type":"3","url":"http://h/a.jpg","width":"640","height":"480"})"},
        {"image before its upload", [] {
             auto m = record(KLMessageTypeImage);
             m->setFileurl(std::string("(null)"));
             return m;
         }, R"({"type":"3","width":"0","height":"0"})"},
        {"location", [] {
             auto m = record(KLMessageTypeLocation);
             m->setContent(std::string("天安门"));
             m->setFilename(std::string("北京市东城区"));
             m->setLongitude(116.397128);
             m->setLatitude(-39.5);
             return m;
         }, R"({"type":"4","content":"天安门","filename":"北京市东城区","longitude":"116.397128","latitude":"-39.5"})"},
        {"voice", [] {
             auto m = record(KLMessageTypeVoice);
             m->setFileurl(std::string("http://h/v.aac"));
             m->setDuration(3.0);
             return m;
         }, R"({"type":"5","url":"http://h/v.aac","duration":"3"})"},
        {"file", [] {
             auto m = record(KLMessageTypeFile);
             m->setFileurl(std::string("http://h/f.pdf"));
             m->setFilename(std::string("f.pdf"));
             m->setFilesize(5000000000LL);
             return m;
         }, R"({"type":"6","url":"http://h/f.pdf","filename":"f.pdf","width":"0","height":"0","size":"5000000000"})"},
        {"short video", [] {
             auto m = record(KLMessageTypeShortVideo);
             m->setFileurl(std::string("http://h/v.mp4"));
             m->setWidth(960);
             m->setHeight(540);
             m->setDuration(12.25);
             m->setFilesize(1234);
             return m;
         }, R"({"type":"8","url":"http://h/v.mp4","width":"960","height":"540","duration":"12.25","size":"1234"})"},
        {"recall notice", [] { return record(KLMessageTypeRecalled); }, R"({"type":"0","content":"暂不支持的消息类型"})"},
        {"unknown", [] { return record(static_cast<KLMessageType>(7)); }, R"({"type":"0","content":"暂不支持的消息类型"})"},
    };
    for (const auto& r : rows) {
        const std::string text = DVSendMessageManager::factoryContentForMessage(*r.build());
        EXPECT_EQ(text.find('\n'), std::string::npos) << r.name;  // compact
        EXPECT_EQ(fnd::parseJson(text), fnd::parseJson(r.json)) << r.name << ": " << text;
    }
}

TEST(SendContent, EntriesCarryTheMessageAndStartAtTheirFirstAttempt) {
    auto m = record(KLMessageTypeFile);
    // The arguments are content "{}", message type 7, send type 2 and the file flag. A new entry
    // starts with retryCount 1 and indexId 0, and is not marked as a failed file send.
    auto item = DVSendMessageListItem::factorySendMessageContentMessageTypeSendMessageTypeIsFileMessage(m, "{}", 7, 2, true);
    EXPECT_EQ(item->message(), m);
    EXPECT_EQ(item->guid(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(item->retryCount(), 1);
    EXPECT_EQ(item->indexId(), 0);
    EXPECT_EQ(item->messageType(), 7);
    EXPECT_EQ(item->sendMessageType(), 2u);
    EXPECT_TRUE(item->isFileMessage());
    EXPECT_FALSE(item->isFileSendFail());
}

// The service's side: the sender is known, the client id is echoed, and a resent message
// is accepted once.
class SendServiceTest : public SendLinesTest {
protected:
    // Defaults of state 9 and code -9 differ from the success values 0, so an answer whose
    // callback never ran cannot pass those checks.
    struct Answer {
        bool done = false;
        uint64_t state = 9;
        int32_t code = -9;
        fnd::Json data;
    };
    Answer ask(const fnd::Json& params) {
        // The callback holds its own shared_ptr, so the Answer stays alive even if the callback
        // runs after the 5 s wait has given up and ask has returned.
        auto a = std::make_shared<Answer>();
        KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
            kSend, params, [a](uint64_t state, int32_t code, const std::string&, const fnd::Json& data) {
                a->state = state;
                a->code = code;
                a->data = data;
                a->done = true;
            });
        EXPECT_TRUE(waitFor([&] { return a->done; }, 5.0));
        return *a;
    }
};

TEST_F(SendServiceTest, AnswersWithIdsAndEchoesTheClientId) {
    // The virtual time 1700001234.6 comes back as "time" 1700001234, with the fraction dropped.
    useVirtualClock(1700001234.6);
    const fnd::Json params = {{"content", R"({"type":"0","content":"hi"})"}, {"pro_msg_id", "g-1"}};
    auto first = ask(params);
    EXPECT_EQ(first.state, 0u);
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(first.data.value("promsgid", ""), "g-1");
    EXPECT_EQ(first.data.value("time", 0), 1700001234);
    EXPECT_GT(first.data.value("msgid", 0), 0);
    auto again = ask(params);
    // Sending the same pro_msg_id again returns identical data, including msgid, while a new
    // pro_msg_id gets a different msgid.
    EXPECT_EQ(again.data, first.data);
    auto other = ask({{"content", R"({"type":"0","content":"hi"})"}, {"pro_msg_id", "g-2"}});
    EXPECT_NE(other.data.value("msgid", 0), first.data.value("msgid", 0));

    // A missing pro_msg_id or content that is not JSON gets 400; with the uid set to 0, the
    // otherwise valid request gets 401.
    EXPECT_EQ(ask({{"content", R"({"type":"0"})"}}).code, 400);
    EXPECT_EQ(ask({{"content", "not json"}, {"pro_msg_id", "g-3"}}).code, 400);
    im::ConfigApi::setUid(0);
    EXPECT_EQ(ask(params).code, 401);
}

}  // namespace
