/*
 * Describes a media type in one line for people. ToString has Summarize pick a reader by major
 * type; the reader fills a Summary of strings, to which ToString adds the stream's duration before
 * joining the parts. An empty string stands for "not known" at each step, so a detail that cannot
 * be read simply drops out of the line.
 */
#include "util/MediaTypeDesc.h"

#include "platform/graph/Seeking.h"
#include "util/MediaTypes.h"
#include "util/NameTable.h"

namespace {

struct Summary {
    QString kind;
    QString codec;
    QString dimensions;
    QString rate;
};

constexpr Named<GUID> kCodecsByFormat[] = {
    {FORMAT_MPEGVideo, "MPEG1 Video"},
    {FORMAT_MPEG2Video, "MPEG2 Video"},
    {FORMAT_DiracVideoInfo, "Dirac Video"},
};

QString BitRateText(uint32_t bitsPerSecond)
{
    // Whole kilobits, rounded down: 1411200 gives "1411Kbps". A rate of 0 counts as unknown.
    return bitsPerSecond ? QString::asprintf("%uKbps", bitsPerSecond / 1000) : QString();
}

QString SizeText(const VideoFrameSize& size)
{
    // Cross-multiplied to compare the ratios without division, in 64 bits so that the products
    // fit. 640x480 at 4:3 gives 1920 on both sides and shows no ratio; 720x576 at 4:3 gives 2304
    // against 2160 and does.
    const bool hasSquarePixels = int64_t(size.height) * size.aspectX == int64_t(size.width) * size.aspectY;
    const QString aspect = hasSquarePixels ? QString() : QString::asprintf(" (%d:%d)", size.aspectX, size.aspectY);
    return QString::asprintf("%dx%d", size.width, size.height) + aspect;
}

Summary SummarizeVideo(const CMediaType& type)
{
    Summary summary{"Video"};
    if (const auto info = GetVideoInfo(type)) {
        summary.codec = CMediaTypeDesc::GetVideoCodecName(type.subtype, info->bmiHeader.biCompression);
        if (info->AvgTimePerFrame)
            summary.rate = QString::asprintf("%0.2ffps ", double(kUnitsPerSecond) / double(info->AvgTimePerFrame));
        // The frame rate ends in a space to part it from the bit rate; trimming removes it when no
        // bit rate follows.
        summary.rate = (summary.rate + BitRateText(info->dwBitRate)).trimmed();
    }
    // Reached without a readable header, or when the header's compression gave no name.
    if (summary.codec.isEmpty())
        summary.codec = FindName(kCodecsByFormat, type.formattype);
    if (const auto size = GetVideoFrameSize(type))
        summary.dimensions = SizeText(*size);
    if (type.subtype == MEDIASUBTYPE_DVD_SUBPICTURE) {
        summary.kind = "Subtitle";
        summary.codec = "DVD Subpicture";
    }
    return summary;
}

Summary SummarizeAudio(const CMediaType& type)
{
    const auto summary = [&](uint16_t tag, uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSecond) {
        const QString layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : QString::asprintf("%uch", channels);
        return Summary{"Audio", CMediaTypeDesc::GetAudioCodecName(type.subtype, tag),
                       QString::asprintf("%uHz ", sampleRate) + layout, BitRateText(bitsPerSecond)};
    };
    // With neither a tag nor a subtype there is nothing to name the codec by, so such a block ends
    // as plain "Audio".
    if (const auto* wave = type.Format<WAVEFORMATEX>(); wave && (wave->wFormatTag || !type.subtype.IsNull()))
        return summary(wave->wFormatTag, wave->nSamplesPerSec, wave->nChannels, wave->nAvgBytesPerSec * 8);
    if (const auto* vorbis = type.Format<VORBISFORMAT>())
        return summary(0, vorbis->nSamplesPerSec, vorbis->nChannels, vorbis->nAvgBitsPerSec);
    if (const auto* vorbis = type.Format<VORBISFORMAT2>())
        return summary(0, vorbis->SamplesPerSec, vorbis->Channels, 0);
    return {"Audio"};
}

Summary Summarize(const CMediaType& type)
{
    if (type.majortype == MEDIATYPE_Video)
        return SummarizeVideo(type);
    if (type.majortype == MEDIATYPE_Audio)
        return SummarizeAudio(type);
    if (type.majortype == MEDIATYPE_Subtitle)
        return {"Subtitle", CMediaTypeDesc::GetSubtitleCodecName(type.subtype)};
    return {type.majortype == MEDIATYPE_Text ? "Text" : "Unknown"};
}

QString DurationText(IUnknown* stream)
{
    const auto seeking = ComQuery<IMediaSeeking>(stream);
    const int64_t total = seeking ? seeking->GetDuration().ValueOr(0) / kUnitsPerSecond : 0;
    const auto hours = int(total / 3600);
    const auto minutes = int(total / 60 % 60);
    const auto seconds = int(total % 60);
    // 3725 seconds give "1:02:05", 125 give "02:05" and 45 give "45s"; less than one second gives
    // nothing.
    if (hours)
        return QString::asprintf("%d:%02d:%02d", hours, minutes, seconds);
    if (minutes)
        return QString::asprintf("%02d:%02d", minutes, seconds);
    return seconds ? QString::asprintf("%ds", seconds) : QString();
}

} // namespace

QString CMediaTypeDesc::ToString(const CMediaType& type, IUnknown* stream)
{
    const Summary summary = Summarize(type);
    QStringList parts{summary.codec, summary.dimensions, summary.rate, DurationText(stream)};
    // Empty parts would otherwise leave double spaces in the joined text.
    parts.removeAll(QString());
    const QString details = parts.join(u' ').trimmed();
    return details.isEmpty() ? summary.kind : summary.kind + ": " + details;
}
