#include "apps/orvid/app/ContentType.h"

#include "platform/base/CodePage.h"
#include "platform/base/File.h"
#include "subtitles/text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace {

constexpr qsizetype kSniffBytes = 256;
constexpr qsizetype kLocalSniffBytes = 10240;

const QString kRealAudio = QStringLiteral("audio/x-pn-realaudio");
const QString kAsf = QStringLiteral("video/x-ms-asf");
const QString kPls = QStringLiteral("audio/x-scpls");
const QString kM3u = QStringLiteral("audio/x-mpegurl");

/// What a probe has read of a body.
struct Body {
    QByteArray bytes;
    bool cut = false; ///< The limit ended it, so its last entry may be half.
};

/// The type that the first bytes show, if they show one.
QString SniffedType(const QByteArray& body, bool remote)
{
    if (remote && body.size() >= 8) {
        if (body.startsWith(".ra") || body.startsWith(".RMF"))
            return kRealAudio;
        if (body.startsWith(QByteArray::fromHex("3026b275")))
            return "video/x-ms-wmv";
        if (body.mid(4, 4) == "moov")
            return "video/quicktime";
    }
    if (body.size() >= 4) {
        if (body.startsWith(".ra"))
            return kRealAudio;
        if (body.startsWith("FWS"))
            return "application/x-shockwave-flash";
    }
    return {};
}

QString TypeOfExtension(const QString& path)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {".asx", "video/x-ms-asf"},
        {".pls", "audio/x-scpls"},
        {".m3u", "audio/x-mpegurl"},
        {".qtl", "application/x-quicktimeplayer"},
        {".orvpl", "application/x-orv-playlist"},
    };
    const QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
    for (const auto& [suffix, type] : kTypes) {
        if (extension == QLatin1String(suffix))
            return QString::fromLatin1(type);
    }
    return {};
}

/// The captured texts of the type's pattern, in order. An .m3u list is read line by line, skipping comments.
QStringList EntriesOf(const QString& type, const QString& text)
{
    QStringList found;
    if (type == kM3u) {
        for (const QString& line : text.split(u'\n')) {
            const QString entry = line.trimmed();
            if (!entry.isEmpty() && !entry.startsWith(u'#'))
                found.append(entry);
        }
        return found;
    }
    QString pattern;
    if (type == kAsf)
        pattern = R"(([a-zA-Z]+://[^\n">]*))";
    else if (type == kPls)
        pattern = R"(file\d+[ \t]*=[ \t]*"*([^\n"]+))";
    else if (type == kRealAudio)
        pattern = R"((rtsp://[^\n]+))";
    else
        return found;
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    for (auto matches = expression.globalMatch(text); matches.hasNext();) {
        const QString entry = matches.next().captured(1).trimmed();
        if (!entry.isEmpty())
            found.append(entry);
    }
    return found;
}

/// The type without its parameters, such as "; charset=utf-8".
QString BaseType(const QString& type)
{
    return type.section(u';', 0, 0).trimmed().toLower();
}

/// The types whose bodies name further media.
bool IsListType(const QString& type)
{
    const QString base = BaseType(type);
    return base == kAsf || base == kPls || base == kM3u || base == kRealAudio;
}

/// Blanks and control characters, which would end the request line or start a header, are escaped.
QByteArray RequestTarget(const QUrl& url)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray safe;
    for (const char c : target) {
        if (uint8_t(c) <= 0x20 || c == 0x7F)
            safe += '%' + QByteArray::number(uint8_t(c), 16).rightJustified(2, '0').toUpper();
        else
            safe += c;
    }
    return safe;
}

QByteArray HostField(const QUrl& url)
{
    const int port = url.port(80);
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    return port == 80 ? host : host + ':' + QByteArray::number(port);
}

using Clock = std::chrono::steady_clock;

class HttpExchange {
public:
    HttpExchange(const ProbeLimits& limits, Clock::time_point deadline) : m_limits(limits), m_deadline(deadline) {}

    /// False when the request could not be made; the answer is then empty.
    bool Request(const QUrl& url)
    {
        const std::optional<ProxyTarget> proxy = UserProxyFor(url.host());
        if (proxy)
            m_socket.connectToHost(proxy->host, quint16(proxy->port ? proxy->port : 80));
        else
            m_socket.connectToHost(url.host(), quint16(url.port(80)));
        if (!m_socket.waitForConnected(Wait()) || m_socket.state() != QAbstractSocket::ConnectedState)
            return false;
        const QByteArray target = proxy ? "http://" + HostField(url) + RequestTarget(url) : RequestTarget(url);
        const QByteArray request =
            "GET " + target + " HTTP/1.0\r\nUser-Agent: Melodra\r\nHost: " + HostField(url) + "\r\nAccept: */*\r\n\r\n";
        m_socket.write(request);
        while (m_socket.bytesToWrite() > 0) {
            if (Wait() == 0 || !m_socket.waitForBytesWritten(Wait()))
                return false;
        }
        return true;
    }

