/*
 * Runs the web server on one thread that polls the listener, the clients and two event
 * descriptors. A connection goes through Accept, Receive, ProcessRequest, Answer and Send, and is
 * then kept briefly until the peer closes it. Requests for scripts leave this path: each runs
 * ProcessRequest on a thread of its own, a limited number at a time, and the server thread sends
 * the reply afterwards. A client's m_script tells which thread may work on it. The constructor
 * opens the sockets and starts the thread, the destructor wakes and joins it.
 */
#include "webserver/WebServer.h"

#include "webserver/WebOrigin.h"

#include "platform/base/Paths.h"
#include "platform/base/Random.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Deadlines use the steady clock, so a change of the system time neither cuts a connection off nor
// prolongs it.
constexpr std::chrono::seconds kLingerTime{2};
/// A piece of a file as it is sent.
constexpr qint64 kFilePieceBytes = 64 * 1024;

/// The built-in pages and files, as they are written into a folder.
constexpr const char* kPageFiles[] = {"index.html", "browser.html", "controls.html", "404.html", "player.html"};
constexpr const char* kDownloadFiles[] = {
    "default.css",
    "sliderbar.gif",
    "vbg.gif",
    "vbs.gif",
    "slidergrip.gif",
    "1pix.gif",
    "sliderback.gif",
    "headericon.png",
    "headerback.png",
    "headerclose.png",
    "leftside.png",
    "rightside.png",
    "bottomside.png",
    "leftbottomside.png",
    "rightbottomside.png",
    "seekbarleft.png",
    "seekbarmid.png",
    "seekbarright.png",
    "seekbargrip.png",
    "logo.png",
    "controlback.png",
    "controlbuttonplay.png",
    "controlbuttonpause.png",
    "controlbuttonstop.png",
    "controlbuttonskipback.png",
    "controlbuttondecrate.png",
    "controlbuttonincrate.png",
    "controlbuttonskipforward.png",
    "controlbuttonstep.png",
    "controlvolumeon.png",
    "controlvolumeoff.png",
    "controlvolumebar.png",
    "controlvolumegrip.png",
    "remote.js",
};
// The style sheet, the images and the script of the built-in pages.
static_assert(std::size(kDownloadFiles) == 34);

QByteArray BadRequest()
{
    return "HTTP/1.0 400 Bad Request\r\nServer: ORV WebServer\r\nConnection: close\r\n\r\n";
}

void SetDescriptor(int descriptor)
{
    // An eventfd takes exactly eight bytes and adds them to its counter. Several calls before the
    // next read merge into one wake-up, so the reader has to look at all clients, not count the
    // calls.
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = write(descriptor, &one, sizeof one);
}

std::pair<QByteArray, int> AddressText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return {text, ntohs(address.sin_port)};
}

} // namespace

// Q_INIT_RESOURCE must not be used inside a namespace, so this function stands outside the one
// above.
static void LoadWebResources()
{
    Q_INIT_RESOURCE(web);
}

