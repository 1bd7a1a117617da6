#include "NotificationServiceProgram.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string_view>

#include "NotificationService.h"
#include "UserNotificationCenter.h"
#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"

namespace notif {

namespace {

constexpr const char* kUsage =
    "usage: notification-service --payload FILE [--delivered STATE.json] [--expire-after S] [--identifier ID]";
// What the system allows an extension when no limit is given.
constexpr double kDefaultExpireAfter = 30.0;
// The push service never carries a larger payload.
constexpr size_t kMaxPayloadBytes = 4096;

struct Options {
    std::string payloadPath;
    std::string statePath;
    double expireAfter = kDefaultExpireAfter;
    std::string identifier;
};

std::optional<Options> parseArgs(const std::vector<std::string>& args, std::ostream& err) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size()) {
            err << "notification-service: " << (a.rfind("--", 0) == 0 ? "missing value for " + a : "unexpected " + a)
                << "\n" << kUsage << "\n";
            return std::nullopt;
        }
        const std::string& v = args[++i];
        if (a == "--payload") {
            o.payloadPath = v;
        } else if (a == "--delivered") {
            o.statePath = v;
        } else if (a == "--identifier") {
            o.identifier = v;
        } else if (a == "--expire-after") {
            char* end = nullptr;
            double s = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || !std::isfinite(s) || s < 0) {
                err << "notification-service: --expire-after takes seconds (>= 0), not \"" << v << "\"\n";
                return std::nullopt;
            }
            o.expireAfter = s;
        } else {
            err << "notification-service: unknown option " << a << "\n" << kUsage << "\n";
            return std::nullopt;
        }
    }
    if (o.payloadPath.empty()) {
        err << "notification-service: --payload is required\n" << kUsage << "\n";
        return std::nullopt;
    }
    return o;
}

