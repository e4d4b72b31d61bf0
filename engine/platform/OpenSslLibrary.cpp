// OpenSSL, opened on first use: the account cipher, the embedded service's key derivation and
// TLS are never used before the first frame, and loading libcrypto and libssl binds some four
// thousand of their symbols at every start. The functions below stand in for every one the
// game's library and the program call; both link them (each its own copy, hidden, so that they
// never stand in for OpenSSL's calls to itself) and link with --as-needed, so OpenSSL is not
// loaded at start. A call without a line here would load it at start again: ProgramTest's
// loader check catches that. Depends on OpenSSL's headers, LazyLibrary.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/platform/LazyLibrary.h"

// Everything declared from here on stays inside the library or program that links this file.
#pragma GCC visibility push(hidden)
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

namespace {

// Gives the program OpenSSL's functions under their own names while the real ones are found at run
// time. Each ZORBOLT_LAZY_FUNCTION line names the accessor of the library that holds the function,
// crypto() or ssl(), then the return type, name, parameters and arguments, and last a value to use
// in place of a result. That value is one callers already check for, such as null from
// EVP_CIPHER_CTX_new, 0 from EVP_EncryptInit_ex or -1 from SSL_read, so their usual error paths
// cover a library that cannot be loaded. OPENSSL_cleanse is written by hand because it returns
// nothing and must still do its work. The two library objects are the state that all of these
// share.
engine::LazyLibrary& crypto() {
    // A local static is built when control first gets here, and threads that arrive together wait
    // for that one construction. At namespace scope it could still be unbuilt when another file's
    // static initializer makes an OpenSSL call. The name carries the major version because the
    // prototypes and types come from OpenSSL 3 headers, and the plain libcrypto.so is often
    // installed only with the development files.
    static engine::LazyLibrary library("libcrypto.so.3");
    return library;
}

// Kept apart from crypto() because the TLS functions live in a library of their own: a function
// listed under the wrong accessor would be looked up where it is not defined. Code that only
// encrypts, draws random bytes or derives keys goes through crypto() and never gets here.
engine::LazyLibrary& ssl() {
    // The major version must stay equal to the one in crypto(). libssl itself depends on
    // libcrypto, and objects cross between the two: a BIO made by BIO_new_bio_pair through
    // crypto() is handed to SSL_set_bio through ssl(). With different versions, that BIO would
    // come from another libcrypto than the one libssl works with.
    static engine::LazyLibrary library("libssl.so.3");
    return library;
}

}  // namespace

// ---- libcrypto: ciphers, random bytes, key derivation, memory BIOs, errors
ZORBOLT_LAZY_FUNCTION(crypto(), EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (), (), nullptr)
ZORBOLT_LAZY_FUNCTION(crypto(), void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * context), (context), void())
ZORBOLT_LAZY_FUNCTION(crypto(), int, EVP_CIPHER_CTX_ctrl, (EVP_CIPHER_CTX * context, int type, int arg, void* pointer),
                      (context, type, arg, pointer), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), const EVP_CIPHER*, EVP_aes_256_gcm, (), (), nullptr)
ZORBOLT_LAZY_FUNCTION(crypto(), int, EVP_EncryptInit_ex,
                      (EVP_CIPHER_CTX * context, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key,
                       const unsigned char* iv),
                      (context, cipher, engine, key, iv), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), int, EVP_EncryptUpdate,
                      (EVP_CIPHER_CTX * context, unsigned char* out, int* outLength, const unsigned char* in,
                       int inLength),
                      (context, out, outLength, in, inLength), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), int, EVP_EncryptFinal_ex, (EVP_CIPHER_CTX * context, unsigned char* out, int* length),
                      (context, out, length), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), int, EVP_DecryptInit_ex,
                      (EVP_CIPHER_CTX * context, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key,
                       const unsigned char* iv),
                      (context, cipher, engine, key, iv), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), int, EVP_DecryptUpdate,
                      (EVP_CIPHER_CTX * context, unsigned char* out, int* outLength, const unsigned char* in,
                       int inLength),
                      (context, out, outLength, in, inLength), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), int, EVP_DecryptFinal_ex, (EVP_CIPHER_CTX * context, unsigned char* out, int* length),
                      (context, out, length), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), int, RAND_bytes, (unsigned char* buffer, int count), (buffer, count), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), EVP_KDF*, EVP_KDF_fetch,
                      (OSSL_LIB_CTX * library, const char* algorithm, const char* properties),
                      (library, algorithm, properties), nullptr)
