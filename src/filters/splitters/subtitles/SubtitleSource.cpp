/*
 * Serves a text subtitle file as a seekable stream with one entry per sample. Load opens the file
 * into a stream, OnThreadStartPlay turns the segment's start into an entry index, and FillBuffer
 * sends from there until the entries or the segment run out. The media type comes from the filter,
 * which reads the file again by its stored name to build the header. The stream and the filter
 * have a mutex each, one for the entries and position, the other for the name and the stream.
 */
#include "filters/splitters/subtitles/SubtitleSource.h"

#include "platform/graph/FormatBlocks.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Gives times to files that count in frames: frame 50 becomes 2000 ms.
constexpr double kFrameRate = 25;
constexpr size_t kSampleRoom = 65536;

/// Opened, with a default style, in milliseconds and sorted by start.
bool LoadFile(CSimpleTextSubtitle& subtitle, const QString& fileName)
{
    if (!subtitle.Open(fileName, kDefaultCharSet, {}))
        return false;
    subtitle.CreateDefaultStyle(kDefaultCharSet);
    subtitle.ConvertToTimeBased(kFrameRate);
    // FillBuffer walks the entries by index and stops at the first one past the segment, which
    // works only in order of start.
    subtitle.Sort();
    return true;
}

/// Cut at a character boundary to fit.
QByteArray Fitted(QByteArray text)
{
    if (size_t(text.size()) <= kSampleRoom)
        return text;
    qsizetype end = qsizetype(kSampleRoom);
    // UTF-8 continuation bytes have the form 10xxxxxx. If a three-byte character starts at 65535,
    // the byte at 65536 is a continuation, so the cut moves back to 65535 and the whole character
    // goes.
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    text.truncate(end);
    return text;
}

} // namespace

// The stream

Result<std::unique_ptr<CSubtitleStream>> CSubtitleStream::Open(const QString& fileName, CSubtitleSource& filter)
{
    std::unique_ptr<CSubtitleStream> stream(new CSubtitleStream(filter));
    if (!LoadFile(stream->m_subtitle, fileName))
        return Failure{E_FAIL};
    // Sorted by start, the last entry need not end last: 0 to 10000 ms and 2000 to 3000 ms last
    // 10000 ms.
    int end = 0;
    for (const STSEntry& entry : stream->m_subtitle.entries)
        end = std::max(end, entry.end);
    if (end <= 0)
        return Failure{E_FAIL};
    stream->SetDuration(REFERENCE_TIME(end) * kUnitsPerMillisecond);
    return stream;
}

CSubtitleStream::CSubtitleStream(CSubtitleSource& filter)
    : CSourceSeeking(filter, QStringLiteral("Output")), m_filter(filter)
{}

std::vector<CMediaType> CSubtitleStream::EnumMediaTypes()
{
    std::optional<CMediaType> type = m_filter.GetMediaType();
    return type ? std::vector{*std::move(type)} : std::vector<CMediaType>{};
}

HRESULT CSubtitleStream::CheckMediaType(const CMediaType& type)
{
    const std::optional<CMediaType> own = m_filter.GetMediaType();
    // Only the pair is compared, so a type with another header in its format block is still
    // accepted.
    return own && own->Pair() == type.Pair() ? S_OK : E_FAIL;
}

HRESULT CSubtitleStream::SetRate(double rate)
{
    CAutoLock stateLock(Filter().StateLock());
    RETURN_IF_FAILED(CSourceSeeking::SetRate(rate));
    // A restart passes through OnThreadStartPlay again, which sets the position anew. A refused
    // rate returns before this and leaves playback alone.
    Restart();
    return S_OK;
}

AllocatorProperties CSubtitleStream::DecideBufferSize()
{
    return {1, kSampleRoom};
}

void CSubtitleStream::OnThreadStartPlay()
{
    CSourceSeeking::OnThreadStartPlay();
    const std::lock_guard lock(m_mutex);
    // Entry times are int milliseconds, so the start is clamped to that range before the cast.
    const auto start = int(std::clamp<REFERENCE_TIME>(PlayedSegment().start / kUnitsPerMillisecond, 0, INT_MAX));
    const int index = m_subtitle.SearchSub(start, kFrameRate);
    if (index < 0)
        m_position = 0;
    else
        m_position = start >= m_subtitle.entries[size_t(index)].end ? index + 1 : index;
}

