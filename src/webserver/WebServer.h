#pragma once

#include "webserver/UiBridge.h"
#include "webserver/WebPlayer.h"
#include "webserver/WebRequest.h"
#include "webserver/WebText.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <list>
#include <memory>
#include <thread>

class CWebServer;

/// A reply as it is built: status line and header lines, body, and its content type.
struct WebReply {
    QByteArray header; ///< Lines, each ending in CR LF.
    QByteArray body;
    QByteArray contentType;
    Placeholders fills; ///< What a handler puts into its page; filled with the shared ones in one pass.
    bool fromCgi = false;
    bool raw = false;       ///< Sent as it is, with no placeholder filled.
    bool forbidden = false; ///< Refused as a request that another site's page sent: no redirect follows.
    /// A file sent after the header, in pieces as the client takes them, in place of the body; `fileBytes` of it.
    std::unique_ptr<QFile> file;
    qint64 fileBytes = 0;
};

/// One connection, which carries one request: received, parsed, answered, closed.
class CWebClientSocket {
public:
    using PageHandler = bool (CWebClientSocket::*)(WebReply& reply);

    CWebClientSocket(CWebServer& server, int socket);
    CWebClientSocket(const CWebClientSocket&) = delete;
    ~CWebClientSocket();

    /// An empty name is refused; an empty value removes the cookie.
    bool SetCookie(const QByteArray& name, const QByteArray& value, const QByteArray& path);
    /// Turns the parsed request into the reply's bytes. A file that follows them is left in `fileToSend`.
    QByteArray ProcessRequest();

    /// Whether the browser says that a page of another origin sent the request, or its Origin or Referer names one:
    /// for a request that makes the player act.
    bool FromForeignPage() const;
    /// The reply to such a request.
    static bool Forbidden(WebReply& reply);

    WebRequest request;

    // Page handlers.
    bool ServeIndex(WebReply& reply);
    bool ServeBrowser(WebReply& reply);
    bool ServeControls(WebReply& reply);
    bool ServeCommand(WebReply& reply);
    bool ServeStatus(WebReply& reply);
    bool ServePlayer(WebReply& reply);
    bool ServeSnapshot(WebReply& reply);
    bool ServeNotFound(WebReply& reply);
    bool ServeConvRes(WebReply& reply);

private:
    friend class CWebServer;

    CWebServer& m_server;
    int m_socket;
    QByteArray m_received;
    std::optional<qsizetype> m_headerEnd;
    int64_t m_bodyLength = 0;
    QByteArray m_reply;
    qsizetype m_sent = 0;
    bool m_replying = false;
    std::unique_ptr<QFile> m_fileToSend;
    qint64 m_fileLeft = 0;
    /// A script's request is answered beside the server's thread, one of a few at a time.
    enum class Script { None, Waiting, Running, Done };
    std::atomic<Script> m_script = Script::None;
    std::thread m_scriptThread;
    QByteArray m_scriptReply; ///< Written by the script's thread before it says `Done`.
    std::chrono::steady_clock::time_point m_deadline;
    QByteArray m_sessionId;
    std::map<QByteArray, QByteArray> m_cookiePaths;
    /// The server's own names, looked up once for the request.
    std::vector<QByteArray> m_ownHostNames;
};

/// The built-in HTTP/1.0 server of the web remote: one request a connection, served on a thread of its own. It
/// reaches the player only through `IWebPlayer`, whose calls it runs on the thread of `uiContext`.
class CWebServer {
public:
    /// Bytes of a request's header and body that are accepted; more is answered with 400.
    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
    static constexpr int64_t kMaxBodyBytes = 4 * 1024 * 1024;
    /// The time a connection has to send its request, and the reply to leave.
    static constexpr std::chrono::seconds kRequestTime{10};
    static constexpr std::chrono::seconds kReplyTime{30};
    /// Connections held at once; a further one takes the place of the one that has waited longest for its request.
    static constexpr size_t kMaxConnections = 256;
    /// Scripts that run at once; the requests for more wait their turn.
    static constexpr size_t kMaxScripts = 4;
    /// Web-root files up to this size are read whole, filled and compressed; larger ones are sent as they are, in
    /// pieces, so that slow readers do not make the server hold them.
    static constexpr qint64 kLargestReadFile = 256 * 1024;

