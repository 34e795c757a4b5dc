// The cipher functions that the packages need, each calling the library's own, which is opened at the first call into
// it rather than with every program that links this library. A function that the program comes to call is added
// here, or the program does not link.

#include "platform/base/DeferredLibrary.h"

#include <openssl/err.h>
#include <openssl/evp.h>

static_assert(OPENSSL_VERSION_MAJOR == 3, "the library's name follows its major version");

namespace {

constinit DeferredLibrary crypto{"libcrypto.so.3"};

} // namespace

DEFERRED_FUNCTION(crypto, ERR_reason_error_string, (unsigned long error), (error))
DEFERRED_FUNCTION(crypto, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * context), (context))
DEFERRED_FUNCTION(crypto, EVP_CIPHER_CTX_new, (), ())
DEFERRED_FUNCTION(crypto, EVP_CIPHER_CTX_set_padding, (EVP_CIPHER_CTX * context, int padding), (context, padding))
DEFERRED_FUNCTION(crypto, EVP_CipherInit,
                  (EVP_CIPHER_CTX * context, const EVP_CIPHER* cipher, const unsigned char* key,
                   const unsigned char* vector, int encrypting),
                  (context, cipher, key, vector, encrypting))
DEFERRED_FUNCTION(crypto, EVP_CipherUpdate,
                  (EVP_CIPHER_CTX * context, unsigned char* out, int* outSize, const unsigned char* in, int inSize),
                  (context, out, outSize, in, inSize))
DEFERRED_FUNCTION(crypto, EVP_des_ede3_ecb, (), ())
