#pragma once

#include "platform/base/Bytes.h"
#include "platform/base/Result.h"

/// The content scrambler: DES on each whole block of 8 bytes, in place; a remainder stays as it is. The key is the
/// first 8 bytes of the SHA-256 of the pass string. It keeps content from casual copying and is no secure cipher.
class CDesCipher {
public:
    static HRESULT Scramble(const QString& pass, MutableByteSpan buffer);
    static HRESULT Unscramble(const QString& pass, MutableByteSpan buffer);
};
