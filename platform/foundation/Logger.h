#pragma once
// The levelled console and file logger (the ready-made component the app configures).
// Levels by flag: error 1, warning 2, info 4, debug 8, verbose 16. Error entries reach
// every output before the call returns; the others are queued and written by one
// background writer, and order between both kinds is kept. The queue holds at most
// queueLimit() entries: a caller that finds it full writes its entry itself (after the
// queued ones), so a burst slows the caller down instead of growing memory or losing lines.
// Every message passes the secret scrubber before any output sees it.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fnd {

enum class LogLevel : int { Error = 1, Warning = 2, Info = 4, Debug = 8, Verbose = 16 };

struct LogEntry {
    LogLevel level;
    double timestamp;      // Unix seconds (fnd::Clock::now())
    std::string message;   // already scrubbed
    const char* file = "";
    const char* function = "";
    int line = 0;
};

class LogFormatter {
public:
    virtual ~LogFormatter() = default;
    virtual std::string format(const LogEntry& entry) const = 0;
};

class LogOutput {
public:
    virtual ~LogOutput() = default;
    virtual void write(const LogEntry& entry) = 0;   // called on the logger's writer
    virtual void flush() {}
    void setFormatter(std::shared_ptr<LogFormatter> f) { formatter_ = std::move(f); }
    std::shared_ptr<LogFormatter> formatter() const { return formatter_; }
protected:
    std::string line(const LogEntry& e) const;       // formatter's line, or the bare message
private:
    std::shared_ptr<LogFormatter> formatter_;
};

class Logger {
public:
    static Logger& shared();
    // `levelMask`: the levels this output takes (15 = error..debug; 31 = all).
    void addOutput(std::shared_ptr<LogOutput> output, int levelMask = 31);
    void removeAllOutputs();
    // Levels that reach any output at all (default 31: every level).
    void setLevelMask(int levelMask);
    int levelMask() const;
    bool isEnabled(LogLevel level) const;
    void log(LogLevel level, std::string message, const char* file = "", const char* function = "", int line = 0);
    // Waits until every queued entry has been written.
    void flush();
    static constexpr size_t kDefaultQueueLimit = 10000;
    // Entries that may wait for the background writer; 0 writes every entry on its caller.
    void setQueueLimit(size_t entries);
    size_t queueLimit() const;
    // Entries waiting for the writer now (never more than the limit).
    size_t queuedCount() const;
private:
    Logger();
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Masks session ids, cookies, verification codes and tokens in free text: the value after
// a secret key is replaced by "***", quotes kept. Keys (case-insensitive, '_' and '-'
// ignored): session, sessionid, sid and every key ending in "sid" (kl_plinth_login_sid),
// every key ending in "token" (token, access_token, pushToken), password/passwd/pwd,
// secret, ticket, verification/verify/sms/auth/check codes, captcha, otp; with the value
// after "=", ":" or " = " (query strings, JSON members, "key = value" text). A bare
// "code" is masked only with a quoted value of 4 to 8 letters or digits (a verification
// code), never a numeric status code. "Cookie:"/"Set-Cookie:"/"Authorization:" mask the
// rest of their line; "Bearer X" masks X.
std::string scrubSecrets(const std::string& text);
// printf-style formatting into a std::string.
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fnd

// The text is formatted only when the level is enabled.
#define KL_LOG_AT(lvl, ...)                                                                          \
    (::fnd::Logger::shared().isEnabled(lvl)                                                          \
         ? ::fnd::Logger::shared().log(lvl, ::fnd::strprintf(__VA_ARGS__), __FILE__, __func__, __LINE__) \
         : void())
#define KLLogError(...) KL_LOG_AT(::fnd::LogLevel::Error, __VA_ARGS__)
#define KLLogWarn(...) KL_LOG_AT(::fnd::LogLevel::Warning, __VA_ARGS__)
#define KLLogInfo(...) KL_LOG_AT(::fnd::LogLevel::Info, __VA_ARGS__)
#define KLLogDebug(...) KL_LOG_AT(::fnd::LogLevel::Debug, __VA_ARGS__)
#define KLLogVerbose(...) KL_LOG_AT(::fnd::LogLevel::Verbose, __VA_ARGS__)
