/*
 * Scans the chunk headers of the file once to make the pins, the duration and an index of codebook
 * places, then delivers picture and sound chunks in file order. A seek only chooses a place from
 * that index and leaves it in m_resume, from which the delivery loop takes its position and both
 * clocks. The scan must therefore come first, and both passes must step over chunks in the same
 * way.
 */
#include "filters/splitters/roq/RoQSplitterFilter.h"

#include "filters/splitters/roq/RoQChunk.h"
#include "platform/base/ByteReader.h"
#include "platform/graph/MediaGuids.h"

using namespace roq;

namespace {

constexpr uint32_t kVideoTrack = 0;
constexpr uint32_t kAudioTrack = 1;
constexpr uint32_t kVideoCode = FourCC("RoQV");
constexpr uint32_t kAudioCode = FourCC("RoQA");

// Takes samples of one channel, so 22050 of them make one second whether the sound is mono or
// stereo.
REFERENCE_TIME SoundDuration(int64_t samples)
{
    return MulDiv(samples, kUnitsPerSecond, kSampleRate);
}

} // namespace

// Walks from header to header without reading picture or sound payloads, and ends at the first
// place where no whole header can be read. A file that yields no pin is refused.
HRESULT CRoQSplitterFilter::CreateOutputs(IAsyncReader& reader)
{
    m_file = std::make_unique<CBaseSplitterFile>(reader);
    RETURN_IF_FAILED(m_file->Attach(SourceNeed::KnownLength));
    const ByteSpan signature = m_file->Peek(kHeaderBytes);
    if (!std::ranges::equal(signature, kSignature))
        return E_FAIL;
    m_index.clear();

    int width = 0;
    int height = 0;
    int64_t soundSamples = 0;
    int64_t frames = 0;
    for (int64_t position = kHeaderBytes;;) {
        m_file->Seek(position);
        const std::optional<ChunkHeader> chunk = ReadChunkHeader(m_file->Peek(kHeaderBytes));
        if (!chunk)
            break;
        // An info chunk that is cut short or has a zero side ends the scan, but what was found
        // before it still counts.
        if (chunk->id == ChunkId::Info) {
            m_file->Skip(kHeaderBytes);
            ByteReader in(m_file->Peek(8));
            width = in.U16LE();
            height = in.U16LE();
            if (in.Overrun() || width == 0 || height == 0)
                break;
        } else if (chunk->id == ChunkId::Codebook || chunk->id == ChunkId::Frame) {
            // The pin needs the picture size, so it waits for the first picture chunk after a
            // valid info chunk.
            if (!GetOutputPin(kVideoTrack) && width > 0 && height > 0)
                AddVideoPin(width, height);
            // Pictures are timed by the frames before them: a frame may reuse the last codebook.
            if (chunk->id == ChunkId::Codebook)
                m_index.push_back({frames * kFrameDuration, SoundDuration(soundSamples), position});
            else
                ++frames;
        } else if (IsSound(chunk->id)) {
            if (!GetOutputPin(kAudioTrack))
                AddAudioPin(ChannelsOf(chunk->id));
            soundSamples += chunk->size / ChannelsOf(chunk->id);
        }
        // The sum is made in 64 bits, so a large size cannot wrap it, and it grows by at least the
        // header, so the scan cannot stand still.
        position += int64_t(kHeaderBytes) + chunk->size;
    }
    SetDuration(frames * kFrameDuration);
    return HasOutputs() ? S_OK : E_FAIL;
}

// The base class goes first: if it fails, the file and the index stay as they were.
HRESULT CRoQSplitterFilter::DeleteOutputs()
{
    RETURN_IF_FAILED(CBaseSplitterFilter::DeleteOutputs());
    m_file.reset();
    m_index.clear();
    return S_OK;
}

