#pragma once

#include "support/Ports.h"
#include "webserver/WebServer.h"

#include <QCoreApplication>

#include <future>
#include <memory>

/// A player that records what the pages asked of it.
class FakePlayer final : public IWebPlayer {
public:
    WebPlayerState State() override { return state; }
    void RunCommand(int command) override { commands.push_back(command); }
    void SeekTo(REFERENCE_TIME position) override
    {
        seeks.push_back(position);
        state.position = position;
    }
    void SetVolume(int level) override { volumes.push_back(level); }
    void OpenFile(const QString& path, bool takeFocus) override { opened.emplace_back(path, takeFocus); }
    std::optional<Bytes> CurrentImage() override { return image; }
    QString PlaylistFilePath() override { return playlist; }
    std::vector<WebCommandEntry> Commands() override { return {{887, "Play"}, {888, "Pause <now>"}}; }
    std::optional<WebAttachment> Attachment(uint64_t id) override { return id == 0x2a ? attachment : std::nullopt; }

    WebPlayerState state;
    std::vector<int> commands;
    std::vector<REFERENCE_TIME> seeks;
    std::vector<int> volumes;
    std::vector<std::pair<QString, bool>> opened;
    std::optional<Bytes> image;
    QString playlist;
    std::optional<WebAttachment> attachment;
};

/// Runs a server on the test's thread, which stands for the UI thread.
class WebServerTest {
public:
    WebServerTest();
    ~WebServerTest();

    void Start(std::chrono::seconds requestTime = CWebServer::kRequestTime);
    void Stop() { server.reset(); }

    /// Runs curl against the server while this thread serves the player's calls. Gives what curl wrote.
    QByteArray Curl(const QStringList& arguments);
    /// The reply header and body of a request for `target`, as curl gives them with --include.
    QByteArray Get(const QString& target, const QStringList& more = {});
    /// Sends raw bytes and gives what came back.
    QByteArray Raw(const QByteArray& request);
    QString Url(const QString& target) const;

    /// Serves the player's calls until the future is ready.
    template <typename T>
    T Pump(std::future<T>& future)
    {
        while (future.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return future.get();
    }

    int argc = 1;
    char name[8] = "tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QObject context;
    FakePlayer player;
    int port = FreeLocalPort();
    std::unique_ptr<CWebServer> server;
};