static QByteArray ReadResource(const QString& name)
{
    static std::once_flag loaded;
    // The first use may come from the server thread, a script's thread or another caller, so the
    // registration is guarded to run once.
    std::call_once(loaded, LoadWebResources);
    QFile file(":/web/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A file of the built-in pages; a page is its body inside the frame that every page shares.
QByteArray BuiltInResource(const QString& name)
{
    if (!name.endsWith(".html"))
        return ReadResource(name);
    QByteArray body = ReadResource("body/" + name);
    if (body.isEmpty() || name.contains('/'))
        return {};
    // The buttons go into the body first, then the body into the frame.
    body.replace("<!--buttons-->\n", ReadResource("body/buttons.html"));
    QByteArray page = ReadResource("frame.html");
    const QByteArray marker = "data-page=\"" + name.toLatin1() + "\"";
    // Marks the link of the current page in the frame. This is done before the body goes in, so
    // that the body's own text is not touched.
    page.replace(marker, "class=\"here\" " + marker);
    return page.replace("<!--body-->\n", body);
}

bool IsBuiltInDownload(const QByteArray& requestPath)
{
    // The path must match exactly, letter case included, with a single slash in front; only listed
    // names pass.
    for (const char* name : kDownloadFiles)
        if (requestPath == QByteArray("/") + name)
            return true;
    return false;
}

QString ResolveWebRoot(const QString& setting)
{
    QString root = setting.trimmed();
    // An empty setting or one starting with '*' means no folder of the user's own.
    if (root.startsWith('*') || root.isEmpty())
        return {};
    root.replace('\\', '/');
    // A relative setting counts from the user's data folder, not from the folder where the program
    // was started.
    const QString absolute = QDir::isAbsolutePath(root) ? root : UserDataFolder() + "/" + root;
    const QFileInfo info(absolute);
    // The canonical path has no links or ".." left. A folder that does not exist gives an empty
    // text, the same as no setting.
    return info.isDir() ? info.canonicalFilePath() : QString();
}

// Reads pairs such as ".php=/usr/bin/php-cgi;.pl=/usr/bin/perl". The extension keeps its dot and
// is lowered, which is the form that IsScriptRequest looks up. Incomplete pairs are skipped, and
// of two pairs for one extension the later wins.
QHash<QString, QString> ParseCgiInterpreters(const QString& setting)
{
    QHash<QString, QString> interpreters;
    for (const QString& piece : setting.split(';')) {
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0)
            continue;
        const QString extension = piece.left(equals).trimmed().toLower();
        const QString program = piece.mid(equals + 1).trimmed();
        if (!extension.isEmpty() && !program.isEmpty())
            interpreters[extension] = program;
    }
    return interpreters;
}

QByteArray MimeTypeOfExtension(const QString& extension)
{
    static const std::map<QString, QByteArray> kFixed = {
        {".html", "text/html"},     {".htm", "text/html"},     {".txt", "text/plain"}, {".css", "text/css"},
        {".gif", "image/gif"},      {".jpeg", "image/jpeg"},   {".jpg", "image/jpeg"}, {".png", "image/png"},
        {".js", "text/javascript"}, {".svg", "image/svg+xml"},
    };
    // The fixed table comes first, so the types of common web files do not depend on the system's
    // type database.
    if (const auto fixed = kFixed.find(extension); fixed != kFixed.end())
        return fixed->second;
    // An empty extension or a lone dot names no type.
    if (extension.size() < 2)
        return {};
    // The database matches file names, so a name is made up for it: ".mkv" is looked up as
    // "x.mkv". An unknown extension gives an empty type, not the database's default one.
    const QMimeType type = QMimeDatabase().mimeTypeForFile("x" + extension, QMimeDatabase::MatchExtension);
    return type.isDefault() ? QByteArray() : type.name().toLower().toLatin1();
}

QStringList CWebServer::WritePagesToFolder(const QString& folder)
{
    QStringList failed;
    QDir().mkpath(folder);
    const auto write = [&](const char* name) {
        const QByteArray contents = BuiltInResource(name);
        // QSaveFile replaces the target only at commit, so a failed write leaves an earlier file
        // as it was. A failure is noted by name and the remaining files are still written.
        QSaveFile file(QDir(folder).filePath(name));
        if (contents.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
            !file.commit())
            failed.push_back(name);
    };
    for (const char* name : kPageFiles)
        write(name);
    for (const char* name : kDownloadFiles)
        write(name);
    return failed;
}

CWebServer::CWebServer(IWebPlayer& player, QObject& uiContext, int port, std::chrono::seconds requestTime)
    : m_player(player), m_bridge(uiContext), m_port(port), m_requestTime(requestTime)
{
    // Settings are read once and before the thread starts, so later changes do not reach a running
    // server.
    const auto settings = SettingsSnapshot();
    m_localhostOnly = settings->WebServerLocalhostOnly;
    m_webRoot = ResolveWebRoot(settings->WebRoot);
    m_cgiInterpreters = ParseCgiInterpreters(settings->WebServerCGI);

    // The listener does not block, because Accept takes connections until there are no more.
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(m_localhostOnly ? INADDR_LOOPBACK : INADDR_ANY);
    address.sin_port = htons(uint16_t(port));
    // Port 0 is refused too, as the system would then pick a port that nobody knows. On failure
    // the error text is kept, the listener is closed and no thread is started.
    if (m_listener < 0 || port < 1 || port > 65535 ||
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 16) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        if (m_listener >= 0)
            close(m_listener);
        m_listener = -1;
        return;
    }
    // Without its wake-up the thread could never be told to end.
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_scriptsDone = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0 || m_scriptsDone < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        close(m_listener);
        m_listener = -1;
        return;
    }
    // Started last, when all that the thread reads has been set.
    m_thread = std::thread([this] { ServerThread(); });
}

