/*
 * Plays and reads a film over HTTP through a filter graph, served by a scripted server that can
 * withhold ranges, the length or part of the bytes. A Behaviour fixes how a Server replies; its
 * Answer builds the header and sends as much of the body as the Behaviour allows. The tests put a
 * source filter for the server's address into the fixture's graph, then play through it or read
 * from its pin. Calls meant to block run on a second thread, so that the test can abort them or
 * look at the filter meanwhile.
 */
#include "StockGraph.h"
#include "platform/stock/HttpReader.h"
#include "support/Process.h"
#include "support/ScriptedServer.h"

#include <QRegularExpression>

#include <future>
#include <sys/socket.h>
#include <thread>

namespace {

struct Behaviour {
    bool ranges = false;
    bool statesLength = true;
    size_t mostBytes = SIZE_MAX; ///< Of each answer; then the server falls silent, or hangs up.
    bool hangsUp = false;
    // Has no effect together with ranges, which fixes the status at 206.
    const char* status = "200 OK";
    int answers = INT_MAX; ///< Requests answered; later ones wait for ever.
    bool changes = false;  ///< Later requests get the contents backwards.
};

/// Serves one file on the loopback interface.
class Server {
public:
    Server(Bytes contents, Behaviour behaviour) : m_contents(std::move(contents)), m_behaviour(behaviour) {}

    QString Url() const { return m_server.Url("/a film.avi"); }
    int Requests() const { return m_server.Requests(); }

private:
    void Answer(int client, const QByteArray& request) const
    {
        // The count includes the request in hand: with answers = 1, the second request sees 2 and
        // is left waiting.
        const int number = Requests();
        if (number > m_behaviour.answers)
            return KeepOpen(client);
        const Bytes& contents = m_behaviour.changes && number > 1 ? m_backwards : m_contents;
        const size_t total = contents.size();
        // A request that names no range captures an empty string, which converts to 0, the start
        // of the file.
        const size_t from =
            m_behaviour.ranges ? QRegularExpression("bytes=(\\d+)").match(request).captured(1).toULong() : 0;
        // Closing the connection marks the end of the body when no length is stated.
        QString head = QString("HTTP/1.1 %1\r\nConnection: close\r\n")
                           .arg(m_behaviour.ranges ? "206 Partial" : m_behaviour.status);
        // The last position in Content-Range is inclusive, hence total - 1.
        if (m_behaviour.ranges)
            head += QString("Content-Range: bytes %1-%2/%3\r\n").arg(from).arg(total - 1).arg(total);
        // Promises all that remains, whatever mostBytes lets through, so a reader can tell that a
        // curtailed answer is incomplete.
        if (m_behaviour.statesLength)
            head += QString("Content-Length: %1\r\n").arg(total - from);

        // With mostBytes = 2000, a request from 0 gets bytes 0 to 1999 and then silence, while one
        // for the last 600 bytes is answered in full.
        const size_t count = std::min(total - from, m_behaviour.mostBytes);
        ScriptedServer::Send(client, head.toLatin1() + "\r\n" + ToByteArray(ByteSpan(contents).subspan(from, count)));
        if (from + count < total && !m_behaviour.hangsUp)
            KeepOpen(client);
    }

    /// A server that has fallen silent: the connection stays open until the reader or the server ends it.
    static void KeepOpen(int client)
    {
        // Whatever arrives is thrown away; recv returns 0 once the other end closes and -1 on an
        // error, and either ends the loop.
        for (char c; recv(client, &c, 1, 0) > 0;) {
        }
    }

    const Bytes m_contents;
    // Built from m_contents, so it must be declared after it.
    const Bytes m_backwards{m_contents.rbegin(), m_contents.rend()};
    const Behaviour m_behaviour;
    // Declared last, so that everything Answer reads exists before the server starts and outlives
    // it.
    const ScriptedServer m_server{[this](int client, const QByteArray& request) { Answer(client, request); }};
};

class HttpReader : public StockGraph {
protected:
    // Keeps a proxy set in the environment from coming between the reader and the loopback server.
    // The setting holds for the whole process.
    HttpReader() { qputenv("no_proxy", "*"); }

