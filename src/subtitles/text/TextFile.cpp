#include "subtitles/text/TextFile.h"

#include "platform/base/CodePage.h"
#include "platform/base/File.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStringEncoder>
#include <QThread>
#include <QTimer>

namespace {

/// Keeps a film that is mistaken for text out of memory.
constexpr int64_t kLargestFile = 256 << 20;
constexpr int kDownloadSilenceMs = 15'000;

std::string_view ByteOrderMark(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return "\xEF\xBB\xBF";
    case TextEncoding::Utf16LE:
        return "\xFF\xFE";
    case TextEncoding::Utf16BE:
        return "\xFE\xFF";
    default:
        return "";
    }
}

QByteArray Encode(QString text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Utf16LE:
        return QStringEncoder(QStringEncoder::Utf16LE)(text);
    case TextEncoding::Utf16BE:
        return QStringEncoder(QStringEncoder::Utf16BE)(text);
    case TextEncoding::Ansi:
        return EncodeText(text, AnsiCodePage());
    default:
        return text.toLatin1();
    }
}

/// Cuts to `limit` bytes, and further so that UTF-8 stays valid.
void CutAtCharacter(QByteArray& text, qsizetype limit)
{
    constexpr qsizetype kMostTrailBytes = 3;
    qsizetype size = limit;
    while (size > 0 && size < text.size() && limit - size < kMostTrailBytes && (text[size] & 0xC0) == 0x80)
        --size;
    text.truncate(size);
}

std::optional<Bytes> Download(const QUrl& url, qsizetype limit, std::chrono::milliseconds wholeTime)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(kDownloadSilenceMs);
    const std::unique_ptr<QNetworkReply> reply(network.get(request));

    QByteArray body;
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > limit)
            loop.quit();
    });
    // A server that trickles its reply ends it here, as if it had closed the connection.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(wholeTime);
    loop.exec();
    body += reply->readAll();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status / 100 != 2)
        return std::nullopt;
    CutAtCharacter(body, limit);
    return ToBytes(AsBytes(body));
}

} // namespace

CTextFile::CTextFile(TextEncoding unmarkedEncoding) : m_unmarkedEncoding(unmarkedEncoding), m_encoding(unmarkedEncoding)
{}

CTextFile::~CTextFile()
{
    Close();
}

bool CTextFile::Open(const QString& path)
{
    auto contents = ReadWholeFile(path, kLargestFile);
    if (!contents)
        return false;
    OpenBytes(*std::move(contents), path);
    return true;
}

void CTextFile::OpenBytes(Bytes contents, const QString& path)
{
    m_contents = std::move(contents);
    m_path = path;
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        if (AsText(m_contents).starts_with(ByteOrderMark(encoding))) {
            m_encoding = encoding;
            m_position = ByteOrderMark(encoding).size();
            return;
        }
    }
    m_position = 0;
    const CodePage page = m_detect ? UnmarkedCodePage(m_contents) : AnsiCodePage();
    if (page == CodePage::Utf16LE || page == CodePage::Utf16BE) {
        m_encoding = page == CodePage::Utf16LE ? TextEncoding::Utf16LE : TextEncoding::Utf16BE;
    } else if (page != AnsiCodePage()) {
        // Read as UTF-8 from here on; positions are in those bytes.
        if (page != CodePage::Utf8)
            m_contents = ToBytes(AsBytes(DecodeText(m_contents, page).toUtf8()));
        m_encoding = TextEncoding::Utf8;
    } else {
        m_encoding = IsValidUtf8(m_contents) ? TextEncoding::Utf8 : m_unmarkedEncoding;
    }
}

void CTextFile::Seek(size_t position)
{
    m_position = std::min(position, m_contents.size());
}

std::optional<QString> CTextFile::ReadString()
{
    const bool wide = m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE;
    if (m_contents.size() - m_position < (wide ? sizeof(char16_t) : 1))
        return std::nullopt;
    QString line = wide ? ReadUtf16Line() : ReadByteLine();
    line.remove(u'\r');
    return line;
}

QString CTextFile::ReadByteLine()
{
    const std::string_view rest = AsText(m_contents).substr(m_position);
    const ByteSpan line = AsBytes(rest.substr(0, rest.find('\n')));
    Seek(m_position + line.size() + 1);
    if (m_encoding == TextEncoding::Plain)
        return QString::fromLatin1(QByteArrayView(line));
    return DecodeText(line, m_encoding == TextEncoding::Utf8 ? CodePage::Utf8 : AnsiCodePage());
}

QString CTextFile::ReadUtf16Line()
{
    const size_t high = m_encoding == TextEncoding::Utf16LE ? 1 : 0;
    QString line;
    while (m_contents.size() - m_position >= sizeof(char16_t)) {
        const auto unit = char16_t(m_contents[m_position + high] << 8 | m_contents[m_position + 1 - high]);
        m_position += sizeof(char16_t);
        if (unit == u'\n')
            break;
        line += unit;
    }
    return line;
}

bool CTextFile::Save(const QString& path, TextEncoding encoding)
{
    Close();
    auto output = std::make_unique<QSaveFile>(path);
    if (!output->open(QIODevice::WriteOnly))
        return false;
    output->write(ToByteArray(AsBytes(ByteOrderMark(encoding))));
    m_output = std::move(output);
    m_path = path;
    m_encoding = encoding;
    return true;
}

void CTextFile::WriteString(QString text)
{
    if (m_output)
        m_output->write(Encode(text.replace(u'\n', QStringLiteral("\r\n")), m_encoding));
}

bool CTextFile::Close()
{
    const auto output = std::move(m_output);
    return output && output->commit();
}

bool CWebTextFile::Open(const QString& pathOrUrl)
{
    if (!pathOrUrl.startsWith(u"http://", Qt::CaseInsensitive))
        return CTextFile::Open(pathOrUrl);

    // On a thread of its own, so that the caller's events are not dispatched in the middle of this call.
    std::optional<Bytes> contents;
    const std::unique_ptr<QThread> thread(
        QThread::create([&] { contents = Download(pathOrUrl, m_downloadLimit, m_downloadTime); }));
    thread->start();
    thread->wait();
    if (!contents)
        return false;
    OpenBytes(*std::move(contents), pathOrUrl);
    return true;
}
