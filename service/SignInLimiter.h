#pragma once
// How often the sign-in side lets anyone try: a new one-time code for a number at most
// once per resend interval (counted from the last code sent, whether that code was used,
// voided by wrong tries or left to expire), and at most `maxChecks` code checks per
// window for each link, for each peer address and for each number tried. Guessing a code
// then costs minutes per handful of tries instead of milliseconds, however many links or
// source addresses (every 127.x.y.z is the loopback) a guesser uses.
//
// Times are the caller's (fnd::Clock, virtual in tests). Entries older than the window
// are dropped as new ones come, so a flood of numbers or links holds bounded memory.
// Not thread-safe: its owner calls it under its own lock.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace svc {

class SignInLimiter {
public:
    SignInLimiter(double resendInterval, size_t maxChecks, double window);

    // Seconds before another code may go to `phone` (0: now).
    double codeWait(const std::string& phone, double now) const;
    void codeSent(const std::string& phone, double now);

    // Takes one check for the link, its address and the number; false (nothing taken) when
    // any of them has used up its checks of the last window.
    bool takeCheck(uint64_t link, const std::string& address, const std::string& phone, double now);

private:
    void prune(double now);

    double resendInterval_, window_;
    size_t maxChecks_;
    std::map<std::string, double> lastCode_;            // by number
    std::map<uint64_t, std::deque<double>> linkChecks_;  // times within the window
    std::map<std::string, std::deque<double>> addressChecks_;
    std::map<std::string, std::deque<double>> phoneChecks_;
    double prunedAt_ = 0;
};

}  // namespace svc
