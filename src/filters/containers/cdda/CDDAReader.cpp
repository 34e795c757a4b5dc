/*
 * Presents one audio track of a disc or a cue sheet as a WAVE file: a header made in memory,
 * followed by PCM read on demand. CCDDAReader::Load opens the stream, whose Open takes the track
 * number from the path and picks one of two sources, a file named by the cue sheet or a disc read
 * through libcdio. Either way the data length is set first, the header is built from it and the
 * source is installed last. Read then serves bytes from m_position, while Title and AuthorName
 * answer from the texts gathered at opening.
 */
#include "filters/containers/cdda/CDDAReader.h"

#include "util/CueSheet.h"
#include "util/Disc.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>

#include <cstring>

namespace cdda {
namespace {

// Least significant byte first, as RIFF wants: 44100 is 0xAC44 and is written as 44 AC 00 00.
void PutLe(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

QString Text(const cdtext_t* text, cdtext_field_t field, track_t track)
{
    const char* value = text ? cdtext_get_const(text, field, track) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

std::optional<TrackName> ParseTrackName(const QString& path)
{
    // The middle part is lazy so that the number keeps all its digits: /media/disc/Track12.cda
    // gives the source /media/disc and track 12, where a greedy match would leave only 2.
    static const QRegularExpression kTrack(QStringLiteral(R"(^(.+)/[^/]*?(\d+)\.cda$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kTrack.match(path);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int track = match.captured(2).toInt(&ok);
    if (!ok || track < 1 || track > 99)
        return std::nullopt;
    return TrackName{match.captured(1), track};
}

} // namespace cdda

void CCDDAStream::Closer::operator()(_CdIo* cd) const
{
    cdio_destroy(cd);
}

CCDDAStream::CCDDAStream() = default;
CCDDAStream::~CCDDAStream() = default;

void CCDDAStream::Close()
{
    m_cd.reset();
    m_file.reset();
    m_position = m_dataLength = m_fileOffset = 0;
    m_startLba = m_endLba = 0;
    m_header = {};
    m_albumTitle = m_trackTitle = m_albumPerformer = m_trackPerformer = QString();
}

bool CCDDAStream::Open(const QString& path)
{
    const std::lock_guard lock(Lock());
    // Closing first means that a failed opening leaves an empty stream, for which GetSize gives 0.
    Close();
    const std::optional<cdda::TrackName> name = cdda::ParseTrackName(path);
    if (!name)
        return false;
    if (QFileInfo(name->source).suffix().compare("cue", Qt::CaseInsensitive) == 0 && IsDiscImage(name->source)) {
        // Once such a sheet is read, its answer is final; a cue file that yields none goes on to
        // libcdio below.
        if (const std::optional<CueSheet> sheet = ReadSeparateFileSheet(name->source))
            return OpenSheetTrack(*sheet, name->track);
    }
    std::unique_ptr<_CdIo, Closer> cd(OpenAudioDisc(name->source));
    if (!cd)
        return false;

    const track_t first = cdio_get_first_track_num(cd.get());
    const track_t count = cdio_get_num_tracks(cd.get());
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || name->track < first ||
        name->track >= first + count)
        return false;
    const auto track = track_t(name->track);
    if (cdio_get_track_format(cd.get(), track) != TRACK_FORMAT_AUDIO)
        return false;
    // With first track 1 and 12 tracks, track 5 ends where 6 starts, and track 12 ends at the
    // lead-out.
    const track_t next = name->track + 1 < first + count ? track_t(track + 1) : track_t(CDIO_CDROM_LEADOUT_TRACK);
    const lsn_t start = cdio_get_track_lsn(cd.get(), track);
    const lsn_t end = cdio_get_track_lsn(cd.get(), next);
    if (start == CDIO_INVALID_LSN || end == CDIO_INVALID_LSN || start < 0 || end <= start)
        return false;
    // A cut image ends before its last track does.
    std::array<uint8_t, cdda::kSectorSize> sector{};
    if (cdio_read_audio_sectors(cd.get(), sector.data(), end - 1, 1) != DRIVER_OP_SUCCESS)
        return false;

    m_startLba = start;
    m_endLba = end;
    m_dataLength = int64_t(end - start) * cdda::kSectorSize;
    MakeHeader();

    // Track 0 asks for the texts of the whole disc. Without CD-Text the pointer is null, which
    // Text turns into empty strings.
    const cdtext_t* text = cdio_get_cdtext(cd.get());
    m_albumTitle = cdda::Text(text, CDTEXT_FIELD_TITLE, 0);
    m_trackTitle = cdda::Text(text, CDTEXT_FIELD_TITLE, track);
    m_albumPerformer = cdda::Text(text, CDTEXT_FIELD_PERFORMER, 0);
    m_trackPerformer = cdda::Text(text, CDTEXT_FIELD_PERFORMER, track);
    m_cd = std::move(cd);
    return true;
}

bool CCDDAStream::OpenSheetTrack(const CueSheet& sheet, int number)
{
    const auto track = std::ranges::find(sheet.tracks, number, &CueTrack::number);
    if (track == sheet.tracks.end() || !track->audio)
        return false;
    const std::optional<CueTrackData> data = ReadCueTrackData(sheet, number);
    auto file = std::make_unique<QFile>(track->file);
    if (!data || !file->open(QIODevice::ReadOnly))
        return false;
    m_fileOffset = data->offset;
    // Whole frames of both channels.
    m_dataLength = data->length / 4 * 4;
    MakeHeader();
    // A sheet's texts are the disc's CD-Text.
    m_albumTitle = sheet.title;
    m_trackTitle = track->title;
    m_albumPerformer = sheet.performer;
    m_trackPerformer = track->performer;
    m_file = std::move(file);
    return true;
}

void CCDDAStream::MakeHeader()
{
    uint8_t* h = m_header.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36 header bytes plus the
    // data. The data length must therefore be set before this method runs.
    cdda::PutLe(h + 4, uint32_t(m_dataLength + 36), 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    cdda::PutLe(h + 16, 16, 4);
    cdda::PutLe(h + 20, 1, 2);
    cdda::PutLe(h + 22, 2, 2);
    cdda::PutLe(h + 24, 44100, 4);
    cdda::PutLe(h + 28, 176400, 4);
    cdda::PutLe(h + 32, 4, 2);
    cdda::PutLe(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    cdda::PutLe(h + 40, uint32_t(m_dataLength), 4);
}

HRESULT CCDDAStream::SetPosition(int64_t position)
{
    // The end itself is a valid position, from which Read gives 0 bytes; a refused one leaves
    // m_position as it was.
    if (position < 0 || position > m_dataLength + cdda::kHeaderSize)
        return S_FALSE;
    m_position = position;
    return S_OK;
}

Result<CAsyncStream::ReadOutcome> CCDDAStream::Read(MutableByteSpan buffer, bool)
{
    size_t copied = 0;
    // One call may cross from the header into the samples. An opened stream has either m_file or
    // m_cd, not both, so at most one of the two stages below runs.
    while (copied < buffer.size() && m_position < cdda::kHeaderSize)
        buffer[copied++] = m_header[size_t(m_position++)];
    if (m_file && copied < buffer.size() && m_position < m_dataLength + cdda::kHeaderSize) {
        const int64_t count =
            std::min<int64_t>(int64_t(buffer.size() - copied), m_dataLength + cdda::kHeaderSize - m_position);
        // The count was already cut to the track's end, so a shorter read is a failure and not the
        // end of the data.
        if (!m_file->seek(m_fileOffset + m_position - cdda::kHeaderSize) ||
            m_file->read(reinterpret_cast<char*>(buffer.data() + copied), count) != count)
            return Failure{E_FAIL};
        copied += size_t(count);
        m_position += count;
    }
    std::array<uint8_t, cdda::kSectorSize> sector{};
    while (copied < buffer.size() && m_cd && m_position < m_dataLength + cdda::kHeaderSize) {
        // The disc is read by whole sectors and the wanted part copied out. With a 44-byte header
        // and sectors of 2352 bytes, position 5000 is PCM byte 4956, which is sector 2 of the
        // track at offset 252, and up to 2100 bytes are copied from it.
        const int64_t pcm = m_position - cdda::kHeaderSize;
        const int64_t index = pcm / cdda::kSectorSize;
        const auto offset = size_t(pcm % cdda::kSectorSize);
        if (cdio_read_audio_sectors(m_cd.get(), sector.data(), lsn_t(m_startLba + index), 1) != DRIVER_OP_SUCCESS)
            return Failure{E_FAIL};
        const size_t count = std::min({cdda::kSectorSize - offset, buffer.size() - copied,
                                       size_t(m_dataLength + cdda::kHeaderSize - m_position)});
        std::memcpy(buffer.data() + copied, sector.data() + offset, count);
        copied += count;
        m_position += int64_t(count);
    }
    return ReadOutcome{copied};
}

StreamLength CCDDAStream::GetSize()
{
    const std::lock_guard lock(Lock());
    const int64_t size = m_cd || m_file ? m_dataLength + cdda::kHeaderSize : 0;
    return {size, size};
}

void* CCDDAReader::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IFileSourceFilter>(this, iid))
        return found;
    if (void* found = FindInterface<IAMMediaContent>(this, iid))
        return found;
    return CAsyncReader::NonDelegatingQueryInterface(iid);
}

HRESULT CCDDAReader::Load(const QString& fileName, const CMediaType*)
{
    CAutoLock lock(StateLock());
    if (!m_stream.Open(fileName))
        return E_FAIL;
    // The stream begins with the header from MakeHeader, so it is offered as WAVE and not as raw
    // PCM.
    m_output.SetOfferedType(CMediaType{MEDIATYPE_Stream, MEDIASUBTYPE_WAVE});
    const std::lock_guard nameLock(m_nameLock);
    m_fileName = fileName;
    return S_OK;
}

QString CCDDAReader::GetCurFile() const
{
    const std::lock_guard lock(m_nameLock);
    return m_fileName;
}

std::optional<QString> CCDDAReader::AuthorName()
{
    const std::lock_guard lock(m_nameLock);
    if (m_fileName.isEmpty())
        return std::nullopt;
    // The track's own performer wins; the album's fills in when that is empty, and with neither
    // there is no author. Title chooses in the same way.
    const QString author = m_stream.TrackPerformer().isEmpty() ? m_stream.AlbumPerformer() : m_stream.TrackPerformer();
    return author.isEmpty() ? std::nullopt : std::optional(author);
}

std::optional<QString> CCDDAReader::Title()
{
    const std::lock_guard lock(m_nameLock);
    if (m_fileName.isEmpty())
        return std::nullopt;
    const QString title = m_stream.TrackTitle().isEmpty() ? m_stream.AlbumTitle() : m_stream.TrackTitle();
    return title.isEmpty() ? std::nullopt : std::optional(title);
}