    /// Listens on `port` of 127.0.0.1 when `WebServerLocalhostOnly` says so as the server is made, else of every
    /// address, and takes peers by that same value: a change of it counts from the next server on. Reads `WebRoot` and
    /// `WebServerCGI` now too, the rest at each request. A connection has `requestTime` to send its request.
    CWebServer(IWebPlayer& player, QObject& uiContext, int port, std::chrono::seconds requestTime = kRequestTime);
    /// Stops the thread; a player call it waits for is abandoned.
    ~CWebServer();

    /// Empty while it listens; else why it does not.
    QString Error() const { return m_error; }
    int Port() const { return m_port; }

    /// Writes the pages, the style sheet and the images into a folder. The names of the files that could not be
    /// written; empty on success.
    static QStringList WritePagesToFolder(const QString& folder);

    // For the requests, on the server thread.
    /// Whether a body was found for a request: a redirect is a whole answer, with none.
    enum class BodyFound { Yes, No, Redirected };
    bool DispatchRequest(CWebClientSocket& client, WebReply& reply);
    /// A request path to a file or folder inside the web root, with the default document of a folder; the address
    /// is the request path, with that document's name.
    bool MapUrlToLocalPath(const QByteArray& requestPath, QString& localPath, QByteArray& address) const;
    /// Reads a web-root file of up to `kLargestReadFile` bytes; else the built-in page `resource`.
    bool LoadPageResource(const QString& resource, QByteArray& body, const QByteArray& requestPath) const;
    /// A larger web-root file, to be sent in pieces as it is.
    bool OpenLargeFile(const QByteArray& requestPath, WebReply& reply) const;
    bool RunCgiScript(CWebClientSocket& client, WebReply& reply);

    UiBridge& Player() { return m_bridge; }
    IWebPlayer& PlayerObject() { return m_player; }
    const QString& WebRoot() const { return m_webRoot; }

private:
    /// The first that answers of the CGI script, the page handlers, the web root and the built-in downloads.
    BodyFound FindBody(CWebClientSocket& client, WebReply& reply);
    void ServerThread();
    void Accept();
    /// False when the connection is done with.
    bool Receive(CWebClientSocket& client);
    bool Send(CWebClientSocket& client);
    void Answer(CWebClientSocket& client, QByteArray reply);
    /// Whether the request is for one of the web root's scripts.
    bool IsScriptRequest(const WebRequest& request) const;
    void StartWaitingScripts();
    void AnswerFinishedScripts();
    /// Makes room for a new connection by dropping the one that has waited longest for its request.
    bool DropOldestWaiting();

    IWebPlayer& m_player;
    UiBridge m_bridge;
    int m_port;
    std::chrono::seconds m_requestTime;
    bool m_localhostOnly = true; ///< As the setting was when the server was made.
    int m_listener = -1;
    int m_wake = -1;        ///< An event descriptor that ends the thread.
    int m_scriptsDone = -1; ///< An event descriptor that a script's thread sets when its reply is ready.
    QString m_error;
    QString m_webRoot;                                      ///< Canonical; empty when there is none.
    QHash<QString, QString> m_cgiInterpreters;              ///< Lower-case extension with its dot to the program.
    std::list<std::unique_ptr<CWebClientSocket>> m_clients; ///< Owned by the server thread.
    std::thread m_thread;
};

/// The web root a setting names: relative to the user's data folder unless absolute; empty when it is switched off
/// (a leading '*') or names no folder.
QString ResolveWebRoot(const QString& setting);
/// Pairs such as ".php=/usr/bin/php-cgi;.pl=/usr/bin/perl", extensions lowered.
QHash<QString, QString> ParseCgiInterpreters(const QString& setting);
/// The content type of a lower-case extension with its dot; empty when unknown.
QByteArray MimeTypeOfExtension(const QString& extension);
