// Voice-to-text over the stand-in recognizer: WAVs made beside the voice files and reused,
// scripted words joined, the pace of a queue, lists handed over while it runs, clears, and
// failures that reach the item as status 3.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "AudioFixtures.h"
#include "KLAudioConvertHelper.h"
#include "KLVoiceTranslateManager.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "kits/SpeechRecognizer.h"
#include "support/TestSupport.h"

namespace {

// Step size for advance: timers fire at most this late, so timing checks such as the 0.4 s gap
// allow one kStep of slack.
constexpr double kStep = 0.01;

// One handler call. `at` holds the virtual time of the call but is left out of equality, so
// expected lists can be written without times.
struct Report {
    int64_t status;
    bool finish;
    std::string guid;
    std::string text;
    double at = 0;
    bool operator==(const Report& o) const {
        return status == o.status && finish == o.finish && guid == o.guid && text == o.text;
    }
};

// gtest calls this to print a Report when an expectation fails.
void PrintTo(const Report& r, std::ostream* os) {
    *os << "{" << r.status << ", " << (r.finish ? "T" : "F") << ", " << r.guid << ", \"" << r.text << "\"}";
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class VoiceTranslateManagerTest : public vs::TestCase {
protected:
    // The virtual clock makes every delay exact. Resetting the recognizer drops earlier scripts,
    // and destroying SpeechUtility lets tests check that none exists before the manager's setup
    // delay.
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        kits::SpeechRecognizer::sharedInstance()->resetForTesting();
        kits::SpeechUtility::destroy();
        manager = std::make_shared<KLVoiceTranslateManager>();
    }
    // The manager goes first, so it is gone before the recognizer it used is reset.
    void TearDown() override {
        manager.reset();
        kits::SpeechRecognizer::sharedInstance()->resetForTesting();
        vs::TestCase::TearDown();
    }
    // A voice file whose converted audio the recognizer hears as `words`.
    std::shared_ptr<KLAudioItem> voice(const std::string& guid, const std::string& path, const char* format, int rate,
                                       int channels, std::vector<std::string> words) {
        // Parent folders are made first, so a voice file inside a folder named like a voice file
        // (x.aac/voice.aac) can be written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Lengths differ, so no two voices sound the same to the recognizer.
        EXPECT_TRUE(vs::writeAacFile(path, 1.0 + 0.25 * double(voices++), format, rate, channels));
        // Converts the voice once into a throwaway WAV to learn the exact bytes the recognizer
        // will receive, then scripts `words` under those bytes' key. This relies on the manager's
        // own conversion of the same file producing identical bytes.
        std::string probe = home() + "/tmp/probe.wav";
        EXPECT_EQ(KLAudioConvertHelper::convertAccToWavWithInputPathOutputPath(path, probe), 0);
        kits::SpeechRecognizer::sharedInstance()->scriptWords(kits::SpeechRecognizer::audioKey(readBytes(probe)),
                                                              std::move(words));
        // The probe is removed so only the manager's own WAV ends up in tmp.
        std::filesystem::remove(probe);
        auto item = std::make_shared<KLAudioItem>();
        item->guid = guid;
        item->filepath = path;
        return item;
    }
    // Records every report. On the final statuses, 1 (words) and 3 (error), it also records
    // whether the manager still says it is translating.
    KLAudioStatusHandler recorder() {
        return [this](bool finish, int64_t status, const std::shared_ptr<KLAudioItem>& a) {
            reports.push_back({status, finish, a->guid, a->translateText, fnd::Clock::monotonic()});
            if (status == 1 || status == 3) translatingAtCompletion.push_back(manager->translating());
        };
    }
    // Steps the clock by kStep and drains the main loop after each step, so timers fire in order.
    // The last step is shortened to fit. The 1e-9 guard stops float drift from adding an extra
    // tiny step, e.g. the one advance(0.2) could gain after twenty additions of 0.01.
    void advance(double seconds) {
        for (double t = 0; t + 1e-9 < seconds; t += kStep) {
            fnd::Clock::advance(std::min(kStep, seconds - t));
            fnd::RunLoop::main().drain();
        }
    }

    std::shared_ptr<KLVoiceTranslateManager> manager;
    // Counts the voices made so far; their lengths are 1.0 s, 1.25 s, 1.5 s and so on.
    int voices = 0;
    std::vector<Report> reports;
    std::vector<bool> translatingAtCompletion;
};

TEST_F(VoiceTranslateManagerTest, TwoItemsAreConvertedBesideTheirFilesAndRecognisedInTurn) {
    auto adts = voice("a", home() + "/tmp/a.aac", "adts", 16000, 1, {"hello", " ", "world"});
    auto m4a = voice("b", home() + "/tmp/b.m4a", "ipod", 44100, 2, {"你好"});
    manager->translateVoiceWithListCallbackHandle({adts, m4a}, recorder());
    // translating() is already true on the call, before any timer has fired.
    EXPECT_TRUE(manager->translating());
    EXPECT_FALSE(kits::SpeechUtility::isCreated());  // set up 0.2 s later
    // The recognizer kit is created only once 0.2 s have passed.
    advance(0.2);
    EXPECT_EQ(kits::SpeechUtility::parameters(), "appid=a3e7c90b");
    advance(3);
    const std::vector<Report> expected = {
        {0, true, "a", ""}, {1, false, "a", "hello world"}, {0, false, "b", ""}, {1, true, "b", "你好"}};
    EXPECT_EQ(reports, expected);
    ASSERT_EQ(reports.size(), 4u);
    // After item a's result, the next item starts 0.4 s later.
    EXPECT_NEAR(reports[2].at - reports[1].at, 0.4, kStep + 1e-6);
    // Still translating when a completes, no longer when b (the last item) completes.
    EXPECT_EQ(translatingAtCompletion, (std::vector<bool>{true, false}));
    EXPECT_FALSE(manager->translating());
    EXPECT_FALSE(kits::SpeechUtility::isCreated());
    auto calls = kits::SpeechRecognizer::sharedInstance()->calls();
    // Across two items the sample rate and audio source are each set once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setParameter:sample_rate=16000"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setParameter:audio_source=-1"), 1);

    // Both WAVs sit beside their sources as 16 kHz mono 16-bit, although b was recorded at 44.1
    // kHz stereo.
    for (const std::string& wav : {home() + "/tmp/a.wav", home() + "/tmp/b.wav"}) {
        std::string info = vs::commandOutput("soxi " + wav);
        EXPECT_NE(info.find("Sample Rate    : 16000"), std::string::npos) << info;
        EXPECT_NE(info.find("Channels       : 1"), std::string::npos) << info;
        EXPECT_NE(info.find("16-bit"), std::string::npos) << info;
    }

    // A second run feeds the WAV already there: replace it with audio scripted otherwise.
    ASSERT_TRUE(vs::writeWavFile(home() + "/tmp/a.wav", 0.5));
    // Scripts different words for the replaced WAV; getting "kept" back shows the existing WAV is
    // used rather than converted again.
    kits::SpeechRecognizer::sharedInstance()->scriptWords(
        kits::SpeechRecognizer::audioKey(readBytes(home() + "/tmp/a.wav")), {"kept"});
    reports.clear();
    manager->translateVoiceWithListCallbackHandle({adts}, recorder());
    advance(2);
    EXPECT_EQ(reports.back(), (Report{1, true, "a", "kept"}));
}

TEST_F(VoiceTranslateManagerTest, AListHandedOverWhileRunningIsAcceptedWithoutDuplicates) {
    auto a = voice("a", home() + "/tmp/a.aac", "adts", 16000, 1, {"one"});
    auto b = voice("b", home() + "/tmp/b.aac", "adts", 16000, 1, {"two"});
    // A separate item object with the same guid as b.
    auto b2 = std::make_shared<KLAudioItem>(*b);
    manager->translateVoiceWithListCallbackHandle({a, b}, recorder());
    advance(0.1);
    manager->translateVoiceWithListCallbackHandle({b2}, recorder());  // b already waits
    advance(4);
    // b gets a second start report from the handed-over list, but is recognised only once.
    const std::vector<Report> expected = {{0, true, "a", ""},   {0, false, "b", ""}, {1, false, "a", "one"},
                                          {0, false, "b", ""}, {1, true, "b", "two"}};
    EXPECT_EQ(reports, expected);
}

TEST_F(VoiceTranslateManagerTest, ClearingMidRecognitionDropsTheItemAndEverythingAfter) {
    auto a = voice("a", home() + "/tmp/a.aac", "adts", 16000, 1, {"one"});
    auto b = voice("b", home() + "/tmp/b.aac", "adts", 16000, 1, {"two"});
    manager->translateVoiceWithListCallbackHandle({a, b}, recorder());
    advance(0.3);  // set up at 0.2; the recognizer answers at 0.5
    // Clearing at 0.3 s, while a is being recognised: a ends with status 2 and b is never
    // reported.
    manager->clearManager();
    advance(3);
    // b's absence and the destroyed kit below show nothing was left scheduled.
    const std::vector<Report> expected = {{0, true, "a", ""}, {2, false, "a", ""}};
    EXPECT_EQ(reports, expected);
    EXPECT_FALSE(manager->translating());
    EXPECT_FALSE(kits::SpeechUtility::isCreated());
}

TEST_F(VoiceTranslateManagerTest, AListDuringThePauseAfterTheLastItemRunsAlone) {
    auto a = voice("a", home() + "/tmp/a.aac", "adts", 16000, 1, {"one"});
    auto b = voice("b", home() + "/tmp/b.aac", "adts", 16000, 1, {"two"});
    manager->translateVoiceWithListCallbackHandle({a}, recorder());
    // At 0.6 s a has finished but its 0.4 s step is still pending.
    advance(0.6);  // a completes at 0.5; its 0.4 s step is pending
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(manager->translating());
    // The new list starts its own run. Its reports follow a's and are not merged into a's queue.
    manager->translateVoiceWithListCallbackHandle({b}, recorder());
    advance(3);
    const std::vector<Report> expected = {{0, false, "a", ""}, {1, true, "a", "one"}, {0, false, "b", ""},
                                          {1, true, "b", "two"}};
    EXPECT_EQ(reports, expected);
}

TEST_F(VoiceTranslateManagerTest, FilesThatCannotBeConvertedReachTheKitAndEndInAnError) {
    // A folder named like a voice file keeps its name; only the file's extension changes.
    auto nested = voice("n", home() + "/tmp/x.aac/voice.aac", "adts", 16000, 1, {"nested"});
    // A file of plain text, which cannot be converted; it ends with status 3 and leaves no WAV.
    auto bad = std::make_shared<KLAudioItem>();
    bad->guid = "bad";
    bad->filepath = home() + "/tmp/bad.aac";
    ASSERT_TRUE(vs::writeFile(bad->filepath, "not audio"));
    // A path with no file behind it, which also ends with status 3.
    auto missing = std::make_shared<KLAudioItem>();
    missing->guid = "missing";
    missing->filepath = home() + "/tmp/missing.m4a";
    manager->translateVoiceWithListCallbackHandle({nested, bad, missing}, recorder());
    advance(5);
    const std::vector<Report> expected = {{0, true, "n", ""},   {1, false, "n", "nested"}, {0, true, "bad", ""},
                                          {3, false, "bad", ""}, {0, false, "missing", ""}, {3, true, "missing", ""}};
    EXPECT_EQ(reports, expected);
    EXPECT_TRUE(std::filesystem::exists(home() + "/tmp/x.aac/voice.wav"));
    EXPECT_FALSE(std::filesystem::exists(home() + "/tmp/bad.wav"));
    // Only the final extension is replaced; a folder's extension-like name is kept.
    EXPECT_EQ(KLVoiceTranslateManager::wavPathForVoiceFile("/a/b.m4a.d/c.aac"), "/a/b.m4a.d/c.wav");
    // A file that is already a WAV gets an empty path.
    EXPECT_EQ(KLVoiceTranslateManager::wavPathForVoiceFile("/a/c.wav"), "");
}

}  // namespace

