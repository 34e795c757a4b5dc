#include "webserver/WebServer.h"

#include "platform/ui/UiString.h"
#include "settings/Settings.h"
#include "util/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <array>

QByteArray BuiltInResource(const QString& name);
bool IsBuiltInDownload(const QByteArray& requestPath);

namespace {

/// Files of the web root above this size are not served.
constexpr qint64 kLargestServedFile = 64 * 1024 * 1024;

constexpr const char* kNoCache = "Expires: Thu, 19 Nov 1981 08:52:00 GMT\r\n"
                                 "Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\n"
                                 "Pragma: no-cache\r\n";

struct PageRoute {
    const char* path;
    CWebClientSocket::PageHandler handler;
};

constexpr PageRoute kPageHandlers[] = {
    {"/", &CWebClientSocket::ServeIndex},
    {"/index.html", &CWebClientSocket::ServeIndex},
    {"/browser.html", &CWebClientSocket::ServeBrowser},
    {"/controls.html", &CWebClientSocket::ServeControls},
    {"/command.html", &CWebClientSocket::ServeCommand},
    {"/status.html", &CWebClientSocket::ServeStatus},
    {"/player.html", &CWebClientSocket::ServePlayer},
    {"/snapshot.jpg", &CWebClientSocket::ServeSnapshot},
    {"/404.html", &CWebClientSocket::ServeNotFound},
    {"/convres.html", &CWebClientSocket::ServeConvRes},
};

struct PageText {
    const char* placeholder;
    UiString text;
};

/// The words of the built-in pages, in the interface language.
const PageText kPageTexts[] = {
    {"[t-controls]", {"Controls", "控制", "控制"}},
    {"[t-picture]", {"Picture", "画面", "畫面"}},
    {"[t-files]", {"Files", "文件", "檔案"}},
    {"[t-commands]", {"Commands", "命令", "命令"}},
    {"[t-send]", {"Send", "发送", "傳送"}},
    {"[t-goto]", {"Go to (h:mm:ss)", "跳到 (时:分:秒)", "跳到 (時:分:秒)"}},
    {"[t-go]", {"Go", "跳转", "跳轉"}},
    {"[t-notfound]", {"Not found", "找不到", "找不到"}},
    {"[t-nothing]", {"There is nothing at this address.", "这个地址没有内容。", "這個位址沒有內容。"}},
    {"[t-back]", {"Back to the start", "回到首页", "回到首頁"}},
    {"[t-previous]", {"Previous", "上一个", "上一個"}},
    {"[t-slower]", {"Slower", "减速", "減速"}},
    {"[t-play]", {"Play", "播放", "播放"}},
    {"[t-pause]", {"Pause", "暂停", "暫停"}},
    {"[t-stop]", {"Stop", "停止", "停止"}},
    {"[t-step]", {"Frame step", "逐帧", "逐格"}},
    {"[t-faster]", {"Faster", "加速", "加速"}},
    {"[t-next]", {"Next", "下一个", "下一個"}},
    {"[t-mute]", {"Mute", "静音", "靜音"}},
};

QByteArray PageLanguage()
{
    switch (CurrentUiLanguage()) {
    case UiLanguage::SimplifiedChinese:
        return "zh-CN";
    case UiLanguage::TraditionalChinese:
        return "zh-TW";
    default:
        return "en";
    }
}

CWebClientSocket::PageHandler FindPageHandler(const QByteArray& path)
{
    for (const auto& route : kPageHandlers)
        if (path == route.path)
            return route.handler;
    return nullptr;
}

/// From the last '.' that is followed by neither a separator nor a blank, lowered, with its dot.
QString ExtensionOf(const QByteArray& path)
{
    const qsizetype dot = path.lastIndexOf('.');
    if (dot < 0)
        return {};
    const QByteArray extension = path.mid(dot);
    if (extension.contains('/') || extension.contains('\\') || extension.contains(' '))
        return {};
    return QString::fromLatin1(extension).toLower();
}

bool AcceptsGzip(const WebRequest& request)
{
    const auto found = request.headers.find("accept-encoding");
    if (found == request.headers.end())
        return false;
    for (const QByteArray& piece : found->second.toLower().split(','))
        if (piece.trimmed() == "gzip")
            return true;
    return false;
}

/// The body as one gzip member at level 9; empty when zlib fails. Fed in pieces, since zlib counts in 32 bits.
std::optional<QByteArray> Gzip(const QByteArray& body)
{
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    QByteArray out;
    std::array<char, 64 * 1024> buffer;
    int result = Z_OK;
    for (qsizetype done = 0; result == Z_OK;) {
        const qsizetype piece = std::min(kPiece, body.size() - done);
        const int flush = done + piece == body.size() ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData() + done));
        stream.avail_in = uInt(piece);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            result = deflate(&stream, flush);
            out.append(buffer.data(), qsizetype(buffer.size() - stream.avail_out));
        } while (result == Z_OK && stream.avail_out == 0);
        done += piece - qsizetype(stream.avail_in);
        if (result == Z_BUF_ERROR && flush == Z_NO_FLUSH)
            result = Z_OK;
    }
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