ZORBOLT_LAZY_FUNCTION(crypto(), void, EVP_KDF_free, (EVP_KDF * kdf), (kdf), void())
ZORBOLT_LAZY_FUNCTION(crypto(), EVP_KDF_CTX*, EVP_KDF_CTX_new, (EVP_KDF * kdf), (kdf), nullptr)
ZORBOLT_LAZY_FUNCTION(crypto(), void, EVP_KDF_CTX_free, (EVP_KDF_CTX * context), (context), void())
ZORBOLT_LAZY_FUNCTION(crypto(), int, EVP_KDF_derive,
                      (EVP_KDF_CTX * context, unsigned char* key, std::size_t length, const OSSL_PARAM params[]),
                      (context, key, length, params), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), OSSL_PARAM, OSSL_PARAM_construct_end, (), (), OSSL_PARAM{})
ZORBOLT_LAZY_FUNCTION(crypto(), OSSL_PARAM, OSSL_PARAM_construct_octet_string,
                      (const char* key, void* buffer, std::size_t size), (key, buffer, size), OSSL_PARAM{})
ZORBOLT_LAZY_FUNCTION(crypto(), OSSL_PARAM, OSSL_PARAM_construct_utf8_string,
                      (const char* key, char* buffer, std::size_t size), (key, buffer, size), OSSL_PARAM{})
ZORBOLT_LAZY_FUNCTION(crypto(), long, BIO_ctrl, (BIO * bio, int command, long number, void* argument),
                      (bio, command, number, argument), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), std::size_t, BIO_ctrl_pending, (BIO * bio), (bio), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), int, BIO_free, (BIO * bio), (bio), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), int, BIO_new_bio_pair,
                      (BIO * *first, std::size_t firstBuffer, BIO** second, std::size_t secondBuffer),
                      (first, firstBuffer, second, secondBuffer), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), int, BIO_read, (BIO * bio, void* data, int length), (bio, data, length), -1)
ZORBOLT_LAZY_FUNCTION(crypto(), int, BIO_write, (BIO * bio, const void* data, int length), (bio, data, length), -1)
ZORBOLT_LAZY_FUNCTION(crypto(), void, ERR_clear_error, (), (), void())
ZORBOLT_LAZY_FUNCTION(crypto(), unsigned long, ERR_get_error, (), (), 0)
ZORBOLT_LAZY_FUNCTION(crypto(), const char*, ERR_reason_error_string, (unsigned long error), (error),
                      "libcrypto cannot be loaded")

// Secrets are wiped even without the library.
extern "C" void OPENSSL_cleanse(void* pointer, std::size_t length) {
    // The lookup runs once, on the first call, and its result is kept for the rest of the process,
    // a null one included. The real function has to be reached through this pointer, since calling
    // OPENSSL_cleanse by name here would only enter this function again. The name is a string and
    // the pointer type is written out by hand, so the compiler cannot check either against the
    // header: both must follow OpenSSL's declaration.
    static const auto real = crypto().find<void (*)(void*, std::size_t)>("OPENSSL_cleanse");
    // Returning the call's void result ends the function here, so the loop below runs only when
    // there is no real function to call.
    if (real) return real(pointer, length);
    // The volatile on the bytes is what makes the wipe happen: each store then counts as a visible
    // effect that the compiler must keep. A plain memset just before a buffer is freed or goes out
    // of scope may be dropped, because nothing reads the zeros afterwards, and the secret would
    // stay in memory.
    auto* volatile bytes = static_cast<volatile unsigned char*>(pointer);
    // Clears exactly the bytes from 0 to length - 1: for a 32-byte key, bytes[0] to bytes[31].
    // With a length of 0 nothing is written, so the pointer is not followed and may then be null.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = 0;
}

