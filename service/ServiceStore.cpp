/*
 * Keeps the service's state in a SQLite file, service.sqlite, inside a data folder that open()
 * creates, checks and sets up before handing out the store. Each getter runs one SELECT through
 * store::Database and builds its map, vector or optional from the rows. Most setters are a single
 * INSERT OR REPLACE or DELETE, so saving under an existing key overwrites it. JSON values are
 * stored as compact text, and rows that no longer parse as objects are skipped on reading.
 */
#include "service/ServiceStore.h"

#include <filesystem>
#include <system_error>

#include "foundation/Json.h"
#include "service/LocalService.h"
#include "store/Database.h"

namespace svc {

namespace {

// Every statement is CREATE TABLE IF NOT EXISTS, so opening an existing folder keeps its rows; the
// primary keys are what the INSERT OR REPLACE writes overwrite on.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS users (uid INTEGER PRIMARY KEY, session TEXT NOT NULL, mobile TEXT NOT NULL,"
    " nickname TEXT NOT NULL, avatar TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS profiles (uid INTEGER PRIMARY KEY, fields TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS files (name TEXT PRIMARY KEY, bytes BLOB NOT NULL)",
    "CREATE TABLE IF NOT EXISTS kept (uid INTEGER NOT NULL, version INTEGER NOT NULL, envelope TEXT NOT NULL,"
    " PRIMARY KEY (uid, version))",
    "CREATE TABLE IF NOT EXISTS pushes (key INTEGER PRIMARY KEY, uid INTEGER NOT NULL, text TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS accepted_sends (uid INTEGER NOT NULL, client_id TEXT NOT NULL, msgid INTEGER NOT NULL,"
    " recordid INTEGER NOT NULL, time INTEGER NOT NULL, PRIMARY KEY (uid, client_id))",
};

// Compact output; the replace handler substitutes invalid UTF-8 instead of throwing, so a
// malformed string cannot abort a save.
std::string dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

std::shared_ptr<ServiceStore> ServiceStore::open(const std::string& dir, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<ServiceStore> {
        if (error) *error = why;
        return nullptr;
    };
    // An empty path is refused before anything touches the file system.
    if (dir.empty()) return fail("no data folder given");
    namespace fs = std::filesystem;
    std::error_code ec;
    // create_directories returns false for a folder that already exists, so made is true only when
    // this call created it, and only then are its permissions changed.
    const bool made = fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) return fail("cannot create the data folder " + dir);
    // The store holds every interpreter's session: readable by its owner only.
    if (made) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    const std::string path = (fs::path(dir) / "service.sqlite").string();
    auto db = store::Database::open(path);
    if (!db || !db->isOpen()) return fail("cannot open " + path);
    // A file that opens but fails the quick check is refused here, before any table is created in
    // it.
    if (db->quickCheck() != store::Database::Health::Ok) return fail(path + " is not a readable database");
    for (const char* sql : kSchema) {
        if (!db->execute(sql)) return fail("cannot set up the tables of " + path);
    }
    // SQLite gives its journal the file's own permissions.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    return std::shared_ptr<ServiceStore>(new ServiceStore(dir, std::move(db)));
}

ServiceStore::ServiceStore(std::string dir, std::shared_ptr<store::Database> db)
    : dir_(std::move(dir)), db_(std::move(db)) {}

// The database is closed here explicitly, whatever other holders of db_ remain.
ServiceStore::~ServiceStore() {
    if (db_) db_->close();
}

std::vector<User> ServiceStore::users() const {
    std::vector<User> out;
    db_->execute("SELECT uid, session, mobile, nickname, avatar FROM users ORDER BY uid", {}, [&](const store::Row& r) {
        // Rows come back in ascending uid order.
        out.push_back(User{static_cast<uint64_t>(r.int64(0)), r.text(1), r.text(2), r.text(3), r.text(4)});
        return true;
    });
    return out;
}

void ServiceStore::saveUser(const User& u) {
    db_->execute("INSERT OR REPLACE INTO users (uid, session, mobile, nickname, avatar) VALUES (?, ?, ?, ?, ?)",
                 {static_cast<int64_t>(u.uid), u.session, u.mobile, u.nickname, u.avatar});
}

std::map<uint64_t, ServiceStore::Json> ServiceStore::profiles() const {
    std::map<uint64_t, Json> out;
    db_->execute("SELECT uid, fields FROM profiles", {}, [&](const store::Row& r) {
        // A row whose text does not parse as a JSON object is left out instead of failing the
        // whole read.
        auto parsed = fnd::tryParseJson(r.text(1));
        if (parsed && parsed->is_object()) out[static_cast<uint64_t>(r.int64(0))] = std::move(*parsed);
        return true;
    });
    return out;
}

void ServiceStore::saveProfile(uint64_t uid, const Json& profile) {
    db_->execute("INSERT OR REPLACE INTO profiles (uid, fields) VALUES (?, ?)", {static_cast<int64_t>(uid), dump(profile)});
}

