#include "NotificationServiceProgram.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>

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

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

// Writes beside the target and renames over it, so a reader never sees half a file.
bool writeFileAtomically(const std::string& path, const std::string& content) {
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << content;
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) std::filesystem::remove(tmp, ec);
    return !ec;
}

std::string newIdentifier() {
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    std::ostringstream s;
    s << "notification-" << std::hex << gen() << gen();
    return s.str();
}

}  // namespace

int runNotificationServiceProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    auto options = parseArgs(args, err);
    if (!options) return 2;

    auto payloadText = readWholeFile(options->payloadPath);
    if (!payloadText) {
        err << "notification-service: cannot read payload file " << options->payloadPath << "\n";
        return 2;
    }
    auto payload = fnd::tryParseJson(*payloadText);
    if (!payload || !payload->is_object()) {
        err << "notification-service: payload file " << options->payloadPath << " is not a JSON object\n";
        return 2;
    }

    std::vector<Notification> delivered;
    if (!options->statePath.empty() && std::filesystem::exists(options->statePath)) {
        auto stateText = readWholeFile(options->statePath);
        if (!stateText) {
            err << "notification-service: cannot read state file " << options->statePath << "\n";
            return 2;
        }
        auto state = fnd::tryParseJson(*stateText);
        const fnd::Json* list = state && state->is_object() ? fnd::jsonPath(*state, "delivered") : nullptr;
        if (!list || !list->is_array()) {
            err << "notification-service: state file " << options->statePath
                << " is not {\"delivered\": [...]} JSON\n";
            return 2;
        }
        for (const auto& entry : *list) {
            auto n = notificationFromJson(entry);
            if (!n) {
                err << "notification-service: state file " << options->statePath
                    << " holds a notification it cannot read: " << fnd::dumpJson(entry) << "\n";
                return 2;
            }
            delivered.push_back(std::move(*n));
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
        fnd::Json list = fnd::Json::array();
        for (const auto& n : center->deliveredNotifications()) list.push_back(notificationToJson(n));
        if (!writeFileAtomically(options->statePath, fnd::Json{{"delivered", list}}.dump(2, ' ', false, fnd::Json::error_handler_t::replace) + "\n")) {
            err << "notification-service: cannot write state file " << options->statePath << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace notif