// ---- libssl: the contexts and connections of TLS
ZORBOLT_LAZY_FUNCTION(ssl(), const SSL_METHOD*, TLS_method, (), (), nullptr)
ZORBOLT_LAZY_FUNCTION(ssl(), const SSL_METHOD*, TLS_client_method, (), (), nullptr)
ZORBOLT_LAZY_FUNCTION(ssl(), const SSL_METHOD*, TLS_server_method, (), (), nullptr)
ZORBOLT_LAZY_FUNCTION(ssl(), SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* method), (method), nullptr)
ZORBOLT_LAZY_FUNCTION(ssl(), void, SSL_CTX_free, (SSL_CTX * context), (context), void())
ZORBOLT_LAZY_FUNCTION(ssl(), long, SSL_CTX_ctrl, (SSL_CTX * context, int command, long number, void* argument),
                      (context, command, number, argument), 0)
ZORBOLT_LAZY_FUNCTION(ssl(), std::uint64_t, SSL_CTX_set_options, (SSL_CTX * context, std::uint64_t options),
                      (context, options), 0)
ZORBOLT_LAZY_FUNCTION(ssl(), void*, SSL_CTX_get_default_passwd_cb_userdata, (SSL_CTX * context), (context), nullptr)
ZORBOLT_LAZY_FUNCTION(ssl(), void, SSL_CTX_set_default_passwd_cb_userdata, (SSL_CTX * context, void* data),
                      (context, data), void())
ZORBOLT_LAZY_FUNCTION(ssl(), void*, SSL_CTX_get_ex_data, (const SSL_CTX* context, int index), (context, index), nullptr)
ZORBOLT_LAZY_FUNCTION(ssl(), int, SSL_CTX_set_ex_data, (SSL_CTX * context, int index, void* data),
                      (context, index, data), 0)
ZORBOLT_LAZY_FUNCTION(ssl(), int, SSL_CTX_use_PrivateKey_file, (SSL_CTX * context, const char* file, int type),
                      (context, file, type), 0)
ZORBOLT_LAZY_FUNCTION(ssl(), int, SSL_CTX_use_certificate_chain_file, (SSL_CTX * context, const char* file),
                      (context, file), 0)
ZORBOLT_LAZY_FUNCTION(ssl(), SSL*, SSL_new, (SSL_CTX * context), (context), nullptr)
ZORBOLT_LAZY_FUNCTION(ssl(), void, SSL_free, (SSL * connection), (connection), void())
ZORBOLT_LAZY_FUNCTION(ssl(), long, SSL_ctrl, (SSL * connection, int command, long number, void* argument),
                      (connection, command, number, argument), 0)
ZORBOLT_LAZY_FUNCTION(ssl(), void*, SSL_get_ex_data, (const SSL* connection, int index), (connection, index), nullptr)
ZORBOLT_LAZY_FUNCTION(ssl(), int, SSL_set_ex_data, (SSL * connection, int index, void* data),
                      (connection, index, data), 0)
ZORBOLT_LAZY_FUNCTION(ssl(), void, SSL_set_bio, (SSL * connection, BIO* in, BIO* out), (connection, in, out), void())
ZORBOLT_LAZY_FUNCTION(ssl(), int, SSL_accept, (SSL * connection), (connection), -1)
ZORBOLT_LAZY_FUNCTION(ssl(), int, SSL_connect, (SSL * connection), (connection), -1)
ZORBOLT_LAZY_FUNCTION(ssl(), int, SSL_read, (SSL * connection, void* buffer, int length), (connection, buffer, length),
                      -1)
ZORBOLT_LAZY_FUNCTION(ssl(), int, SSL_write, (SSL * connection, const void* buffer, int length),
                      (connection, buffer, length), -1)
ZORBOLT_LAZY_FUNCTION(ssl(), int, SSL_shutdown, (SSL * connection), (connection), -1)
ZORBOLT_LAZY_FUNCTION(ssl(), int, SSL_get_shutdown, (const SSL* connection), (connection), 0)
ZORBOLT_LAZY_FUNCTION(ssl(), int, SSL_get_error, (const SSL* connection, int result), (connection, result),
                      SSL_ERROR_SSL)

#pragma GCC visibility pop