CWebServer::~CWebServer()
{
    // The bridge is stopped before the join, since the server thread may be in the middle of a
    // call to the UI thread and the join would wait for it.
    m_bridge.Stop();
    if (m_thread.joinable()) {
        SetDescriptor(m_wake);
        m_thread.join();
    }
    // Clients go before the descriptors: destroying one joins its script thread, which may still
    // write to m_scriptsDone.
    m_clients.clear();
    if (m_listener >= 0)
        close(m_listener);
    if (m_wake >= 0)
        close(m_wake);
    if (m_scriptsDone >= 0)
        close(m_scriptsDone);
}

void CWebServer::ServerThread()
{
    // A script that ends before it has read its input must not end the program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // The mask holds for this thread and for those it starts, so the script threads inherit it;
    // the rest of the program keeps its own.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::vector<pollfd> watched;
    while (true) {
        watched.clear();
        // The first three places are fixed: 0 wake-up, 1 listener, 2 finished scripts. Clients
        // follow from 3 in the order of m_clients, and the loop below relies on that.
        watched.push_back({m_wake, POLLIN, 0});
        watched.push_back({m_listener, POLLIN, 0});
        watched.push_back({m_scriptsDone, POLLIN, 0});
        auto earliest = Clock::time_point::max();
        for (const auto& client : m_clients) {
            // A request whose script runs or waits is not watched, not even for its peer's hanging up, and has no time
            // limit of its own here.
            const bool scripted = client->m_script != CWebClientSocket::Script::None;
            // poll skips a negative descriptor, so a scripted client keeps its place in the list
            // without being watched. Others are watched for writing while reply bytes are left,
            // otherwise for reading, which also shows when the peer closes.
            watched.push_back({scripted ? -1 : client->m_socket,
                               short(scripted                                                        ? 0
                                     : client->m_replying && client->m_sent < client->m_reply.size() ? POLLOUT
                                                                                                     : POLLIN),
                               0});
            if (!scripted)
                earliest = std::min(earliest, client->m_deadline);
        }
        // Sleeps until the nearest deadline, or without limit when there is none. The cast drops
        // fractions of a millisecond, so 1 is added: 1500.4 ms becomes 1501, and the thread does
        // not wake just too early and spin. A deadline already past gives 0.
        const int timeout =
            earliest == Clock::time_point::max()
                ? -1
                : int(std::clamp<int64_t>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(earliest - Clock::now()).count() + 1, 0,
                      60000));
        // After an interrupted poll the revents are still the zeros set above, so the round goes
        // on and only checks deadlines.
        if (poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            break;
        if (watched[0].revents)
            break;

        size_t index = 3;
        const auto now = Clock::now();
        // The index moves on with each client, also when one is erased, because the watched list
        // still has the order from before the poll.
        for (auto it = m_clients.begin(); it != m_clients.end(); ++index) {
            CWebClientSocket& client = **it;
            if (client.m_script != CWebClientSocket::Script::None) {
                ++it;
                continue;
            }
            const short events = watched[index].revents;
            bool keep = true;
            // A hang-up or an error goes to Receive as well, where recv reports it and the client
            // is dropped.
            if (events & (POLLIN | POLLHUP | POLLERR))
                keep = Receive(client);
            if (keep && (events & POLLOUT))
                keep = Send(client);
            // Receive may have answered the client and so moved its deadline; the check uses the
            // new one.
            if (keep && now >= client.m_deadline)
                keep = false;
            it = keep ? std::next(it) : m_clients.erase(it);
        }
        if (watched[2].revents & POLLIN) {
            uint64_t count = 0;
            // The counter is cleared before the clients are looked at. A script that ends during
            // the look raises it again and is found in the next round.
            [[maybe_unused]] const auto taken = read(m_scriptsDone, &count, sizeof count);
            AnswerFinishedScripts();
        }
        // Runs after the finished scripts are answered, so that the places they free are taken at
        // once.
        StartWaitingScripts();
        if (watched[1].revents & POLLIN)
            Accept();
    }
    m_clients.clear();
}

