/*
 * Compares media types, exactly or with null GUIDs as wildcards, and converts between a wave
 * format block and the plain numbers of `PcmFormat`. `PcmFormat::Of` checks a block before its
 * numbers are used; the way back starts from `PlainTypeOf`, whose header `ToExtensibleMediaType`
 * widens.
 */
#include "platform/graph/MediaType.h"

namespace {

// Open on either side, so the order of the arguments does not matter; in `MatchesPartial` a null
// counts in the pattern alone.
bool MatchesOrIsOpen(const GUID& a, const GUID& b)
{
    return a.IsNull() || b.IsNull() || a == b;
}

bool IsUsable(const PcmFormat& pcm)
{
    constexpr int kMostChannels = 32;
    constexpr int kHighestRate = 1'536'000;
    const int bits = pcm.bitsPerSample;
    // Integer depths must be whole bytes: 24 passes, 20 fails as 20 % 8 is 4.
    const bool knownDepth = pcm.isFloat ? bits == 32 || bits == 64 : bits >= 8 && bits <= 32 && bits % 8 == 0;
    return knownDepth && pcm.channels > 0 && pcm.channels <= kMostChannels && pcm.sampleRate > 0 &&
           pcm.sampleRate <= kHighestRate;
}

CMediaType PlainTypeOf(const PcmFormat& pcm)
{
    const uint16_t tag = pcm.isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    CMediaType type{MEDIATYPE_Audio, FourCCGuid(tag)};
    type.SetSampleSize(pcm.FrameSize());
    type.SetFormat(WAVEFORMATEX{
        .wFormatTag = tag,
        .nChannels = uint16_t(pcm.channels),
        .nSamplesPerSec = uint32_t(pcm.sampleRate),
        .nAvgBytesPerSec = uint32_t(pcm.sampleRate) * uint32_t(pcm.FrameSize()),
        .nBlockAlign = uint16_t(pcm.FrameSize()),
        .wBitsPerSample = uint16_t(pcm.bitsPerSample),
    });
    return type;
}

} // namespace

bool MediaTypePair::Matches(const MediaTypePair& other) const
{
    return MatchesOrIsOpen(major, other.major) && MatchesOrIsOpen(sub, other.sub);
}

bool CMediaType::operator==(const CMediaType& other) const
{
    return Pair() == other.Pair() && formattype == other.formattype && format == other.format;
}

bool CMediaType::MatchesPartial(const CMediaType& pattern) const
{
    // The block is compared just when the pattern names a format kind.
    return (pattern.majortype.IsNull() || pattern.majortype == majortype) &&
           (pattern.subtype.IsNull() || pattern.subtype == subtype) &&
           (pattern.formattype.IsNull() || (pattern.formattype == formattype && pattern.format == format));
}

REFERENCE_TIME PcmFormat::DurationOf(size_t bytes) const
{
    // Needs a non-zero frame size and rate. 176,400 bytes of 16-bit stereo at 44,100 Hz are
    // 176,400 / (4 * 44,100), or one second.
    return MulDiv(int64_t(bytes), kUnitsPerSecond, int64_t(FrameSize()) * sampleRate);
}

std::optional<PcmFormat> PcmFormat::Of(const CMediaType& type)
{
    const auto* wave = type.Format<WAVEFORMATEX>();
    if (type.majortype != MEDIATYPE_Audio || !wave)
        return std::nullopt;
    if (type.subtype != MEDIASUBTYPE_PCM && type.subtype != MEDIASUBTYPE_IEEE_FLOAT &&
        type.subtype != FourCCGuid(WAVE_FORMAT_EXTENSIBLE))
        return std::nullopt;

    PcmFormat pcm{int(wave->nSamplesPerSec), wave->nChannels, wave->wBitsPerSample};
    uint32_t tag = wave->wFormatTag;
    if (const auto* extensible = type.Format<WAVEFORMATEXTENSIBLE>(); extensible && tag == WAVE_FORMAT_EXTENSIBLE) {
        tag = extensible->SubFormat.Data1;
        pcm.channelMask = extensible->dwChannelMask;
    }
    pcm.isFloat = tag == WAVE_FORMAT_IEEE_FLOAT;
    // The stored frame size must agree with the computed one: six channels of 24 bits need an
    // `nBlockAlign` of 18.
    if ((tag != WAVE_FORMAT_PCM && !pcm.isFloat) || !IsUsable(pcm) || wave->nBlockAlign != pcm.FrameSize())
        return std::nullopt;
    return pcm;
}

CMediaType PcmFormat::ToMediaType() const
{
    // The plain header has no room for `channelMask`, so one or two channels lose it here.
    return channels <= 2 ? PlainTypeOf(*this) : ToExtensibleMediaType();
}

CMediaType PcmFormat::ToExtensibleMediaType() const
{
    CMediaType type = PlainTypeOf(*this);
    WAVEFORMATEX wave = *type.Format<WAVEFORMATEX>();
    wave.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wave.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    // The subtype stays PCM or float and is repeated as `SubFormat`, where `Of` finds the tag
    // again.
    type.SetFormat(WAVEFORMATEXTENSIBLE{wave, wave.wBitsPerSample, channelMask, type.subtype});
    return type;
}
