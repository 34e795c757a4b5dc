/*
 * Offers the streams of a DSM file as output pins and delivers their samples. CreateOutputs opens
 * the file and adds a pin for each media type; DemuxSeek then places the reader, and DemuxLoop
 * reads on from wherever it stands, so the read position is what links the two. The reader exists
 * from a successful CreateOutputs until DeleteOutputs, and seeking and demultiplexing need it.
 */
#include "filters/splitters/dsm/DSMSplitterFilter.h"

#include "platform/base/ByteReader.h"
#include "util/Languages.h"

using namespace dsm;

namespace {

constexpr int64_t kDemuxSyncLimit = 65536;
/// A sample's body before its payload: the stream id, the flags and at most 7 bytes of each time.
constexpr size_t kLongestSampleHead = kSampleFixedBytes + 7 + 7;
constexpr auto kFontMime = u"application/x-truetype-font";

QString Wide(const std::string& key)
{
    return QString::fromLatin1(key);
}

} // namespace

HRESULT CDSMSplitterFilter::CreateOutputs(IAsyncReader& reader)
{
    // The filter itself is the bag for resources and chapters, so Open has filled Resources()
    // before the fonts are installed below.
    m_file = std::make_unique<CDSMSplitterFile>(reader, *this, *this);
    if (const HRESULT result = m_file->Open(); Failed(result)) {
        m_file.reset();
        return result;
    }
    SetDuration(m_file->duration);

    for (const auto& [stream, type] : m_file->mediaTypes)
        AddStream(stream, type);
    for (const auto& [key, value] : m_file->fileInfo)
        SetProperty(Wide(key), value);
    for (const CDSMResource& resource : Resources()) {
        if (resource.mime == kFontMime)
            Fonts().InstallFont(resource.data);
    }
    return HasOutputs() ? S_OK : E_FAIL;
}

void CDSMSplitterFilter::AddStream(uint8_t stream, const CMediaType& type)
{
    auto pin =
        std::make_unique<CBaseSplitterOutputPin>(*this, QString::asprintf("Output %02d", stream), std::vector{type});
    QString name;
    QString language;
    for (const auto& [key, value] : m_file->streamInfo[stream]) {
        pin->SetProperty(Wide(key), value);
        if (key == "NAME")
            name = value;
        else if (key == "LANG")
            language = LanguageNameOfIso6392(value).isEmpty() ? value : LanguageNameOfIso6392(value);
    }
    // A NAME of "Main" and a LANG of "xyz" without a known language name give "Main (xyz)"; either
    // one alone becomes the whole name.
    if (!name.isEmpty() && !language.isEmpty())
        pin->SetName(name + " (" + language + ")");
    else if (!name.isEmpty() || !language.isEmpty())
        pin->SetName(name.isEmpty() ? language : name);
    AddOutputPin(stream, std::move(pin));
}

HRESULT CDSMSplitterFilter::DeleteOutputs()
{
    RETURN_IF_FAILED(CBaseSplitterFilter::DeleteOutputs());
    m_file.reset();
    return S_OK;
}

void CDSMSplitterFilter::DemuxSeek(REFERENCE_TIME time)
{
    m_file->Seek(m_file->FindSyncPoint(time));
}

std::optional<Packet> CDSMSplitterFilter::ReadSamplePacket(const PacketHeader& header)
{
    if (header.End() > m_file->GetLength())
        return std::nullopt;
    m_file->Seek(header.bodyPosition);
    // At most 2 + 7 + 7 = 16 bytes are peeked, enough for the longest times, so the payload is
    // read once, straight into its buffer.
    const ByteSpan head = m_file->Peek(size_t(std::min<uint64_t>(header.length, kLongestSampleHead)));
    const std::optional<SamplePacket> sample = CDSMSplitterFile::ReadSample(head);
    if (!sample)
        return std::nullopt;
    // The sample's data starts where its times end. With two bytes of start and one of duration
    // that is 5, which leaves 995 of a body of 1000.
    const auto headLength = size_t(sample->data.data() - head.data());
    const uint64_t payload = header.length - headLength;
    m_file->Seek(header.bodyPosition + int64_t(headLength));
    Result<Bytes> data = m_file->ReadBytes(payload, Buffers().Take(size_t(payload)));
    if (!data)
        return std::nullopt;

    Packet packet{.track = sample->track, .start = sample->start, .stop = sample->stop, .syncPoint = sample->syncPoint};
    // A sample without time must keep its marker value; subtracting would make it look like a
    // time.
    if (packet.HasTime()) {
        packet.start -= m_file->firstTime;
        packet.stop -= m_file->firstTime;
    }
    packet.data = *std::move(data);
    return packet;
}

bool CDSMSplitterFilter::DemuxLoop()
{
    for (PacketHeader header; m_file->GetRemaining() > 0 && !CheckRequest();) {
        // A search that merely used up its limit goes on from where it stopped, so a longer
        // damaged stretch is crossed in steps, with a check for requests between them.
        if (!m_file->Sync(header, kDemuxSyncLimit)) {
            // Up to 2 stray bytes, or a cut header, end the file.
            if (m_file->GetRemaining() <= 2 || m_file->Overrun())
                break;
            continue;
        }
        if (header.End() > m_file->GetLength()) {
            // Longer than the file: look for the next packet after its marker.
            m_file->Seek(header.syncPosition + 4);
            continue;
        }
        if (header.type == PacketType::Sample) {
            std::optional<Packet> packet = ReadSamplePacket(header);
            if (!packet) {
                // Shorter than its times.
                m_file->Seek(header.syncPosition + 4);
                continue;
            }
            if (Failed(DeliverPacket(*std::move(packet))))
                break;
        }
        m_file->Seek(header.End());
    }
    return true;
}

Result<std::vector<REFERENCE_TIME>> CDSMSplitterFilter::ListKeyFrames()
{
    if (!m_file)
        return Failure{E_UNEXPECTED};
    std::vector<REFERENCE_TIME> times;
    for (const SyncPoint& point : m_file->syncPoints)
        times.push_back(point.time);
    return times;
}
