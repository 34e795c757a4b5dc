// The web remote's request, as the server takes it from a connection: the header is found and parsed, a form's body
// is cut to its stated length, and the request is dispatched to the pages, whose calls of the player a stand-in
// answers on the application's thread.

#include "harness/FuzzHarness.h"
#include "webserver/WebServer.h"

#include <QCoreApplication>

#include <atomic>
#include <thread>

namespace {

class QuietPlayer final : public IWebPlayer {
public:
    WebPlayerState State() override { return {.position = 10'000'000, .duration = 600'000'000, .mediaState = 2}; }
    void RunCommand(int) override {}
    void SeekTo(REFERENCE_TIME) override {}
    void SetVolume(int) override {}
    void OpenFile(const QString&, bool) override {}
    std::optional<Bytes> CurrentImage() override { return std::nullopt; }
    QString PlaylistFilePath() override { return {}; }
    std::vector<WebCommandEntry> Commands() override { return {{887, "Play"}, {888, "Pause"}}; }
    std::optional<WebAttachment> Attachment(uint64_t) override { return std::nullopt; }
};

/// A server that listens nowhere: port 0 is refused, so it has no thread, and requests are handed to it here.
CWebServer& Server()
{
    static QObject context;
    static QuietPlayer player;
    static CWebServer server(player, context, 0);
    return server;
}

/// What the server's thread does with the bytes that a connection sent, up to the reply.
void Serve(const QByteArray& received)
{
    const std::optional<qsizetype> headerEnd = FindHeaderEnd(received);
    if (!headerEnd || *headerEnd > CWebServer::kMaxHeaderBytes)
        return;
    CWebClientSocket client(Server(), -1);
    if (!ParseRequestHead(received.left(*headerEnd), client.request))
        return;
    int64_t bodyLength = 0;
    if (client.request.method == "POST") {
        const auto length = DeclaredContentLength(client.request);
        if (!length || *length > CWebServer::kMaxBodyBytes || received.size() - *headerEnd < *length)
            return;
        bodyLength = *length;
    }
    client.request.postData = received.mid(*headerEnd, bodyLength);
    client.ProcessRequest();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    // Made here, so that the player's stand-in lives on this thread.
    Server();
    const QByteArray received = ToByteArray(InputOf(data, size));
    // The player is called on the application's thread, which must go on handling events meanwhile.
    std::atomic<bool> done = false;
    std::thread serving([&] {
        Serve(received);
        done = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    serving.join();
    return 0;
}