QByteArray CSubtitleStream::EventText(int index) const
{
    const STSEntry& entry = m_subtitle.entries.at(size_t(index));
    // The text comes last because it may hold commas itself. The one vertical margin is the mean
    // of top and bottom, 10 and 21 giving 15, added in 64 bits so that the sum cannot overflow.
    const QString text = QString::asprintf("%d,%d,", entry.readOrder, entry.layer) + entry.style + u',' + entry.actor +
                         QString::asprintf(",%d,%d,%d,", entry.margins.left(), entry.margins.right(),
                                           int((int64_t(entry.margins.top()) + entry.margins.bottom()) / 2)) +
                         entry.effect + u',' + m_subtitle.GetStrW(index, true);
    return text.toUtf8();
}

HRESULT CSubtitleStream::FillBuffer(IMediaSample& sample)
{
    std::unique_lock lock(m_mutex);
    const Segment& segment = PlayedSegment();
    if (m_position < 0 || size_t(m_position) >= m_subtitle.entries.size())
        return S_FALSE;
    const STSEntry& entry = m_subtitle.entries[size_t(m_position)];
    if (segment.stop != kNoTime && REFERENCE_TIME(entry.start) * kUnitsPerMillisecond >= segment.stop)
        return S_FALSE;

    sample.SetData(AsBytes(Fitted(EventText(m_position))));
    SampleProperties& properties = sample.Properties();
    const bool first = properties.discontinuity;
    const double rate = segment.rate > 0 ? segment.rate : 1.0;
    // Times count from the segment's start and shrink with the rate: an entry at 10 s in a segment
    // from 4 s at rate 2 starts at 3 s. One that began before the segment gets a negative start.
    properties.start =
        REFERENCE_TIME(double(REFERENCE_TIME(entry.start) * kUnitsPerMillisecond - segment.start) / rate);
    properties.stop = REFERENCE_TIME(double(REFERENCE_TIME(entry.end) * kUnitsPerMillisecond - segment.start) / rate);
    properties.syncPoint = true;
    properties.discontinuity = first;
    ++m_position;
    return S_OK;
}

// The filter

void* CSubtitleSource::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IFileSourceFilter, IAMFilterMiscFlags>(this, iid))
        return found;
    return CSource::NonDelegatingQueryInterface(iid);
}

HRESULT CSubtitleSource::Load(const QString& fileName, const CMediaType*)
{
    const std::lock_guard lock(m_mutex);
    if (m_stream)
        return VFW_E_ALREADY_CONNECTED;
    m_fileName = fileName;
    // The mutex is held here and FileName() takes it too, so nothing under Open may ask the filter
    // for its type or name.
    Result<std::unique_ptr<CSubtitleStream>> stream = CSubtitleStream::Open(fileName, *this);
    if (!stream) {
        // No stream is kept after a failure, so Load can be called again, and the name must not
        // outlast the attempt.
        m_fileName.clear();
        return stream.Error().code;
    }
    m_stream = *std::move(stream);
    return S_OK;
}

QString CSubtitleSource::GetCurFile() const
{
    return FileName();
}

QString CSubtitleSource::FileName() const
{
    const std::lock_guard lock(m_mutex);
    return m_fileName;
}

std::optional<CMediaType> CSubtitleSourceASS::GetMediaType()
{
    // The styles without the events, written where only this process can reach them.
    CSimpleTextSubtitle styles;
    LoadFile(styles, FileName());
    styles.entries.clear();
    styles.CreateSegments();
    // The folder is removed with its contents when it goes out of scope. Declared before the file,
    // it is destroyed after the file is closed, and by then the script is in memory.
    const QTemporaryDir folder;
    if (!folder.isValid())
        return std::nullopt;
    const QString path = folder.filePath(QStringLiteral("orv_sts.ass"));
    if (!styles.SaveAs(path, SubtitleFormatId::Ass, -1.0, TextEncoding::Utf8))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray script = file.readAll();

    CMediaType type{MEDIATYPE_Subtitle, MEDIASUBTYPE_ASS, FORMAT_SubtitleInfo};
    SUBTITLEINFO info;
    info.dwOffset = sizeof(SUBTITLEINFO);
    std::copy_n("eng", 3, info.IsoLang);
    type.SetFormat(info, AsBytes(script));
    return type;
}