// At most `limit` + 1 bytes, so that "too large" is known without reading it all.
std::optional<std::string> readFileUpTo(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data(limit + 1, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (in.bad()) return std::nullopt;
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

bool writeAll(int fd, const std::string& content) {
    size_t off = 0;
    while (off < content.size()) {
        ssize_t n = ::write(fd, content.data() + off, content.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Writes a private file beside the target and renames it over it, so a reader never sees
// half a file and the notifications in it are the user's alone (0600, whatever the umask).
bool writeFileAtomically(const std::string& path, const std::string& content) {
    std::string tmp;
    int fd = -1;
    std::random_device rd;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// Holds an exclusive lock on "<state>.lock" for its life. The state file itself is
// replaced by rename on every write, so a lock on it would guard a file that is gone.
class StateLock {
public:
    explicit StateLock(const std::string& statePath) {
        const std::string path = statePath + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return;
        int r;
        while ((r = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (r != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~StateLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Arrays and objects around a notification in the state file ({"delivered": [...]}), and
// around a value of its payload ({"content": {"userInfo": {key: value}}}, within it).
constexpr int kLevelsAboveEntry = 2;
constexpr int kLevelsAbovePayloadValue = kLevelsAboveEntry + 3;

bool fitsState(const std::string& compactText, int levelsAbove, size_t maxBytes) {
    return compactText.size() <= maxBytes && fnd::jsonDepthWithin(compactText, fnd::kMaxJsonDepth - levelsAbove);
}

// The payload's server message id alone, as it came ("server"/"msgid" when a number or a
// text): what the centre's scan matches on.
fnd::Json serverOnly(const fnd::Json& server) {
    if (!server.is_object()) return nullptr;
    auto msgid = server.find("msgid");
    if (msgid == server.end() || msgid->is_structured()) return nullptr;
    return fnd::Json{{"msgid", *msgid}};
}

// The payload without the fields nested deeper than the state file can hold; a "server"
// that is too deep keeps its message id.
fnd::Json payloadWithinDepth(const fnd::Json& userInfo) {
    fnd::Json kept = fnd::Json::object();
    if (!userInfo.is_object()) return kept;
    for (const auto& [key, value] : userInfo.items()) {
        if (fnd::jsonDepthWithin(fnd::dumpJson(value), fnd::kMaxJsonDepth - kLevelsAbovePayloadValue)) {
            kept[key] = value;
        } else if (key == "server") {
            if (auto server = serverOnly(value); !server.is_null()) kept[key] = std::move(server);
        }
    }
    return kept;
}

fnd::Json payloadMessageIdOnly(const fnd::Json& userInfo) {
    fnd::Json kept = fnd::Json::object();
    if (!userInfo.is_object()) return kept;
    if (auto server = userInfo.find("server"); server != userInfo.end()) {
        if (auto only = serverOnly(*server); !only.is_null()) kept["server"] = std::move(only);
    }
    return kept;
}

// A notification's compact text as the state file can hold it: whole when it fits, else
// with less of its payload (the shown title, body, sound and badge always whole); nullopt
// when even that is too large.
std::optional<std::string> storableEntry(const Notification& n, bool* reduced) {
    *reduced = false;
    std::string text = fnd::dumpJson(notificationToJson(n));
    if (fitsState(text, kLevelsAboveEntry, kMaxStateEntryBytes)) return text;
    *reduced = true;
    for (auto reduce : {payloadWithinDepth, payloadMessageIdOnly}) {
        Notification kept = n;
        kept.request.content.userInfo = reduce(n.request.content.userInfo);
        text = fnd::dumpJson(notificationToJson(kept));
        if (fitsState(text, kLevelsAboveEntry, kMaxStateEntryBytes)) return text;
    }
    return std::nullopt;
}

std::string newIdentifier() {
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    std::ostringstream s;
    s << "notification-" << std::hex << gen() << gen();
    return s.str();
}

}  // namespace

std::optional<std::vector<Notification>> deliveredFromStateText(const std::string& text, std::string* reason) {
    auto state = fnd::tryParseJson(text);
    const fnd::Json* list = state && state->is_object() ? fnd::jsonPath(*state, "delivered") : nullptr;
    if (!list || !list->is_array()) {
        if (reason) *reason = "it is not {\"delivered\": [...]} JSON";
        return std::nullopt;
    }
    std::vector<Notification> delivered;
    // The centre keeps no more than its newest: older entries (a file from before the bound)
    // are not even read.
    const size_t skip = list->size() > UserNotificationCenter::kMaxDelivered
                            ? list->size() - UserNotificationCenter::kMaxDelivered
                            : 0;
    for (size_t i = skip; i < list->size(); ++i) {
        const auto& entry = (*list)[i];
        auto n = notificationFromJson(entry);
        if (!n) {
            if (reason) *reason = "it holds a notification that cannot be read";
            return std::nullopt;
        }
        delivered.push_back(std::move(*n));
    }
    return delivered;
}

std::string stateTextOfDelivered(const std::vector<Notification>& delivered, StateWriteNotes* notes) {
    StateWriteNotes local;
    StateWriteNotes& said = notes ? *notes : local;
    said = {};
    // Texts that are not UTF-8 are written with replacement characters rather than lost.
    // Compact: indenting a deeply nested payload multiplies it by its depth.
    std::vector<std::string> entries;
    entries.reserve(delivered.size());
    for (const auto& n : delivered) {
        bool reduced = false;
        if (auto entry = storableEntry(n, &reduced)) {
            if (reduced) said.reduced.push_back(n.request.identifier);
            entries.push_back(std::move(*entry));
        } else {
            said.notKept.push_back(n.request.identifier);
        }
    }
    static constexpr std::string_view kHead = "{\"delivered\":[", kTail = "]}\n";
    // The newest that fit, each on its own line; the oldest go first.
    size_t total = kHead.size() + kTail.size();
    size_t first = entries.size();
    while (first > 0 && total + entries[first - 1].size() + 2 <= kMaxStateBytes) total += entries[--first].size() + 2;
    said.droppedForBytes = first;

    std::string text;
    text.reserve(total);
    text += kHead;
    for (size_t i = first; i < entries.size(); ++i) {
        text += i == first ? "\n" : ",\n";
        text += entries[i];
    }
    if (first < entries.size()) text += "\n";
    text += kTail;
    return text;
}

int runNotificationServiceProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    auto options = parseArgs(args, err);
    if (!options) return 2;

    auto payloadText = readFileUpTo(options->payloadPath, kMaxPayloadBytes);
    if (!payloadText) {
        err << "notification-service: cannot read payload file " << options->payloadPath << "\n";
        return 2;
    }
    if (payloadText->size() > kMaxPayloadBytes) {
        err << "notification-service: payload file " << options->payloadPath << " is larger than "
            << kMaxPayloadBytes << " bytes, more than a remote notification carries\n";
        return 2;
    }
    auto payload = fnd::tryParseJson(*payloadText);
    if (!payload || !payload->is_object()) {
        err << "notification-service: payload file " << options->payloadPath << " is not a JSON object\n";
        return 2;
    }

    // Runs on one state file take turns from reading it to writing it back: otherwise the
    // later writer drops what the earlier one delivered.
    std::optional<StateLock> lock;
    std::vector<Notification> delivered;
    if (!options->statePath.empty()) {
        lock.emplace(options->statePath);
        if (!lock->held()) {
            err << "notification-service: cannot lock state file " << options->statePath << "\n";
            return 1;
        }
        std::error_code ec;
        if (std::filesystem::exists(options->statePath, ec)) {
            if (!std::filesystem::is_regular_file(options->statePath, ec)) {
                err << "notification-service: state file " << options->statePath << " is not a file\n";
                return 1;
            }
            auto stateText = readWholeFile(options->statePath);
            if (!stateText) {
                err << "notification-service: cannot read state file " << options->statePath << "\n";
                return 1;
            }
            std::string reason;
            if (auto list = deliveredFromStateText(*stateText, &reason)) {
                delivered = std::move(*list);
            } else {
                // A damaged file must not cost the user this notification: it is kept aside
                // for a look, and the centre starts empty.
                const std::string aside = options->statePath + ".corrupt-" +
                                          std::to_string(static_cast<int64_t>(fnd::Clock::now())) + "-" +
                                          std::to_string(::getpid());
                if (::rename(options->statePath.c_str(), aside.c_str()) != 0) {
                    err << "notification-service: state file " << options->statePath << " is damaged (" << reason
                        << ") and cannot be moved aside\n";
                    return 1;
                }
                err << "notification-service: state file " << options->statePath << " was damaged (" << reason
                    << "); moved to " << aside << ", starting a new one\n";
            }
        }
    }

    auto center = std::make_shared<UserNotificationCenter>(std::move(delivered));
    NotificationRequest request{options->identifier.empty() ? newIdentifier() : options->identifier,
                                contentFromPayload(*payload)};

    NotificationService service(center);
    std::optional<NotificationContent> shown;
    service.didReceiveNotificationRequestWithContentHandler(
        request, [&shown](const NotificationContent& content) { shown = content; });
    fnd::after(options->expireAfter, [&service] { service.serviceExtensionTimeWillExpire(); });
    fnd::RunLoop::main().runUntil([&] { return shown.has_value(); }, options->expireAfter + 5.0);
    if (!shown) {
        err << "notification-service: the extension handed nothing back\n";
        return 1;
    }
    // Let the centre's queue finish before its list is read.
    center->callbackQueue().waitIdle();

    out << fnd::dumpJson(contentToJson(*shown)) << "\n";
    if (!options->statePath.empty()) {
        // The system shows what came back.
        center->deliver(Notification{{request.identifier, *shown}, fnd::Clock::now()});
        StateWriteNotes notes;
        const std::string stateText = stateTextOfDelivered(center->deliveredNotifications(), &notes);
        if (!writeFileAtomically(options->statePath, stateText)) {
            err << "notification-service: cannot write state file " << options->statePath << "\n";
            return 1;
        }
        for (const auto& id : notes.reduced)
            err << "notification-service: notification " << id
                << " is kept without the payload fields too deep or too large for the state file\n";
        for (const auto& id : notes.notKept)
            err << "notification-service: notification " << id << " was shown but is too large to keep\n";
    }
    return 0;
}

}  // namespace notif