void CRoQSplitterFilter::AddVideoPin(int width, int height)
{
    VIDEOINFOHEADER info{.AvgTimePerFrame = kFrameDuration};
    info.bmiHeader = {.biWidth = width, .biHeight = height, .biCompression = kVideoCode};
    CMediaType type{.majortype = MEDIATYPE_Video, .subtype = FourCCGuid(kVideoCode)};
    type.SetFormat(info);
    AddOutputPin(kVideoTrack, std::make_unique<CBaseSplitterOutputPin>(*this, "Video", std::vector{type}));
}

void CRoQSplitterFilter::AddAudioPin(int channels)
{
    CMediaType type{.majortype = MEDIATYPE_Audio, .subtype = FourCCGuid(kAudioCode)};
    type.SetFormat(WAVEFORMATEX{.wFormatTag = kSoundFormatTag,
                                .nChannels = uint16_t(channels),
                                .nSamplesPerSec = kSampleRate,
                                .wBitsPerSample = 16});
    AddOutputPin(kAudioTrack, std::make_unique<CBaseSplitterOutputPin>(*this, "Audio", std::vector{type}));
}

// Searches the index from its end for the latest codebook at or before the time, then steps back
// one more. With codebooks at 0, 0.5 and 1 second, a seek to 0.7 finds entry 1 and resumes at
// entry 0.
void CRoQSplitterFilter::DemuxSeek(REFERENCE_TIME time)
{
    // From the start every chunk is delivered, the sound before the first codebook too.
    m_resume = {0, 0, kHeaderBytes};
    if (time <= 0 || m_index.empty())
        return;
    auto last =
        std::find_if(m_index.rbegin(), m_index.rend(), [&](const Place& place) { return place.videoTime <= time; });
    // Each codebook lies after the wanted time, so the pass starts at the beginning.
    if (last == m_index.rend())
        return;
    // The codebook before the picture's own, whose vectors the picture's blocks may still use.
    const size_t at = size_t(m_index.rend() - last - 1);
    m_resume = m_index[at > 0 ? at - 1 : 0];
}

bool CRoQSplitterFilter::DemuxLoop()
{
    // Both clocks start from the resume place and advance by what is delivered. m_resume itself is
    // left unchanged.
    REFERENCE_TIME videoTime = m_resume.videoTime;
    REFERENCE_TIME audioTime = m_resume.audioTime;
    for (int64_t position = m_resume.position; !CheckRequest();) {
        m_file->Seek(position);
        const std::optional<ChunkHeader> chunk = ReadChunkHeader(m_file->Peek(kHeaderBytes));
        if (!chunk)
            break;
        // Advanced before the test below, so that a chunk of another kind is stepped over.
        position += int64_t(kHeaderBytes) + chunk->size;
        const bool isVideo = chunk->id == ChunkId::Codebook || chunk->id == ChunkId::Frame;
        if (!isVideo && !IsSound(chunk->id))
            continue;
        // Nothing is allocated for a chunk that would pass the end of the file.
        Result<Bytes> data = m_file->ReadBytes(kHeaderBytes + uint64_t(chunk->size));
        if (!data)
            break;
        Packet packet;
        if (isVideo) {
            packet.track = kVideoTrack;
            packet.syncPoint = videoTime == 0;
            packet.start = videoTime;
            // A codebook takes no time, so it shares its start with the next frame.
            packet.stop = videoTime + (chunk->id == ChunkId::Frame ? kFrameDuration : 0);
            videoTime = packet.stop;
        } else {
            const int channels = ChannelsOf(chunk->id);
            packet.track = kAudioTrack;
            packet.syncPoint = true;
            packet.start = audioTime;
            // One payload byte is one sample of one channel: 44100 bytes of stereo last one
            // second.
            packet.stop = audioTime + MulDiv(chunk->size, kUnitsPerSecond, int64_t(channels) * kSampleRate);
            audioTime = packet.stop;
        }
        packet.data = *std::move(data);
        (void)DeliverPacket(std::move(packet));
    }
    return true;
}