void AppendMap(QByteArray& dump, const char* label, const TextMap& map)
{
    for (const auto& [name, value] : map)
        dump += label + QByteArray("[") + HtmlEscape(name) + "] = " + HtmlEscape(value) + "<br>\r\n";
}

QByteArray DebugDump(const WebRequest& request)
{
    QByteArray dump = "<hr>\r\n";
    AppendMap(dump, "HEADER", request.headers);
    dump += "cmd: " + HtmlEscape(request.method) + "<br>\r\n";
    dump += "path: " + HtmlEscape(request.path) + "<br>\r\n";
    dump += "ver: " + HtmlEscape(request.version) + "<br>\r\n";
    AppendMap(dump, "GET", request.getVars);
    AppendMap(dump, "POST", request.postVars);
    AppendMap(dump, "COOKIE", request.cookies);
    AppendMap(dump, "REQUEST", request.requestVars);
    return dump;
}

/// Where a page handler's `redir` variable sends the browser once the handler has done its work: the query's before
/// the form's, and the start page for an empty one.
std::optional<QByteArray> RedirectTarget(const WebRequest& request)
{
    for (const TextMap* vars : {&request.getVars, &request.postVars})
        if (const auto found = vars->find("redir"); found != vars->end())
            return found->second.isEmpty() ? QByteArray("/") : found->second;
    return std::nullopt;
}

/// Whether a redirect's target stays on this server: a path, absolute or relative, with no scheme and no host. A
/// browser reads a backslash as a slash, so "/\\elsewhere" would name a host too.
bool IsWithinServer(const QByteArray& target)
{
    if (!IsHeaderSafe(target) || target.contains('\\') || target.startsWith("//"))
        return false;
    const qsizetype colon = target.indexOf(':');
    if (colon < 0)
        return true;
    for (const char end : {'/', '?', '#'})
        if (const qsizetype at = target.indexOf(end); at >= 0 && at < colon)
            return true;
    return false;
}

/// A page handler's reply is HTML unless the handler said otherwise; one that asks for a redirect is sent as that
/// alone, and refused when the target would break the header or lead off the server.
CWebServer::BodyFound FinishHandledPage(const WebRequest& request, WebReply& reply)
{
    if (reply.contentType.isEmpty())
        reply.contentType = "text/html";
    const std::optional<QByteArray> target = RedirectTarget(request);
    if (!target || reply.forbidden)
        return CWebServer::BodyFound::Yes;
    reply.header = IsWithinServer(*target) ? "HTTP/1.0 302 Found\r\nLocation: " + *target + "\r\n"
                                           : QByteArray("HTTP/1.0 400 Bad Request\r\n");
    reply.body.clear();
    return CWebServer::BodyFound::Redirected;
}

bool LoadBuiltInDownload(const QByteArray& path, WebReply& reply)
{
    if (!IsBuiltInDownload(path))
        return false;
    reply.body = BuiltInResource(QString::fromLatin1(path.mid(1)));
    if (reply.body.isEmpty())
        return false;
    if (reply.contentType.isEmpty())
        reply.contentType = "application/octet-stream";
    return true;
}

/// A browser that asked for a page is sent to the not-found page; anything else gets the bare status.
void AnswerNotFound(WebReply& reply)
{
    reply.header = reply.contentType == "text/html" ? "HTTP/1.0 301 Moved Permanently\r\nLocation: /404.html\r\n"
                                                    : "HTTP/1.0 404 Not Found\r\n";
    reply.body.clear();
}

/// Fills the addresses, the language, the words of the pages and the debug dump; the page's own fills win.
void FillPagePlaceholders(const WebRequest& request, const AppSettings& settings, WebReply& reply)
{
    Placeholders fills = {
        {"[path]", HtmlEscape(request.path)},
        {"[indexpath]", "/index.html"},
        {"[commandpath]", "/command.html"},
        {"[browserpath]", "/browser.html"},
        {"[controlspath]", "/controls.html"},
        {"[wmcname]", "wm_command"},
        {"[setposcommand]", "-1"},
        {"[setvolumecommand]", "-2"},
        {"[debug]", settings.WebServerPrintDebugIfo ? DebugDump(request) : QByteArray()},
    };
    fills["[lang]"] = PageLanguage();
    for (const PageText& text : kPageTexts)
        fills[text.placeholder] = HtmlEscape(Tr(text.text).toUtf8());
    fills.merge(reply.fills);
    reply.body = FillPlaceholders(reply.body, fills);
}

/// Compresses a body that is not compressed yet, for a client that takes gzip.
void CompressForClient(const WebRequest& request, WebReply& reply)
{
    if (reply.header.contains("Content-Encoding:") || !AcceptsGzip(request))
        return;
    if (const auto compressed = Gzip(reply.body)) {
        reply.body = *compressed;
        reply.header += "Content-Encoding: gzip\r\n";
    }
}

