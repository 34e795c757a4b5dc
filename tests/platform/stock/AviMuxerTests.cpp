#include "StockGraph.h"

#include "platform/graph/FormatBlocks.h"
#include "platform/graph/SourceFilter.h"
#include "platform/stock/AviMuxer.h"
#include "support/Process.h"
#include "support/StreamSink.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

/// The same uncompressed picture, `count` times, a frame apart at 25 a second.
class CRepeatingSource final : public CSource {
public:
    CRepeatingSource(CMediaType type, int count) : CSource(GUID_NULL), m_stream(*this, std::move(type), count) {}
    IPin& Output() { return m_stream; }

private:
    class Stream final : public CSourceStream {
    public:
        Stream(CSource& filter, CMediaType type, int count)
            : CSourceStream(filter, "Out"), m_type(std::move(type)), m_count(count)
        {}
        std::vector<CMediaType> EnumMediaTypes() override { return {m_type}; }

    private:
        AllocatorProperties DecideBufferSize() override { return {2, m_type.lSampleSize}; }
        HRESULT OnThreadCreate() override
        {
            m_sent = 0;
            return S_OK;
        }
        HRESULT FillBuffer(IMediaSample& sample) override
        {
            if (m_sent == m_count)
                return S_FALSE;
            const MutableByteSpan data = sample.Resize(m_type.lSampleSize);
            // Zeros but for the frame's number, so that most of the picture costs the sparse file nothing.
            std::fill(data.begin(), data.end(), uint8_t(0));
            std::memcpy(data.data(), &m_sent, sizeof m_sent);
            sample.Properties().SetTime(m_sent * kFrameTime, (m_sent + 1) * kFrameTime);
            sample.Properties().syncPoint = true;
            ++m_sent;
            return S_OK;
        }

        const CMediaType m_type;
        const int m_count;
        int m_sent = 0;
    };
    Stream m_stream;
};

/// A file writer for the multiplexer's stream that leaves a hole where a whole block of zeros would go, so that a
/// file of more than a gigabyte takes only the disk its headers and indexes need. It reads back as written.
class CSparseFileSink final : public CStreamSink {
public:
    explicit CSparseFileSink(const QString& path) : m_path(path.toStdString()) {}
    ~CSparseFileSink() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    HRESULT Start() override
    {
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        return m_fd >= 0 ? S_OK : STG_E_WRITEFAULT;
    }
    HRESULT Take(int64_t at, ByteSpan bytes) override
    {
        constexpr size_t kBlock = 4096;
        for (size_t done = 0; done < bytes.size();) {
            const size_t length = std::min(kBlock - size_t((at + int64_t(done)) % kBlock), bytes.size() - done);
            const ByteSpan piece = bytes.subspan(done, length);
            const bool zeros = length == kBlock && std::ranges::all_of(piece, [](uint8_t b) { return b == 0; });
            if (!zeros && ::pwrite(m_fd, piece.data(), length, at + int64_t(done)) != ssize_t(length))
                m_failed = true;
            done += length;
        }
        m_size = std::max(m_size, at + int64_t(bytes.size()));
        return m_failed ? STG_E_WRITEFAULT : S_OK;
    }
    HRESULT Resize(int64_t size) override
    {
        m_size = size;
        return ::ftruncate(m_fd, size) == 0 ? S_OK : STG_E_WRITEFAULT;
    }
    HRESULT Commit() override { return !m_failed && ::ftruncate(m_fd, m_size) == 0 ? S_OK : STG_E_WRITEFAULT; }
    void Ended() override
    {
        if (m_failed)
            NotifyEvent(EC_ERRORABORT, STG_E_WRITEFAULT);
        else
            NotifyEvent(EC_COMPLETE);
    }

    const std::string m_path;
    int m_fd = -1;
    int64_t m_size = 0;
    std::atomic<bool> m_failed = false;
};

} // namespace

TEST_F(StockGraph, TheAviMultiplexerGoesOnInExtendedChunksPastOneGigabyte)
{
    // 1.2 GB of 1280 x 720 YUY2 pictures.
    constexpr int kFrames = 660;
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = kFrameTime;
    info.bmiHeader.biWidth = 1280;
    info.bmiHeader.biHeight = 720;
    info.bmiHeader.biBitCount = 16;
    info.bmiHeader.biCompression = FourCC("YUY2");
    info.bmiHeader.biSizeImage = 1280 * 720 * 2;
    CMediaType type{MEDIATYPE_Video, MEDIASUBTYPE_YUY2};
    type.SetFormat(info);
    type.SetSampleSize(info.bmiHeader.biSizeImage);
    const QString path = ScratchPath("large.avi");
    const auto source = Add<CRepeatingSource>(type, kFrames);
    const auto mux = Add<CAviMuxFilter>();
    const auto writer = Add<CSparseFileSink>(path);
    ASSERT_EQ(graph->ConnectDirect(source->Output(), *mux->EnumPins()[0], nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(*mux->EnumPins().back(), *writer->EnumPins()[0], nullptr), S_OK);
    // The thread checker watches every byte of the copies, so that on a busy machine this takes minutes there.
    EXPECT_EQ(PlayToEnd(*graph, std::chrono::minutes(4)), S_OK);
    Control()->Stop();
    QFile file(path);
    ASSERT_GT(file.size(), int64_t(1) << 30);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first RIFF holds the old index, and the rest goes on in an AVIX one, with the extended index.
    const QByteArray head = file.read(1 << 16);
    EXPECT_TRUE(head.contains("idx1") || head.contains("indx"));
    file.seek(int64_t(1) << 30);
    bool extended = false;
    for (QByteArray chunk = file.read(1 << 24); !chunk.isEmpty() && !extended; chunk = file.read(1 << 24))
        extended = chunk.contains("AVIX");
    EXPECT_TRUE(extended);
    const QByteArray probed = OutputOf({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                        "stream=nb_read_packets", "-of", "csv=p=0", path});
    EXPECT_EQ(probed.trimmed().toInt(), kFrames);
    file.close();
    QFile::remove(path);
}
