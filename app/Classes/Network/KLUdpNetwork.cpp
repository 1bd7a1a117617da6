#include "KLUdpNetwork.h"

#include "KLLocalizedString.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "KLUdpConfig.h"
#include "foundation/Bundle.h"
#include "foundation/JsonString.h"
#include "foundation/JsonText.h"
#include "foundation/Logger.h"
#include "foundation/RunLoop.h"
#include "kits/KLStringHelpers.h"
#include "ui/Application.h"

namespace {

// The most memory a thread's request text keeps between requests.
constexpr size_t kKeptTextBytes = 64 * 1024;

const char* const kLogEmptyInterface = "UDP_CommonReq_Interface = nil!!!";
const char* const kLogWithheldCode = "UDP_CommonReq_接口请求异地登录";

// The text form of a JSON value as the service's loose typing reads it.
std::string valueText(const fnd::Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    // The library writes integers as plain decimals: the same text, without its writer.
    if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (d == static_cast<double>(fnd::clampToInt64(d))) return std::to_string(fnd::clampToInt64(d));
        return fnd::dumpJson(v);
    }
    if (v.is_null()) return "";
    return fnd::dumpJson(v);
}

int compareNumeric(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char ca = a[i], cb = b[j];
        if (std::isdigit(ca) && std::isdigit(cb)) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;  // leading zeros carry no value
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            size_t li = ei - si, lj = ej - sj;
            if (li != lj) return li < lj ? -1 : 1;
            int c = a.compare(si, li, b, sj, lj);
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    // Equal by value ("a01" and "a1"): fall back to the plain order for a strict order.
    return a == b ? 0 : (a < b ? -1 : 1);
}

// The request text written straight, byte for byte what the JSON library's
// dump(2, ' ', false, strict) writes, without building the merged dictionary or the
// library's writer (a 512-byte indent buffer and an adapter per call). False where the
// library would throw (text that is not valid UTF-8) or for a value it alone writes.
bool writeText(std::string& out, const std::string& s) { return fnd::appendJsonText(out, s); }

void writeIndent(std::string& out, int indent) { out.append(static_cast<size_t>(indent), ' '); }

bool writePretty(std::string& out, const fnd::Json& v, int indent);

// One member of an object: its indent, key and value.
bool writeMember(std::string& out, const std::string& key, const fnd::Json& value, int indent) {
    writeIndent(out, indent);
    if (!writeText(out, key)) return false;
    out += ": ";
    return writePretty(out, value, indent);
}

bool writePretty(std::string& out, const fnd::Json& v, int indent) {
    switch (v.type()) {
    case fnd::Json::value_t::null: out += "null"; return true;
    case fnd::Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return true;
    case fnd::Json::value_t::number_integer: out += std::to_string(v.get<int64_t>()); return true;
    case fnd::Json::value_t::number_unsigned: out += std::to_string(v.get<uint64_t>()); return true;
    case fnd::Json::value_t::number_float: out += v.dump(); return true;  // the library's own float form
    case fnd::Json::value_t::string: return writeText(out, v.get_ref<const std::string&>());
    case fnd::Json::value_t::object: {
        if (v.empty()) {
            out += "{}";
            return true;
        }
        out += "{\n";
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ",\n";
            first = false;
            if (!writeMember(out, it.key(), it.value(), indent + 2)) return false;
        }
        out += '\n';
        writeIndent(out, indent);
        out += '}';
        return true;
    }
    case fnd::Json::value_t::array: {
        if (v.empty()) {
            out += "[]";
            return true;
        }
        out += "[\n";
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ",\n";
            first = false;
            writeIndent(out, indent + 2);
            if (!writePretty(out, e, indent + 2)) return false;
        }
        out += '\n';
        writeIndent(out, indent);
        out += ']';
        return true;
    }
    default: return false;  // binary, discarded: never in a request
    }
}


