/*
 * Opens a RealMedia file, creates its output pins and feeds them from the demux thread. Opening
 * adds the pins, chapters, duration and text properties. The demux thread then prepares the index,
 * sets a starting point and runs the loop, which sends the embedded texts first and the data
 * chunks after them. The starting point is a chunk, a packet number within it and a file position,
 * left by the seek for the loop to use. The key frame index is shared with callers on other
 * threads and is therefore replaced or released under a mutex.
 */
#include "filters/splitters/realmedia/RealMediaSplitterFilter.h"

#include "filters/splitters/realmedia/RealMediaOutputPin.h"
#include "filters/splitters/realmedia/RealMediaTypes.h"
#include "platform/base/CodePage.h"

using namespace rm;

namespace {

/// More streams than this are left out.
constexpr size_t kMostPins = 256;

QString FromFile(std::string_view text)
{
    return DecodeUnmarkedText(AsBytes(text));
}

// Number 3 with the name "audio" gives "Output 03 (audio)"; an empty name leaves out the brackets.
QString PinName(const char* format, int number, const std::string& name)
{
    QString text = QString::asprintf(format, number);
    if (!name.empty())
        text += " (" + FromFile(name) + ")";
    return text;
}

} // namespace

// Opening

HRESULT CRealMediaSplitterFilter::CreateOutputs(IAsyncReader& reader)
{
    auto file = std::make_unique<CRMFile>(reader);
    RETURN_IF_FAILED(file->Open());
    // The member is set only after a successful open, so a file that fails to open never becomes
    // the current one.
    m_file = std::move(file);

    // Must come before SetDuration, because it fills in a missing duration from the streams.
    AddStreamPins();
    AddTextPins();
    SetDuration(int64_t(m_file->properties.duration) * kUnitsPerMillisecond);
    AddProperties();
    return HasOutputs() ? S_OK : E_FAIL;
}

HRESULT CRealMediaSplitterFilter::DeleteOutputs()
{
    RETURN_IF_FAILED(CBaseSplitterFilter::DeleteOutputs());
    // ListKeyFrames may be walking the index on another thread; the lock keeps the file alive
    // until it has finished.
    std::lock_guard lock(m_indexMutex);
    m_file.reset();
    m_seekChunk.reset();
    return S_OK;
}

void CRealMediaSplitterFilter::AddStreamPins()
{
    size_t pins = 0;
    // Noted before the loop, which raises the duration itself. Streams of 5000 and 8000 ms then
    // give 8000; testing the field each time would stop at 5000.
    const bool hasDuration = m_file->properties.duration != 0;
    for (const MediaProperties& stream : m_file->mediaProperties) {
        // This stream carries chapters instead of media, so it gets no pin.
        if (stream.mime == kFileInfoMime) {
            for (const auto& [start, name] : FileInfoChapters(stream.typeSpecific))
                AddChapter(start, name);
            continue;
        }
        std::vector<CMediaType> types = StreamTypes(stream);
        if (types.empty() || pins >= kMostPins)
            continue;
        auto pin = std::make_unique<CRealMediaSplitterOutputPin>(
            *this, PinName("Output %02d", stream.stream, stream.name), std::move(types));
        if (rm::HasOneAacFramePerPacket(stream))
            pin->TakeAacPacketsWhole();
        AddOutputPin(stream.stream, std::move(pin));
        ++pins;
        if (!hasDuration)
            m_file->properties.duration = std::max(m_file->properties.duration, stream.duration);
    }
}

void CRealMediaSplitterFilter::AddTextPins()
{
    const size_t count = std::min(m_file->textStreams.size(), kMostPins);
    for (size_t i = 0; i < count; ++i) {
        // Text 0 gets track 0xFFFFFFFF, text 1 gets 0xFFFFFFFE. DeliverTexts must compute the same
        // numbers.
        AddOutputPin(~uint32_t(i), std::make_unique<CRealMediaSplitterOutputPin>(
                                       *this, PinName("Subtitle %02d", int(i), m_file->textStreams[i].name),
                                       std::vector{TextType()}));
    }
}

void CRealMediaSplitterFilter::AddProperties()
{
    const ContentDescription& content = m_file->content;
    for (const auto& [key, text] : {std::pair("TITL", &content.title), std::pair("AUTH", &content.author),
                                    std::pair("CPYR", &content.copyright), std::pair("DESC", &content.comment)}) {
        if (!text->empty())
            SetProperty(key, FromFile(*text));
    }
}

Result<std::vector<REFERENCE_TIME>> CRealMediaSplitterFilter::ListKeyFrames()
{
    std::lock_guard lock(m_indexMutex);
    // There is no file once the outputs are deleted. An open file with an empty index gives an
    // empty list instead of a failure.
    if (!m_file)
        return Failure{E_UNEXPECTED};
    std::vector<REFERENCE_TIME> times;
    times.reserve(m_file->index.size());
    for (const IndexEntry& entry : m_file->index)
        times.push_back(int64_t(entry.time) * kUnitsPerMillisecond);
    return times;
}

// The demux thread

bool CRealMediaSplitterFilter::DemuxInit()
{
    if (!m_file)
        return false;
    if (m_file->index.empty())
        BuildIndex();
    // Without a chunk, DemuxLoop sends nothing but the texts; DemuxSeek has to choose one first.
    m_seekChunk.reset();
    m_seekPacket = 0;
    m_seekPosition = 0;
    return true;
}

