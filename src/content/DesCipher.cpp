/*
 * Runs both directions through one routine that derives the key from the pass string and
 * overwrites the buffer with the result, so unscrambling needs the same pass string.
 */
#include "content/DesCipher.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

namespace {

constexpr int kBlockBytes = 8;

// The values are those that OpenSSL takes for its direction argument.
enum Direction { Decrypt = 0, Encrypt = 1 };

HRESULT RunDes(const QString& pass, MutableByteSpan buffer, Direction direction)
{
    // 21 bytes give 16 to process, and the last 5 stay untouched.
    const size_t length = buffer.size() - buffer.size() % kBlockBytes;
    if (length == 0)
        return S_OK;
    if (length > size_t(std::numeric_limits<int>::max()))
        return E_INVALIDARG;

    // Triple DES with one key is DES, which OpenSSL has under its own name only in an optional provider.
    const QByteArray key =
        QCryptographicHash::hash(pass.toUtf8(), QCryptographicHash::Sha256).left(kBlockBytes).repeated(3);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(),
                                                                                 EVP_CIPHER_CTX_free);
    int written = 0;
    // Initialising resets the context, so padding is switched off after it; with padding on,
    // decryption would hold back the last block for a final call.
    const bool done = EVP_CipherInit(cipher.get(), EVP_des_ede3_ecb(), AsBytes(key).data(), nullptr, direction) &&
                      EVP_CIPHER_CTX_set_padding(cipher.get(), 0) &&
                      EVP_CipherUpdate(cipher.get(), buffer.data(), &written, buffer.data(), int(length));
    return done ? S_OK : E_FAIL;
}

} // namespace

HRESULT CDesCipher::Scramble(const QString& pass, MutableByteSpan buffer)
{
    return RunDes(pass, buffer, Encrypt);
}

HRESULT CDesCipher::Unscramble(const QString& pass, MutableByteSpan buffer)
{
    return RunDes(pass, buffer, Decrypt);
}