    /// The header's lines, and the start of the body after them. A header that passes the limit ends the answer.
    QByteArray ReadHeader()
    {
        QByteArray received;
        qsizetype end = -1;
        while ((end = received.indexOf("\r\n\r\n")) < 0 && received.size() <= m_limits.headerBytes) {
            const QByteArray piece = Receive();
            if (piece.isEmpty())
                return received;
            received += piece;
        }
        if (end < 0)
            return {};
        m_body.bytes = received.mid(end + 4);
        return received.left(end);
    }

    /// Reads on while the body is shorter than `size`. A body that passes the playlist limit is cut there.
    void ReadBodyTo(qsizetype size)
    {
        // One byte past the limit tells a list that fits from one that goes on.
        while (m_body.bytes.size() < std::min(size, m_limits.playlistBytes + 1)) {
            const QByteArray piece = Receive();
            if (piece.isEmpty())
                break;
            m_body.bytes += piece;
        }
        if (m_body.bytes.size() > m_limits.playlistBytes) {
            m_body.bytes.truncate(m_limits.playlistBytes);
            m_body.cut = true;
        }
    }

    Body& TakeBody() { return m_body; }

private:
    /// The wait for one step, in milliseconds: what is left of the probe's time when that is less. 0 once it is over.
    int Wait() const
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now());
        return int(std::clamp<int64_t>(std::min(left, m_limits.wait).count(), 0, INT_MAX));
    }

    /// An empty piece when the connection ends, fails or is silent for too long, or the probe's time is over.
    QByteArray Receive()
    {
        const int wait = Wait();
        if (wait == 0 || (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(wait)))
            return {};
        return m_socket.read(16 * 1024);
    }

    const ProbeLimits& m_limits;
    const Clock::time_point m_deadline;
    QTcpSocket m_socket;
    Body m_body;
};

bool SameResource(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.path().compare(b.path(), Qt::CaseInsensitive) == 0;
}

/// The schemes that a remote list may name: a server must never make the player open local files or devices.
bool IsNetworkScheme(const QString& scheme)
{
    static const QStringList kSchemes{"http", "https", "ftp", "mms", "mmsh", "mmst", "rtsp", "rtmp", "pnm"};
    return kSchemes.contains(scheme.toLower());
}

void CollectFromUrl(const QUrl& source, const QString& type, const Body& body, QStringList& entries)
{
    QString text = DecodeUnmarkedText(AsBytes(body.bytes));
    if (body.cut)
        text.truncate(text.lastIndexOf(u'\n') + 1);
    for (const QString& entry : EntriesOf(type, text)) {
        if (entry.compare("asf path", Qt::CaseInsensitive) == 0)
            continue;
        const QUrl resolved = source.resolved(QUrl(entry));
        if (!resolved.isValid() || !IsNetworkScheme(resolved.scheme()) || resolved.host().isEmpty())
            continue;
        if (SameResource(resolved, source)) {
            entries.clear();
            break;
        }
        entries.append(resolved.toString(QUrl::FullyEncoded));
    }
}

/// A name in a local list: an address or absolute path as it is, else a name beside the list.
QString LocalEntry(const QString& folder, const QString& entry)
{
    static const QRegularExpression kDrivePath(R"(^[A-Za-z]:[\\/])");
    if (entry.contains(u"://") || entry.startsWith(u'/') || entry.startsWith(u"\\\\") ||
        kDrivePath.match(entry).hasMatch())
        return entry;
    return QDir::cleanPath(folder + u'/' + QString(entry).replace(u'\\', u'/'));
}

void CollectFromFile(const QString& path, const QString& type, QStringList& entries)
{
    CTextFile file(TextEncoding::Ansi);
    if (!file.Open(path))
        return;
    QString text;
    while (const auto line = file.ReadString())
        text += *line + u'\n';
    const QString folder = QFileInfo(path).absolutePath();
    for (const QString& entry : EntriesOf(type, text)) {
        if (entry.compare("asf path", Qt::CaseInsensitive) == 0 || entry.startsWith("EXTM3U"))
            continue;
        const QString resolved = LocalEntry(folder, entry);
        if (resolved != QFileInfo(path).absoluteFilePath())
            entries.append(resolved);
    }
}

/// One probe of an address and the redirects it leads to: its bounds and what is used of them.
struct UrlProbe {
    const ProbeLimits& limits;
    Clock::time_point deadline;
    int redirects = 0;
};

QString ProbeUrl(const QString& name, QStringList* entries, UrlProbe& probe);

/// Follows a Location: relative ones against the answering address, never into local files, and only so often.
QString FollowRedirect(const QUrl& from, const QString& location, QStringList* entries, UrlProbe& probe)
{
    const QUrl target = from.resolved(QUrl(location));
    const QString scheme = target.scheme().toLower();
    if (probe.redirects >= probe.limits.redirects || !target.isValid() || target.host().isEmpty() ||
        (scheme != "http" && scheme != "mms" && scheme != "pnm"))
        return {};
    ++probe.redirects;
    return ProbeUrl(target.toString(QUrl::FullyEncoded), entries, probe);
}

