#pragma once
// Where the stand-in service keeps what must outlive its process: users with their
// sessions, profiles, hosted files, the messages and notices kept for the offline sync,
// the pushes the app has not acknowledged yet,
// the counters that hand out message ids and versions, and a few settings (the last
// bound port). One SQLite file, <dir>/service.sqlite, readable by its owner only (it holds
// the sessions); the folder is created when missing (owner only too).
//
// The service works from its own memory and writes each change through here at once, so a
// process that ends at any moment loses nothing already answered. A service without a
// data folder has no store and keeps everything in memory only (the tests' default).
//
// Every value is a bound parameter. Thread-safe (the database serialises statements);
// failures go to the logger and read as empty.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace store {
class Database;
}

namespace svc {

struct User;

class ServiceStore {
public:
    using Json = nlohmann::json;

    // Opens (creating) the store in `dir`; nullptr with `error` set when it cannot.
    static std::shared_ptr<ServiceStore> open(const std::string& dir, std::string* error = nullptr);
    ~ServiceStore();

    const std::string& folder() const { return dir_; }

    std::vector<User> users() const;
    void saveUser(const User& user);

    // Profile fields beyond the user record, by uid.
    std::map<uint64_t, Json> profiles() const;
    void saveProfile(uint64_t uid, const Json& profile);

    // Hosted files: name -> bytes.
    std::map<std::string, std::string> files() const;
    void saveFile(const std::string& name, const std::string& bytes);

    // Envelopes kept for the offline sync, by uid in version order.
    std::map<uint64_t, std::vector<Json>> keptEnvelopes() const;
    void keepEnvelope(uint64_t uid, int64_t version, const Json& envelope);
    void forgetEnvelope(uint64_t uid, int64_t version);

    // Pushes not yet acknowledged, by uid in the order they were queued: `key` names one
    // across runs (push ids start again with each run).
    struct KeptPush {
        int64_t key = 0;
        std::string text;
    };
    std::map<uint64_t, std::vector<KeptPush>> keptPushes() const;
    void keepPush(uint64_t uid, int64_t key, const std::string& text);
    void forgetPush(int64_t key);

    std::optional<int64_t> counter(const std::string& name) const;
    void setCounter(const std::string& name, int64_t value);

    // Sends accepted, by (sender uid, client message id): a resend after either side has
    // restarted is answered with the first answer instead of being stored again.
    struct AcceptedSend {
        int64_t msgid = 0;
        int64_t recordid = 0;
        int64_t time = 0;
    };
    std::optional<AcceptedSend> acceptedSend(uint64_t uid, const std::string& clientId) const;
    void keepAcceptedSend(uint64_t uid, const std::string& clientId, const AcceptedSend& send);

    std::optional<std::string> setting(const std::string& key) const;
    void setSetting(const std::string& key, const std::string& value);

private:
    ServiceStore(std::string dir, std::shared_ptr<store::Database> db);
    std::string dir_;
    std::shared_ptr<store::Database> db_;
};

}  // namespace svc
