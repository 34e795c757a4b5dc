/*
 * Builds the request for a station and takes its answer apart, without touching a socket itself.
 * The header reader is fed bytes until an empty line and yields the bit rate and the metadata
 * interval. The body reader is built with that interval and then alternates between audio, a
 * length byte and a metadata block. Both keep their state between calls, so input may be split
 * anywhere.
 */
#include "filters/splitters/shoutcast/IcyProtocol.h"

#include <QUrl>

#include <algorithm>
#include <charconv>

namespace {

// The length byte counts units of this size: 3 means a block of 48 bytes, and 255, the most it can
// say, 4080.
constexpr size_t kBlockUnit = 16;

/// A number at the start of the text after the header's name, as `%d` reads it.
std::optional<uint32_t> HeaderNumber(const QByteArray& line, std::string_view name)
{
    // The comparison is exact, so `name` must be in lower case like the line that TakeLine passes.
    if (!line.startsWith(QByteArray(name.data(), qsizetype(name.size()))))
        return std::nullopt;
    const QByteArray rest = line.mid(qsizetype(name.size())).trimmed();
    uint32_t value = 0;
    // "128 kbps" gives 128; an empty text, a minus sign or a number beyond 32 bits gives nothing.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    return error == std::errc() && end != rest.data() ? std::optional(value) : std::nullopt;
}

// Reads the bytes as UTF-8, and all of them as Latin-1 if any did not decode. A lone byte E9 is
// not valid UTF-8, so the text is taken as Latin-1, where that byte is é.
QString TextOf(ByteSpan bytes)
{
    const QByteArray text(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    const QString decoded = QString::fromUtf8(text);
    return decoded.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(text) : decoded;
}

} // namespace

std::optional<IcyAddress> IcyAddress::Parse(const QString& url)
{
    // Without a scheme, "host:8000/x" could be read as a scheme named "host", so http is put in
    // front.
    const QUrl parsed(url.contains("://") ? url : "http://" + url);
    if (!parsed.isValid() || parsed.scheme() != "http" || parsed.host().isEmpty())
        return std::nullopt;
    IcyAddress address;
    address.host = parsed.host(QUrl::FullyEncoded).toLatin1();
    const int port = parsed.port(80);
    address.port = uint16_t(port == 0 ? 80 : port);
    address.path = parsed.path(QUrl::FullyEncoded).toLatin1();
    if (address.path.isEmpty())
        address.path = "/";
    if (parsed.hasQuery())
        address.path += '?' + parsed.query(QUrl::FullyEncoded).toLatin1();
    // A space or line end in either part would break up the request line or the header lines.
    const auto isControl = [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7F || c == ' '; };
    if (std::ranges::any_of(address.host, isControl) || std::ranges::any_of(address.path, isControl))
        return std::nullopt;
    return address;
}

QByteArray IcyAddress::Request(bool withUserAgent) const
{
    QByteArray request = "GET " + path + " HTTP/1.0\r\nIcy-MetaData:1\r\n";
    if (withUserAgent)
        request += "User-Agent: Melodra\r\n";
    request += "Host: " + host + "\r\nAccept: */*\r\nConnection: Keep-Alive\r\n\r\n";
    return request;
}

IcyHeaderReader::State IcyHeaderReader::Take(uint8_t byte)
{
    // Carriage returns and line ends count too, so the limit covers all bytes of the headers,
    // however they are divided into lines.
    if (++m_length > kLongestHeader)
        return State::TooLong;
    // Dropped without touching m_lastWasLineEnd, so "\r\n\r\n" and "\n\n" both end the headers at
    // their second line feed.
    if (byte == '\r')
        return State::Reading;
    if (byte != '\n') {
        m_line += char(byte);
        m_lastWasLineEnd = false;
        return State::Reading;
    }
    if (m_lastWasLineEnd)
        return State::Done;
    TakeLine();
    m_lastWasLineEnd = true;
    return State::Reading;
}

// Sorts one finished line, in lower case so that the station's spelling does not matter. A rate of
// 128 is kept as 128000; one whose product would not fit 32 bits becomes 0, the same as not given.
void IcyHeaderReader::TakeLine()
{
    const QByteArray line = m_line.toLower();
    m_line.clear();
    if (line.contains("icy 200 ok"))
        m_accepted = true;
    else if (const auto rate = HeaderNumber(line, "icy-br:"))
        m_bitRate = *rate > UINT32_MAX / 1000 ? 0 : *rate * 1000;
    else if (const auto interval = HeaderNumber(line, "icy-metaint:"))
        m_metaInterval = *interval;
}

// Each turn of the loop uses up the part of `received` that belongs to the current state, so one
// call may cross several blocks or stop in the middle of one.
void IcyBodyReader::Take(ByteSpan received, Bytes& audio)
{
    while (!received.empty()) {
        switch (m_state) {
        case State::Audio: {
            const size_t count =
                m_interval == 0 ? received.size() : std::min<size_t>(received.size(), m_interval - m_sinceBlock);
            ByteSpan piece = received.first(count);
            received = received.subspan(count);
            // Counted before the search, because SkipMisplacedBlock may set the count anew or
            // change the state.
            m_sinceBlock += uint32_t(count);
            if (m_interval != 0)
                piece = SkipMisplacedBlock(piece);
            audio.insert(audio.end(), piece.begin(), piece.end());
            // If the search moved to State::Block it also set the count to 0, so this test fails
            // and that state stands.
            if (m_interval != 0 && m_sinceBlock == m_interval)
                m_state = State::Length;
            break;
        }
        case State::Length:
            m_blockLength = received[0] * kBlockUnit;
            received = received.subspan(1);
            m_sinceBlock = 0;
            m_block.clear();
            // A zero length byte means no news: audio follows directly and the title stays.
            m_state = m_blockLength == 0 ? State::Audio : State::Block;
            break;
        case State::Block: {
            const size_t count = std::min(received.size(), m_blockLength - m_block.size());
            m_block.insert(m_block.end(), received.begin(), received.begin() + ptrdiff_t(count));
            received = received.subspan(count);
            if (m_block.size() == m_blockLength) {
                ReadBlock(m_block);
                m_state = State::Audio;
            }
            break;
        }
        }
    }
}

// Gives at least 1 in every state, because a full audio run or a finished block changes the state
// at once. This matters to the caller, for whom a read of 0 bytes would look like the end of the
// connection. With an interval of 8192 and 8000 bytes taken, the answer is 192.
size_t IcyBodyReader::BytesBeforeChange() const
{
    switch (m_state) {
    case State::Audio:
        return m_interval == 0 ? SIZE_MAX : m_interval - m_sinceBlock;
    case State::Length:
        return 1;
    case State::Block:
        return m_blockLength - m_block.size();
    }
    return 1;
}

// Looks for the title's mark within this one piece and works back to the length byte. With that
// byte at index 100 and worth 2, the block fills 101 to 132; of 500 bytes, the last 367 are
// returned and become the new count. The audio before the block is dropped.
ByteSpan IcyBodyReader::SkipMisplacedBlock(ByteSpan audio)
{
    constexpr std::string_view kMark = "StreamTitle='";
    const auto found = std::ranges::search(audio, AsBytes(kMark));
    if (found.empty())
        return audio;
    const size_t at = size_t(found.begin() - audio.begin());
    // The nearest byte before the text that cannot be text is its length byte.
    size_t lengthAt = at;
    while (lengthAt > 0 && audio[lengthAt - 1] >= 32)
        --lengthAt;
    // No byte in this piece can be the length, so the block's extent is unknown and the piece
    // stays audio.
    if (lengthAt == 0)
        return audio;
    --lengthAt;
    const size_t blockLength = audio[lengthAt] * kBlockUnit;
    const size_t blockEnd = lengthAt + 1 + blockLength;
    if (blockEnd > audio.size()) {
        // The block goes on in what comes next: read the rest of it as a block.
        m_block.assign(audio.begin() + ptrdiff_t(lengthAt + 1), audio.end());
        m_blockLength = blockLength;
        // Audio is counted afresh from the end of the block, as after a block in its proper place.
        m_sinceBlock = 0;
        m_state = State::Block;
        return {};
    }
    ReadBlock(audio.subspan(lengthAt + 1, blockLength));
    const ByteSpan after = audio.subspan(blockEnd);
    m_sinceBlock = uint32_t(after.size());
    return after;
}

// A key that is missing from the block leaves the earlier value in place.
void IcyBodyReader::ReadBlock(ByteSpan block)
{
    if (auto title = IcyMetadataValue(block, "StreamTitle"))
        m_title = std::move(title);
    if (auto url = IcyMetadataValue(block, "StreamUrl"))
        m_url = std::move(url);
}

// Searches for the two-character ending, so "StreamTitle='It's on';" gives "It's on" and not "It".
std::optional<QString> IcyMetadataValue(ByteSpan block, std::string_view key)
{
    const std::string mark = std::string(key) + "='";
    const auto found = std::ranges::search(block, AsBytes(mark));
    if (found.empty())
        return std::nullopt;
    const ByteSpan rest = block.subspan(size_t(found.end() - block.begin()));
    const auto terminator = std::ranges::search(rest, AsBytes(std::string_view("';")));
    size_t length = size_t(terminator.begin() - rest.begin());
    if (terminator.empty()) {
        // The last value of a block may lack its ';': it ends at the last apostrophe before the padding.
        length = size_t(std::ranges::find(rest, uint8_t(0)) - rest.begin());
        // For "A'" followed by zeros, the length starts at 2 and the apostrophe at index 1 cuts it
        // to 1, leaving "A". Without any apostrophe, everything before the padding is kept.
        for (size_t i = length; i > 0; --i) {
            if (rest[i - 1] == '\'') {
                length = i - 1;
                break;
            }
        }
    }
    return TextOf(rest.first(length));
}

// Reads the fields from their bits and rejects reserved values. FF FB 90 00 is version 3 (MPEG-1)
// with bit rate index 9 and sampling index 0: 128000 bits a second, 44100 Hz, two channels.
std::optional<MpegAudioHeader> MpegAudioHeader::Parse(ByteSpan bytes)
{
    static constexpr uint16_t kBitRates[2][16] = {
        {1, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {1, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    };
    static constexpr uint32_t kSampleRates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    // Eleven set bits mark the start of a frame, and the layer bits must be 01, which stands for
    // layer III.
    if (bytes.size() < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0 || ((bytes[1] >> 1) & 3) != 1)
        return std::nullopt;
    const int version = (bytes[1] >> 3) & 3;
    const int rateIndex = (bytes[2] >> 2) & 3;
    MpegAudioHeader header;
    // The low version bit is set for MPEG-1 and picks its row. It is also set for the reserved
    // version 1, whose sampling rates of 0 get it rejected below.
    header.bitRate = 1000 * uint32_t(kBitRates[version & 1][bytes[2] >> 4]);
    header.sampleRate = rateIndex == 3 ? 0 : kSampleRates[version][rateIndex];
    // Mode 3 is single channel; stereo, joint stereo and dual channel all carry two.
    header.channels = (bytes[3] >> 6) == 3 ? 1 : 2;
    if (header.bitRate == 0 || header.sampleRate == 0)
        return std::nullopt;
    return header;
}
