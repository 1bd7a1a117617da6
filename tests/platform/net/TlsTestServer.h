/*
 * Serves TLS on a loopback port with a self-signed P-256 certificate made in the constructor, and
 * counts every handshake it attempts so a test can tell a rejected certificate from a connection
 * that never arrived. The constructor builds the key, certificate and context before starting the
 * accept loop whose handler uses that context, and the destructor stops the loop before freeing
 * them.
 */
#pragma once
// A throwaway TLS server on loopback with a freshly made self-signed certificate: it
// accepts connections and attempts the handshake, nothing more.
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "support/AcceptLoop.h"
#include "support/LoopbackListener.h"

namespace vs {

class TlsTestServer {
public:
    TlsTestServer() {
        key_ = EVP_EC_gen("P-256");
        cert_ = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
        // Valid from an hour before now to an hour after, so the dates are not what fails
        // verification.
        X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
        X509_set_pubkey(cert_, key_);
        X509_NAME* name = X509_get_subject_name(cert_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equals subject and the certificate is signed with its own key.
        X509_set_issuer_name(cert_, name);
        X509_sign(cert_, key_, EVP_sha256());
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, cert_);
        SSL_CTX_use_PrivateKey(ctx_, key_);

        loop_.start(listenOnLoopback(port_, 8), [this](int c) { handshake(c); });
    }

    ~TlsTestServer() {
        loop_.stop();
        SSL_CTX_free(ctx_);
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }

    uint16_t port() const { return port_; }
    int handshakesAttempted() const { return attempts_; }

private:
    void handshake(int c) {
        ++attempts_;
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, c);
        // Only a completed handshake gets the reply; a client that rejects the certificate
        // receives nothing.
        if (SSL_accept(ssl) == 1) {
            static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            SSL_write(ssl, reply, sizeof reply - 1);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(c);
    }

    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
    SSL_CTX* ctx_ = nullptr;
    uint16_t port_ = 0;
    std::atomic<int> attempts_{0};
    AcceptLoop loop_;
};

}  // namespace vs
