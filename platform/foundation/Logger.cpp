#include "foundation/Logger.h"
#include "foundation/ProgramEnd.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Clock.h"

namespace fnd {

std::string LogOutput::line(const LogEntry& e) const {
    if (formatter_) return formatter_->format(e);
    return e.message;
}

// ---------------------------------------------------------------------------------------
// Ordering: every write to the outputs happens under `writeMutex`, and whoever holds it
// first takes everything queued so far. The writer thread and a synchronous entry (an
// error, or any entry that finds the queue full) therefore both write the oldest entries
// first, so the order of one thread's entries is kept whichever path they take.

struct Logger::Impl {
    struct Target {
        std::shared_ptr<LogOutput> output;
        int mask;
    };
    using Targets = std::vector<Target>;

    std::mutex outputsMutex;
    std::shared_ptr<const Targets> targets = std::make_shared<Targets>();
    std::atomic<int> levelMask{31};

    std::mutex writeMutex;  // serialises writing to outputs

    std::mutex queueMutex;
    std::condition_variable queueCv;   // writer waits for entries (or a flush to do)
    std::condition_variable doneCv;    // flush() waits for progress
    // A vector swapped with the writer's batch: both keep their capacity, so a steady
    // stream of entries allocates no queue storage.
    std::vector<LogEntry> queue;
    size_t queueLimit = Logger::kDefaultQueueLimit;   // under queueMutex
    uint64_t enqueued = 0;   // sequence numbers, under queueMutex
    uint64_t written = 0;
    bool unflushed = false;  // a caller wrote without flushing; the writer flushes when idle
    bool writerStarted = false;

    std::shared_ptr<const Targets> snapshot() {
        std::lock_guard<std::mutex> lk(outputsMutex);
        return targets;
    }

    static void writeOne(const Targets& t, const LogEntry& e) {
        for (const auto& target : t) {
            if (target.mask & static_cast<int>(e.level)) target.output->write(e);
        }
    }

    static void flushAll(const Targets& t) {
        for (const auto& target : t) target.output->flush();
    }

    void startWriterLocked() {
        if (writerStarted) return;
        writerStarted = true;
        std::thread([this] { writerLoop(); }).detach();
    }

    // Outputs are flushed only when the writer runs out of entries: a burst is written in
    // large pieces, and a quiet moment puts every line in its file.
    void writerLoop() {
        std::vector<LogEntry> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> lk(queueMutex);
                queueCv.wait(lk, [&] { return !queue.empty() || unflushed; });
            }
            std::lock_guard<std::mutex> wl(writeMutex);
            {
                std::lock_guard<std::mutex> lk(queueMutex);
                batch.swap(queue);
                unflushed = false;
            }
            auto t = snapshot();
            for (const auto& e : batch) writeOne(*t, e);
            const size_t n = batch.size();
            batch.clear();
            bool idle;
            {
                std::lock_guard<std::mutex> lk(queueMutex);
                idle = queue.empty();
                written += n;
                if (n) doneCv.notify_all();
            }
            if (idle) flushAll(*t);
        }
    }

    // Writes everything queued, then `entry`, on the calling thread. An error is flushed
    // before the call returns; other entries are left for the writer to flush.
    void writeSync(LogEntry entry, bool flush) {
        std::lock_guard<std::mutex> wl(writeMutex);
        std::vector<LogEntry> batch;
        {
            std::lock_guard<std::mutex> lk(queueMutex);
            batch.swap(queue);
        }
        auto t = snapshot();
        for (const auto& e : batch) writeOne(*t, e);
        writeOne(*t, entry);
        if (flush) flushAll(*t);
        std::lock_guard<std::mutex> lk(queueMutex);
        if (!batch.empty()) {
            written += batch.size();
            doneCv.notify_all();
            batch.clear();
            if (queue.empty()) queue.swap(batch);  // hand the storage back
        }
        if (!flush) {
            unflushed = true;
            startWriterLocked();
            queueCv.notify_one();
        }
    }

    // Queues the entry, or, when the queue is full, writes it on the caller's thread after
    // everything queued before it: the queue stays bounded and no entry is dropped.
    void enqueue(LogEntry entry) {
        {
            std::lock_guard<std::mutex> lk(queueMutex);
            if (queue.size() < queueLimit) {
                const bool wasEmpty = queue.empty();
                queue.push_back(std::move(entry));
                ++enqueued;
                startWriterLocked();
                // The writer only sleeps on an empty queue, so only the first entry must wake it.
                if (wasEmpty) queueCv.notify_one();
                return;
            }
        }
        writeSync(std::move(entry), false);
    }

    void flush() {
        {
            std::unique_lock<std::mutex> lk(queueMutex);
            uint64_t target = enqueued;
            doneCv.wait(lk, [&] { return written >= target; });
        }
        std::lock_guard<std::mutex> wl(writeMutex);
        for (const auto& target : *snapshot()) target.output->flush();
    }
};

Logger::Logger() : impl_(std::make_shared<Impl>()) {}

Logger& Logger::shared() {
    // Never destroyed: entries may be written while other statics are torn down.
    static Logger* l = [] {
        auto* logger = new Logger;
        fnd::atProgramEnd([] { Logger::shared().flush(); });
        return logger;
    }();
    return *l;
}

void Logger::addOutput(std::shared_ptr<LogOutput> output, int levelMask) {
    if (!output) return;
    std::lock_guard<std::mutex> lk(impl_->outputsMutex);
    auto next = std::make_shared<Impl::Targets>(*impl_->targets);
    next->push_back({std::move(output), levelMask});
    impl_->targets = std::move(next);
}

void Logger::removeAllOutputs() {
    flush();
    std::lock_guard<std::mutex> lk(impl_->outputsMutex);
    impl_->targets = std::make_shared<Impl::Targets>();
}

void Logger::setLevelMask(int levelMask) { impl_->levelMask.store(levelMask); }
int Logger::levelMask() const { return impl_->levelMask.load(); }
bool Logger::isEnabled(LogLevel level) const { return (impl_->levelMask.load() & static_cast<int>(level)) != 0; }

void Logger::log(LogLevel level, std::string message, const char* file, const char* function, int line) {
    if (!isEnabled(level)) return;
    LogEntry e;
    e.level = level;
    e.timestamp = Clock::now();
    e.message = scrubSecrets(message);
    e.file = file ? file : "";
    e.function = function ? function : "";
    e.line = line;
    if (level == LogLevel::Error) {
        impl_->writeSync(std::move(e), true);
    } else {
        impl_->enqueue(std::move(e));
    }
}

void Logger::flush() { impl_->flush(); }

void Logger::setQueueLimit(size_t entries) {
    std::lock_guard<std::mutex> lk(impl_->queueMutex);
    impl_->queueLimit = entries;
}

size_t Logger::queueLimit() const {
    std::lock_guard<std::mutex> lk(impl_->queueMutex);
    return impl_->queueLimit;
}

size_t Logger::queuedCount() const {
    std::lock_guard<std::mutex> lk(impl_->queueMutex);
    return impl_->queue.size();
}

// ---------------------------------------------------------------------------------------

std::string strprintf(const char* fmt, ...) {
    if (!fmt) return {};
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string out;
    if (n < 0) {
        va_end(ap2);
        return {};
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    return out;
}

}  // namespace fnd
