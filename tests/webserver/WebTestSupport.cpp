/*
 * Runs a web server against a fake player and sends it requests from the same test process. Each
 * request runs on a std::async worker while the calling thread pumps the Qt event loop, since the
 * player's calls are served on that thread; a plain blocking request there would leave them
 * unanswered. Start comes before any request, and Curl and Raw both end in Pump, which hands back
 * the worker's result.
 */
#include "WebTestSupport.h"

#include "settings/Settings.h"
#include "support/Ports.h"
#include "support/Process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

WebServerTest::WebServerTest()
{
    player.state.title = "Melodra";
}

WebServerTest::~WebServerTest() = default;

void WebServerTest::Start(std::chrono::seconds requestTime)
{
    PublishSettings();
    server = std::make_unique<CWebServer>(player, context, port, requestTime);
    // A fatal assertion returns from Start only, so the calling test runs on after a failed start
    // unless it checks for one.
    ASSERT_EQ(server->Error(), "");
}

QString WebServerTest::Url(const QString& target) const
{
    // The target goes in last, so percent escapes in it are not taken for place markers.
    return QString("http://127.0.0.1:%1%2").arg(port).arg(target);
}

QByteArray WebServerTest::Curl(const QStringList& arguments)
{
    auto future = std::async(std::launch::async, [arguments] {
        return RunProcess(QStringList{"curl", "--silent", "--max-time", "20"} + arguments).output;
    });
    return Pump(future);
}

QByteArray WebServerTest::Get(const QString& target, const QStringList& more)
{
    // Without --path-as-is curl would fold "/../" out of the path before sending it.
    return Curl(QStringList{"--include", "--path-as-is"} + more + QStringList{Url(target)});
}

QByteArray WebServerTest::Raw(const QByteArray& request)
{
    auto future = std::async(std::launch::async, [this, request] {
        const int connection = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        QByteArray reply;
        if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            [[maybe_unused]] const auto sent = send(connection, request.constData(), size_t(request.size()), 0);
            // The limit holds for each recv, not for the whole reply: ten silent seconds end the
            // loop, and what came before is still returned.
            timeval timeout{10, 0};
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            char buffer[4096];
            ssize_t got;
            while ((got = recv(connection, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, got);
        }
        close(connection);
        return reply;
    });
    return Pump(future);
}
