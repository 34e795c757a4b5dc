#pragma once

#include "platform/base/File.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace d2v {

/// The project's video files as one stream of bytes: an elementary stream, or the payload of the video packets
/// (stream 0xE0) of a program stream. The end of the last file goes on with its own beginning, as the project's
/// frames never reach it; a pass over all the files that finds no picture makes the stream run dry instead.
class StreamReader {
public:
    StreamReader(std::vector<std::shared_ptr<ReadableFile>> files, bool programStream);

    /// Reading starts again at `offset` of file `file`, with nothing buffered.
    void Seek(int file, uint64_t offset);
    /// A picture was found: the pass that runs the stream dry starts again.
    void MarkProgress() { m_sincePicture = 0; }
    bool Exhausted() const { return m_exhausted; }
    /// Whether the reading since the last seek went once round all the files.
    bool PassedOnce() const { return m_sinceSeek > m_totalBytes + int64_t(kBufferBytes); }

    uint8_t Byte()
    {
        if (m_at < m_end && (!m_programStream || m_packetLeft > 0)) [[likely]] {
            m_packetLeft -= m_programStream;
            return m_buffer[m_at++];
        }
        return SlowByte();
    }

    /// The bytes that can be taken without a refill or a packet's end.
    size_t Contiguous() const
    {
        const size_t buffered = m_end - m_at;
        return m_programStream ? size_t(std::clamp<int64_t>(m_packetLeft, 0, int64_t(buffered))) : buffered;
    }
    const uint8_t* Next() const { return m_buffer.data() + m_at; }
    /// At most `Contiguous` bytes.
    void Consume(size_t count)
    {
        m_at += count;
        if (m_programStream)
            m_packetLeft -= int64_t(count);
    }

private:
    static constexpr size_t kBufferBytes = 2048;

    uint8_t SlowByte();
    uint8_t RawByte();
    void Refill();
    void FindVideoPacket();
    void SkipRaw(int64_t count);

    std::vector<std::shared_ptr<ReadableFile>> m_files;
    int64_t m_totalBytes = 0;
    bool m_programStream;
    int m_file = 0;
    int64_t m_filePosition = 0;
    std::array<uint8_t, kBufferBytes> m_buffer{};
    size_t m_at = 0;
    size_t m_end = 0;
    int64_t m_packetLeft = 0;
    int64_t m_sincePicture = 0;
    int64_t m_sinceSeek = 0;
    bool m_exhausted = false;
};

/// The bits of the stream, most significant first.
class StreamBits {
public:
    explicit StreamBits(StreamReader& reader) : m_reader(reader) {}

    void Restart()
    {
        m_window = 0;
        m_count = 0;
    }

    /// At least 57 bits ready.
    void Refill()
    {
        if (m_count > 56)
            return;
        if (m_reader.Contiguous() >= sizeof(uint64_t)) [[likely]] {
            uint64_t word;
            std::memcpy(&word, m_reader.Next(), sizeof word);
            const int bytes = (64 - m_count) / 8;
            const int filled = m_count + 8 * bytes;
            uint64_t added = __builtin_bswap64(word) >> m_count;
            if (filled < 64)
                added &= ~((uint64_t(1) << (64 - filled)) - 1);
            m_window |= added;
            m_count = filled;
            m_reader.Consume(size_t(bytes));
            return;
        }
        while (m_count <= 56) {
            m_window |= uint64_t(m_reader.Byte()) << (56 - m_count);
            m_count += 8;
        }
    }

    /// The next bits from the top; `Refill` first.
    uint64_t Window() const { return m_window; }

    void Skip(int count)
    {
        m_window <<= count;
        m_count -= count;
    }

    /// 1 to 32 bits.
    uint32_t Get(int count)
    {
        if (m_count < count)
            Refill();
        const auto value = uint32_t(m_window >> (64 - count));
        Skip(count);
        return value;
    }

    uint32_t Peek(int count)
    {
        if (m_count < count)
            Refill();
        return uint32_t(m_window >> (64 - count));
    }

    /// Drops bits up to the next byte and then bytes up to the next start code, and reads it. Empty once the stream
    /// has run dry.
    std::optional<uint32_t> NextStartCode();

    bool Exhausted() const { return m_reader.Exhausted(); }
    StreamReader& Reader() { return m_reader; }

private:
    StreamReader& m_reader;
    uint64_t m_window = 0;
    int m_count = 0;
};

} // namespace d2v
