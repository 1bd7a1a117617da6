/*
 * Builds the sample conversation for users who lack it. It first picks the users still missing the
 * last message, and returns 0 before making any media when there are none. Otherwise it makes the
 * pictures, GIF, PDF, voice and video, puts each on the file host, and pushes eight messages per
 * user from the service contact. The message ids come from guidFor with a counter per user, so a
 * later run skips what is already kept.
 */
#include "service/ChatAllTypes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "media/AacFileWriter.h"
#include "media/AssetWriter.h"
#include "media/AssetWriterInput.h"
#include "media/SampleBuffer.h"
#include "service/AccountHandlers.h"
#include "service/LocalService.h"
#include "service/MessageHandlers.h"
#include "service/SampleMedia.h"

namespace svc {

namespace {

// Reads `text` as decimal digits at compile time, with no check for other characters; "42" against
// 42 gives true. The static_assert below keeps the account's service uid and gid, held as text,
// equal to this file's two constants, so a change on either side stops the build.
constexpr bool sameNumber(const char* text, uint64_t n) {
    uint64_t v = 0;
    for (; *text; ++text) v = v * 10 + uint64_t(*text - '0');
    return v == n;
}
static_assert(sameNumber(AccountHandlers::kServiceUid, kChatAllTypesContact) &&
                  sameNumber(AccountHandlers::kServiceGid, kChatAllTypesConversation),
              "the conversation is the account's service contact");

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two seconds of a gliding tone, as AAC at 16 kHz; "" when it cannot be made.
std::string voiceAac(const std::filesystem::path& dir) {
    const auto path = dir / "voice.aac";
    media::AacFileWriter writer;
    if (!writer.open(path.string(), 16000)) return "";
    std::vector<float> samples(32000);
    double phase = 0;
    // 32000 samples at 16 kHz make two seconds. The phase is summed step by step, so the pitch
    // glides from 330 Hz to 550 Hz at t = 2 (330 + 110 × 2). The min() term fades the sound in
    // over the first 0.05 s (t × 20 reaches 1), up to an amplitude of 0.3.
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / 16000;
        phase += 2 * M_PI * (330 + 110 * t) / 16000;
        samples[i] = static_cast<float>(0.3 * std::sin(phase) * std::min(1.0, t * 20));
    }
    if (!writer.write(samples.data(), samples.size()) || !writer.close()) return "";
    return readFile(path);
}

// Two seconds of 320 × 180 H.264 at 15 frames a second, a bar sweeping across; "" when it
// cannot be made.
std::string videoMp4(const std::filesystem::path& dir) {
    const auto path = dir / "clip.mp4";
    auto writer = media::AssetWriter::make(path.string(), media::kFileTypeMPEG4);
    if (!writer) return "";
    // 30 frames at 15 fps make two seconds, with at least one key frame per second
    // (maxKeyFrameInterval = fps).
    const int w = 320, h = 180, fps = 15, frames = 30;
    media::VideoSettings settings;
    settings.width = w;
    settings.height = h;
    settings.averageBitRate = 300000;
    settings.expectedSourceFrameRate = fps;
    settings.maxKeyFrameInterval = fps;
    settings.profileLevel = media::kVideoProfileLevelH264BaselineAutoLevel;
    auto input = media::AssetWriterInput::makeVideo(settings);
    writer->addInput(input);
    if (!writer->startWriting()) return "";
    writer->startSessionAtSourceTime(media::MediaTime::fromSeconds(0));
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> px(size_t(w) * h * 4);
        // The 24-pixel bar's left edge moves f × 320 / 30 pixels, so frame 15 puts it at x = 160.
        // Pixels are packed 4-byte rows (stride w × 4) over a background whose blue and green rise
        // row by row.
        const int bar = f * w / frames;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &px[(size_t(y) * w + x) * 4];
                const bool lit = x >= bar && x < bar + 24;
                p[0] = lit ? 0x79 : uint8_t(90 + y / 3);  // blue
                p[1] = lit ? 0xDC : uint8_t(60 + y / 4);  // green
                p[2] = lit ? 0x66 : 40;                   // red
                p[3] = 255;
            }
        auto frame = media::SampleBuffer::makeVideo(w, h, std::move(px), w * 4, media::MediaTime::fromSeconds(double(f) / fps));
        if (!input->appendSampleBuffer(frame)) return "";
    }
    // Finishing is asynchronous: the callback sets `done` under the mutex, and the wait gives up
    // after 30 s with "". Only a writer that reports Completed gives the file's bytes.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    writer->finishWriting([&] {
        std::lock_guard<std::mutex> lk(m);
        done = true;
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> lk(m);
        if (!cv.wait_for(lk, std::chrono::seconds(30), [&] { return done; })) return "";
    }
    if (writer->status() != media::AssetWriterStatus::Completed) return "";
    return readFile(path);
}

// A one-page PDF that any reader opens.
std::string smallPdf() {
    const std::string stream = "BT /F1 24 Tf 72 720 Td (Service agreement) Tj ET";
    // Five hand-built objects, numbered 1 to 5 in vector order, which is what the "2 0 R", "4 0 R"
    // and "5 0 R" references rely on; /Length is the stream's byte count.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The cross-reference table has a free entry 0 plus one entry per object, each line exactly 20
    // bytes, at the offsets recorded above. /Size repeats that count (6), and startxref points to
    // where "xref" begins.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A picture's or video's size as the app writes it into a message's content (two pieces of
// {"type":"3","msg":"<number>"} each ended by ".^|"), so that a receiver lays the bubble out
// and loads the whole picture without asking for its thumbnail first.
std::string sizeContent(int w, int h) {
    // sizeContent(96, 96) gives two identical pieces, each a JSON object with type "3" and msg
    // "96" followed by ".^|".
    auto piece = [](int v) { return Json{{"type", "3"}, {"msg", std::to_string(v)}}.dump() + ".^|"; };
    return piece(w) + piece(h);
}

std::string guidFor(uint64_t uid, int n) {
    return "chat-all-types-" + std::to_string(uid) + "-" + std::to_string(n);
}

}  // namespace

