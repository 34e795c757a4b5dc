#pragma once

#include "capture/EncodedFrame.h"
#include "capture/RecordingFile.h"

#include <memory>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

/// One of libavformat's writers, writing through a `RecordingFile` so that every failure to write is seen.
class AvMuxer {
public:
    struct Stream {
        int codecId = 0;
        uint32_t codecTag = 0;
        /// Units of the packets' times, per second.
        int timeBase = 1;
        int width = 0;
        int height = 0;
        int bitsPerCodedSample = 0;
        int sampleRate = 0;
        int channels = 0;
        int blockAlign = 0;
        int frameSize = 0;
        int64_t bitRate = 0;
        ByteSpan extradata;
    };

    /// `formatName` is libavformat's: "avi", "asf".
    AvMuxer(const char* formatName, const QString& path);
    AvMuxer(const AvMuxer&) = delete;
    ~AvMuxer();

    const std::optional<QString>& Failure() const { return m_failure; }

    /// Before `Begin`: a text of the file's header.
    void SetTag(const char* key, const char* value);
    /// Before `Begin`. The stream's index, or -1 with the failure set.
    int AddStream(const Stream& stream, bool video);
    /// False with the failure set.
    bool Begin();
    /// Times count in the stream's `timeBase`. `interleave` lets the writer order packets of several streams.
    bool Write(int stream, const EncodedUnit& unit, int64_t duration, bool interleave);
    /// Writes the index and the final sizes.
    bool Finish();

private:
    bool Check(int result);

    QString m_path;
    std::unique_ptr<RecordingFile> m_file;
    AVFormatContext* m_context = nullptr;
    AVIOContext* m_io = nullptr;
    AVPacket* m_packet = nullptr;
    std::vector<int> m_timeBases;
    /// The bytes of each stream's last packet, with its framing, and the packets handed to the writer.
    std::vector<int64_t> m_lastBytes;
    int64_t m_packets = 0;
    bool m_begun = false;
    bool m_finished = false;
    std::optional<QString> m_failure;
};
