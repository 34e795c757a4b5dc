/*
 * Passes audio from one held sample to the caller's buffers, changing stereo on the way when a
 * channel mode is set. SetType admits a type for each side if it has a known coding and fits the
 * other side. ProcessInput then holds a sample, and ProcessOutput copies it out over as many calls
 * as the buffers need, running ApplyChannelMode on each copy. Until the sample is used up or
 * flushed, no other is taken.
 */
#include "QuelvoAud2.h"

#include "util/PcmSamples.h"

namespace {

struct SampleCoding {
    bool isFloat = false;
    /// The highest bits of the sample's container.
    int validBits = 0;
};

std::optional<SampleCoding> ExtensibleCodingOf(const WAVEFORMATEXTENSIBLE& wave)
{
    const int bits = wave.Format.wBitsPerSample;
    const int valid = wave.wValidBitsPerSample;
    const GUID subFormat = wave.SubFormat;
    const bool isFloat = subFormat == MEDIASUBTYPE_IEEE_FLOAT && bits == 32;
    // 24 valid bits in 32 pass; 12 in 16 do not, nor do more valid bits than the container has.
    const bool knownDepth = valid == bits || (valid < bits && (valid == 16 || valid == 20 || valid == 24));
    if (!knownDepth || !(isFloat || subFormat == MEDIASUBTYPE_PCM))
        return std::nullopt;
    return SampleCoding{isFloat, valid};
}

/// Empty unless the type is PCM of a consistent layout.
std::optional<SampleCoding> CodingOf(const CMediaType& type)
{
    const auto* wave = type.Format<WAVEFORMATEX>();
    if (type.majortype != MEDIATYPE_Audio || !wave || wave->nSamplesPerSec == 0 || wave->nAvgBytesPerSec == 0)
        return std::nullopt;
    const int bits = wave->wBitsPerSample;
    // Stereo at 16 bits needs a block of 2 * 16 / 8 = 4 bytes. A depth of 0 fails here too, as the
    // block must not be 0.
    if (bits % 8 != 0 || bits > 32 || wave->nBlockAlign == 0 || wave->nBlockAlign != wave->nChannels * bits / 8)
        return std::nullopt;

    if (wave->wFormatTag == WAVE_FORMAT_PCM && bits <= 16)
        return SampleCoding{false, bits};
    if (wave->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && bits == 32)
        return SampleCoding{true, bits};
    const auto* extensible = type.Format<WAVEFORMATEXTENSIBLE>();
    return wave->wFormatTag == WAVE_FORMAT_EXTENSIBLE && extensible ? ExtensibleCodingOf(*extensible) : std::nullopt;
}

/// What the two sides must agree in, of a type that has a coding.
auto LayoutOf(const CMediaType& type)
{
    const WAVEFORMATEX wave = *type.Format<WAVEFORMATEX>();
    // Valid bits are left out, so the sides may differ in them. The extensible tag is the same for
    // integers and floats, hence the separate isFloat.
    return std::tuple(type.subtype, wave.wFormatTag, wave.nChannels, wave.nSamplesPerSec, wave.nAvgBytesPerSec,
                      wave.wBitsPerSample, CodingOf(type)->isFloat);
}

/// Subtracts from both samples of each whole frame their mean. Integers are worked on at their valid depth.
template <class Sample>
void RemoveCentre(MutableByteSpan data, int unusedBits)
{
    // The data must end on a whole frame, or the last right sample would lie past it;
    // ApplyChannelMode cuts it so.
    for (size_t at = 0; at < data.size(); at += 2 * Sample::kSize) {
        uint8_t* const left = &data[at];
        uint8_t* const right = left + Sample::kSize;
        if constexpr (requires { Sample::kMax; }) {
            // For 24 valid bits in 32 the shift is 8. Samples 100 and 50 have the mean 75 and
            // become 25 and -25; equal samples become 0.
            const int64_t l = Sample::Load(left) >> unusedBits;
            const int64_t r = Sample::Load(right) >> unusedBits;
            const int64_t mean = (l + r) / 2;
            Sample::Store(left, (l - mean) << unusedBits);
            Sample::Store(right, (r - mean) << unusedBits);
        } else {
            const auto mean = (Sample::Load(left) + Sample::Load(right)) / 2;
            Sample::Store(left, Sample::Load(left) - mean);
            Sample::Store(right, Sample::Load(right) - mean);
        }
    }
}

} // namespace

void* CQuelvoAud2::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IQuelvoAud2, IMediaObject, IWMPPluginEnable, ISpecifyPropertyPages>(this, iid))
        return found;
    return CUnknown::NonDelegatingQueryInterface(iid);
}