// The recogniser the app uses (PocketSphinx, English), on the real clock: speech made with
// espeak-ng and recorded as a voice message comes back as its words.
class RealRecognizerTest : public vs::TestCase {
protected:
    // No virtual clock here: the system engine runs in real time.
    void SetUp() override {
        vs::TestCase::SetUp();
        auto r = kits::SpeechRecognizer::sharedInstance();
        r->resetForTesting();
        r->setEngine(kits::SpeechRecognizer::systemEngine());
        kits::SpeechUtility::destroy();
    }
    void TearDown() override {
        kits::SpeechRecognizer::sharedInstance()->resetForTesting();
        vs::TestCase::TearDown();
    }
    // A voice message (ADTS AAC at 16 kHz, as the recorder writes) saying `text`.
    std::shared_ptr<KLAudioItem> spoken(const std::string& guid, const std::string& voice, const std::string& text) {
        std::filesystem::create_directories(home() + "/tmp");
        // File names come from the guid, so each test's files stay apart.
        std::string wav = home() + "/tmp/" + guid + "-said.wav", aac = home() + "/tmp/" + guid + ".aac";
        // espeak-ng speaks at 150 words per minute with a short gap between words, and -w writes
        // the speech to the WAV file.
        vs::commandOutput("espeak-ng -v " + voice + " -s 150 -g 5 -w '" + wav + "' '" + text + "'");
        // A breath of silence before and after, as a voice message has.
        vs::commandOutput("ffmpeg -v error -y -i '" + wav + "' -af adelay=300,apad=pad_dur=0.3 -ar 16000 -ac 1 -c:a aac -f adts '" +
                          aac + "'");
        // Without these tools no AAC is written, and the message says why.
        EXPECT_TRUE(std::filesystem::exists(aac)) << "espeak-ng or ffmpeg missing";
        auto item = std::make_shared<KLAudioItem>();
        item->guid = guid;
        item->filepath = aac;
        return item;
    }
    // Translates `item` alone; its final report (status, text), or status -1 on a hang.
    std::pair<int64_t, std::string> translate(const std::shared_ptr<KLAudioItem>& item) {
        // A fresh manager for each call, destroyed on return.
        auto manager = std::make_shared<KLVoiceTranslateManager>();
        int64_t status = -1;
        std::string text;
        manager->translateVoiceWithListCallbackHandle({item}, [&](bool, int64_t s, const std::shared_ptr<KLAudioItem>& a) {
            // Only the final statuses are kept; start reports (status 0) are ignored.
            if (s == 1 || s == 3) status = s, text = a->translateText;
        });
        // waitFor gives up after 60 seconds, leaving status at -1 to mark the hang.
        waitFor([&] { return status != -1; }, 60);
        return {status, text};
    }
    // Lowercases byte by byte through unsigned char, so bytes of non-ASCII text reach tolower
    // without a negative value.
    static std::string lower(std::string s) {
        for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
};

TEST_F(RealRecognizerTest, EnglishSpeechBecomesItsWords) {
    // The model hears espeak-ng's voice well in some phrases only; this is one of them.
    auto [status, text] = translate(spoken("en", "en-us+m3", "one two three four five"));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lower(text), "one two three four five");
}

TEST_F(RealRecognizerTest, ChineseSpeechHasNoModelAndEndsWithoutWords) {
    // Switches the recognizer's language to zh_cn before translating.
    kits::SpeechRecognizer::sharedInstance()->setParameter("zh_cn", kits::SpeechRecognizer::kLanguageKey);
    auto [status, text] = translate(spoken("zh", "cmn", "你好，我们明天早上见面吧"));
    // Any final status counts here; only a missing answer fails.
    EXPECT_NE(status, -1);  // an answer, not a hang
    EXPECT_TRUE(text.empty()) << text;
}
