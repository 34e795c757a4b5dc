#pragma once

#include "platform/graph/FilterInterfaces.h"
#include "platform/stock/ffmpeg/Ffmpeg.h"

namespace ffmpeg {

/// An `AVIOContext` that reads through the pull transport.
class ReaderIo {
public:
    explicit ReaderIo(IAsyncReader& reader);
    ReaderIo(const ReaderIo&) = delete;
    ~ReaderIo();

    AVIOContext* Context() const { return m_context; }
    /// Whether every byte can be had without waiting for those before it.
    bool IsComplete() const;
    /// Why a read has failed since `ForgetFailure`, or S_OK.
    HRESULT ReadFailure() const { return m_failure; }
    /// Makes the context usable again after a read that a flush has cut short.
    void ForgetFailure();

private:
    int Read(MutableByteSpan buffer);
    int64_t Seek(int64_t offset, int whence);
    int64_t TotalLength() const { return m_reader->Length().ValueOr({}).total; }

    const ComPtr<IAsyncReader> m_reader;
    AVIOContext* m_context;
    int64_t m_position = 0;
    HRESULT m_failure = S_OK;
};

/// A file that libavformat demultiplexes. For one thread at a time. Times count from the file's beginning.
class Container {
public:
    /// VFW_E_INVALID_FILE_FORMAT unless the contents are of one of `formats`, given by libavformat's names.
    static Result<std::unique_ptr<Container>> Open(IAsyncReader& reader, std::span<const std::string_view> formats);

    const AVFormatContext& Context() const { return *m_context; }
    std::span<AVStream* const> Streams() const { return {m_context->streams, m_context->nb_streams}; }
    std::optional<REFERENCE_TIME> Duration() const;

    /// Goes to the last sync point that is not after `position`, or failing that to the beginning. The objects of
    /// `Context` and `Streams` may be replaced.
    void Seek(REFERENCE_TIME position);
    /// S_FALSE at the end of the file or of what can be understood of it.
    HRESULT Read(AVPacket& packet);
    /// The sync flag and the times in the media. Those of video rise in decoding order, as these formats store them.
    SampleProperties PropertiesOf(const AVPacket& packet) const;

private:
    explicit Container(IAsyncReader& reader) : m_io(reader) {}

    bool ReadHeader(const AVInputFormat& format);

    ReaderIo m_io;
    Owned<AVFormatContext> m_context;
    REFERENCE_TIME m_origin = 0;
    bool m_lacksIndex = false;
    bool m_untouched = true;
};

} // namespace ffmpeg
