/*
 * Stores strings as a JSON object of objects, keyed by service and then by account, in one file
 * under the app's library directory. There is no cache, and both calls hold one process-wide mutex
 * for their whole run. A read parses the whole file. A write reads the file, changes one item and
 * replaces the file with a complete new copy.
 */
#include "KeyChain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "AppHome.h"
#include "Json.h"

namespace fnd {
namespace {

// The mutex is a function-local static, so it is constructed on first call and is there for any
// caller, whatever the order of static initialisation.
std::mutex& keyChainMutex() {
    static std::mutex m;
    return m;
}

// A missing file, or text whose top level is not an object, counts as an empty object. A later
// write then starts afresh rather than failing.
Json readItems(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Json::object();
    std::stringstream ss;
    ss << in.rdbuf();
    Json j = parseJson(ss.str());
    return j.is_object() ? j : Json::object();
}

}  // namespace

std::string KeyChain::filePath() { return AppHome::library() + "/keychain.json"; }

std::optional<std::string> KeyChain::passwordForServiceAccount(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(keyChainMutex());
    Json items = readItems(filePath());
    auto s = items.find(service);
    // A service entry that is not an object, or an account value that is not a string, is treated
    // like a missing one.
    if (s == items.end() || !s->is_object()) return std::nullopt;
    auto a = s->find(account);
    if (a == s->end() || !a->is_string()) return std::nullopt;
    return a->get<std::string>();
}

bool KeyChain::setPasswordForServiceAccount(const std::string& data, const std::string& service,
                                            const std::string& account) {
    std::lock_guard<std::mutex> lock(keyChainMutex());
    if (!AppHome::ensureDirectory(AppHome::library())) return false;
    const std::string path = filePath();
    Json items = readItems(path);
    // A service entry of any other type (a string, say) is replaced with an empty object, dropping
    // its old value, so that the account can be stored under it.
    if (!items[service].is_object()) items[service] = Json::object();
    items[service][account] = data;
    // Created 0600 from the start (never briefly readable by others) and synced: the
    // device identifier must survive a crash.
    return AppHome::writeFileAtomically(path, dumpJson(items), 0600, true);
}

}  // namespace fnd
