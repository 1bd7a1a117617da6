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

std::mutex& keyChainMutex() {
    static std::mutex m;
    return m;
}

Json readItems(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Json::object();
    std::stringstream ss;
    ss << in.rdbuf();
    Json j = parseJson(ss.str());
    return j.is_object() ? j : Json::object();
}

// Created 0600 from the start (never briefly readable by others), then renamed into place.
bool writeItems(const std::string& path, const Json& items) {
    const std::string text = dumpJson(items);
    const std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);  // an old temp file may have kept a wider mode
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string KeyChain::filePath() { return AppHome::library() + "/keychain.json"; }

std::optional<std::string> KeyChain::passwordForServiceAccount(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(keyChainMutex());
    Json items = readItems(filePath());
    auto s = items.find(service);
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
    if (!items[service].is_object()) items[service] = Json::object();
    items[service][account] = data;
    return writeItems(path, items);
}

}  // namespace fnd
