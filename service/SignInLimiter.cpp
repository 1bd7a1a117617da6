/*
 * Keeps, per number, when the last code went out, and per link, address and number, the times of
 * recent code checks. takeCheck admits a check only when all three have room in the sliding
 * window. Both mutators call prune first, which drops expired times and empty keys at most once
 * per window.
 */
#include "service/SignInLimiter.h"

#include <algorithm>
#include <iterator>

namespace svc {

namespace {

// Assumes times sit in ascending order, oldest at the front; a time exactly at the cutoff counts
// as expired.
void dropBefore(std::deque<double>& times, double cutoff) {
    while (!times.empty() && times.front() <= cutoff) times.pop_front();
}

template <class Map>
void dropEmpty(Map& m, double cutoff) {
    for (auto it = m.begin(); it != m.end();) {
        dropBefore(it->second, cutoff);
        it = it->second.empty() ? m.erase(it) : std::next(it);
    }
}

}  // namespace

SignInLimiter::SignInLimiter(double resendInterval, size_t maxChecks, double window)
    : resendInterval_(resendInterval), window_(window), maxChecks_(maxChecks) {}

// Example: interval 60 and last code at 100 give 30 at now 130; at now 90, since is 0, so the wait
// is the full 60.
double SignInLimiter::codeWait(const std::string& phone, double now) const {
    auto it = lastCode_.find(phone);
    if (it == lastCode_.end()) return 0;
    // A clock set back must not unlock the number early, nor lock it for longer.
    const double since = std::max(0.0, now - it->second);
    return since >= resendInterval_ ? 0 : resendInterval_ - since;
}

void SignInLimiter::codeSent(const std::string& phone, double now) {
    prune(now);
    lastCode_[phone] = now;
}

// operator[] creates empty entries for new keys; after a refusal they may stay empty until prune
// erases them.
bool SignInLimiter::takeCheck(uint64_t link, const std::string& address, const std::string& phone, double now) {
    prune(now);
    auto& byLink = linkChecks_[link];
    auto& byAddress = addressChecks_[address];
    auto& byPhone = phoneChecks_[phone];
    // All three are checked before any time is recorded, so a refusal takes nothing from any of
    // them.
    for (auto* times : {&byLink, &byAddress, &byPhone}) {
        dropBefore(*times, now - window_);
        if (times->size() >= maxChecks_) return false;
    }
    for (auto* times : {&byLink, &byAddress, &byPhone}) times->push_back(now);
    return true;
}

void SignInLimiter::prune(double now) {
    // Once per window is enough to keep every map to what the last window touched.
    if (now - prunedAt_ < window_ && now >= prunedAt_) return;
    prunedAt_ = now;
    for (auto it = lastCode_.begin(); it != lastCode_.end();)
        it = now - it->second >= resendInterval_ ? lastCode_.erase(it) : std::next(it);
    dropEmpty(linkChecks_, now - window_);
    dropEmpty(addressChecks_, now - window_);
    dropEmpty(phoneChecks_, now - window_);
}

}  // namespace svc
