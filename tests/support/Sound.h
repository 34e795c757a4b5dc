#pragma once

// Making and measuring sound.

#include "platform/graph/ClassIds.h"
#include "support/CaptureSink.h"

/// A capture sink that passes for an audio renderer.
class CSoundSink : public CCaptureSink {
public:
    static constexpr CLSID kClsid = CLSID_AudioRender;

    explicit CSoundSink(Mode mode = Mode::Everything) : CCaptureSink({MEDIATYPE_Audio}, mode) { SetClassID(kClsid); }
};

/// Full scale is 1.
struct Tone {
    double hertz = 0;
    double left = 0;
    double right = 0;
};

/// One second of 16-bit stereo.
Bytes StereoTones(int sampleRate, const std::vector<Tone>& tones);
/// How strong a tone is in the left channel of 16-bit stereo.
double LeftAmplitudeAt(double hertz, ByteSpan sound, int sampleRate);

/// Bytes cut into packets of one size, of which only the first has a time.
std::vector<CapturedSample> PacketsOf(ByteSpan bytes, size_t packetSize);

template <class T>
std::vector<T> ValuesOf(ByteSpan bytes)
{
    std::vector<T> values(bytes.size() / sizeof(T));
    std::ranges::copy(bytes.first(values.size() * sizeof(T)), reinterpret_cast<uint8_t*>(values.data()));
    return values;
}

template <class T>
Bytes BytesOfValues(const std::vector<T>& values)
{
    return ToBytes({reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T)});
}
