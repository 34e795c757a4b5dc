// The splitter's pins, and the choice of the streams that feed them.

#include "filters/splitters/mpeg/MpegSplitterFilter.h"

#include "filters/splitters/mpeg/MpegSplitterOutputPin.h"
#include "filters/splitters/mpeg/StreamRecognition.h"
#include "platform/base/Paths.h"

#include <QDir>

namespace {

constexpr MpegStreamKind kKinds[] = {MpegStreamKind::Video, MpegStreamKind::Audio, MpegStreamKind::Subtitle};

const char* NameOf(MpegStreamKind kind)
{
    // The enumerator's value is the index, so the names must keep the order of `MpegStreamKind`.
    constexpr const char* kNames[] = {"Video", "Audio", "Subtitle"};
    return kNames[int(kind)];
}

} // namespace

void* CMpegSplitterFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAMStreamSelect>(this, iid))
        return found;
    return CBaseSplitterFilter::NonDelegatingQueryInterface(iid);
}

HRESULT CMpegSplitterFilter::Load(const QString& fileName, const CMediaType* type)
{
    const QFileInfo clip(fileName);
    // For BDMV/STREAM/00001.m2ts this looks for CLIPINF/00001.clpi under BDMV. It is read before
    // the base class loads the file, because `CreateOutputs` relies on it. Files that are not from
    // a disc simply leave the information not ready.
    m_clipInfo.ReadInfo(
        ResolveLooseName(QDir::cleanPath(clip.absolutePath() + "/.."), "CLIPINF/" + clip.completeBaseName() + ".clpi"));
    return CBaseSplitterFilter::Load(fileName, type);
}

HRESULT CMpegSplitterFilter::CreateOutputs(IAsyncReader& reader)
{
    m_file = std::make_unique<CMpegSplitterFile>(reader);
    RETURN_IF_FAILED(m_file->Init(m_clipInfo.IsReady()));
    // Graphics may first appear far into the file, beyond what the sampling met, so the streams
    // that the clip information lists are added without waiting for a packet.
    for (const HdmvStreamEntry& entry : m_clipInfo.Streams()) {
        if (entry.codingType == mpeg::kHdmvGraphicsStream)
            m_file->AddHdmvSubtitleStream(entry.pid, entry.language.toStdString());
    }

    for (const MpegStream& stream : Streams()) {
        // The pin added for the first stream of a kind makes `SelectedStream` find it for the next
        // ones, so a kind gets one pin, fed at first by its lowest track.
        if (!SelectedStream(stream.Kind()))
            AddOutputPin(stream.Track(),
                         std::make_unique<CMpegSplitterOutputPin>(*this, NameOf(stream.Kind()), stream.type));
    }
    // The duration follows from the byte rate: 500,000,000 bytes at 500,000 a second are 1000
    // seconds. `EstimatedSize` turns times back into bytes by the same proportion.
    if (m_file->IsRandomAccess())
        SetDuration(MulDiv(m_file->GetLength(), kUnitsPerSecond, m_file->ByteRate()));
    return HasOutputs() ? S_OK : E_FAIL;
}

HRESULT CMpegSplitterFilter::DeleteOutputs()
{
    // If the base class fails, the file stays; once it is gone, `Streams` gives an empty list.
    RETURN_IF_FAILED(CBaseSplitterFilter::DeleteOutputs());
    m_file.reset();
    return S_OK;
}

std::optional<StreamInfo> CMpegSplitterFilter::Info(int index)
{
    const std::vector<MpegStream> streams = Streams();
    // A negative index becomes a huge unsigned one and is turned away here as well.
    if (size_t(index) >= streams.size())
        return std::nullopt;

    const MpegStream& stream = streams[size_t(index)];
    const char* kind = NameOf(stream.Kind());
    StreamInfo info{.type = stream.type, .group = uint32_t(stream.Kind())};
    // Pins are filed by track, so the stream whose track has a pin is the one that plays.
    if (GetOutputPin(stream.Track()))
        info.flags = AMSTREAMSELECTINFO_ENABLED | AMSTREAMSELECTINFO_EXCLUSIVE;
    if (const HdmvStreamEntry* entry = m_clipInfo.FindStream(stream.pid)) {
        info.locale = entry->lcid;
        info.name =
            QString("%1 (%2 - %3)")
                .arg(kind, LanguageNameOfIso6392(entry->language), CHdmvClipInfoFile::GetStreamFormatName(*entry));
    } else if (stream.Kind() == MpegStreamKind::Subtitle && stream.pid == MpegStream::kNoSubtitlesPid) {
        info.locale = kNoSubtitlesLcid;
        info.name = "No subtitles";
    } else {
        info.name = QString::asprintf("%s (%04x,%02x,%02x)", kind, stream.pid, stream.pesId, stream.subId);
    }
    return info;
}

HRESULT CMpegSplitterFilter::Enable(int index, uint32_t flags)
{
    // A kind cannot be switched off; for subtitles, the invented stream is chosen instead.
    if (!(flags & AMSTREAMSELECTENABLE_ENABLE))
        return E_NOTIMPL;
    const std::vector<MpegStream> streams = Streams();
    if (size_t(index) >= streams.size())
        return S_FALSE;

    const MpegStream& stream = streams[size_t(index)];
    RETURN_IF_FAILED(Select(stream));
    // The chosen stream must be in place first: `FollowProgram` then finds it in the program and
    // leaves its output alone.
    if (const std::optional<MpegProgram> program = m_file->Programs().FindProgramOfPid(stream.pid))
        FollowProgram(*program);
    return S_OK;
}

std::optional<MpegStream> CMpegSplitterFilter::SelectedStream(MpegStreamKind kind) const
{
    // The pins hold the choice, so there is no separate record that could disagree with them after
    // a remapping.
    for (const MpegStream& stream : Streams()) {
        if (stream.Kind() == kind && GetOutputPin(stream.Track()))
            return stream;
    }
    return std::nullopt;
}

HRESULT CMpegSplitterFilter::Select(const MpegStream& stream)
{
    const std::optional<MpegStream> selected = SelectedStream(stream.Kind());
    // Without an output of this kind there is nothing to switch, which counts as success, as does
    // choosing the stream that already plays.
    if (!selected || selected->Track() == stream.Track())
        return S_OK;
    // The pin stays and changes its track; the new type goes along for the stream that now feeds
    // it.
    return RemapOutputPin(selected->Track(), stream.Track(), &stream.type);
}

/// Moves the outputs that play another program to this one's first streams.
void CMpegSplitterFilter::FollowProgram(const MpegProgram& program)
{
    const std::vector<MpegStream> streams = Streams();
    for (const MpegStreamKind kind : kKinds) {
        const std::optional<MpegStream> selected = SelectedStream(kind);
        // An output stays if its stream is in the program already, and so does the choice of no
        // subtitles, which belongs to no program.
        if (!selected || selected->StandsForNoSubtitles() || program.FindStream(selected->pid))
            continue;
        for (const MpegProgram::Stream& member : program.streams) {
            const auto found = std::ranges::find(streams, member.pid, &MpegStream::pid);
            // Members not yet found in the file are passed over. If video of program 1 plays and
            // audio of program 2 is chosen, video moves to program 2's first known video; with
            // none known, it stays.
            if (found != streams.end() && found->Kind() == kind) {
                Select(*found);
                break;
            }
        }
    }
}