void CWebServer::Accept()
{
    while (true) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int socket =
            accept4(m_listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Usually this means that no connection is left. After another error the listener is
        // polled again in the next round.
        if (socket < 0)
            return;
        // Another loopback address may still reach a listener on 127.0.0.1. It is refused before it could cost a
        // waiting client its place.
        if ((m_localhostOnly && AddressText(peer).first != "127.0.0.1") ||
            (m_clients.size() >= kMaxConnections && !DropOldestWaiting())) {
            close(socket);
            continue;
        }
        auto client = std::make_unique<CWebClientSocket>(*this, socket);
        std::tie(client->request.peerAddress, client->request.peerPort) = AddressText(peer);
        sockaddr_in local{};
        length = sizeof local;
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            std::tie(client->request.localAddress, client->request.localPort) = AddressText(local);
        // The time is for the whole request. Receive does not extend it when more bytes arrive, so
        // a client that sends slowly cannot hold its place for longer.
        client->m_deadline = Clock::now() + m_requestTime;
        m_clients.push_back(std::move(client));
    }
}

bool CWebServer::DropOldestWaiting()
{
    // Connections come in order, so the first that still waits for its request is the oldest such.
    const auto oldest = std::ranges::find_if(m_clients, [](const auto& client) {
        // Clients with a reply under way or a script are spared. When all are such, the result is
        // false and the newcomer is refused.
        return !client->m_replying && client->m_script == CWebClientSocket::Script::None;
    });
    if (oldest == m_clients.end())
        return false;
    m_clients.erase(oldest);
    return true;
}

// Decides whether a request gets its own thread: it does when the path leads to an existing file
// whose extension has an interpreter. Without a web root or interpreters no request does.
bool CWebServer::IsScriptRequest(const WebRequest& request) const
{
    if (m_webRoot.isEmpty() || m_cgiInterpreters.isEmpty())
        return false;
    QString local;
    QByteArray address;
    // Receive asks before ParseTargetAndForm has split the target, so the query is still attached
    // and is cut off here: "/a/test.PHP?x=1" is looked up as ".php".
    const QByteArray path =
        request.path.left(request.path.indexOf('?') < 0 ? request.path.size() : request.path.indexOf('?'));
    return MapUrlToLocalPath(path.trimmed(), local, address) && QFileInfo(local).isFile() &&
           m_cgiInterpreters.contains("." + QFileInfo(local).suffix().toLower());
}

void CWebServer::StartWaitingScripts()
{
    using Script = CWebClientSocket::Script;
    size_t running = size_t(std::ranges::count_if(m_clients, [](const auto& client) {
        // A finished script counts until AnswerFinishedScripts has joined its thread.
        return client->m_script == Script::Running || client->m_script == Script::Done;
    }));
    for (const auto& client : m_clients) {
        if (running >= kMaxScripts)
            return;
        if (client->m_script != Script::Waiting)
            continue;
        // Set before the thread starts, so that the thread's own Done cannot be overwritten by it.
        client->m_script = Script::Running;
        ++running;
        // The thread holds a reference to the client. It stays valid because clients with a script
        // are neither timed out nor dropped for newcomers, and the destructor joins the thread.
        client->m_scriptThread = std::thread([this, &client = *client] {
            client.m_scriptReply = client.ProcessRequest();
            // The order matters: first the reply, then Done, then the wake-up, so the server
            // thread finds the reply ready whenever it sees Done.
            client.m_script = Script::Done;
            SetDescriptor(m_scriptsDone);
        });
    }
}

void CWebServer::AnswerFinishedScripts()
{
    using Script = CWebClientSocket::Script;
    for (const auto& client : m_clients) {
        if (client->m_script != Script::Done)
            continue;
        // The join comes first, so the thread is over before its reply is taken and the client
        // returns to the poll loop.
        client->m_scriptThread.join();
        client->m_script = Script::None;
        Answer(*client, std::move(client->m_scriptReply));
    }
}