// A reply as the service writes it, {"code":C,"data":D,"msg":"M"} with nothing between the
// tokens, read without building the whole object: the text form of C (an integer, or a
// string without \u escapes), M, and D parsed alone. False (the outputs in any state) for
// every other text: the full parser reads those, so both roads give the same result.
bool readServiceReply(std::string_view text, std::string& codeText, std::string& msg, fnd::Json& data) {
    static constexpr std::string_view kHead = R"({"code":)";
    static constexpr std::string_view kData = R"(,"data":)";
    static constexpr std::string_view kMsg = R"(,"msg":)";
    if (text.substr(0, kHead.size()) != kHead) return false;
    size_t i = kHead.size();
    if (i < text.size() && text[i] == '"') {
        ++i;
        if (!fnd::readPlainJsonString(text, i, codeText)) return false;
    } else {
        // The digits as written are the library's text of the number, when they are plain:
        // no leading zero, no "-0", no fraction or exponent, within 64 bits.
        const size_t start = i;
        if (i < text.size() && text[i] == '-') ++i;
        const size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        const size_t n = i - digits;
        if (n == 0 || n > 18 || (text[digits] == '0' && (n > 1 || digits != start))) return false;
        codeText.assign(text.substr(start, i - start));
    }
    if (text.substr(i, kData.size()) != kData) return false;
    i += kData.size();
    // The message is the last member: its opening quote is the last unescaped one before
    // the closing quote, whatever the data holds.
    if (text.size() < i + kMsg.size() + 3 || text.substr(text.size() - 2) != "\"}") return false;
    size_t q = text.size() - 2;
    for (;;) {
        if (q <= i + kMsg.size()) return false;
        --q;
        if (text[q] != '"') continue;
        size_t slashes = 0;
        while (text[q - 1 - slashes] == '\\') ++slashes;
        if (slashes % 2 == 0) break;
    }
    const size_t dataEnd = q - kMsg.size();
    if (text.substr(dataEnd, kMsg.size()) != kMsg) return false;
    size_t m = q + 1;
    if (!fnd::readPlainJsonString(text, m, msg) || m != text.size() - 1) return false;
    // The library takes a NUL byte for the end of its input: read alone, the data would end
    // there, where the whole reply cannot.
    if (std::memchr(text.data() + i, 0, dataEnd - i)) return false;
    auto parsed = fnd::tryParseJson(text.substr(i, dataEnd - i));
    if (!parsed) return false;
    data = std::move(*parsed);
    return true;
}
}  // namespace

bool KLUdpIsWithheldCode(int32_t code) {
    return code == 10002 || code == 100010 || code == 110105 || code == 110111;
}

KLUdpNetwork& KLUdpNetwork::shared() {
    // Lives until the process ends; never destroyed, so no exit-time teardown races the
    // library's threads.
    static auto* instance = new std::shared_ptr<KLUdpNetwork>(create());
    return **instance;
}

std::shared_ptr<KLUdpNetwork> KLUdpNetwork::create() {
    std::shared_ptr<KLUdpNetwork> channel(new KLUdpNetwork());
    channel->reqClient_->setDelegate(std::weak_ptr<im::ReqClientDelegate>(channel));
    // Replies are only handed on to the main loop: straight from the library's network
    // thread, without a stop on its callback thread.
    channel->reqClient_->setDeliversOnNetworkThread(true);
    std::weak_ptr<KLUdpNetwork> weak = channel;
    channel->becomeActiveToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationDidBecomeActiveNotification, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->didApplicationDidBecomeActive();
        });
    return channel;
}

KLUdpNetwork::KLUdpNetwork() : reqClient_(std::make_unique<im::ReqClient>()) {
    std::random_device rd;
    reqGuid_.store(static_cast<uint32_t>(rd()) % 100000000u);
}

KLUdpNetwork::~KLUdpNetwork() { becomeActiveToken_.remove(); }

std::shared_ptr<KLUdpNetworkCallbackDelegate> KLUdpNetwork::callbackDelegate() const {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    return callbackDelegate_.lock();
}

void KLUdpNetwork::setCallbackDelegate(std::weak_ptr<KLUdpNetworkCallbackDelegate> delegate) {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    callbackDelegate_ = std::move(delegate);
}

int32_t KLUdpNetwork::reqGuid() const { return static_cast<int32_t>(reqGuid_.load()); }

void KLUdpNetwork::setReqGuid(int32_t reqGuid) { reqGuid_.store(static_cast<uint32_t>(reqGuid)); }

int32_t KLUdpNetwork::backReqGuid() {
    for (;;) {
        int32_t id = static_cast<int32_t>(reqGuid_.fetch_add(1) + 1);
        // -1 is the "not sent" answer of a request; an id never takes it.
        if (id != -1) return id;
    }
}

size_t KLUdpNetwork::pendingTaskCount() const {
    std::lock_guard<std::mutex> lock(lock_);
    return mutableTaskDelegatesKeyedByGuid_.size();
}

