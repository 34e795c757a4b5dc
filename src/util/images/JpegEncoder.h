#pragma once

#include "platform/base/Bytes.h"

#include <QString>

/// A baseline JPEG encoder: Huffman coding, 8-bit samples, no subsampling, the example tables of the standard. It
/// takes a packed bitmap (a `BITMAPINFOHEADER` directly followed by 16-bit 5-6-5, 24-bit or 32-bit rows, each padded
/// to four bytes, bottom-up for a positive height and top-down for a negative one) and writes no application segment.
class CJpegEncoder {
public:
    virtual ~CJpegEncoder() = default;

    /// False for other bit counts or a damaged bitmap, with nothing written; false too when a write failed.
    virtual bool Encode(ByteSpan dib);

protected:
    virtual bool PutByte(uint8_t byte) = 0;
    virtual bool PutBytes(ByteSpan bytes) = 0;

private:
    bool Put(ByteSpan bytes);
    void PutBits(uint32_t bits, int count);
    void FlushBits();
    void WriteHeaders(int width, int height);

    uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;
    bool m_failed = false;
};

/// Appends the stream to a byte array that the caller owns.
class CJpegEncoderMem final : public CJpegEncoder {
public:
    bool Encode(ByteSpan dib, Bytes& output);

private:
    using CJpegEncoder::Encode;
    bool PutByte(uint8_t byte) override;
    bool PutBytes(ByteSpan bytes) override;

    Bytes* m_output = nullptr;
};

/// Writes the stream to a file; a file already there is replaced only once the whole stream is written. False when
/// the file cannot be written.
class CJpegEncoderFile final : public CJpegEncoder {
public:
    explicit CJpegEncoderFile(QString path);

    bool Encode(ByteSpan dib) override;

private:
    bool PutByte(uint8_t byte) override;
    bool PutBytes(ByteSpan bytes) override;

    QString m_path;
    Bytes m_stream;
};
