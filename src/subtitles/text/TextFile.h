#pragma once

#include "platform/base/Bytes.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QSaveFile;

/// The numbers are stored in settings and shown in lists in this order.
enum class TextEncoding {
    Plain, ///< Bytes of no stated code page, each as one UTF-16 unit.
    Utf8,
    Utf16LE,
    Utf16BE,
    Ansi, ///< Converted from and to the ANSI code page.
};

/// A text file that is read line by line, or written, in one encoding.
class CTextFile {
public:
    /// `unmarkedEncoding` is for files that have no byte-order mark and are not valid UTF-8.
    explicit CTextFile(TextEncoding unmarkedEncoding = TextEncoding::Plain);
    virtual ~CTextFile();

    /// Unless `detect` is false, a file without a mark that is not valid UTF-8 is read in the code page that
    /// `UnmarkedCodePage` finds for it, where that is another than ANSI. For a caller that names the code page itself.
    void DetectCodePage(bool detect) { m_detect = detect; }

    virtual bool Open(const QString& path);
    /// Reads `contents` as the file named `path`.
    void OpenBytes(Bytes contents, const QString& path = {});
    /// The next line, without its end and without carriage returns; nothing at the end of the file.
    std::optional<QString> ReadString();
    /// In bytes.
    size_t GetPosition() const { return m_position; }
    void Seek(size_t position);

    /// Begins a file with the mark of its encoding. It takes the place of `path` when it is closed.
    bool Save(const QString& path, TextEncoding encoding);
    /// Line feeds are written as CR LF.
    void WriteString(QString text);
    /// Ends writing, as the destructor does. False when not everything was written: the former file is then intact.
    bool Close();

    TextEncoding GetTextEncoding() const { return m_encoding; }
    /// For the lines still to be read.
    void SetTextEncoding(TextEncoding encoding) { m_encoding = encoding; }
    /// Whether lines are real UTF-16, and not code-page bytes.
    bool IsUnicodeText() const { return m_encoding != TextEncoding::Plain; }
    const QString& GetFilePath() const { return m_path; }

private:
    QString ReadByteLine();
    QString ReadUtf16Line();

    TextEncoding m_unmarkedEncoding;
    TextEncoding m_encoding;
    bool m_detect = true;
    QString m_path;
    Bytes m_contents;
    size_t m_position = 0;
    std::unique_ptr<QSaveFile> m_output;
};

/// A text file that may also be named by an http address.
class CWebTextFile : public CTextFile {
public:
    static constexpr qsizetype kUsualDownloadLimit = 1024 * 1024;

    /// A download takes at most this long; what has come by then is the text.
    static constexpr std::chrono::milliseconds kUsualDownloadTime{10'000};

    explicit CWebTextFile(qsizetype downloadLimit = kUsualDownloadLimit,
                          std::chrono::milliseconds downloadTime = kUsualDownloadTime)
        : m_downloadLimit(downloadLimit), m_downloadTime(downloadTime)
    {}

    /// Waits for a download, which is kept in memory and cut at the limit and the time. No events are handled
    /// meanwhile.
    bool Open(const QString& pathOrUrl) override;

private:
    qsizetype m_downloadLimit;
    std::chrono::milliseconds m_downloadTime;
};
