#pragma once

// What an internet radio station of the ICY kind says: its answer's headers, and a body of MPEG audio with the
// station's metadata blocks laid in at a fixed interval.

#include "platform/base/Bytes.h"

#include <QString>

#include <optional>

/// Where a station is. Empty for anything but a plain http address with a host.
struct IcyAddress {
    QByteArray host;
    uint16_t port = 80;
    QByteArray path; ///< Percent-encoded, so that it holds no control characters.

    static std::optional<IcyAddress> Parse(const QString& url);
    /// The request, asking for metadata in the body.
    QByteArray Request(bool withUserAgent) const;
};

/// The headers of an answer, read one byte at a time until an empty line.
class IcyHeaderReader {
public:
    static constexpr size_t kLongestHeader = 64 * 1024;

    enum class State { Reading, Done, TooLong };

    State Take(uint8_t byte);
    /// Only "ICY 200 OK" is taken: this source is offered every http address and must leave web servers alone.
    bool Accepted() const { return m_accepted; }
    /// Bits a second; 0 when the station did not say.
    uint32_t BitRate() const { return m_bitRate; }
    /// Audio bytes between metadata blocks; 0 for none.
    uint32_t MetaInterval() const { return m_metaInterval; }

private:
    void TakeLine();

    QByteArray m_line;
    size_t m_length = 0;
    bool m_lastWasLineEnd = false;
    bool m_accepted = false;
    uint32_t m_bitRate = 0;
    uint32_t m_metaInterval = 0;
};

/// Takes a station's body apart into audio and metadata, however the pieces arrive.
class IcyBodyReader {
public:
    explicit IcyBodyReader(uint32_t metaInterval) : m_interval(metaInterval) {}

    /// Appends the audio among `received` to `audio`.
    void Take(ByteSpan received, Bytes& audio);
    /// How many bytes may be taken before the title could change: to the next block, or to the end of this one.
    size_t BytesBeforeChange() const;

    /// From the latest metadata block that named them; empty before one did.
    std::optional<QString> Title() const { return m_title; }
    std::optional<QString> Url() const { return m_url; }

private:
    enum class State { Audio, Length, Block };

    /// A block found inside what should be audio, where a station lost count. Returns the bytes of `audio` that
    /// are still audio (from the end), or the whole span when none is there.
    ByteSpan SkipMisplacedBlock(ByteSpan audio);
    void ReadBlock(ByteSpan block);

    const uint32_t m_interval;
    uint32_t m_sinceBlock = 0;
    State m_state = State::Audio;
    size_t m_blockLength = 0;
    Bytes m_block;
    std::optional<QString> m_title;
    std::optional<QString> m_url;
};

/// What an MPEG audio layer III frame header says.
struct MpegAudioHeader {
    uint32_t bitRate = 0; ///< Bits a second; free format counts as 1000.
    uint32_t sampleRate = 0;
    uint16_t channels = 0;

    /// Empty unless the four bytes are a layer III header with a bit rate and a sampling rate.
    static std::optional<MpegAudioHeader> Parse(ByteSpan bytes);
};

/// The text of `key='...';` in a metadata block, ended by "';" (a title may hold apostrophes).
std::optional<QString> IcyMetadataValue(ByteSpan block, std::string_view key);
