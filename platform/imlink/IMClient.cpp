/*
 * Forwards IMClient's calls to the shared Link and hands the link's reports to the app's delegate.
 * Impl is both the link's network sink and the holder of the delegate; the constructor registers
 * it with the link, and each report looks up the current delegate under Impl's mutex before
 * calling it. emitLog and setLogSink share one process-wide log sink behind its own mutex.
 */
#include "imlink/IMClient.h"

#include <mutex>

#include "imlink/Link.h"

namespace im {

namespace detail {

namespace {
std::mutex& sinkMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
IMClient::LogSink& logSink() {
    static IMClient::LogSink* s = new IMClient::LogSink;
    return *s;
}
}  // namespace

// The sink is copied under the lock and called outside it, so a sink that calls setLogSink does
// not deadlock. Each line gets the "imlink: " prefix; with no sink set, nothing happens.
void emitLog(uint64_t level, const std::string& line) {
    IMClient::LogSink sink;
    {
        std::lock_guard<std::mutex> lk(sinkMutex());
        sink = logSink();
    }
    if (sink) sink(level, "imlink: " + line);
}

}  // namespace detail

struct IMClient::Impl : detail::NetSink, std::enable_shared_from_this<IMClient::Impl> {
    // Link::acquire hands back the live link if one exists, so all clients share it.
    std::shared_ptr<detail::Link> link = detail::Link::acquire();
    std::mutex m;
    std::weak_ptr<IMClientDelegate> weakDelegate;
    IMClientDelegate* rawDelegate = nullptr;

    // A delegate held weakly is kept alive by strong for the whole call. The call runs outside m,
    // so a delegate may call setDelegate from inside it.
    template <class F>
    void withDelegate(F f) {
        std::shared_ptr<IMClientDelegate> strong;
        IMClientDelegate* d;
        {
            std::lock_guard<std::mutex> lk(m);
            strong = weakDelegate.lock();
            d = strong ? strong.get() : rawDelegate;
        }
        if (d) f(*d);
    }

    void deliverNetStat(uint32_t state) override {
        withDelegate([&](IMClientDelegate& d) { d.onNetStat(state); });
    }
    void deliverMessage(const std::string& json, const PushAck& ack) override {
        withDelegate([&](IMClientDelegate& d) { d.onMessage(json, ack); });
    }
    void deliverOtherLogin(const std::string& info) override {
        withDelegate([&](IMClientDelegate& d) { d.onOtherLogin(info); });
    }
};

// Registered once Impl exists, since the link is given impl_ itself as its sink.
IMClient::IMClient() : impl_(std::make_shared<Impl>()) { impl_->link->addNetSink(impl_); }

IMClient::~IMClient() = default;

void IMClient::setDelegate(std::weak_ptr<IMClientDelegate> delegate) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->weakDelegate = std::move(delegate);
    // The two forms of setDelegate exclude each other: setting one clears the other.
    impl_->rawDelegate = nullptr;
}

void IMClient::setDelegate(IMClientDelegate* unownedDelegate) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->weakDelegate.reset();
    impl_->rawDelegate = unownedDelegate;
}

void IMClient::setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lk(detail::sinkMutex());
    detail::logSink() = std::move(sink);
}

void IMClient::login(const std::string& loginJson) { impl_->link->login(loginJson); }
void IMClient::logout() { impl_->link->logout(); }
void IMClient::enterBackground() { impl_->link->enterBackground(); }
void IMClient::enterForeground() { impl_->link->enterForeground(); }
void IMClient::networkChange() { impl_->link->networkChange(); }

}  // namespace im