int32_t KLUdpNetwork::reqWithInterfaceParamerCompletionHandler(const std::string& interface,
                                                               const fnd::Json& paramer,
                                                               KLUdpCompletionHandler completionHandler,
                                                               KLUdpWithheldHandler withheld) {
    if (interface.empty()) {
        outPutLog(kLogEmptyInterface);
        return -1;
    }
    static const fnd::Json kNoPreParamer;
    // Held while the text is written: the delegate's dictionary lives as long as it does.
    const auto delegate = callbackDelegate();
    const fnd::Json& pre = delegate ? delegate->udpNetworkPreParamer() : kNoPreParamer;
    std::optional<fnd::Json> token;
    if (KLUdpConfig::currentApp() == 2) token = secretKeyWithParamer(paramer.is_object() ? paramer : fnd::Json::object());
    // Written into this thread's buffer, which keeps its memory from one request to the next.
    thread_local std::string text;
    writeRequestText(text, paramer, pre, token ? &*token : nullptr);

    const int32_t reqId = backReqGuid();
    auto task = std::make_shared<KLUdpNetworkTask>(reqId, std::move(completionHandler));
    task->setWithheldHandler(std::move(withheld));
    {
        // Stored before the library is called, so that a reply can never arrive unknown.
        std::lock_guard<std::mutex> lock(lock_);
        if (spareTaskNode_.empty()) {
            mutableTaskDelegatesKeyedByGuid_[reqId] = task;
        } else {
            spareTaskNode_.key() = reqId;
            spareTaskNode_.mapped() = task;
            auto placed = mutableTaskDelegatesKeyedByGuid_.insert(std::move(spareTaskNode_));
            if (!placed.inserted) {
                placed.position->second = task;
                spareTaskNode_ = std::move(placed.node);
                spareTaskNode_.mapped().reset();
            }
        }
    }
    // The library only posts to its network thread, so the caller's thread is held no
    // longer than a hand-off to a worker would hold it.
    reqClient_->requestWithIdCmdData(reqId, interface, text);
    if (text.capacity() > kKeptTextBytes) std::string().swap(text);  // a rare large request keeps no memory
    // A cancel from another thread may have come between the table and the library: the
    // library did not know the id yet, so it is told again (the request is then dropped on
    // the network thread before it goes out, or the service is told to forget it).
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = mutableTaskDelegatesKeyedByGuid_.find(reqId);
        cancelled = it == mutableTaskDelegatesKeyedByGuid_.end() || it->second != task;
    }
    if (cancelled) reqClient_->cancel(reqId);
    return reqId;
}

void KLUdpNetwork::reqCancel(int32_t reqGuid) {
    reqClient_->cancel(reqGuid);
    std::lock_guard<std::mutex> lock(lock_);
    mutableTaskDelegatesKeyedByGuid_.erase(reqGuid);
}

void KLUdpNetwork::onResponceCodeData(uint32_t reqId, uint32_t code, const std::string& data) {
    // The library hands the id back unsigned; the table is keyed by the signed id.
    const int32_t id = static_cast<int32_t>(reqId);
    std::shared_ptr<KLUdpNetworkTask> task;
    {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = mutableTaskDelegatesKeyedByGuid_.find(id);
        if (it != mutableTaskDelegatesKeyedByGuid_.end()) task = it->second;
    }
    if (!task) return;  // cancelled, or not ours
    auto self = shared_from_this();
    fnd::RunLoop::main().dispatch([self, id, task, code, data] { self->handleResponseOnMain(id, task, code, data); });
}

bool KLUdpNetwork::takeTask(int32_t reqId, const std::shared_ptr<KLUdpNetworkTask>& task) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = mutableTaskDelegatesKeyedByGuid_.find(reqId);
    if (it == mutableTaskDelegatesKeyedByGuid_.end() || it->second != task) return false;
    auto node = mutableTaskDelegatesKeyedByGuid_.extract(it);
    node.mapped().reset();
    // Kept for the next request (one is enough for requests one at a time).
    if (spareTaskNode_.empty()) spareTaskNode_ = std::move(node);
    return true;
}

void KLUdpNetwork::handleResponseOnMain(int32_t reqId, std::shared_ptr<KLUdpNetworkTask> task, uint32_t code,
                                        const std::string& data) {
    // A cancel between the library's report and now wins: the handler is not called.
    if (!takeTask(reqId, task)) return;
    const KLUdpCompletionHandler& handler = task->completionHandler();
    if (code != im::kReqOk) {
        if (handler) handler(3, -1, KLLocalizedString(code == im::kReqTimeout ? kKLUdpMsgTimeout : kKLUdpMsgTransport), nullptr);
        return;
    }
    // Called straight rather than through a KLUdpParserCompletion (which would allocate).
    parseReply(data, [&](uint64_t state, int32_t replyCode, const fnd::Json& replyData, const std::string& msg) {
        if (KLUdpIsWithheldCode(replyCode)) {
            outPutLog(kLogWithheldCode);
            if (const auto& withheld = task->withheldHandler()) withheld(replyCode, msg, replyData);
            return;
        }
        if (!handler) return;
        handler(state, replyCode, msg, replyData);
    });
}

void KLUdpNetwork::udpParserDataFinishParser(const std::string& data, const KLUdpParserCompletion& finish) {
    parseReply(data, finish);
}

