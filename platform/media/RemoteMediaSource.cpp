/*
 * Downloads an http(s) media file through one shared net session into a file under the app's tmp
 * folder, and lets readers read its bytes while they arrive. Transfer progress and its end change
 * a mutex-guarded State through update(), which wakes readers blocked in readAt() and then calls
 * the start() handler and any added handlers outside the lock. A followed source gets the same
 * changes from report() and finish(), called by whoever runs that transfer, and leaves its files
 * in place. Once the state is done or failed it no longer changes.
 */
#include "media/RemoteMediaSource.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "foundation/AppHome.h"
#include "net/HttpClient.h"

namespace media {

namespace {
// Made on first use and shared by every source; its callbacks come on the transfer thread, which
// is why report() and finish() go through the lock.
net::Session& session() {
    static net::Session s;  // completions on the transfer thread
    return s;
}
std::string lower(std::string s) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

bool RemoteMediaSource::isRemoteURL(const std::string& url) {
    const std::string l = lower(url.substr(0, 8));
    return l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0;
}

std::shared_ptr<RemoteMediaSource> RemoteMediaSource::start(const std::string& url, Handler progress) {
    auto source = std::shared_ptr<RemoteMediaSource>(new RemoteMediaSource());
    source->url_ = url;
    source->progress_ = std::move(progress);
    static std::atomic<uint64_t> counter{0};
    const std::string dir = fnd::AppHome::tmp();
    fnd::AppHome::ensureDirectory(dir);
    // The process id plus a per-process counter keeps names apart, e.g. the third source of
    // process 4321 uses "remote-media-4321-3.part" and "remote-media-4321-3.media".
    const std::string stem = dir + "/remote-media-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    source->partialPath_ = stem + ".part";
    source->finalPath_ = stem + ".media";
    net::HttpRequest request;
    request.url = url;
    // The callbacks hold only a weak reference, so a source already destroyed (its destructor
    // cancels the task) is not called back.
    std::weak_ptr<RemoteMediaSource> weak = source;
    source->task_ = session().downloadTask(
        request, {source->partialPath_, source->finalPath_},
        [weak](const net::Progress& p) {
            if (auto self = weak.lock()) self->report(p.completedUnitCount, p.totalUnitCount);
        },
        [weak](const std::shared_ptr<net::Task>&, net::TaskResult result) {
            auto self = weak.lock();
            if (!self) return;
            const int status = result.response ? result.response->statusCode : 0;
            // Success needs no transport error, a 2xx status and a finished file location; a 404
            // fails with "the server answered 404", and no response at all gives status 0.
            const bool ok = !result.error && status >= 200 && status < 300 && !result.location.empty();
            self->finish(ok, ok ? std::string() : result.error ? result.error->message
                                                               : "the server answered " + std::to_string(status));
        });
    source->task_->resume();
    return source;
}

std::shared_ptr<RemoteMediaSource> RemoteMediaSource::follow(const std::string& url, std::string partialPath,
                                                             std::string finalPath) {
    auto source = std::shared_ptr<RemoteMediaSource>(new RemoteMediaSource());
    source->url_ = url;
    source->partialPath_ = std::move(partialPath);
    source->finalPath_ = std::move(finalPath);
    // Marks the source so that the destructor keeps both files and readAt() may fall back to the
    // final path.
    source->following_ = true;
    return source;
}

RemoteMediaSource::~RemoteMediaSource() {
    if (task_) task_->cancel();
    if (file_) std::fclose(file_);
    // Only a source that runs its own transfer deletes the partial and final files.
    if (following_) return;  // the files belong to the transfer's owner
    std::error_code ec;
    std::filesystem::remove(partialPath_, ec);
    std::filesystem::remove(finalPath_, ec);
}

void RemoteMediaSource::update(const std::function<void(State&)>& change) {
    State copy;
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard lock(m_);
        // Changes after the end are dropped, so done or failed, once set, stays.
        if (state_.done || state_.failed) return;
        change(state_);
        copy = state_;
        // Expired handlers are pruned here; the live ones are copied as strong references so a
        // token dropped during the calls cannot free a handler mid-call.
        std::erase_if(handlers_, [](const std::weak_ptr<Handler>& h) { return h.expired(); });
        for (auto& h : handlers_)
            if (auto live = h.lock()) handlers.push_back(std::move(live));
    }
    // Readers are woken and handlers called after the lock is released, so a handler may call
    // state() or readAt() without blocking on the non-recursive mutex.
    cv_.notify_all();
    if (progress_) progress_(copy);
    for (auto& h : handlers) (*h)(copy);
}

std::shared_ptr<void> RemoteMediaSource::addProgressHandler(Handler progress) {
    auto handler = std::make_shared<Handler>(std::move(progress));
    std::lock_guard lock(m_);
    // Only a weak reference is stored: the returned token is the handler itself, and dropping it
    // ends the calls.
    handlers_.push_back(handler);
    return handler;
}

void RemoteMediaSource::report(int64_t completed, int64_t total) {
    update([&](State& s) {
        reported_ = completed;
        s.total = total;
        // Arrived trails the reported count by kUnflushedSlack and never goes back; 100000
        // reported gives 100000 - 65536 = 34464 readable, while 50000 reported leaves the previous
        // value (0 at first).
        s.arrived = std::max<int64_t>(s.arrived, completed - kUnflushedSlack);
        if (s.total >= 0) s.arrived = std::min(s.arrived, s.total);
    });
}

void RemoteMediaSource::finish(bool ok, const std::string& error) {
    update([&](State& s) {
        if (ok) {
            s.done = true;
            std::error_code ec;
            auto size = std::filesystem::file_size(finalPath_, ec);
            s.total = ec ? s.total : int64_t(size);
            // All bytes count once done; if the total was never known and the file size cannot be
            // read, max(0, -1) leaves 0 arrived.
            s.arrived = std::max<int64_t>(0, s.total);
        } else {
            s.failed = true;
            s.error = error;
        }
    });
}

RemoteMediaSource::State RemoteMediaSource::state() const {
    std::lock_guard lock(m_);
    return state_;
}

void RemoteMediaSource::cancel() {
    {
        std::lock_guard lock(m_);
        // A source that already ended keeps its state; otherwise waiting readers wake to a failure
        // and get -1. A followed source has no task, so this only releases readers.
        if (!state_.done && !state_.failed) {
            state_.failed = true;
            state_.error = "cancelled";
        }
    }
    cv_.notify_all();
    if (task_) task_->cancel();
}

int64_t RemoteMediaSource::size() const {
    std::lock_guard lock(m_);
    return state_.total;
}

int64_t RemoteMediaSource::readAt(int64_t offset, uint8_t* out, int64_t n, bool wait) {
    std::unique_lock lock(m_);
    if (wait)
        cv_.wait(lock, [&] { return state_.failed || state_.done || state_.arrived >= offset + std::min<int64_t>(n, 1); });
    if (state_.failed) return -1;
    if (state_.done && state_.total >= 0 && offset >= state_.total) return 0;
    // kNotYet, not 0, so a reader can tell bytes still to come from the end of a finished file.
    if (!state_.done && state_.arrived <= offset) return kNotYet;
    const int64_t limit = state_.done ? state_.total : state_.arrived;
    // For example, with 1000 bytes arrived, offset 900 and n 500 gives a count of 100.
    const int64_t count = std::min(n, limit - offset);
    if (count <= 0) return 0;
    // The partial file is renamed when done; a file opened before keeps its bytes.
    const std::string path = state_.done ? finalPath_ : partialPath_;
    // Reopens when no file is open yet, or once done while the partial path is still open, so the
    // reader moves to the final file once.
    if (!file_ || (state_.done && filePath_ != path)) {
        if (file_) std::fclose(file_);
        file_ = std::fopen(path.c_str(), "rb");
        filePath_ = path;
        // A followed transfer may have moved its file to the final path before it says so.
        if (!file_ && following_) {
            file_ = std::fopen(finalPath_.c_str(), "rb");
            filePath_ = finalPath_;
        }
        if (!file_) return -1;
    }
    if (std::fseek(file_, long(offset), SEEK_SET) != 0) return -1;
    const size_t got = std::fread(out, 1, size_t(count), file_);
    // 0 is kept for the end of a finished file, so a read that gets nothing reports -1.
    return got > 0 ? int64_t(got) : -1;
}

}  // namespace media
