/*
 * Turns bytes from a fill function into secrets; each call asks fill_ afresh and returns nullopt
 * as soon as it reports failure, so nothing partial is handed out.
 */
#include "service/SecretSource.h"

#include <openssl/rand.h>

#include <climits>
#include <vector>

#include "net/OpenSslLibrary.h"

namespace svc {

SecretSource::SecretSource()
    : fill_([](uint8_t* out, size_t n) {
          // RAND_bytes takes an int length, so longer requests fail instead of being cut short.
          return n <= INT_MAX && net::openssl::load() && RAND_bytes(out, static_cast<int>(n)) == 1;
      }) {}

SecretSource::SecretSource(Fill fill) : fill_(std::move(fill)) {}

std::optional<std::string> SecretSource::digits(size_t n) const {
    std::string out;
    out.reserve(n);
    // Bounded, so a source stuck on high bytes fails instead of spinning.
    for (int round = 0; out.size() < n && round < 64; ++round) {
        std::vector<uint8_t> raw(n - out.size());
        if (!fill_ || !fill_(raw.data(), raw.size())) return std::nullopt;
        for (uint8_t b : raw)
            if (b < 250 && out.size() < n) out += static_cast<char>('0' + b % 10);
    }
    if (out.size() < n) return std::nullopt;
    return out;
}

std::optional<std::string> SecretSource::hex(size_t bytes) const {
    std::vector<uint8_t> raw(bytes);
    if (!fill_ || !fill_(raw.data(), raw.size())) return std::nullopt;
    static const char* digitsOf = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (uint8_t b : raw) {
        out += digitsOf[b >> 4];
        out += digitsOf[b & 15];
    }
    return out;
}

}  // namespace svc
