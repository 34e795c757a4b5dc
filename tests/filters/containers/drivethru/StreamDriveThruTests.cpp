#include "filters/containers/drivethru/StreamDriveThru.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FilterGraph.h"
#include "platform/stock/FileReader.h"
#include "platform/stock/FileWriter.h"
#include "platform/stock/StockFilters.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

namespace {

/// The writes that reach the file, as the file writer's stream sees them.
class CountingWriter final : public CBaseFilter, public IAMFilterMiscFlags {
public:
    CountingWriter() : CBaseFilter("4E5D2C1B-8A7F-4C3E-9B2D-1F0A3E5C7D9B"_guid) {}
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IAMFilterMiscFlags>(this, iid))
            return found;
        return CBaseFilter::NonDelegatingQueryInterface(iid);
    }
    std::vector<CBasePin*> Pins() override { return {&m_input}; }
    uint32_t GetMiscFlags() const override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    std::vector<size_t> writes;
    int64_t size = -1;

private:
    class InputPin final : public CBaseInputPin, public IStream {
    public:
        explicit InputPin(CountingWriter& writer) : CBaseInputPin(writer, "in"), m_writer(writer) {}
        void* NonDelegatingQueryInterface(const IID& iid) override
        {
            if (void* found = FindInterface<IStream>(this, iid))
                return found;
            return CBaseInputPin::NonDelegatingQueryInterface(iid);
        }
        HRESULT CheckMediaType(const CMediaType&) override { return S_OK; }
        HRESULT Write(ByteSpan bytes) override
        {
            m_writer.writes.push_back(bytes.size());
            return S_OK;
        }
        HRESULT Seek(int64_t) override { return S_OK; }
        int64_t Position() const override { return 0; }
        HRESULT SetSize(int64_t size) override
        {
            m_writer.size = size;
            return S_OK;
        }
        HRESULT Commit() override { return S_OK; }
        HRESULT EndOfStream() override
        {
            m_writer.NotifyEvent(EC_COMPLETE);
            return S_OK;
        }

    private:
        CountingWriter& m_writer;
    };

    InputPin m_input{*this};
};

} // namespace

TEST(StreamDriveThru, CopiesInBlocksOf64KiBAndCopiesAgainFromTheStartOnEachRun)
{
    RegisterStockFilters();
    const QString source = ScratchFile("drive-thru.bin", Bytes(150'000, 7));
    const auto graph = MakeCom<CFilterGraph>();
    const auto reader = *CreateFilter(CLSID_AsyncReader);
    ASSERT_EQ(ComQuery<IFileSourceFilter>(reader)->Load(source, nullptr), S_OK);
    const auto driveThru = MakeCom<CStreamDriveThruFilter>();
    const auto writer = MakeCom<CountingWriter>();
    graph->AddFilter(*reader, "Reader");
    graph->AddFilter(*driveThru, "StreamDriveThru");
    graph->AddFilter(*writer, "Writer");
    ASSERT_EQ(graph->ConnectDirect(*reader->EnumPins()[0], *driveThru->Pins()[0], nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(*driveThru->Pins()[1], *writer->Pins()[0], nullptr), S_OK);
    EXPECT_EQ(driveThru->GetDuration().ValueOr(0), 150'000);

    for (int run = 0; run < 2; ++run) {
        writer->writes.clear();
        ASSERT_EQ(PlayToEnd(*graph), S_OK);
        EXPECT_THAT(writer->writes, testing::ElementsAre(65536, 65536, 18928));
        EXPECT_EQ(writer->size, 150'000);
        EXPECT_EQ(driveThru->GetCurrentPosition().ValueOr(0), 150'000);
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
    EXPECT_EQ(graph->ConnectDirect(*driveThru->Pins()[1], sink->Input(), nullptr), E_NOINTERFACE);
    EXPECT_EQ(driveThru->GetDuration().Code(), VFW_E_NOT_CONNECTED);
}