    // Gives null if the source can't be added. Tests find the filter again by the name "Source" in
    // the current graph.
    ComPtr<IAsyncReader> Open(const Server& server)
    {
        const auto source = graph->AddSourceFilter(server.Url(), "Source");
        return source ? ComQuery<IAsyncReader>((*source)->EnumPins()[0]) : nullptr;
    }

    const Bytes film = FileContents(Film());
    Bytes buffer = Bytes(1000);
};

TEST_F(HttpReader, PlaysAndSeeksWhateverTheServerOffers)
{
    for (const Behaviour& behaviour : {Behaviour{.ranges = true}, Behaviour{}, Behaviour{.statesLength = false}}) {
        const Server server(film, behaviour);
        graph = MakeCom<CFilterGraph>();
        // The sink has to be in the graph before RenderFile, which then connects to it.
        const auto pictures = Add<CCaptureSink>(kI420);
        ASSERT_EQ(graph->RenderFile(server.Url()), S_OK);
        ASSERT_EQ(PlayToEnd(*graph), S_OK);
        EXPECT_EQ(pictures->Count(), 100u);
        Seeking()->SeekTo(60 * kFrameTime);
        ASSERT_EQ(WaitForEnd(), S_OK);
        // Pictures 60 to 99 remain after the seek; the count is 40, not 140, as it starts again
        // there.
        EXPECT_EQ(pictures->Count(), 40u);
    }
}

TEST_F(HttpReader, JumpsToARangeEvenWhileTheServerStalls)
{
    const Server server(film, {.ranges = true, .mostBytes = 2000});
    const auto reader = Open(server);
    ASSERT_EQ(reader->SyncRead(1000, buffer), S_OK);
    // The first answer stops long before this position, so only a new request can reach it. Just
    // 600 of the 1000 bytes asked for exist, hence S_FALSE.
    ASSERT_EQ(reader->SyncRead(std::ssize(film) - 600, buffer), S_FALSE);
    EXPECT_TRUE(std::equal(film.end() - 600, film.end(), buffer.begin()));
}

TEST_F(HttpReader, PlaysTheBeginningOfAStalledDownloadAndCanBeStopped)
{
    // Without ranges the last quarter can't be had at all, so playback never reaches the end and
    // Stop has to work while data is still missing.
    const Server server(film, {.mostBytes = film.size() * 3 / 4});
    const auto pictures = Add<CCaptureSink>(kI420);
    ASSERT_EQ(graph->RenderFile(server.Url()), S_OK);
    Control()->Pause();
    EXPECT_TRUE(WaitUntil([&] { return pictures->Count() > 25; }));
    EXPECT_EQ(Control()->Stop(), S_OK);
}

TEST_F(HttpReader, FailuresAndAbortsEndTheWait)
{
    // The temporary server lives until the end of the full expression, and so through the whole
    // call.
    EXPECT_EQ(graph->AddSourceFilter(Server({}, {.status = "404 Not Found"}).Url(), "Source").Code(), VFW_E_NOT_FOUND);

    // The header promises the whole film but the connection ends after 500 bytes, so a read of
    // 1000 must fail rather than pass for the end of the file.
    const Server cutShort(film, {.mostBytes = 500, .hangsUp = true});
    EXPECT_TRUE(Failed(Open(cutShort)->SyncRead(0, buffer)));

    const Server stalled(film, {.mostBytes = 500});
    const auto reader = Open(stalled);
    auto waiting = std::async(std::launch::async, [&] { return reader->SyncRead(0, buffer); });
    // The abort may come before or after the read begins to wait; E_ABORT is expected either way.
    graph->Abort();
    EXPECT_EQ(waiting.get(), E_ABORT);
}

TEST_F(HttpReader, LoadingTheAddressAgainAsksTheServerAnew)
{
    const Server server(film, {});
    const auto reader = Open(server);
    ASSERT_EQ(reader->SyncRead(0, buffer), S_OK);
    const auto source = ComQuery<IFileSourceFilter>(graph->FindFilterByName("Source"));
    ASSERT_EQ(source->Load(server.Url(), nullptr), S_OK);
    EXPECT_EQ(server.Requests(), 2);
    Bytes end(600);
    ASSERT_EQ(reader->SyncRead(std::ssize(film) - 600, end), S_OK);
    EXPECT_TRUE(std::equal(film.end() - 600, film.end(), end.begin()));
    EXPECT_EQ(source->Load(server.Url() + "?another", nullptr), E_UNEXPECTED) << "a reader keeps its address";

    // A stream that states no length starts afresh: what it sends now is what is read.
    const Server live(film, {.statesLength = false, .changes = true});
    // A new graph, so that the name "Source" finds the live reader and not the earlier one.
    graph = MakeCom<CFilterGraph>();
    const auto liveReader = Open(live);
    ASSERT_EQ(liveReader->SyncRead(0, buffer), S_OK);
    ASSERT_TRUE(std::equal(film.begin(), film.begin() + 1000, buffer.begin()));
    ASSERT_EQ(ComQuery<IFileSourceFilter>(graph->FindFilterByName("Source"))->Load(live.Url(), nullptr), S_OK);
    ASSERT_EQ(liveReader->SyncRead(0, buffer), S_OK);
    // The backwards contents begin with the film's last byte. Bytes kept from the first load would
    // match the film's beginning instead.
    EXPECT_TRUE(std::equal(film.rbegin(), film.rbegin() + 1000, buffer.begin()));
}

TEST_F(HttpReader, WhatHasArrivedPlaysWhileASecondLoadStallsAndTheLoadCanBeAborted)
{
    const Server server(film, {.answers = 1});
    const auto reader = Open(server);
    // With no ranges on offer, the end is reached only by taking in everything before it.
    ASSERT_EQ(reader->SyncRead(std::ssize(film) - 600, buffer), S_FALSE) << "all of it has arrived";
    const auto filter = graph->FindFilterByName("Source");
    auto loading = std::async(std::launch::async,
                              [&] { return ComQuery<IFileSourceFilter>(filter)->Load(server.Url(), nullptr); });
    // The second request shows that the load has reached the silent server, so what follows
    // happens while it waits.
    ASSERT_TRUE(WaitUntil([&] { return server.Requests() == 2; }));
    // Neither the filter's state nor its bytes wait for the server.
    EXPECT_EQ(Control()->Stop(), S_OK);
    ASSERT_EQ(reader->SyncRead(0, buffer), S_OK);
    EXPECT_TRUE(std::equal(film.begin(), film.begin() + 1000, buffer.begin()));
    // Neither the stop nor the read may have ended the load; only the abort below does.
    EXPECT_EQ(loading.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ComQuery<IAMOpenProgress>(filter)->AbortOperation();
    ASSERT_EQ(loading.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(loading.get(), E_ABORT);
}

TEST_F(HttpReader, SaysWhileAReadWaitsForTheNetwork)
{
    const Server stalled(film, {.mostBytes = 500});
    const auto reader = Open(stalled);
    const auto status = ComQuery<IAMNetworkStatus>(graph->FindFilterByName("Source"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->BufferingProgress(), 0) << "no read waits";
    auto waiting = std::async(std::launch::async, [&] { return reader->SyncRead(0, buffer); });
    const auto events = ComQuery<IMediaEventEx>(graph);
    const std::optional<GraphEvent> begins = events->GetEvent(std::chrono::seconds(10));
    ASSERT_TRUE(begins);
    EXPECT_EQ(begins->code, EC_BUFFERING_DATA);
    EXPECT_EQ(begins->param1, 1);
    EXPECT_TRUE(WaitUntil([&] { return status->BufferingProgress() == 50; })) << "half of the read's bytes are there";
    // A second stream's read waits beside it, longer than a read waits before it is announced.
    Bytes second(1000);
    // It has its own buffer because both reads are pending at once. Each has 500 of its 1000
    // bytes, so progress is 50 whether one or both are counted.
    auto alsoWaiting = std::async(std::launch::async, [&] { return reader->SyncRead(0, second); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(status->BufferingProgress(), 50) << "still buffering";
    graph->Abort();
    EXPECT_EQ(waiting.get(), E_ABORT);
    EXPECT_EQ(alsoWaiting.get(), E_ABORT);
    // Events come out in order, so a second announcement of the start would turn up here with a
    // param1 of 1.
    const std::optional<GraphEvent> ends = events->GetEvent(std::chrono::seconds(10));
    ASSERT_TRUE(ends);
    EXPECT_EQ(ends->code, EC_BUFFERING_DATA);
    EXPECT_EQ(ends->param1, 0);
    EXPECT_FALSE(events->GetEvent(std::chrono::milliseconds(300))) << "one buffering spell, announced once each way";
}

} // namespace