void AddContentHeaders(WebReply& reply)
{
    if (!IsHeaderSafe(reply.contentType))
        reply.contentType = "application/octet-stream";
    const qint64 length = reply.file ? reply.fileBytes : reply.body.size();
    reply.header += "Content-Type: " + reply.contentType + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n";
}

/// Whether a path inside the web root names or passes through a dot-file, such as a folder's access rules.
bool IsPrivateName(const QString& relative)
{
    return std::ranges::any_of(relative.split('/'), [](const QString& step) { return step.startsWith('.'); });
}

} // namespace

bool CWebServer::MapUrlToLocalPath(const QByteArray& requestPath, QString& localPath, QByteArray& address) const
{
    if (requestPath.isEmpty() || m_webRoot.isEmpty() || !QFileInfo(m_webRoot).isDir())
        return false;
    const QByteArray decoded = UnescapeUrl(requestPath, UrlEscaping::Raw);
    if (decoded.contains('\0'))
        return false;
    QString relative = QString::fromUtf8(decoded);
    relative.replace('\\', '/');
    while (relative.startsWith('/'))
        relative.remove(0, 1);
    if (IsPrivateName(relative))
        return false;

    QFileInfo info(QDir(m_webRoot).filePath(relative));
    QByteArray mappedAddress = requestPath;
    if (info.isDir()) {
        for (const QString& name : SettingsSnapshot()->WebDefIndex.split(';')) {
            const QString trimmed = name.trimmed();
            if (trimmed.isEmpty() || trimmed.contains('/'))
                continue;
            const QFileInfo index(QDir(info.filePath()).filePath(trimmed));
            if (index.isFile()) {
                info = index;
                if (!mappedAddress.endsWith('/'))
                    mappedAddress += '/';
                mappedAddress += trimmed.toUtf8();
                break;
            }
        }
    }
    // Links are followed, and only what then lies inside the root counts.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(m_webRoot + "/") || canonical.size() <= m_webRoot.size() + 1 ||
        IsPrivateName(canonical.mid(m_webRoot.size() + 1)))
        return false;
    localPath = canonical;
    address = mappedAddress;
    return true;
}

bool CWebServer::LoadPageResource(const QString& resource, QByteArray& body, const QByteArray& requestPath) const
{
    QString local;
    QByteArray address;
    if (MapUrlToLocalPath(requestPath, local, address) && QFileInfo(local).isFile()) {
        // A reply is held whole while it is sent, and the server thread serves everyone: a film is not a page.
        QFile file(local);
        if (file.size() > kLargestReadFile)
            return false;
        if (file.open(QIODevice::ReadOnly)) {
            body = file.readAll();
            return body.size() == file.size();
        }
    }
    if (resource.isEmpty())
        return false;
    body = BuiltInResource(resource);
    return !body.isEmpty();
}

bool CWebServer::OpenLargeFile(const QByteArray& requestPath, WebReply& reply) const
{
    QString local;
    QByteArray address;
    if (!MapUrlToLocalPath(requestPath, local, address) || !QFileInfo(local).isFile())
        return false;
    auto file = std::make_unique<QFile>(local);
    const qint64 size = file->size();
    if (size <= kLargestReadFile || size > kLargestServedFile || !file->open(QIODevice::ReadOnly))
        return false;
    reply.file = std::move(file);
    reply.fileBytes = size;
    reply.raw = true;
    return true;
}

CWebServer::BodyFound CWebServer::FindBody(CWebClientSocket& client, WebReply& reply)
{
    const QByteArray& path = client.request.path;
    if (!m_webRoot.isEmpty() && RunCgiScript(client, reply)) {
        reply.fromCgi = true;
        return BodyFound::Yes;
    }
    if (const auto handler = FindPageHandler(path); handler && (client.*handler)(reply))
        return FinishHandledPage(client.request, reply);
    if (!m_webRoot.isEmpty() && (LoadPageResource({}, reply.body, path) || OpenLargeFile(path, reply)))
        return BodyFound::Yes;
    return LoadBuiltInDownload(path, reply) ? BodyFound::Yes : BodyFound::No;
}

bool CWebServer::DispatchRequest(CWebClientSocket& client, WebReply& reply)
{
    const WebRequest& request = client.request;
    const QString extension = ExtensionOf(request.path);
    reply.contentType = extension.isEmpty() ? QByteArray("text/html") : MimeTypeOfExtension(extension);
    reply.header = "HTTP/1.0 200 OK\r\n";
    switch (FindBody(client, reply)) {
    case BodyFound::Redirected:
        return true;
    case BodyFound::No:
        AnswerNotFound(reply);
        return true;
    case BodyFound::Yes:
        break;
    }
    const auto settings = SettingsSnapshot();
    if (reply.contentType == "text/html" && !reply.fromCgi && !reply.raw) {
        reply.header += kNoCache;
        FillPagePlaceholders(request, *settings, reply);
    }
    if (settings->WebServerUseCompression && !reply.file)
        CompressForClient(request, reply);
    AddContentHeaders(reply);
    return true;
}
