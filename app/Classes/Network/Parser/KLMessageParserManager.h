#pragma once
// Turns the raw texts that the IM library pushes into stored records and broadcast events.
//
// Texts arrive on the IM library's thread and wait in a list under a lock; the parser works
// through them one at a time on its serial queue, pausing between two texts so that a burst
// of pushes does not flood the database and the main thread. Chat messages (code 5) go to
// "MessageTable" and their conversation row, notices (code 2) to "NoticeTable" and their
// notice row, commands (code 1) carry call signalling, recalls and profile refreshes. Every
// result reaches the screens as a named notification posted on the main thread.
//
// States: stopped (texts wait; a stop discards them), running (each arrival schedules a
// drain), paused (texts wait and are kept until the parser starts again). The link's
// time-out pauses the parser so that pushes already received survive a reconnect; sign-out
// and the switch of the window's root controller stop it.
//
// A push is acknowledged to the service only once it is dealt with: stored, found stored
// already (same guid, or a notice's id), or dropped on purpose (not JSON, an unknown code).
// A push that could not be stored (a full disk, a database error, nobody signed in), and
// every push discarded by a stop, stays with the service and comes again at the next
// sign-in.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Json.h"
#include "foundation/Queue.h"
#include "imlink/IMClient.h"

// Notifications, posted on the main thread (default centre).
// Object: the stored KLMessageItem.
inline constexpr const char* KLMessageCenterDidReceivedMessageNoti = "KLMessageCenterDidReceivedMessageNoti";
// Object: the stored KLNoticeMessageItem.
inline constexpr const char* KLMessageCenterDidReceivedNoticeMessageNoti = "KLMessageCenterDidReceivedNoticeMessageNoti";
// Object: the recall's KLMessageItem.
inline constexpr const char* DVNotificationRevokeMessage = "DVNotificationRevokeMessage";
// Object: the call signal's content dictionary (fnd::Json).
inline constexpr const char* DVNotificationKeyForVideoCallbackNoti = "DVNotificationKeyForVideoCallbackNoti";
// No object.
inline constexpr const char* KLMessageCenterOfRefreshCallListNotification = "KLMessageCenterOfRefreshCallListNotification";
// No object.
inline constexpr const char* KLMessageCenterOfRefreshUserInfo = "KLMessageCenterOfRefreshUserInfo";

enum KLMessageParserState : uint64_t {
    KLMessageParserStateStop = 0,
    KLMessageParserStateRunning = 1,
    KLMessageParserStatePause = 2,
};

// Push codes and the content types of commands.
inline constexpr int64_t kKLPushCodeCommand = 1;
inline constexpr int64_t kKLPushCodeNotice = 2;
inline constexpr int64_t kKLPushCodeChat = 5;
inline constexpr int64_t kKLCommandTypeRefresh = 1;
inline constexpr int64_t kKLCommandTypeRecall = 120;
inline constexpr int64_t kKLCommandTypeCallSignal = 210;

class KLMessageParserManager : public std::enable_shared_from_this<KLMessageParserManager> {
public:
    // The process-wide instance; created once, safely from any thread.
    static KLMessageParserManager& shared();
    // A parser of its own (shared() makes one; tests and benchmarks make fresh ones). All
    // parsers share the one parser queue.
    static std::shared_ptr<KLMessageParserManager> create();

    // Call signals (command type 210) belong to the call screens, which sit above this
    // layer: the app hands the parser their handler at start-up
    // (KLFaceTimeManager::installCallSignalHandler). It runs on the main thread with the
    // signal's content and handletype; without one, a call signal is logged and dropped.
    using CallSignalHandler = std::function<void(const std::shared_ptr<fnd::Json>& content, int64_t handletype)>;
    static void setCallSignalHandler(CallSignalHandler handler);

    // 1 starts (and always schedules a drain), 2 pauses, anything else stops: the waiting
    // texts are discarded and a paused parser stays paused. Any thread.
    void updateParserState(uint64_t state);
    // Appends one pushed text (an empty one is ignored, and acknowledged); while running,
    // schedules a drain. `ack` is called once the text is dealt with (see above). Any
    // thread; never parses on the caller's thread.
    void receivedOnlineMessage(const std::string& text, im::PushAck ack = nullptr);
    // "0", "1" or "2".
    std::string parserState() const;
    // The texts waiting to be parsed, oldest first.
    std::vector<std::string> messageList() const;

    // The drain: parses the waiting texts one by one, the parse interval apart, until the
    // list is empty. Runs only on the parser queue.
    void startParserMessage();
    // The handlers of codes 5, 2 and 1, given the parsed envelope. Parser queue. False
    // when the push could not be stored and must come again; true when it is dealt with.
    bool messageTypeOfCustomerServiceMessage(const fnd::Json& dict);
    bool msessageTypeOfNotice(const fnd::Json& dict);
    bool msessageTypeOfRefreshNotice(const fnd::Json& dict);
    // A log pull ({"data":{"pull_id","stime","etime"}}): handed to the log manager on the
    // main thread (directly when called there). Not reached from the drain.
    void messageTypeOfLogPullMessage(const fnd::Json& dict);

    // The pause after each text, in seconds (virtual seconds under the virtual clock).
    // 0 parses a whole burst at once (benchmarks only).
    static constexpr double kDefaultParseInterval = 0.03;
    double parseInterval() const;
    void setParseInterval(double seconds);

    // "com.kelvor.message.parser.queue": created on first use, shared by every drain.
    static fnd::DispatchQueue& parserQueue();

private:
    KLMessageParserManager() = default;
    KLMessageParserManager(const KLMessageParserManager&) = delete;
    KLMessageParserManager& operator=(const KLMessageParserManager&) = delete;

    void scheduleDrain();
    // Takes the first waiting text and every identical one waiting with it; false when
    // the list is empty.
    bool takeNextText(std::string& text, std::vector<im::PushAck>& acks);
    // True when the text is dealt with (stored, known, or dropped on purpose).
    bool parseText(const std::string& text);
    // The chat message handler on an envelope it may change.
    bool customerServiceMessage(fnd::Json envelope);

    // Identical texts waiting together are parsed once: they share one group, which holds
    // the acknowledgements of all their pushes. The list keeps one entry per push (oldest
    // first); an entry whose group was taken already is skipped.
    struct Group {
        std::string text;
        std::vector<im::PushAck> acks;
        bool taken = false;
    };
    // "com.kelvor.message.parser.manager.lock": guards the list and the state. Never held
    // while a text is parsed or a record stored.
    mutable std::mutex lock_;
    std::deque<std::shared_ptr<Group>> messageList_;
    std::unordered_map<std::string_view, std::shared_ptr<Group>> waitingByText_;
    KLMessageParserState parserState_ = KLMessageParserStateStop;
    double parseInterval_ = kDefaultParseInterval;

    // Parser queue only: the pause after the last text is running, so a drain scheduled
    // meanwhile leaves the next text to the drain that resumes after it.
    bool pauseRunning_ = false;
};
