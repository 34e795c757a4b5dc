#pragma once

#include "platform/base/Bytes.h"

#include <QString>

#include <optional>

/// The results of `CPngWriter::Run`, by their numbers.
enum class PngWriteResult {
    Success = 0,
    UnknownError = 1,
    IncompatibleLibrary = 2,
    OutOfMemory = 3,
    UnsupportedImage = 4,
    LibraryError = 5,
    InvalidBmp = 6,
    InvalidPng = 7,
    ReadFailed = 8,
    WriteFailed = 9,
};

/// Why a run failed, and the text that says so; empty for the result's own.
struct WriteFailure {
    PngWriteResult result;
    QString text;
};

/// Writes a device-independent bitmap as a PNG file: 1, 4 and 8 bits with a palette (also run-length coded), 16 bits
/// as 5-5-5 or 5-6-5, 24 and 32 bits; a 12-byte core header or an info header of 40 bytes or more.
class CPngWriter {
public:
    /// The header and the colour table, and then the rows unless `pixels` holds them.
    void SetDib(ByteSpan dib, std::optional<ByteSpan> pixels = std::nullopt);
    void SetFileName(const QString& path) { m_path = path; }
    void SetGamma(bool write, double gamma);
    void SetKeepAlpha(bool keep) { m_keepAlpha = keep; }
    void SetInterlace(bool interlace) { m_interlace = interlace; }

    /// Replaces the file only when the whole image was written.
    PngWriteResult Run();
    /// What went wrong in the last run; empty after a success.
    QString Error() const { return m_error; }

    static QString DefaultText(PngWriteResult result);

private:
    PngWriteResult Fail(PngWriteResult result, const QString& text);
    PngWriteResult Fail(const WriteFailure& failure);

    ByteSpan m_dib;
    std::optional<ByteSpan> m_pixels;
    QString m_path;
    bool m_writeGamma = true;
    double m_gamma = 0.45455;
    bool m_keepAlpha = false;
    bool m_interlace = false;
    QString m_error;
};
