/*
 * Parses an ssf document whole when the outputs are created, then plays it from memory. Take
 * splits its definitions in two: timed subtitles go to a list, the rest becomes the text header in
 * the pin's media type. DemuxLoop turns each listed definition back into UTF-8 text as a packet.
 * The list holds bare pointers into the parsed document, so the document has to live as long as
 * the list.
 */
#include "filters/splitters/ssf/SSFSplitterFilter.h"

#include "platform/graph/FormatBlocks.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

QByteArray TextOf(const ssf::Node& node)
{
    ssf::WCharOutputStream out;
    node.Dump(out);
    return out.GetString().toUtf8();
}

// The product is taken in double because a float's 24 bits cannot hold an hour in 100 ns units
// exactly; 1.5 s gives 15,000,000.
REFERENCE_TIME Units(float seconds)
{
    return REFERENCE_TIME(double(seconds) * kUnitsPerSecond);
}

CMediaType StreamType(const QByteArray& header)
{
    CMediaType type{MEDIATYPE_Subtitle, MEDIASUBTYPE_SSF, FORMAT_SubtitleInfo};
    SUBTITLEINFO info;
    // The text follows the structure directly, so the offset is the structure's size.
    info.dwOffset = sizeof(SUBTITLEINFO);
    Bytes text = ToBytes(AsBytes(kUtf8Mark));
    Append(text, AsBytes(header));
    type.SetFormat(info, text);
    return type;
}

} // namespace

int ssf::InputStreamBSF::NextByte()
{
    if (!m_file)
        ThrowError(QStringLiteral("m_pFile is NULL"));
    if (m_file->GetRemaining() == 0)
        return -1;
    return int(m_file->ReadBits(8));
}

HRESULT CSSFSplitterFilter::CreateOutputs(IAsyncReader& reader)
{
    m_file = std::make_unique<CBaseSplitterFile>(reader);
    RETURN_IF_FAILED(m_file->Attach(SourceNeed::WholeFile));
    m_document = std::make_unique<ssf::SubtitleFile>();
    m_subtitles.clear();
    try {
        ssf::InputStreamBSF in(m_file.get());
        m_document->Parse(in);
    } catch (const ssf::Exception&) {
        m_document.reset();
        return E_FAIL;
    }
    SetDuration(0);

    ssf::WCharOutputStream header;
    ssf::TimeOffsets offsets;
    for (const auto& definition : m_document->GetRootRef().nodes)
        Take(*definition, offsets, header);
    // The pin comes after the loop because its type carries the finished header.
    AddOutputPin(0, std::make_unique<CBaseSplitterOutputPin>(*this, QStringLiteral("Output"),
                                                             std::vector{StreamType(header.GetString().toUtf8())}));
    // The document need not be in time order, but DemuxLoop sends the list as it stands.
    std::ranges::sort(m_subtitles, {}, &Subtitle::start);
    if (!m_document->Segments().empty())
        SetDuration(Units(m_document->Segments().back().stop));
    return HasOutputs() ? S_OK : E_FAIL;
}

void CSSFSplitterFilter::Take(const ssf::Definition& definition, ssf::TimeOffsets& offsets,
                              ssf::WCharOutputStream& header)
{
    if (definition.Type() == u"subtitle") {
        // An exception here counts as a missing time: the definition goes to the header and the
        // load goes on.
        try {
            ssf::Time time;
            const ssf::Definition* text = definition.Find(u"@");
            if (definition.GetAsTime(time, offsets) && text && text->IsValue()) {
                m_subtitles.push_back({&definition, time.start, time.stop});
                return;
            }
        } catch (const ssf::Exception&) {
        }
    }
    definition.Dump(header);
}

HRESULT CSSFSplitterFilter::DeleteOutputs()
{
    RETURN_IF_FAILED(CBaseSplitterFilter::DeleteOutputs());
    // The pointers go before the document they point into.
    m_subtitles.clear();
    m_document.reset();
    m_file.reset();
    return S_OK;
}

// DemuxSeek does nothing, so each run starts at the first subtitle.
bool CSSFSplitterFilter::DemuxLoop()
{
    for (const Subtitle& subtitle : m_subtitles) {
        if (CheckRequest())
            break;
        const QByteArray text = TextOf(*subtitle.definition);
        Packet packet{.track = 0, .start = Units(subtitle.start), .stop = Units(subtitle.stop), .syncPoint = true};
        packet.data = Buffers().Copy(AsBytes(text));
        if (Failed(DeliverPacket(std::move(packet))))
            break;
    }
    return true;
}
