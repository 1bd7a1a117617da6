// The file line against a scripted file service: retries, failures, progress, withdrawal.
#include "SendTestSupport.h"

namespace {

using namespace sendtest;

class FileLineTest : public SendLinesTest {
protected:
    void SetUp() override {
        SendLinesTest::SetUp();
        files = std::make_shared<FakeUploader>();
        manager->setFileUploader(files->uploader());
        // The texts' requests run on the real clock here, and none of these tests is about
        // their time-out: the short one of the fixture would fail (and repeat) a send whose
        // reply a loaded machine is slow to bring. The fixture restores the setting.
        auto tuning = im::ConfigApi::tuning();
        tuning.requestTimeout = 30.0;
        im::ConfigApi::setTuning(tuning);
    }
    KLMessageItem::Ptr image(const std::string& name) {
        return make(KLMessageTypeImage, std::nullopt, home() + "/Documents/" + name, 64, 48);
    }
    std::shared_ptr<FakeUploader> files;
};

// Upload time-outs are repeated 1.0 s apart: the first upload and 60 repeats, then the
// message fails and the text behind it goes out.
TEST_F(FileLineTest, AnUploadThatAlwaysTimesOutIsTried61TimesOneSecondApart) {
    useVirtualClock();
    files->autoAnswer = [](size_t, const FakeUploader::Call&) {
        return std::optional<std::pair<uint64_t, std::string>>({3, ""});
    };
    auto img = image("slow.jpg");
    auto after = text("after");
    send(img);
    send(after);
    for (size_t n = 1; n <= 60; ++n) {
        fnd::RunLoop::main().runUntilIdle();
        ASSERT_EQ(files->count(), n);
        EXPECT_TRUE(manager->isFileUploading());
        EXPECT_EQ(manager->uploadGuid(), img->guid());
        fnd::Clock::advance(0.5);
        fnd::RunLoop::main().runUntilIdle();
        ASSERT_EQ(files->count(), n) << "repeated before its second was up";
        fnd::Clock::advance(0.5);
    }
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_EQ(files->count(), 61u);
    ASSERT_TRUE(waitFor([&] { return finished(after); }, 60.0)) << ::testing::PrintToString(delegate->log.all());

    for (size_t i = 1; i < 61; ++i) EXPECT_DOUBLE_EQ(files->call(i).at - files->call(i - 1).at, 1.0) << i;
    fnd::Clock::advance(5);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(files->count(), 61u);
    EXPECT_EQ(delegate->countPrefix("fail:"), 1u);
    EXPECT_TRUE(failed(img));
    EXPECT_EQ(storedStatus(guidOf(img)), KLMessageStatusFailed);
    EXPECT_EQ(sentGuids(), std::vector<std::string>{guidOf(after)});
    EXPECT_FALSE(manager->isFileUploading());
    EXPECT_FALSE(manager->uploadGuid());
}

// Every other failure ends the message at once, without a repeat; so does an upload that
// reports success without a URL, which the message could never be sent with.
TEST_F(FileLineTest, OtherUploadFailuresFailTheMessageAtOnce) {
    struct Row { uint64_t code; std::string url; };
    const std::vector<Row> rows{{1, ""}, {2, ""}, {4, ""}, {5, ""}, {0, ""}};
    files->autoAnswer = [rows](size_t i, const FakeUploader::Call&) {
        return std::optional<std::pair<uint64_t, std::string>>({rows.at(i).code, rows.at(i).url});
    };
    std::vector<KLMessageItem::Ptr> images;
    for (size_t i = 0; i < rows.size(); ++i) images.push_back(image("f" + std::to_string(i) + ".jpg"));
    for (auto& m : images) send(m);
    auto last = text("last");
    send(last);
    // The text goes out as soon as the last picture's entry is marked failed, while the file
    // line goes on to store and report that failure on its own thread: the text's reply can
    // come first. The file line is done once it is idle; its reports are on the main queue.
    ASSERT_TRUE(waitFor([&] { return finished(last) && !manager->isFileUploading(); }, 60.0))
        << ::testing::PrintToString(delegate->log.all());
    fnd::RunLoop::main().drain();
    EXPECT_EQ(files->count(), rows.size());
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_TRUE(failed(images[i])) << "code " << rows[i].code;
        EXPECT_EQ(storedStatus(guidOf(images[i])), KLMessageStatusFailed) << "code " << rows[i].code;
    }
    EXPECT_EQ(sentGuids(), std::vector<std::string>{guidOf(last)});
    auto row = KLChatListDBHelper::selectChatListItemWithContactId(31);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->msgStatus(), KLMessageStatusSent);  // the row shows the last message
}

