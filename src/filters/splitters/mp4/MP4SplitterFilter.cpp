// The splitter's pins and what it tells about the file.

#include "filters/splitters/mp4/MP4SplitterFilter.h"

#include "filters/splitters/base/StreamTypes.h"
#include "filters/splitters/mp4/TrackTypes.h"
#include "util/MediaTypes.h"

using namespace mp4;

namespace {

/// What timed text is laid out for until a video track says otherwise.
constexpr QSize kDefaultFrameSize{640, 480};
/// Tracks whose samples are due together take their turns by their ids modulo this.
constexpr uint32_t kTurnCount = 17;

QString PinName(const Track& track)
{
    const QString name = track.name.isEmpty() ? QString("Output %1").arg(track.id) : track.name;
    // "und" is the code for an undetermined language, so it is left out of the name.
    const bool hasLanguage = !track.language.empty() && track.language != "und";
    return hasLanguage ? name + " (" + QString::fromStdString(track.language) + ")" : name;
}

QString FullTitle(const Tags& tags)
{
    const QString number = tags.trackNumber > 0 ? QString::asprintf("%02d", tags.trackNumber) : QString();
    QStringList pieces{tags.album, number, tags.title, tags.year, tags.genre};
    // Missing pieces go before joining, so no doubled dashes appear: album A, track 3 and title T
    // give "A - 03 - T". Without a title the whole result is empty, and SetTags then sets no such
    // property.
    pieces.removeAll(QString());
    return tags.title.isEmpty() ? QString() : pieces.join(" - ");
}

} // namespace

HRESULT CMP4SplitterFilter::CreateOutputs(IAsyncReader& reader)
{
    m_file = std::make_unique<CMP4SplitterFile>(reader);
    RETURN_IF_FAILED(m_file->Init());

    const Movie& movie = m_file->GetMovie();
    m_frameSize = kDefaultFrameSize;
    for (const Track& track : movie.tracks)
        AddTrack(track);
    // DemuxLoop takes the first of equal times, so this order decides ties. Ids 1, 2 and 18 play
    // as 1, 18, 2, because 18 modulo 17 is 1 and the sort is stable.
    std::ranges::stable_sort(m_positions, {}, [](const TrackPosition& each) { return each.track->id % kTurnCount; });
    for (const Chapter& chapter : movie.chapters)
        AddChapter(chapter.start, chapter.name);
    SetTags(movie.tags);
    return HasOutputs() ? S_OK : E_FAIL;
}

HRESULT CMP4SplitterFilter::DeleteOutputs()
{
    // The positions point at tracks owned by the file's movie, so they are cleared before the file
    // goes. If the base class fails, both are kept.
    RETURN_IF_FAILED(CBaseSplitterFilter::DeleteOutputs());
    m_positions.clear();
    m_file.reset();
    return S_OK;
}

void CMP4SplitterFilter::AddTrack(const Track& track)
{
    std::vector<CMediaType> types = MediaTypesOf(track, *m_file, m_frameSize);
    // Pins are numbered by track id, so a second track with the same id is dropped.
    if (types.empty() || GetOutputPin(track.id))
        return;
    SetDuration(std::max(Duration(), track.duration));
    // Tracks are added in file order, so this size reaches only the tracks after the video. The
    // height may be negative, which marks a top-down bitmap, hence the absolute value.
    if (const std::optional<BITMAPINFOHEADER> bitmap = GetVideoBitmapHeader(types.back()))
        m_frameSize = {bitmap->biWidth, std::abs(bitmap->biHeight)};

    // Must be read before the types are moved into the pin below.
    const bool isTimedText = types.front().subtype == MEDIASUBTYPE_ASS2;
    AddPin(track.id, track, {}, std::move(types));
    m_positions.push_back({&track});
    if (isTimedText && !GetOutputPin(PlainTextTwinOf(track.id))) {
        const QString suffix = " (plain text)";
        // The name is cut so that the 13 characters of the suffix and the closing null still fit
        // the fixed array in SUBTITLEINFO.
        const QString name =
            track.name.left(qsizetype(std::size(SUBTITLEINFO().TrackName)) - 1 - suffix.size()) + suffix;
        AddPin(PlainTextTwinOf(track.id), track, suffix,
               {MakeSubtitleType(MEDIASUBTYPE_UTF8, track.language, name, {})});
    }
}

void CMP4SplitterFilter::AddPin(uint32_t number, const Track& track, const QString& suffix,
                                std::vector<CMediaType> types)
{
    auto pin = std::make_unique<CBaseSplitterOutputPin>(*this, PinName(track) + suffix, std::move(types));
    if (!track.name.isEmpty())
        pin->SetProperty("NAME", track.name + suffix);
    if (!track.language.empty())
        pin->SetProperty("LANG", QString::fromStdString(track.language));
    AddOutputPin(number, std::move(pin));
}

void CMP4SplitterFilter::SetTags(const Tags& tags)
{
    // The writer stands in when no artist is given. Empty values are not set at all.
    const std::pair<const char*, QString> properties[] = {
        {"TITL", FullTitle(tags)},
        {"AUTH", tags.artist.isEmpty() ? tags.writer : tags.artist},
        {"APPL", tags.tool},
        {"DESC", tags.comment},
    };
    for (const auto& [key, value] : properties) {
        if (!value.isEmpty())
            SetProperty(key, value);
    }
}

Result<std::vector<REFERENCE_TIME>> CMP4SplitterFilter::ListKeyFrames()
{
    if (!m_file)
        return Failure{E_UNEXPECTED};
    // The first video track with a sync table answers alone, in the turn order set by
    // CreateOutputs. A track without a table is passed over, and its pictures are not listed.
    for (const TrackPosition& position : m_positions) {
        const Track& track = *position.track;
        if (track.kind != TrackKind::Video || track.samples.SyncSamples().empty())
            continue;
        std::vector<REFERENCE_TIME> times;
        for (const uint32_t index : track.samples.SyncSamples())
            times.push_back(track.TimeOf(track.samples.At(index)->compositionTime));
        return times;
    }
    return Failure{E_FAIL};
}
