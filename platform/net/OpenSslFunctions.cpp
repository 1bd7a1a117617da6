// The OpenSSL functions the program calls, each forwarding to the library opened on first
// use (net/OpenSslLibrary.h).
//
// Hidden: a program that also links OpenSSL (the tests' TLS servers) keeps the library's
// calls between its own parts off these forwarders.
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>

#pragma GCC visibility push(hidden)
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#pragma GCC visibility pop

#include "foundation/LoadedLibrary.h"
#include "net/OpenSslLibrary.h"

// Each use defines one function with OpenSSL's own name, return type and parameter list. `params`
// must repeat the parameter list that the OpenSSL header declares, and `args` must name the same
// parameters in the same order, because they are what the forwarder hands on. Every forwarder
// resolves through the single LoadedLibrary object kept by net::openssl::library(). That object
// covers both libcrypto and libssl, so each name is looked up there whichever of the two defines
// it.
#define VS_FORWARD(ret, name, params, args) VS_LOADED_FUNCTION(net::openssl::library(), ret, name, params, args)

// The list holds functions, not OpenSSL's macros. BIO_pending expands to BIO_ctrl,
// SSL_set_tlsext_host_name and SSL_set_mode to SSL_ctrl, SSL_CTX_set_mode to SSL_CTX_ctrl, and
// OPENSSL_free to CRYPTO_free with the file and line, so these few forwarders serve every such
// macro. BIO_new_bio_pair, BIO_read, BIO_write and BIO_ctrl_pending carry the memory pair that a
// TLS stream's engine reads and writes. A call to any OpenSSL function not listed, from the
// program or from Boost.Asio's templates, needs a new line with the signature copied from the
// header.
VS_FORWARD(long, BIO_ctrl, (BIO* bp, int cmd, long larg, void* parg), (bp, cmd, larg, parg))
VS_FORWARD(size_t, BIO_ctrl_pending, (BIO* b), (b))
VS_FORWARD(int, BIO_free, (BIO* a), (a))
VS_FORWARD(int, BIO_new_bio_pair, (BIO** bio1, size_t writebuf1, BIO** bio2, size_t writebuf2),
           (bio1, writebuf1, bio2, writebuf2))
VS_FORWARD(int, BIO_read, (BIO* b, void* data, int dlen), (b, data, dlen))
VS_FORWARD(int, BIO_write, (BIO* b, const void* data, int dlen), (b, data, dlen))
VS_FORWARD(void, CRYPTO_free, (void* ptr, const char* file, int line), (ptr, file, line))
VS_FORWARD(int, CRYPTO_memcmp, (const void* a, const void* b, size_t len), (a, b, len))
VS_FORWARD(void, ERR_clear_error, (void), ())
VS_FORWARD(unsigned long, ERR_get_error, (void), ())
VS_FORWARD(const char*, ERR_lib_error_string, (unsigned long e), (e))
VS_FORWARD(const char*, ERR_reason_error_string, (unsigned long e), (e))
VS_FORWARD(int, EVP_Digest,
           (const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type, ENGINE* impl),
           (data, count, md, size, type, impl))
VS_FORWARD(const EVP_MD*, EVP_md5, (void), ())
VS_FORWARD(const EVP_MD*, EVP_sha256, (void), ())
VS_FORWARD(int, RAND_bytes, (unsigned char* buf, int num), (buf, num))
VS_FORWARD(X509*, X509_STORE_CTX_get_current_cert, (const X509_STORE_CTX* ctx), (ctx))
VS_FORWARD(int, X509_STORE_CTX_get_error_depth, (const X509_STORE_CTX* ctx), (ctx))
VS_FORWARD(void*, X509_STORE_CTX_get_ex_data, (const X509_STORE_CTX* ctx, int idx), (ctx, idx))
VS_FORWARD(int, X509_check_host, (X509* x, const char* chk, size_t chklen, unsigned int flags, char** peername),
           (x, chk, chklen, flags, peername))
VS_FORWARD(int, X509_check_ip_asc, (X509* x, const char* ipasc, unsigned int flags), (x, ipasc, flags))
VS_FORWARD(long, SSL_CTX_ctrl, (SSL_CTX* ctx, int cmd, long larg, void* parg), (ctx, cmd, larg, parg))
VS_FORWARD(SSL_verify_cb, SSL_CTX_get_verify_callback, (const SSL_CTX* ctx), (ctx))
VS_FORWARD(SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* meth), (meth))
VS_FORWARD(int, SSL_CTX_set_default_verify_paths, (SSL_CTX* ctx), (ctx))
VS_FORWARD(uint64_t, SSL_CTX_set_options, (SSL_CTX* ctx, uint64_t op), (ctx, op))
VS_FORWARD(void, SSL_CTX_set_verify, (SSL_CTX* ctx, int mode, SSL_verify_cb callback), (ctx, mode, callback))
VS_FORWARD(void, SSL_CTX_free, (SSL_CTX* ctx), (ctx))
VS_FORWARD(int, SSL_accept, (SSL* ssl), (ssl))
VS_FORWARD(int, SSL_connect, (SSL* ssl), (ssl))
VS_FORWARD(long, SSL_ctrl, (SSL* ssl, int cmd, long larg, void* parg), (ssl, cmd, larg, parg))
VS_FORWARD(void, SSL_free, (SSL* ssl), (ssl))
VS_FORWARD(int, SSL_get_error, (const SSL* s, int ret), (s, ret))
VS_FORWARD(void*, SSL_get_ex_data, (const SSL* ssl, int idx), (ssl, idx))
VS_FORWARD(int, SSL_get_ex_data_X509_STORE_CTX_idx, (void), ())
VS_FORWARD(int, SSL_get_shutdown, (const SSL* ssl), (ssl))
VS_FORWARD(SSL_verify_cb, SSL_get_verify_callback, (const SSL* s), (s))
VS_FORWARD(int, SSL_get_verify_mode, (const SSL* s), (s))
VS_FORWARD(SSL*, SSL_new, (SSL_CTX* ctx), (ctx))
VS_FORWARD(int, SSL_read, (SSL* ssl, void* buf, int num), (ssl, buf, num))
VS_FORWARD(void, SSL_set_bio, (SSL* s, BIO* rbio, BIO* wbio), (s, rbio, wbio))
VS_FORWARD(int, SSL_set_ex_data, (SSL* ssl, int idx, void* data), (ssl, idx, data))
VS_FORWARD(void, SSL_set_verify, (SSL* s, int mode, SSL_verify_cb callback), (s, mode, callback))
VS_FORWARD(int, SSL_shutdown, (SSL* s), (s))
VS_FORWARD(int, SSL_write, (SSL* ssl, const void* buf, int num), (ssl, buf, num))
VS_FORWARD(const SSL_METHOD*, TLS_client_method, (void), ())
// Named by Boost.Asio's context for its other methods (unoptimised builds keep them).
VS_FORWARD(const SSL_METHOD*, TLS_method, (void), ())
VS_FORWARD(const SSL_METHOD*, TLS_server_method, (void), ())
