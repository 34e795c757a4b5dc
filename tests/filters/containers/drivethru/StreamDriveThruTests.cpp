/*
 * Copies a file or a download through the drive-through filter into a writer that only records
 * what it is given. DriveThruGraph loads the reader and connects the three filters in its
 * constructor, and leaves the results in `loaded` and `connected` for the test to check before it
 * runs the graph. The tests then compare the recorded block sizes and the final size with the
 * position and duration the filter reports.
 */
#include "filters/containers/drivethru/StreamDriveThru.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FilterGraph.h"
#include "platform/stock/FileReader.h"
#include "platform/stock/FileWriter.h"
#include "platform/stock/StockFilters.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"
#include "support/ScriptedServer.h"
#include "support/StreamSink.h"

#include <gmock/gmock.h>

#include <thread>
#include <tuple>

namespace {

/// The writes that reach the file, as the file writer's stream sees them.
class CountingWriter final : public CStreamSink {
public:
    std::vector<size_t> writes;
    // Stays -1 until the first Resize, so a copy that never sets the size can be told from an
    // empty one.
    int64_t size = -1;

private:
    // The position is ignored: only the size and order of the blocks are kept.
    HRESULT Take(int64_t, ByteSpan bytes) override
    {
        writes.push_back(bytes.size());
        return S_OK;
    }
    HRESULT Resize(int64_t newSize) override
    {
        size = newSize;
        return S_OK;
    }
};

/// A reader of `path` (a file or an address), the drive-through and a counting writer behind it, connected.
struct DriveThruGraph {
    DriveThruGraph(const CLSID& readerClass, const QString& path)
    {
        // Comes before CreateFilter, which finds the reader by its class id.
        RegisterStockFilters();
        reader = *CreateFilter(readerClass);
        loaded = ComQuery<IFileSourceFilter>(reader)->Load(path, nullptr);
        graph->AddFilter(*reader, "Reader");
        graph->AddFilter(*driveThru, "StreamDriveThru");
        graph->AddFilter(*writer, "Writer");
        // The writer is connected only once the reader is, because && stops at the first failure.
        connected = Succeeded(graph->ConnectDirect(*reader->EnumPins()[0], *driveThru->Pins()[0], nullptr)) &&
                    Succeeded(graph->ConnectDirect(*driveThru->Pins()[1], *writer->Pins()[0], nullptr));
    }

    const ComPtr<CFilterGraph> graph = MakeCom<CFilterGraph>();
    ComPtr<IBaseFilter> reader;
    const ComPtr<CStreamDriveThruFilter> driveThru = MakeCom<CStreamDriveThruFilter>();
    const ComPtr<CountingWriter> writer = MakeCom<CountingWriter>();
    HRESULT loaded = E_FAIL;
    bool connected = false;
};

} // namespace

TEST(StreamDriveThru, CopiesInBlocksOf128KiBAndCopiesAgainFromTheStartOnEachRun)
{
    const DriveThruGraph copy(CLSID_AsyncReader, ScratchFile("drive-thru.bin", Bytes(300'000, 7)));
    ASSERT_EQ(copy.loaded, S_OK);
    ASSERT_TRUE(copy.connected);
    // std::tie holds references, so these names are the members of `copy` and no further
    // references are taken.
    const auto& [graph, driveThru, writer] = std::tie(copy.graph, copy.driveThru, copy.writer);
    EXPECT_EQ(driveThru->GetDuration().ValueOr(0), 300'000);

    for (int run = 0; run < 2; ++run) {
        // Cleared for each run, or the second would find the first run's blocks in front of its
        // own.
        writer->writes.clear();
        ASSERT_EQ(PlayToEnd(*graph), S_OK);
        // 2 * 131072 = 262144, which leaves 37856 of the 300'000 bytes for the last block.
        EXPECT_THAT(writer->writes, testing::ElementsAre(131072, 131072, 37856));
        EXPECT_EQ(writer->size, 300'000);
        EXPECT_EQ(driveThru->GetCurrentPosition().ValueOr(0), 300'000);
        ComQuery<IMediaControl>(graph)->Stop();
    }
}

TEST(StreamDriveThru, RefusesPinsWithoutTheirInterfaces)
{
    const auto graph = MakeCom<CFilterGraph>();
    const auto driveThru = MakeCom<CStreamDriveThruFilter>();
    const auto sink = MakeCom<CCaptureSink>();
    graph->AddFilter(*driveThru, "StreamDriveThru");
    graph->AddFilter(*sink, "Sink");
    // The sink takes media samples and offers no stream to write to, so the output pin turns it
    // down.
    EXPECT_EQ(graph->ConnectDirect(*driveThru->Pins()[1], sink->Input(), nullptr), E_NOINTERFACE);
    // The duration comes from the reader, and none is connected here.
    EXPECT_EQ(driveThru->GetDuration().Code(), VFW_E_NOT_CONNECTED);
}

TEST(StreamDriveThru, AStopSetsFreeACopyThatWaitsForADownload)
{
    // Half of the promised bytes, then nothing for 5 s or until the test is over.
    std::atomic<bool> over = false;
    // The handler reads `over` by reference, so `over` is declared before the server and destroyed
    // after it.
    const ScriptedServer server([&](int client, const QByteArray&) {
        ScriptedServer::Send(client, "HTTP/1.0 200 OK\r\nContent-Length: 200000\r\n\r\n" + QByteArray(100'000, 'x'));
        for (int i = 0; i < 500 && !over; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    const DriveThruGraph copy(CLSID_URLReader, server.Url("/stalled.bin"));
    ASSERT_EQ(copy.loaded, S_OK);
    ASSERT_TRUE(copy.connected);
    const auto& [graph, driveThru, writer] = std::tie(copy.graph, copy.driveThru, copy.writer);

    const auto control = ComQuery<IMediaControl>(graph);
    ASSERT_TRUE(Succeeded(control->Run()));
    // Waits up to about 2 s for the half that is sent. 100'000 bytes are less than one block of
    // 131072, so the position also counts a block that is not full.
    for (int i = 0; i < 200 && driveThru->GetCurrentPosition().ValueOr(0) < 100'000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(driveThru->GetCurrentPosition().ValueOr(0), 100'000);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(control->Stop(), S_OK);
    // The server stalls for about 5 s, of which the wait above uses 2 at most. A stop that sat out
    // the download would thus take some 3 s and break this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    // The file ends at what has arrived, not at the 200'000 bytes promised.
    EXPECT_EQ(writer->size, 100'000);
    const auto events = ComQuery<IMediaEventEx>(graph);
    while (const auto event = events->GetEvent(std::chrono::milliseconds(0)))
        EXPECT_NE(event->code, EC_ERRORABORT) << "a stop is no failure";
    // Ends the handler's loop at its next check, within about 10 ms, instead of after the full 5
    // s.
    over = true;
}
