#pragma once
// Where the sign-in side gets the secrets it hands out (one-time codes, session ids).
// The default draws from OpenSSL's cryptographic generator; tests put a scripted one in
// place to see that every secret is drawn afresh from it. A source that cannot fill the
// buffer says so, and nothing is handed out then: there is no weaker fallback.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace svc {

class SecretSource {
public:
    // Fills `n` bytes at `out`; false when no good randomness could be had.
    using Fill = std::function<bool(uint8_t* out, size_t n)>;

    SecretSource();                       // OpenSSL's RAND_bytes
    explicit SecretSource(Fill fill);

    // `n` decimal digits, each uniform (bytes of 250 and more are drawn again, so no
    // digit is likelier than another); nullopt when the source fails.
    std::optional<std::string> digits(size_t n) const;
    // `bytes` random bytes as lower-case hexadecimal; nullopt when the source fails.
    std::optional<std::string> hex(size_t bytes) const;

private:
    Fill fill_;
};

}  // namespace svc