TEST_F(FileLineTest, ProgressIsCappedAndFollowedThroughUploadGuid) {
    auto img = image("p.jpg");
    send(img);
    ASSERT_TRUE(waitFor([&] { return files->count() == 1; }));
    EXPECT_EQ(manager->uploadGuid(), img->guid());
    EXPECT_EQ(manager->uploadPercent(), 0.0);

    files->progress(0, 0.5f);
    ASSERT_TRUE(waitFor([&] { return delegate->progress().size() == 1; }));
    EXPECT_DOUBLE_EQ(manager->uploadPercent(), 0.5);
    files->progress(0, 1.0f);
    ASSERT_TRUE(waitFor([&] { return delegate->progress().size() == 2; }));
    EXPECT_DOUBLE_EQ(manager->uploadPercent(), 0.99);
    EXPECT_EQ(sends().size(), 0u);  // nothing goes out before the URL is known

    files->finish(0, 0, "http://files.example/p.jpg");
    // The message's reply can come before the file line, on its own thread, has let the
    // picture go: the line's state is read once it is idle.
    ASSERT_TRUE(waitFor([&] { return finished(img) && !manager->isFileUploading(); }, 60.0));
    for (double p : delegate->progress()) EXPECT_LE(p, 0.99);
    auto content = fnd::parseJson(sends().at(0).params.value("content", std::string()));
    EXPECT_EQ(content, fnd::parseJson(R"({"type":"3","url":"http://files.example/p.jpg","width":"64","height":"48"})"));
    EXPECT_FALSE(manager->uploadGuid());
    EXPECT_EQ(manager->uploadPercent(), 0.0);
}

// The file being uploaded is never withdrawn; a media message still waiting for its turn
// leaves both lines and is reported failed; a waiting text leaves quietly.
TEST_F(FileLineTest, WithdrawingWaitingMessages) {
    auto first = image("a.jpg");
    auto second = image("b.jpg");
    auto words = text("words");
    auto last = text("last");
    for (auto& m : {first, second, words, last}) send(m);
    ASSERT_TRUE(waitFor([&] { return files->count() == 1; }));

    EXPECT_FALSE(manager->deleteSendMessageWithGuid(guidOf(first)));
    EXPECT_TRUE(manager->deleteSendMessageWithGuid(guidOf(second)));
    EXPECT_TRUE(manager->deleteSendMessageWithGuid(guidOf(words)));
    EXPECT_FALSE(manager->deleteSendMessageWithGuid(guidOf(words))) << "already gone";
    EXPECT_FALSE(manager->deleteSendMessageWithGuid(""));
    EXPECT_EQ(manager->uploadMessageList().size(), 1u);
    ASSERT_EQ(manager->commonSendMessageList().size(), 2u);
    EXPECT_EQ(manager->commonSendMessageList()[0]->guid(), guidOf(first));
    EXPECT_EQ(delegate->countPrefix("fail:"), 1u);
    EXPECT_TRUE(failed(second));
    EXPECT_FALSE(failed(words));
    // Withdrawing changes nothing stored.
    EXPECT_EQ(storedStatus(guidOf(second)), KLMessageStatusQueued);
    EXPECT_EQ(storedStatus(guidOf(words)), KLMessageStatusQueued);

    files->finish(0, 0, "http://files.example/a.jpg");
    ASSERT_TRUE(waitFor([&] { return finished(last); }, 60.0)) << ::testing::PrintToString(delegate->log.all());
    EXPECT_EQ(files->count(), 1u);
    EXPECT_EQ(sentGuids(), (std::vector<std::string>{guidOf(first), guidOf(last)}));
}

// A message whose own request is in flight cannot be withdrawn either.
TEST_F(FileLineTest, TheCommonHeadIsNeverWithdrawn) {
    service->delayInterface(kSend, 0.3);
    auto a = text("a");
    auto b = text("b");
    send(a);
    send(b);
    ASSERT_TRUE(manager->isCommonMessageSending());
    EXPECT_FALSE(manager->deleteSendMessageWithGuid(guidOf(a)));
    ASSERT_TRUE(waitFor([&] { return finished(b); }, 60.0));
    EXPECT_EQ(sentGuids(), (std::vector<std::string>{guidOf(a), guidOf(b)}));
    EXPECT_EQ(delegate->countPrefix("fail:"), 0u);
}

}  // namespace
