/*
 * Feeds the bytes of several files to the bit reader as one stream and picks the video payload out
 * of a program stream. When the buffer or a packet runs out, SlowByte takes over: FindVideoPacket
 * sets the payload length, RawByte delivers a byte and Refill loads the buffer. Once a whole pass
 * brings no picture, m_exhausted makes this path return zeros, so the search loops test it to come
 * to an end.
 */
#include "filters/containers/d2v/D2VReader.h"

#include <optional>

namespace d2v {
namespace {

constexpr uint32_t kPackHeader = 0x1BA;
constexpr uint32_t kVideoPacket = 0x1E0;
constexpr uint32_t kFirstStreamWithLength = 0x1BB;
// An MPEG-1 pack header has 8 bytes after its code and an MPEG-2 one at least 10; the search for
// the next code steps over the rest.
constexpr int kPackHeaderSkip = 8;

} // namespace

StreamReader::StreamReader(std::vector<std::shared_ptr<ReadableFile>> files, bool programStream)
    : m_files(std::move(files)), m_programStream(programStream)
{
    for (const auto& file : m_files)
        m_totalBytes += file->Size();
}

void StreamReader::Seek(int file, uint64_t offset)
{
    m_file = std::clamp(file, 0, int(m_files.size()) - 1);
    m_filePosition = int64_t(std::min<uint64_t>(offset, uint64_t(m_files[size_t(m_file)]->Size())));
    m_at = m_end = 0;
    m_packetLeft = 0;
    m_sincePicture = 0;
    m_sinceSeek = 0;
    m_exhausted = false;
}

void StreamReader::Refill()
{
    m_at = m_end = 0;
    // Two files in a row without a byte would be a project of empty files.
    for (int tries = 0; tries <= int(m_files.size()) && m_end < kBufferBytes; ++tries) {
        const ReadableFile& file = *m_files[size_t(m_file)];
        const Result<size_t> read =
            file.ReadAt(m_filePosition, MutableByteSpan(m_buffer).subspan(m_end, kBufferBytes - m_end));
        // A failed read counts as the end of the file, and the next file goes on filling the same
        // buffer.
        const size_t got = read ? *read : 0;
        m_end += got;
        m_filePosition += int64_t(got);
        if (m_end < kBufferBytes) {
            m_file = m_file + 1 < int(m_files.size()) ? m_file + 1 : m_file;
            m_filePosition = 0;
        }
    }
    // The passes are counted by the buffer, which the fast reads take from without counting.
    m_sinceSeek += int64_t(m_end);
    m_sincePicture += int64_t(m_end);
    if (m_end == 0 || m_sincePicture > m_totalBytes + int64_t(kBufferBytes))
        m_exhausted = true;
}

uint8_t StreamReader::RawByte()
{
    if (m_exhausted)
        return 0;
    if (m_at >= m_end)
        Refill();
    if (m_exhausted)
        return 0;
    return m_buffer[m_at++];
}

void StreamReader::SkipRaw(int64_t count)
{
    for (int64_t i = 0; i < count && !m_exhausted; ++i)
        RawByte();
}

void StreamReader::FindVideoPacket()
{
    while (!m_exhausted) {
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i)
            code = code << 8 | RawByte();
        while ((code >> 8) != 1 && !m_exhausted)
            code = code << 8 | RawByte();
        if (code == kPackHeader) {
            SkipRaw(kPackHeaderSkip);
        } else if (code == kVideoPacket) {
            const int length = RawByte() << 8 | RawByte();
            const uint8_t first = RawByte();
            if (first >> 6 == 2) {
                RawByte();
                const int headerLength = RawByte();
                SkipRaw(headerLength);
                // The length counts from after its own two bytes: 2000 with 10 header bytes leaves
                // 1987 of video.
                m_packetLeft = length - 3 - headerLength;
                if (m_packetLeft > 0)
                    return;
            } else {
                SkipRaw(length - 1);
            }
        } else if (code >= kFirstStreamWithLength) {
            const int length = RawByte() << 8 | RawByte();
            // Skipping by length keeps bytes inside other streams from being taken for a start
            // code.
            SkipRaw(length);
        }
    }
}

uint8_t StreamReader::SlowByte()
{
    if (!m_programStream)
        return RawByte();
    if (m_packetLeft <= 0)
        FindVideoPacket();
    if (m_exhausted)
        return 0;
    --m_packetLeft;
    return RawByte();
}

std::optional<uint32_t> StreamBits::NextStartCode()
{
    // The window is filled by whole bytes, so the remainder is the rest of a started byte: of 43
    // bits, 3 are dropped.
    Skip(m_count % 8);
    while (Peek(24) != 1) {
        if (m_reader.Exhausted())
            return std::nullopt;
        Skip(8);
    }
    return Get(32);
}

} // namespace d2v