/// Lists the main stream's key frames, one for each time, for a file that came without an index.
void CRealMediaSplitterFilter::BuildIndex()
{
    SetOpenProgress(0);
    const int mainStream = m_file->FindMainStream();
    std::vector<IndexEntry> index;
    // Differs from a first time of 0, which would otherwise be taken for a repeat. Key packets at
    // 0, 0 and 2000 ms give entries for 0 and 2000.
    uint32_t lastTime = UINT32_MAX;
    uint32_t packetNumber = 0;
    for (const DataChunk& chunk : m_file->dataChunks) {
        if (IsAborted())
            break;
        m_file->Seek(chunk.firstPacket);
        for (uint32_t i = 0; i < chunk.packetCount && !IsAborted(); ++i, ++packetNumber) {
            // Taken before the read moves on, as a seek must land on the packet's header.
            const int64_t position = m_file->GetPos();
            PacketHeader packet;
            if (m_file->ReadPacket(packet, false) != S_OK)
                break;
            if (packet.stream == mainStream && packet.IsKeyFrame() && packet.time != lastTime) {
                index.push_back({packet.time, uint32_t(position), packetNumber});
                lastTime = packet.time;
            }
            SetOpenProgress(int(position * kWholeProgress / std::max<int64_t>(m_file->GetLength(), 1)));
            // Only a stop ends the rebuild; any other request is answered, and the rebuild goes on.
            if (IsExitRequested())
                AbortOperation();
        }
    }
    SetOpenProgress(kWholeProgress);
    // A partial list is thrown away. The scan fills a local list and locks only for the exchange,
    // so ListKeyFrames need not wait for the whole scan.
    if (!IsAborted()) {
        std::lock_guard lock(m_indexMutex);
        m_file->index = std::move(index);
    }
    ClearAborted();
}

void CRealMediaSplitterFilter::SeekToFirstChunk()
{
    if (m_file->dataChunks.empty()) {
        m_seekChunk.reset();
        return;
    }
    m_seekChunk = 0;
    m_seekPacket = 0;
    m_seekPosition = m_file->dataChunks.front().firstPacket;
}

void CRealMediaSplitterFilter::DemuxSeek(REFERENCE_TIME time)
{
    // The fallback for every early return below: playback then begins at the first packet.
    SeekToFirstChunk();
    if (time <= 0 || !m_seekChunk)
        return;

    const int64_t milliseconds = time / kUnitsPerMillisecond;
    const auto& index = m_file->index;
    // Searched from the back for the last entry that is not later than the target. With entries at
    // 0, 2000 and 4000 ms, a seek to 3500 ms picks 2000.
    const auto entry = std::find_if(index.rbegin(), index.rend(),
                                    [&](const IndexEntry& e) { return int64_t(e.time) <= milliseconds; });
    if (entry == index.rend())
        return;
    std::optional<size_t> chunk;
    uint32_t packetsBefore = 0;
    uint32_t counted = 0;
    size_t i = 0;
    // Finds the last listed chunk that starts at or before the entry, and counts the packets of
    // the chunks ahead of it.
    for (const DataChunk& data : m_file->dataChunks) {
        if (data.firstPacket <= int64_t(entry->position)) {
            chunk = i;
            packetsBefore = counted;
        }
        counted += data.packetCount;
        ++i;
    }
    if (!chunk)
        return;
    m_seekChunk = chunk;
    // Index entries number packets across chunks, the loop within one. Packet 120 after a chunk of
    // 100 becomes 20; the minimum keeps the unsigned difference from wrapping.
    m_seekPacket = entry->packet - std::min(entry->packet, packetsBefore);
    m_seekPosition = entry->position;
}

// Runs at the start of each pass, so the texts are sent again after a seek. Each goes out whole as
// one packet at time 0.
HRESULT CRealMediaSplitterFilter::DeliverTexts()
{
    HRESULT result = S_OK;
    for (size_t i = 0; i < m_file->textStreams.size() && i < kMostPins && !Failed(result) && !CheckRequest(); ++i) {
        const TextStream& text = m_file->textStreams[i];
        Packet packet{.track = ~uint32_t(i), .start = 0, .stop = 1, .syncPoint = true};
        packet.data = LegacySubtitlePacket(FromFile(text.name), text.data);
        result = DeliverPacket(std::move(packet));
    }
    return result;
}

bool CRealMediaSplitterFilter::DemuxLoop()
{
    HRESULT result = DeliverTexts();
    if (!m_seekChunk)
        return true;
    auto chunk = std::next(m_file->dataChunks.begin(), ptrdiff_t(*m_seekChunk));
    for (; chunk != m_file->dataChunks.end() && !Failed(result) && !CheckRequest(); ++chunk) {
        m_file->Seek(m_seekPosition ? m_seekPosition : chunk->firstPacket);
        for (uint32_t i = m_seekPacket; i < chunk->packetCount && !Failed(result) && !CheckRequest(); ++i) {
            PacketHeader read;
            // A failed read gives up this chunk only; the loop goes on with the next one.
            if (m_file->ReadPacket(read, true) != S_OK)
                break;
            const REFERENCE_TIME start = int64_t(read.time) * kUnitsPerMillisecond;
            Packet packet{.track = read.stream, .start = start, .stop = start + 1, .syncPoint = read.IsKeyFrame()};
            packet.data = std::move(read.payload);
            result = DeliverPacket(std::move(packet));
        }
        // The seek target applies to the first chunk of the pass. Left set, it would make the next
        // chunk skip packets and start at the old position.
        m_seekPacket = 0;
        m_seekPosition = 0;
    }
    return true;
}