// Reads all that has arrived and answers once the request is complete. False tells the loop to
// drop the client. The header is parsed once, when its end is found; after that only the body's
// length is awaited.
bool CWebServer::Receive(CWebClientSocket& client)
{
    char buffer[8192];
    while (true) {
        const ssize_t got = recv(client.m_socket, buffer, sizeof buffer, 0);
        // The peer has finished sending. It may still be reading, so the client stays while part
        // of the reply is left; otherwise the connection is over.
        if (got == 0)
            return client.m_replying && (client.m_sent < client.m_reply.size() || client.m_fileToSend);
        // Nothing more to read for now, or an interrupted call, keeps the client; any other error
        // drops it.
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (client.m_replying)
            continue; // what follows the request is read and dropped
        client.m_received.append(buffer, got);

        if (!client.m_headerEnd) {
            client.m_headerEnd = FindHeaderEnd(client.m_received);
            if (!client.m_headerEnd) {
                // Without this limit a client that never sends the empty line could make the
                // buffer grow until its time is up.
                if (client.m_received.size() > kMaxHeaderBytes) {
                    Answer(client, BadRequest());
                    return true;
                }
                continue;
            }
            // The size is checked again because the last bytes read may bring the header's end and
            // pass the limit together.
            if (*client.m_headerEnd > kMaxHeaderBytes ||
                !ParseRequestHead(client.m_received.left(*client.m_headerEnd), client.request)) {
                Answer(client, BadRequest());
                return true;
            }
            // A length that does not read, or two, leave the body's end in doubt, whatever the method.
            const auto length = DeclaredContentLength(client.request);
            if (!length || (client.request.method == "POST" && *length > kMaxBodyBytes)) {
                Answer(client, BadRequest());
                return true;
            }
            // For other methods the length stays as it was, so a body sent with a GET is not
            // awaited.
            if (client.request.method == "POST")
                client.m_bodyLength = *length;
        }
        if (client.m_received.size() - *client.m_headerEnd >= client.m_bodyLength) {
            // Bytes past the declared length are not part of the body and are dropped with the
            // buffer.
            client.request.postData = client.m_received.mid(*client.m_headerEnd, client.m_bodyLength);
            client.m_received.clear();
            if (IsScriptRequest(client.request)) {
                // Only marked here; StartWaitingScripts gives it a thread when a place is free.
                client.m_script = CWebClientSocket::Script::Waiting;
                return true;
            }
            // Runs on the server thread, so all other clients wait until the reply is made.
            Answer(client, client.ProcessRequest());
            return true;
        }
    }
}

// Switches a client from receiving to replying. The time for the reply replaces what was left for
// the request, and the first bytes are sent at once, without waiting for poll.
void CWebServer::Answer(CWebClientSocket& client, QByteArray reply)
{
    client.m_reply = std::move(reply);
    client.m_sent = 0;
    client.m_replying = true;
    client.m_received.clear();
    client.m_deadline = Clock::now() + kReplyTime;
    Send(client);
}