template <class Finish>
void KLUdpNetwork::parseReply(const std::string& data, const Finish& finish) {
    if (data.empty()) {
        finish(3, -1, nullptr, KLLocalizedString(kKLUdpMsgEmptyReply));
        return;
    }
    // Only the text form of "code" counts: the number 0 and the text "0" both succeed.
    // A missing code reads as the empty text, which is not "0".
    std::string codeText;
    std::string msg;
    fnd::Json replyData = nullptr;
    if (!readServiceReply(data, codeText, msg, replyData)) {
        auto parsed = fnd::tryParseJson(data);
        if (!parsed || !parsed->is_object()) {
            finish(3, -2, nullptr, KLLocalizedString(kKLUdpMsgBadJson));
            return;
        }
        fnd::Json& reply = *parsed;
        // The straight reader may have filled these before it gave up: a member the reply
        // does not hold must read as missing, not as what that reader saw.
        codeText.clear();
        msg.clear();
        replyData = nullptr;
        if (auto it = reply.find("code"); it != reply.end()) codeText = valueText(*it);
        if (auto it = reply.find("msg"); it != reply.end()) msg = fnd::readString(*it).value_or("");
        if (auto it = reply.find("data"); it != reply.end()) replyData = std::move(*it);
    }
    if (codeText == "0") {
        finish(0, 0, replyData, msg);
    } else {
        if (auto delegate = callbackDelegate()) delegate->udpNetworkCommonReqErrorCallback(codeText);
        finish(3, fnd::readInt32(fnd::Json(codeText)).value_or(0), replyData, msg);
    }
    fnd::releaseJson(replyData);
}

void KLUdpNetwork::outPutLog(const std::string& line) {
    size_t b = line.find_first_not_of("\r\n");
    if (b == std::string::npos) b = line.size();
    size_t e = line.find_last_not_of("\r\n");
    std::string trimmed = e == std::string::npos || e < b ? std::string() : line.substr(b, e - b + 1);
    if (auto delegate = callbackDelegate()) delegate->udpNetworkOutputLog(trimmed);
}

void KLUdpNetwork::didApplicationDidBecomeActive() { reqClient_->keepAlive(); }

void KLUdpNetwork::didNetworkStatusChanged() { reqClient_->keepAlive(); }

std::string KLUdpNetwork::stringWithDictionary(const fnd::Json& dictionary) {
    std::string text;
    writeRequestText(text, dictionary, nullptr, nullptr);
    return text;
}

void KLUdpNetwork::writeRequestText(std::string& out, const fnd::Json& paramer, const fnd::Json& pre,
                                    const fnd::Json* token) {
    out.clear();
    // The members of the merged dictionary in key order, from three sorted sources: the
    // request's own parameters, the delegate's (which win) and the token (which wins over both).
    static const fnd::Json kNone = fnd::Json::object();
    static const std::string kTokenKey = "token";
    const fnd::Json& own = paramer.is_object() ? paramer : kNone;
    const fnd::Json& added = pre.is_object() ? pre : kNone;
    auto a = own.begin(), b = added.begin();
    bool tokenLeft = token != nullptr;
    bool any = false;
    for (;;) {
        const std::string* key = nullptr;
        if (a != own.end()) key = &a.key();
        if (b != added.end() && (!key || b.key() < *key)) key = &b.key();
        if (tokenLeft && (!key || kTokenKey < *key)) key = &kTokenKey;
        if (!key) break;
        const fnd::Json* value = nullptr;
        const std::string& k = *key;  // stays valid: the sources only advance
        if (a != own.end() && a.key() == k) value = &*a++;
        if (b != added.end() && b.key() == k) value = &*b++;
        if (tokenLeft && kTokenKey == k) {
            value = token;
            tokenLeft = false;
        }
        out += any ? ",\n" : "{\n";
        any = true;
        if (!writeMember(out, k, *value, 2)) {
            // Text that is not valid UTF-8 cannot be written; the service gets "" instead.
            out.clear();
            return;
        }
    }
    if (any) out += "\n}";
}

bool KLUdpNetwork::numericKeyLess(const std::string& a, const std::string& b) { return compareNumeric(a, b) < 0; }

std::string KLUdpNetwork::signatureSalt() {
    if (auto salt = fnd::Bundle::main().infoValue("KLRequestSignatureSalt"); salt && !salt->empty()) return *salt;
    KLLogError("request signature salt missing from the bundle settings");
    return std::string();
}

std::string KLUdpNetwork::secretKeyWithParamer(const fnd::Json& paramer) {
    std::vector<std::string> keys;
    if (paramer.is_object()) {
        for (auto it = paramer.begin(); it != paramer.end(); ++it) keys.push_back(it.key());
    }
    std::sort(keys.begin(), keys.end(), numericKeyLess);
    std::string joined;
    for (const auto& k : keys) {
        joined += k;
        joined += valueText(paramer.at(k));
    }
    const std::string salt = signatureSalt();
    std::string digest = udpNetHash(salt + joined + salt);
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return digest;
}

std::string KLUdpNetwork::udpNetHash(const std::string& text) { return kl_hash(text); }