CMediaType CQuelvoAud2::GetType(Side side) const
{
    return TypeOpposite(side).value_or(CMediaType{MEDIATYPE_Audio, MEDIASUBTYPE_PCM});
}

bool CQuelvoAud2::AcceptsType(Side side, const CMediaType& type) const
{
    const std::optional<SampleCoding> coding = CodingOf(type);
    const std::optional<CMediaType>& other = TypeOpposite(side);
    // The order matters: LayoutOf dereferences the coding, so this type must be known to have one
    // first. The opposite type passed the same test in SetType.
    return coding && (kEdition.takesFloat || !coding->isFloat) && (!other || LayoutOf(*other) == LayoutOf(type));
}

HRESULT CQuelvoAud2::SetType(Side side, const CMediaType& type)
{
    if (!AcceptsType(side, type))
        return DMO_E_TYPE_NOT_ACCEPTED;
    m_types[size_t(side)] = type;
    return S_OK;
}

Result<CMediaType> CQuelvoAud2::GetCurrentType(Side side) const
{
    if (!TypeOf(side))
        return Failure{DMO_E_TYPE_NOT_SET};
    return *TypeOf(side);
}

Result<IMediaObject::SizeInfo> CQuelvoAud2::GetSizeInfo(Side side) const
{
    const std::optional<CMediaType>& type = TypeOf(side);
    if (!type)
        return Failure{DMO_E_TYPE_NOT_SET};
    return SizeInfo{type->lSampleSize, type->Format<WAVEFORMATEX>()->nBlockAlign};
}

HRESULT CQuelvoAud2::ProcessInput(IMediaSample& sample)
{
    if (!TypeOf(Side::Input))
        return DMO_E_TYPE_NOT_SET;
    if (m_held)
        return DMO_E_NOTACCEPTING;
    // The span points into the sample's memory, so the sample is held along with it.
    m_held = {&sample, sample.Data(), sample.Properties().start};
    return S_OK;
}

Result<IMediaObject::Produced> CQuelvoAud2::ProcessOutput(MutableByteSpan buffer)
{
    if (!TypeOf(Side::Output))
        return Failure{DMO_E_TYPE_NOT_SET};
    if (!m_held)
        return Produced{};

    const CMediaType& type = *TypeOf(Side::Output);
    const MutableByteSpan data = buffer.first(std::min(buffer.size(), m_held->unread.size()));
    std::ranges::copy(m_held->unread.first(data.size()), data.begin());
    // The input's valid bits describe these samples; the output's type serves when the input's has
    // been cleared since.
    Produced produced{.length = ApplyChannelMode(data, TypeOf(Side::Input) ? *TypeOf(Side::Input) : type),
                      .start = m_held->time,
                      .incomplete = data.size() < m_held->unread.size()};
    if (produced.start) {
        // CodingOf has ruled out a rate of 0. At 176400 bytes per second, 17640 bytes last a tenth
        // of a second, and the rest of the sample starts that much later.
        produced.duration =
            MulDiv(int64_t(produced.length), kUnitsPerSecond, type.Format<WAVEFORMATEX>()->nAvgBytesPerSec);
        m_held->time = AddTimes(*produced.start, produced.duration);
    }

    // Only the counted length is consumed. If a mode applies to 4-byte frames and 20 bytes meet a
    // 10-byte buffer, 8 count, and the cut frame is copied afresh next time. A partial frame at
    // the sample's own end goes with the Flush.
    m_held->unread = m_held->unread.subspan(produced.length);
    if (!produced.incomplete)
        Flush();
    return produced;
}

size_t CQuelvoAud2::ApplyChannelMode(MutableByteSpan data, const CMediaType& type) const
{
    // Read once, so that a DSPSetCH on another thread cannot change the mode within a buffer.
    const DspMode mode = CurrentDspMode();
    const WAVEFORMATEX wave = *type.Format<WAVEFORMATEX>();
    if (!m_enabled || mode == DspMode::Unchanged || wave.nChannels != 2)
        return data.size();

    const MutableByteSpan frames = data.first(data.size() - data.size() % wave.nBlockAlign);
    const SampleCoding coding = *CodingOf(type);
    WithSample({.bitsPerSample = wave.wBitsPerSample, .isFloat = coding.isFloat}, [&]<class Sample>(Sample) {
        if (mode == DspMode::RemoveCentre)
            RemoveCentre<Sample>(frames, wave.wBitsPerSample - coding.validBits);
        else
            CopyStereoChannel<Sample>(frames, mode == DspMode::LeftChannel ? 0 : 1);
    });
    return frames.size();
}
