/*
 * Reads a file as text on a background queue and hands it to the main thread in runs. read detects
 * a UTF-16 byte-order mark and otherwise requires strict UTF-8. It cuts each run at a line end or
 * before a possibly split character, and carries the rest into the next read. start blocks the
 * worker once kRunsAhead runs wait on the main thread, and posts an end task after them; cancel
 * wakes a blocked worker and drops both handlers.
 */
#include "ui/DocumentTextLoader.h"

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "graphics/AttributedString.h"

namespace ui {

namespace {

// Runs handed over but not yet appended on the main thread. The reader waits beyond this,
// so a fast disk never queues the whole text as tasks that the main thread would then run
// back to back without drawing.
constexpr int kRunsAhead = 2;

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            // Any byte with its top bit set stops the fast path, and the characters from there on
            // are decoded one at a time below.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // C0 and C1 could only start overlong two-byte forms and F5 and above lie past U+10FFFF,
        // so those leads fail, as do stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // The decoded value catches the remaining overlong and surrogate cases: E0 80 80 gives 0,
        // below 0x800, and ED A0 80 gives 0xD800.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

// Where a run of UTF-8 may end: after its last line end, else before the character that
// may still be incomplete.
size_t runEnd(const std::string& text) {
    const auto nl = text.rfind('\n');
    if (nl != std::string::npos) return nl + 1;
    size_t end = text.size();
    // With no newline, step back at most four bytes to a lead byte and cut before it: "ab" E4 B8
    // ends at 2, holding E4 B8 for the next read. The last character is held over even when it is
    // complete.
    for (int k = 0; k < 4 && end > 0; ++k) {
        --end;
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) return end;
    }
    return text.size();  // not UTF-8 at all; the check refuses it
}

}  // namespace

struct DocumentTextLoader::State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable cv;
    // Runs posted to the main thread and not yet taken; guarded by mutex.
    int inFlight = 0;
    // Touched on the main thread only.
    RunHandler onRun;
    EndHandler onEnd;
};

bool DocumentTextLoader::read(const std::string& path, const std::function<bool(DocumentTextView::Chunk)>& emit,
                              const std::atomic<bool>* cancelled) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;

    unsigned char mark[2] = {0, 0};
    bool utf16 = false, little = false;
    if (size >= 2 && in.read(reinterpret_cast<char*>(mark), 2)) {
        // FF FE is little-endian and FE FF big-endian; the mark itself is not part of the text.
        if (mark[0] == 0xFF && mark[1] == 0xFE) utf16 = little = true;
        else if (mark[0] == 0xFE && mark[1] == 0xFF) utf16 = true;
    }
    // UTF-16 needs whole code units, so an odd byte count means not text.
    if (utf16 && size % 2 != 0) return false;
    if (!utf16) {
        // With no mark the two bytes already read belong to the text, so reading restarts at the
        // beginning.
        in.clear();
        in.seekg(0);
    }

    std::vector<char> buffer;
    std::string carry;
    char16_t pendingHigh = 0;  // a high surrogate at the end of the last run
    bool first = true;
    size_t runBytes = kFirstRunBytes;
    for (;;) {
        if (cancelled && cancelled->load()) return false;
        buffer.resize(runBytes);
        in.read(buffer.data(), std::streamsize(runBytes));
        const size_t got = size_t(in.gcount());
        if (in.bad()) return false;
        // A full buffer may still be the last one; peeking finds that, so no empty extra read
        // follows.
        const bool atEnd = got < runBytes || in.peek() == std::char_traits<char>::eof();
        if (in.bad()) return false;

        std::string text = std::move(carry);
        carry.clear();
        if (utf16) {
            std::u16string units;
            units.reserve(got / 2 + 1);
            if (pendingHigh) units.push_back(pendingHigh);
            pendingHigh = 0;
            for (size_t i = 0; i + 1 < got; i += 2) {
                const auto b0 = static_cast<unsigned char>(buffer[i]), b1 = static_cast<unsigned char>(buffer[i + 1]);
                units.push_back(char16_t(little ? (b0 | (b1 << 8)) : ((b0 << 8) | b1)));
            }
            // A high surrogate at a run's end waits for its low half in the next read, so the pair
            // converts as one character.
            if (!atEnd && !units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) {
                pendingHigh = units.back();
                units.pop_back();
            }
            text += gfx::utf16ToUtf8(units);
        } else {
            text.append(buffer.data(), got);
        }
        if (!atEnd) {
            const size_t end = runEnd(text);
            carry = text.substr(end);
            text.resize(end);
        }
        // Only UTF-8 input is validated here; one bad run ends the read as not text, even after
        // earlier runs were emitted.
        if (!utf16 && !isValidUtf8(text)) return false;
        // An empty file still emits one empty run at the end, so the caller sees a first run
        // before the end.
        if (!text.empty() || atEnd) {
            auto chunk = DocumentTextView::Chunk::cut(std::make_shared<const std::string>(std::move(text)), first);
            first = false;
            if (!emit(std::move(chunk))) return false;
        }
        if (atEnd) return true;
        runBytes = kRunBytes;
    }
}

std::shared_ptr<DocumentTextLoader> DocumentTextLoader::start(const std::string& path, RunHandler onRun,
                                                              EndHandler onEnd) {
    auto loader = std::shared_ptr<DocumentTextLoader>(new DocumentTextLoader());
    auto state = std::make_shared<State>();
    state->onRun = std::move(onRun);
    state->onEnd = std::move(onEnd);
    loader->state_ = state;
    // The worker holds only the state, so dropping the loader cancels it without waiting for the
    // thread.
    fnd::globalQueue(fnd::QueuePriority::Default).async([state, path] {
        const bool isText = read(
            path,
            [&state](DocumentTextView::Chunk chunk) {
                {
                    std::unique_lock lock(state->mutex);
                    // The wait also ends on cancel, and then emit returns false and read stops.
                    state->cv.wait(lock, [&] { return state->inFlight < kRunsAhead || state->cancelled; });
                    if (state->cancelled) return false;
                    ++state->inFlight;
                }
                auto run = std::make_shared<DocumentTextView::Chunk>(std::move(chunk));
                fnd::RunLoop::main().post([state, run] {
                    {
                        std::lock_guard lock(state->mutex);
                        // Freeing the slot before the handler runs lets the reader go on while the
                        // run is appended.
                        --state->inFlight;
                    }
                    state->cv.notify_all();
                    // A copy: the handler may cancel the loader, which drops the stored one.
                    if (auto onRun = state->onRun; !state->cancelled && onRun) onRun(std::move(*run));
                });
                return true;
            },
            &state->cancelled);
        // Posted after every run's task; once the loader is cancelled or the end has been
        // delivered, it does nothing.
        fnd::RunLoop::main().post([state, isText] {
            if (state->cancelled || !state->onEnd) return;
            auto onEnd = std::move(state->onEnd);
            state->onRun = nullptr;
            onEnd(isText);
        });
    });
    return loader;
}

DocumentTextLoader::~DocumentTextLoader() { cancel(); }

void DocumentTextLoader::cancel() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        // Set under the mutex so a worker between its predicate check and its wait cannot miss the
        // wakeup.
        state_->cancelled = true;
    }
    state_->cv.notify_all();
    state_->onRun = nullptr;
    state_->onEnd = nullptr;
}

}  // namespace ui