QString ProbeUrl(const QString& name, QStringList* entries, UrlProbe& probe)
{
    const ProbeLimits& limits = probe.limits;
    const QUrl url(name);
    const QString scheme = url.scheme().toLower();
    if (scheme == "pnm")
        return kRealAudio;
    if (scheme == "mms")
        return kAsf;
    if (scheme != "http" || url.host().isEmpty())
        return {};

    QString type;
    HttpExchange exchange(limits, probe.deadline);
    if (exchange.Request(url)) {
        const QByteArray header = exchange.ReadHeader();
        for (const QByteArray& rawLine : header.split('\n')) {
            const QByteArray line = rawLine.trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray field = line.left(colon).trimmed().toLower();
            const QString value = QString::fromLatin1(line.mid(colon + 1).trimmed());
            if (value.isEmpty())
                continue;
            if (field == "location")
                return FollowRedirect(url, value, entries, probe);
            if (field == "content-type")
                type = value;
        }
        exchange.ReadBodyTo(kSniffBytes);
        if (const QString sniffed = SniffedType(exchange.TakeBody().bytes, true); !sniffed.isEmpty())
            return sniffed;
        if (entries && IsListType(type))
            exchange.ReadBodyTo(limits.playlistBytes + 1);
    }
    const Body& body = exchange.TakeBody();
    if (const QString sniffed = SniffedType(body.bytes, false); !sniffed.isEmpty())
        return sniffed;
    if (entries && IsListType(type) && !body.bytes.isEmpty())
        CollectFromUrl(url, BaseType(type), body, *entries);
    return type;
}

QString ProbeFile(const QString& path, QStringList* entries)
{
    const QString type = TypeOfExtension(path);
    // Only what can be read at once is looked into: a named pipe or a terminal would hold up the caller, often the
    // window, until something writes to it.
    QByteArray body;
    if (const auto file = OpenFileForReading(path)) {
        Bytes start(kLocalSniffBytes);
        if (const auto count = (*file)->ReadAt(0, start))
            body = QByteArray(reinterpret_cast<const char*>(start.data()), qsizetype(*count));
    }
    if (const QString sniffed = SniffedType(body, false); !sniffed.isEmpty())
        return sniffed;
    if (entries && !type.isEmpty() && !body.isEmpty())
        CollectFromFile(path, type, *entries);
    return type;
}

} // namespace

ProxyTarget ParseProxyServer(const QString& text)
{
    // Pieces such as "http=host:port" name a proxy for each scheme; a lone "host:port" serves all.
    QString server = text.trimmed();
    const QStringList pieces = server.split(u';', Qt::SkipEmptyParts);
    if (std::ranges::any_of(pieces, [](const QString& piece) { return piece.contains(u'='); })) {
        server.clear();
        for (const QString& piece : pieces) {
            const qsizetype equals = piece.indexOf(u'=');
            if (equals >= 0 && piece.left(equals).trimmed().compare("http", Qt::CaseInsensitive) == 0 &&
                !piece.mid(equals + 1).trimmed().isEmpty()) {
                server = piece.mid(equals + 1).trimmed();
                break;
            }
        }
    } else if (!pieces.isEmpty()) {
        server = pieces.front().trimmed();
    }
    if (server.contains(u"://"))
        server = server.section(QStringLiteral("://"), 1);
    server = server.section(u'/', 0, 0);
    const QStringList parts = server.split(u':');
    ProxyTarget proxy;
    proxy.host = parts.front().trimmed();
    if (parts.size() > 1)
        proxy.port = parts.back().trimmed().toInt();
    return proxy;
}

std::optional<ProxyTarget> UserProxyFor(const QString& host)
{
    QString setting = qEnvironmentVariable("http_proxy");
    if (setting.isEmpty())
        setting = qEnvironmentVariable("HTTP_PROXY");
    if (setting.isEmpty())
        return std::nullopt;
    QString exempt = qEnvironmentVariable("no_proxy");
    if (exempt.isEmpty())
        exempt = qEnvironmentVariable("NO_PROXY");
    for (const QString& rawPattern : exempt.split(u',', Qt::SkipEmptyParts)) {
        const QString pattern = rawPattern.trimmed();
        if (pattern == "*" || host.compare(pattern, Qt::CaseInsensitive) == 0 ||
            (pattern.startsWith(u'.') ? host.endsWith(pattern, Qt::CaseInsensitive)
                                      : host.endsWith(u'.' + pattern, Qt::CaseInsensitive)))
            return std::nullopt;
    }
    ProxyTarget proxy = ParseProxyServer(setting);
    if (proxy.host.isEmpty())
        return std::nullopt;
    return proxy;
}

QString GetContentType(const QString& name, QStringList* entries, const ProbeLimits& limits)
{
    if (name.isEmpty())
        return {};
    if (!name.contains(u"://"))
        return ProbeFile(name, entries);
    const auto now = Clock::now();
    const Clock::time_point ownDeadline =
        limits.total >= Clock::time_point::max() - now ? Clock::time_point::max() : now + limits.total;
    UrlProbe probe{limits, std::min(ownDeadline, limits.deadline)};
    return ProbeUrl(name, entries, probe);
}
