// The JSON text work under every request: reading a reply or pushed text into a value
// (fnd::parseJson) beside the JSON library's parser, writing a text as a JSON string
// (fnd::appendJsonText) beside the library's writer, and the UTF-8 check both lean on.
// Prints each ratio (ours/library) after the table.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchRatio.h"
#include "foundation/Json.h"
#include "foundation/JsonText.h"
#include "foundation/Utf8.h"
#include "foundation/ProgramEnd.h"

namespace {

using fnd::Json;

// Texts as the service and the app write them.
const std::vector<std::string>& readTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        // 0: the request channel's reply.
        t.push_back(R"({"code":0,"data":{"app_type":"2","k":"v"},"msg":"success"})");
        // 1: a pushed chat message, its content a JSON text inside a string.
        Json content = {{"type", 0}, {"content", "message number 12345 with a little text in it"}};
        Json push = {{"code", 5},         {"gid", 103},     {"guid", 77},
                     {"promsgid", "p-12345"}, {"msgid", 112345}, {"time", 1700012345},
                     {"version", 12345},  {"state", 0},     {"content", content.dump()}};
        t.push_back(push.dump());
        // 2: a list reply of 20 rows with Chinese and Thai names.
        Json list = Json::array();
        for (int i = 0; i < 20; ++i) {
            list.push_back({{"uid", 10000 + i},
                            {"name", "\xe5\xbc\xa0\xe4\xb8\x89 " + std::to_string(i)},
                            {"nick", "\xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\x8a\xe0\xb8\xb2\xe0\xb8\xa2"},
                            {"lang", "th"},
                            {"online", i % 3 == 0},
                            {"avatar", "https://img.example.invalid/a/" + std::to_string(i) + ".png"}});
        }
        t.push_back(Json{{"code", 0}, {"data", {{"list", list}, {"total", 20}}}, {"msg", "success"}}.dump());
        // 3: the same list as the app writes its request texts, indented.
        t.push_back(Json{{"code", 0}, {"data", {{"list", list}, {"total", 20}}}, {"msg", "success"}}.dump(2));
        return t;
    }();
    return texts;
}

void BM_Read_Ours(benchmark::State& state) {
    const std::string& text = readTexts()[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        Json v = fnd::parseJson(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Read_Ours)->DenseRange(0, 3);

void BM_Read_Library(benchmark::State& state) {
    const std::string& text = readTexts()[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        Json v = Json::parse(text.begin(), text.end(), nullptr, false);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Read_Library)->DenseRange(0, 3);

// Strings written as JSON strings, as the request writer and the link's frames hand them.
const std::vector<std::string>& writeTexts() {
    static const std::vector<std::string> texts = {
        // 0: a request text (quotes and newlines), what the link frames.
        "{\n  \"app_type\": \"2\",\n  \"k\": \"v\"\n}",
        // 1: a key.
        "app_type",
        // 2: a longer plain text.
        std::string(200, 'a') + " and some more words to end it",
        // 3: Chinese and Thai text with a few quotes.
        "\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\"\xe4\xb8\x96\xe7\x95\x8c\" \xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1"
        "\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5 \xe4\xbd\xa0\xe5\xa5\xbd\xe4\xbd\xa0\xe5\xa5\xbd",
        // 4: a request text of the list above: long, many quotes and newlines.
        "",
    };
    return texts;
}

const std::string& writeText(int64_t i) {
    static const std::string list = readTexts()[3];
    return i == 4 ? list : writeTexts()[static_cast<size_t>(i)];
}

void BM_Write_Ours(benchmark::State& state) {
    const std::string& s = writeText(state.range(0));
    std::string out;
    for (auto _ : state) {
        out.clear();
        bool ok = fnd::appendJsonText(out, s);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_Write_Ours)->DenseRange(0, 4);

void BM_Write_Library(benchmark::State& state) {
    const std::string& s = writeText(state.range(0));
    std::string out;
    for (auto _ : state) {
        out.clear();
        out += Json(s).dump(-1, ' ', false, Json::error_handler_t::strict);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_Write_Library)->DenseRange(0, 4);

// The UTF-8 check alone, over ASCII and over mostly multi-byte text. Its "library" side is
// a byte-at-a-time loop: the plain form of the same check.
bool utf8Plain(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
        i += len;
    }
    return true;
}

const std::string& utf8Text(int64_t i) {
    static const std::string texts[] = {
        writeTexts()[0],
        readTexts()[2],
        [] {
            std::string s;
            while (s.size() < 1000) s += "\xe4\xbd\xa0\xe5\xa5\xbd\xe0\xb8\xaa\xe0\xb8\xa7 ";
            return s;
        }(),
    };
    return texts[i];
}

void BM_Utf8_Ours(benchmark::State& state) {
    const std::string& s = utf8Text(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(fnd::isValidUtf8(s));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_Utf8_Ours)->DenseRange(0, 2);

void BM_Utf8_Plain(benchmark::State& state) {
    const std::string& s = utf8Text(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(utf8Plain(s));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_Utf8_Plain)->DenseRange(0, 2);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* readNames[] = {"reply", "pushed message", "list reply", "list reply, indented"};
    for (int i = 0; i < 4; ++i)
        reporter.printRatio(std::string("read ") + readNames[i], "ours/library", "BM_Read_Ours/" + std::to_string(i),
                            "BM_Read_Library/" + std::to_string(i));
    const char* writeNames[] = {"request text", "key", "plain text", "chinese/thai", "list text"};
    for (int i = 0; i < 5; ++i)
        reporter.printRatio(std::string("write ") + writeNames[i], "ours/library",
                            "BM_Write_Ours/" + std::to_string(i), "BM_Write_Library/" + std::to_string(i));
    const char* utf8Names[] = {"request text", "list reply", "chinese/thai"};
    for (int i = 0; i < 3; ++i)
        reporter.printRatio(std::string("utf-8 ") + utf8Names[i], "ours/plain", "BM_Utf8_Ours/" + std::to_string(i),
                            "BM_Utf8_Plain/" + std::to_string(i));
    benchmark::Shutdown();
    return 0;
}
