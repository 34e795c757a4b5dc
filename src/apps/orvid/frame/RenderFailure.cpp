/*
 * Turns a failed or partial render into words for the user. The HRESULT picks a base sentence, and
 * the graph's dead-end interface supplies the reason: first the streams that found no decoder,
 * otherwise whether a source was loaded at all. Both public functions describe the graph's last
 * render, so they must be called before another render replaces it. They share one helper for the
 * stream list, so a stream is named the same way in both texts.
 */
#include "apps/orvid/frame/RenderFailure.h"

#include "apps/orvid/frame/PlaybackTexts.h"
#include "util/GuidText.h"

#include <map>

namespace {

/// The texts of the failure kinds of a first file.
QString FailureKindText(HRESULT result)
{
    // The table keeps pointers to the texts and Tr runs at each lookup, so no translated string is
    // stored in the static map.
    static const std::map<HRESULT, const UiString*> texts{
        {E_ABORT, &kOpeningAbortedText},
        {VFW_E_NOT_FOUND, &kFileNotFoundText},
        {VFW_E_CANNOT_CONNECT, &kCannotConnectText},
        {VFW_E_CANNOT_RENDER, &kCannotRenderText},
        {VFW_E_INVALID_FILE_FORMAT, &kInvalidFormatText},
        {VFW_E_UNKNOWN_FILE_TYPE, &kUnknownTypeText},
        {VFW_E_CANNOT_LOAD_SOURCE_FILTER, &kNoSourceFilterText},
        {VFW_E_UNSUPPORTED_STREAM, &kUnsupportedStreamText},
        {E_OUTOFMEMORY, &kOutOfMemoryText},
        {E_INVALIDARG, &kInvalidFileNameText},
    };
    const auto text = texts.find(result);
    return Tr(text == texts.end() ? kRenderFailedText : *text->second);
}

const UiString& StreamKindText(const GUID& majorType)
{
    if (majorType == MEDIATYPE_Audio)
        return kAudioStreamKindText;
    if (majorType == MEDIATYPE_Video)
        return kVideoStreamKindText;
    if (majorType == MEDIATYPE_Subtitle || majorType == MEDIATYPE_Text)
        return kSubtitleStreamKindText;
    return kOtherStreamKindText;
}

/// Such as "video hvc1" or "audio 0x2000".
QString StreamTypeText(const CMediaType& type)
{
    const UiString& kind = StreamKindText(type.majortype);
    QString code;
    // In a FourCC-shaped subtype a Data1 of up to 0xFFFF is a wave format tag, shown in hex; a
    // larger one spells four characters.
    if (IsFourCCGuid(type.subtype))
        code = type.subtype.Data1 <= UINT16_MAX ? QString::asprintf("0x%04X", type.subtype.Data1)
                                                : FourCCText(type.subtype.Data1);
    else
        code = DescribeMediaGuid(type.subtype).remove("MEDIASUBTYPE_");
    return Tr(kind) + u' ' + code;
}

/// The streams that the last render left without a renderer, each kind and type once.
QStringList DeadEndStreams(IGraphBuilderDeadEnd& deadEnds)
{
    QStringList streams;
    for (size_t i = 0; i < deadEnds.GetDeadEndCount(); ++i) {
        const std::optional<DeadEndPath> path = deadEnds.GetDeadEndPath(i);
        // Only the first type of a path is looked at. A missing or empty path is skipped, so the
        // list can be shorter than the dead-end count.
        if (path && !path->types.empty() && !streams.contains(StreamTypeText(path->types.front())))
            streams += StreamTypeText(path->types.front());
    }
    return streams;
}

QString ReasonOf(IGraphBuilder2& graph)
{
    // Without the interface the reason is empty, and the caller shows its base sentence alone.
    const auto deadEnds = ComQuery<IGraphBuilderDeadEnd>(&graph);
    if (!deadEnds)
        return {};
    const QStringList streams = DeadEndStreams(*deadEnds);
    if (!streams.isEmpty())
        return Tr(kNoDecoderReasonText).arg(streams.join(", "));
    return Tr(deadEnds->LoadedSource() ? kNoSplitterReasonText : kNoSourceReasonText);
}

} // namespace

QString RenderFailureText(HRESULT result, IGraphBuilder2& graph)
{
    const QString text = FailureKindText(result);
    // An abort and a missing file need no more words; nor does a source filter that no candidate was.
    if (result == E_ABORT || result == VFW_E_NOT_FOUND || result == VFW_E_CANNOT_LOAD_SOURCE_FILTER)
        return text;
    const QString reason = ReasonOf(graph);
    return reason.isEmpty() ? text : Tr(kFailureWithReasonText).arg(text, reason);
}

QString FailedPinsText(IGraphBuilder2& graph)
{
    const auto deadEnds = ComQuery<IGraphBuilderDeadEnd>(&graph);
    const QStringList streams = deadEnds ? DeadEndStreams(*deadEnds) : QStringList();
    if (streams.isEmpty())
        return {};
    return Tr(kFailedPinsText).arg(Tr(kNoDecoderReasonText).arg(streams.join(", ")));
}