size_t keepChatAllTypes(LocalService& service, MessageHandlers& messages) {
    // A user counts as done when the id of the eighth and last message is kept, so kCount must
    // equal the number of keep calls below.
    constexpr int kCount = 8;
    std::vector<User> due;
    for (const auto& u : service.users())
        if (u.uid != kChatAllTypesContact && !messages.keepsGuid(u.uid, guidFor(u.uid, kCount))) due.push_back(u);
    if (due.empty()) return 0;

    std::error_code ec;
    // Errors land in `ec` and are not acted on; a directory that cannot be made shows up as
    // voiceAac or videoMp4 giving "".
    const auto dir = std::filesystem::temp_directory_path(ec) /
                     ("vesparin-chat-all-types-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir, ec);
    // Made side by side: this runs before a fresh home's first screen, and each piece
    // stands alone (its own surface, encoder and file).
    auto beachJob = std::async(std::launch::async, [] {
        return landscapePng(1280, 720, gfx::Color::rgb(120, 190, 240), gfx::Color::rgb(230, 210, 150));
    });
    auto siteJob = std::async(std::launch::async, [] {
        return landscapePng(800, 600, gfx::Color::rgb(200, 220, 240), gfx::Color::rgb(150, 120, 90));
    });
    // These jobs capture `dir` by reference; every get() below returns before the directory is
    // removed.
    auto voiceJob = std::async(std::launch::async, [&dir] { return voiceAac(dir); });
    auto videoJob = std::async(std::launch::async, [&dir] { return videoMp4(dir); });
    const std::string gifBytes = spinnerGif(), pdfBytes = smallPdf();
    const std::string beachBytes = beachJob.get(), siteBytes = siteJob.get();
    const std::string voiceBytes = voiceJob.get(), videoBytes = videoJob.get();
    const std::string beach = service.putFile("chat-all-types-beach.png", beachBytes);
    const std::string gif = service.putFile("chat-all-types-spinner.gif", gifBytes);
    const std::string site = service.putFile("chat-all-types-site.png", siteBytes);
    const std::string pdf = service.putFile("chat-all-types-agreement.pdf", pdfBytes);
    // The voice and video are put only when they were made; otherwise their messages carry an
    // empty url.
    const std::string voice = voiceBytes.empty() ? "" : service.putFile("chat-all-types-voice.aac", voiceBytes);
    const std::string video = videoBytes.empty() ? "" : service.putFile("chat-all-types-clip.mp4", videoBytes);
    std::filesystem::remove_all(dir, ec);

    // Times are Unix seconds counted back from now, so the messages run oldest first, from 7200 s
    // ago to 1740 s ago.
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    size_t kept = 0;
    for (const auto& u : due) {
        int n = 0;
        // `n` advances even for a message already kept, so each position keeps the same id on
        // every run, and only missing messages are pushed and counted.
        auto keep = [&](int64_t type, Json content, int64_t secondsAgo) {
            ChatMessage m;
            m.gid = kChatAllTypesConversation;
            m.from = kChatAllTypesContact;
            m.guid = guidFor(u.uid, ++n);
            m.time = now - secondsAgo;
            m.type = type;
            m.content = std::move(content);
            if (messages.keepsGuid(u.uid, m.guid)) return;
            // Kept for the offline sync, and pushed at the user's next sign-in (or now).
            messages.pushChat(u.uid, std::move(m));
            ++kept;
        };
        keep(0, {{"content", "Hello! Here is everything from the site visit."}}, 7200);
        // Type 3 serves both the picture and the GIF. Width, height and the size content let the
        // bubble lay out before the picture loads.
        keep(3, {{"url", beach}, {"filename", "chat-all-types-beach.png"}, {"width", 1280}, {"height", 720},
                 {"content", sizeContent(1280, 720)},
                 {"size", static_cast<int64_t>(beachBytes.size())}}, 7170);
        keep(3, {{"url", gif}, {"filename", "chat-all-types-spinner.gif"}, {"width", 96}, {"height", 96},
                 {"content", sizeContent(96, 96)},
                 {"size", static_cast<int64_t>(gifBytes.size())}}, 7140);
        keep(4, {{"content", "中国国家博物馆"}, {"filename", "北京市东城区东长安街16号"}, {"longitude", 116.4086},
                 {"latitude", 39.9128}}, 3600);
        keep(5, {{"url", voice}, {"duration", 2}}, 3570);
        keep(6, {{"url", pdf}, {"filename", "服务协议.pdf"}, {"size", static_cast<int64_t>(pdfBytes.size())}}, 1800);
        keep(6, {{"url", site}, {"filename", "现场照片.PNG"},
                 {"size", static_cast<int64_t>(siteBytes.size())}}, 1770);
        keep(8, {{"url", video}, {"filename", "chat-all-types-clip.mp4"}, {"width", 320}, {"height", 180},
                 {"content", sizeContent(320, 180)},
                 {"duration", 2}, {"size", static_cast<int64_t>(videoBytes.size())}}, 1740);
    }
    return kept;
}

}  // namespace svc