// Sends the header and body, then the file, if there is one, piece by piece through the same
// buffer. When the socket takes no more, it returns true and goes on from m_sent at the next
// POLLOUT.
bool CWebServer::Send(CWebClientSocket& client)
{
    while (true) {
        while (client.m_sent < client.m_reply.size()) {
            // MSG_NOSIGNAL turns a closed connection into an error code in place of a signal.
            const ssize_t sent = send(client.m_socket, client.m_reply.constData() + client.m_sent,
                                      size_t(client.m_reply.size() - client.m_sent), MSG_NOSIGNAL);
            if (sent < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            client.m_sent += sent;
        }
        if (!client.m_fileToSend || client.m_fileLeft == 0)
            break;
        // The next piece of the file; one that ends early has changed since its length was sent, and the reply is cut.
        client.m_reply = client.m_fileToSend->read(std::min(kFilePieceBytes, client.m_fileLeft));
        client.m_sent = 0;
        if (client.m_reply.isEmpty())
            return false;
        client.m_fileLeft -= client.m_reply.size();
    }
    client.m_fileToSend.reset();
    // All is out: say so, and let the peer read it before the connection goes.
    shutdown(client.m_socket, SHUT_WR);
    // The shorter time counts: with 20 seconds left the client gets 2, with 1 left it keeps 1.
    client.m_deadline = std::min(client.m_deadline, Clock::now() + kLingerTime);
    return true;
}

CWebClientSocket::CWebClientSocket(CWebServer& server, int socket) : m_server(server), m_socket(socket) {}

CWebClientSocket::~CWebClientSocket()
{
    // A script's thread ends at once when the server stops.
    if (m_scriptThread.joinable())
        m_scriptThread.join();
    close(m_socket);
}

bool CWebClientSocket::SetCookie(const QByteArray& name, const QByteArray& value, const QByteArray& path)
{
    if (name.isEmpty())
        return false;
    // An empty value takes the cookie out of the request's map, so no Set-Cookie line is written
    // for it.
    if (value.isEmpty()) {
        request.cookies.erase(name);
        return true;
    }
    request.cookies[name] = value;
    // An entry here also marks the cookie as set by the server, which ProcessRequest checks before
    // sending it back.
    m_cookiePaths[name] = path;
    return true;
}

// Builds the complete reply text for a received request, on the server thread or on a script's.
// The session comes first, so refused requests get their cookie as well, then the method and host
// are checked, and only then is the request dispatched.
QByteArray CWebClientSocket::ProcessRequest()
{
    if (const auto session = request.cookies.find("ORVSESSIONID"); session != request.cookies.end()) {
        m_sessionId = session->second;
    } else {
        const uint32_t id = uint32_t(RandomGenerator::Shared().Next()) * 0x12345678u;
        m_sessionId = QByteArray::number(id, 16).rightJustified(8, '0');
        // Stored among the request's cookies before ParseTargetAndForm merges them, so the new
        // session is already among the variables of this first request.
        SetCookie("ORVSESSIONID", m_sessionId, "/");
    }

    WebReply reply;
    const QByteArray& method = request.method;
    const auto host = request.headers.find("host");
    // Gathered anew for each request, since addresses can change while the server runs, and before
    // dispatch, because FromForeignPage uses the list. A request without a Host header, which
    // HTTP/1.0 allows, is not refused for that.
    m_ownHostNames = OwnHostNames();
    if (method != "GET" && method != "HEAD" && method != "POST") {
        reply.header = "HTTP/1.0 400 Bad Request\r\n";
    } else if (host != request.headers.end() && !IsOwnHost(host->second, m_server.Port(), m_ownHostNames)) {
        // A name of somebody else's that resolves to this machine: the page that asks is not the remote's.
        reply.header = "HTTP/1.0 403 Forbidden\r\n";
    } else {
        ParseTargetAndForm(request);
        m_server.DispatchRequest(*this, reply);
    }

    // Only the cookies that this server sets go back; the browser keeps those it sent.
    for (const auto& [name, value] : request.cookies) {
        if (!m_cookiePaths.contains(name) || !IsHeaderSafe(name) || !IsHeaderSafe(value))
            continue;
        reply.header += "Set-Cookie: " + name + "=" + value;
        if (const auto path = m_cookiePaths.find(name); path != m_cookiePaths.end() && !path->second.isEmpty())
            reply.header += "; path=" + path->second;
        reply.header += "\r\n";
    }
    // The empty line ends the header, so no header line may be added after this.
    reply.header += "Server: ORV WebServer\r\nConnection: close\r\n\r\n";

    // A body goes out only with a 200 or a script's reply, and not for HEAD, which gets the header
    // alone.
    const bool sendsBody = method != "HEAD" && (!reply.body.isEmpty() || reply.file) &&
                           (reply.header.startsWith("HTTP/1.0 200 OK") || reply.fromCgi);
    if (sendsBody && reply.file) {
        // The file is handed to the client and not read here; Send fetches it in pieces after the
        // text returned below.
        m_fileToSend = std::move(reply.file);
        m_fileLeft = reply.fileBytes;
    }
    return sendsBody ? reply.header + reply.body : reply.header;
}

bool CWebClientSocket::FromForeignPage() const
{
    // A browser that says where a request comes from is believed first: a page may leave out its Referer, but not
    // this. "none" is an address the user typed or a bookmark.
    if (const auto site = request.headers.find("sec-fetch-site"); site != request.headers.end())
        if (const QByteArray from = site->second.toLower(); from != "same-origin" && from != "none")
            return true;
    // The first of the two headers that is present decides, so Referer counts only when Origin is
    // missing. An Origin of "null" is foreign. With neither header the request passes, as from a
    // client that is not a browser.
    for (const char* header : {"origin", "referer"})
        if (const auto found = request.headers.find(header); found != request.headers.end())
            return !IsOwnPage(found->second, m_server.Port(), m_ownHostNames);
    return false;
}

bool CWebClientSocket::Forbidden(WebReply& reply)
{
    // Replaces the status line and whatever body was there. It returns true because a refusal is a
    // finished answer, so callers can return its result directly.
    reply.header = "HTTP/1.0 403 Forbidden\r\n";
    reply.contentType = "text/plain";
    reply.body.clear();
    reply.raw = true;
    reply.forbidden = true;
    return true;
}