std::map<std::string, std::string> ServiceStore::files() const {
    std::map<std::string, std::string> out;
    db_->execute("SELECT name, bytes FROM files", {}, [&](const store::Row& r) {
        std::string_view bytes = r.bytes(1);
        // The view's bytes are copied into the map's own string.
        out.emplace(r.text(0), std::string(bytes));
        return true;
    });
    return out;
}

void ServiceStore::saveFile(const std::string& name, const std::string& bytes) {
    // Bound straight from the caller's bytes: an upload is not copied once more on its way in.
    db_->execute("INSERT OR REPLACE INTO files (name, bytes) VALUES (?, ?)", 2, [&](store::Params& p) {
        return p.text(1, name, true) && p.blob(2, bytes, true);
    });
}

// ORDER BY uid, version leaves each uid's vector in ascending version order.
std::map<uint64_t, std::vector<ServiceStore::Json>> ServiceStore::keptEnvelopes() const {
    std::map<uint64_t, std::vector<Json>> out;
    db_->execute("SELECT uid, envelope FROM kept ORDER BY uid, version", {}, [&](const store::Row& r) {
        auto parsed = fnd::tryParseJson(r.text(1));
        if (parsed && parsed->is_object()) out[static_cast<uint64_t>(r.int64(0))].push_back(std::move(*parsed));
        return true;
    });
    return out;
}

void ServiceStore::keepEnvelope(uint64_t uid, int64_t version, const Json& envelope) {
    db_->execute("INSERT OR REPLACE INTO kept (uid, version, envelope) VALUES (?, ?, ?)",
                 {static_cast<int64_t>(uid), version, dump(envelope)});
}

void ServiceStore::forgetEnvelope(uint64_t uid, int64_t version) {
    db_->execute("DELETE FROM kept WHERE uid = ? AND version = ?", {static_cast<int64_t>(uid), version});
}

std::map<uint64_t, std::vector<ServiceStore::KeptPush>> ServiceStore::keptPushes() const {
    std::map<uint64_t, std::vector<KeptPush>> out;
    // Pushes are grouped by uid but keep ascending key order within each group.
    db_->execute("SELECT uid, key, text FROM pushes ORDER BY key", {}, [&](const store::Row& r) {
        out[static_cast<uint64_t>(r.int64(0))].push_back(KeptPush{r.int64(1), r.text(2)});
        return true;
    });
    return out;
}

void ServiceStore::keepPush(uint64_t uid, int64_t key, const std::string& text) {
    // key alone is the primary key, so a push kept under a key already used replaces that row even
    // for another uid.
    db_->execute("INSERT OR REPLACE INTO pushes (key, uid, text) VALUES (?, ?, ?)",
                 {key, static_cast<int64_t>(uid), text});
}

void ServiceStore::forgetPush(int64_t key) { db_->execute("DELETE FROM pushes WHERE key = ?", {key}); }

std::optional<int64_t> ServiceStore::counter(const std::string& name) const {
    std::optional<int64_t> out;
    db_->execute("SELECT value FROM counters WHERE name = ?", {name}, [&](const store::Row& r) {
        out = r.int64(0);
        // Returning false stops after the first row; with no row, out stays nullopt.
        return false;
    });
    return out;
}

void ServiceStore::setCounter(const std::string& name, int64_t value) {
    db_->execute("INSERT OR REPLACE INTO counters (name, value) VALUES (?, ?)", {name, value});
}

std::optional<std::string> ServiceStore::setting(const std::string& key) const {
    std::optional<std::string> out;
    db_->execute("SELECT value FROM settings WHERE key = ?", {key}, [&](const store::Row& r) {
        out = r.text(0);
        return false;
    });
    return out;
}

void ServiceStore::setSetting(const std::string& key, const std::string& value) {
    db_->execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", {key, value});
}

std::optional<ServiceStore::AcceptedSend> ServiceStore::acceptedSend(uint64_t uid, const std::string& clientId) const {
    std::optional<AcceptedSend> found;
    db_->execute("SELECT msgid, recordid, time FROM accepted_sends WHERE uid = ? AND client_id = ?",
                 {static_cast<int64_t>(uid), clientId}, [&](const store::Row& r) {
                     found = AcceptedSend{r.int64(0), r.int64(1), r.int64(2)};
                     // Same first-row stop as counter(); nullopt means this client id was never
                     // recorded for that uid.
                     return false;
                 });
    return found;
}

void ServiceStore::keepAcceptedSend(uint64_t uid, const std::string& clientId, const AcceptedSend& send) {
    // OR IGNORE keeps the first answer stored for a (uid, client id) pair; a later keep for the
    // same pair changes nothing.
    db_->execute("INSERT OR IGNORE INTO accepted_sends (uid, client_id, msgid, recordid, time) VALUES (?, ?, ?, ?, ?)",
                 {static_cast<int64_t>(uid), clientId, send.msgid, send.recordid, send.time});
}

}  // namespace svc
