// The local service's WebSocket input: after a real upgrade at /im, either one well-formed
// text frame whose payload is the input (the JSON frames of the link), or the input as
// raw bytes (the frame parser itself).
#include "FuzzSupport.h"
#include "ServiceClient.h"

namespace {

std::string maskedFrame(uint8_t opcode, const std::string& payload) {
    std::string f;
    f.push_back(char(0x80 | opcode));
    const size_t n = payload.size();
    if (n < 126) {
        f.push_back(char(0x80 | n));
    } else if (n < 65536) {
        f.push_back(char(0x80 | 126));
        f.push_back(char(n >> 8));
        f.push_back(char(n & 0xff));
    } else {
        f.push_back(char(0x80 | 127));
        for (int i = 7; i >= 0; --i) f.push_back(char((uint64_t(n) >> (8 * i)) & 0xff));
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    f.append(mask, 4);
    for (size_t i = 0; i < n; ++i) f.push_back(char(payload[i] ^ mask[i % 4]));
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("service-ws");
    vsfuzz::service();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool raw = data[0] & 1;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const uint16_t port = vsfuzz::service().port();
    vsfuzz::RawConnection c(port);
    if (!c.ok()) return 0;
    c.send("GET /im HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    const std::string answer = c.readUntil("\r\n\r\n", 1000);
    if (answer.rfind("HTTP/1.1 101", 0) != 0) return 0;
    if (raw) {
        c.send(input);
    } else {
        // Split on newlines: several frames in one connection, as a session sends them.
        size_t start = 0;
        while (start <= input.size()) {
            size_t nl = input.find('\n', start);
            if (nl == std::string::npos) nl = input.size();
            c.send(maskedFrame(0x1, input.substr(start, nl - start)));
            start = nl + 1;
        }
    }
    c.send(maskedFrame(0x8, std::string("\x03\xe8", 2)));
    c.finishWriting();
    c.readUntil("", 200);
    return 0;
}
