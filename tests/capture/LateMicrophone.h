#pragma once

#include "platform/graph/SourceFilter.h"

#include <chrono>
#include <optional>

/// A sound input that gives nothing for a while after it starts, as a headset that wakes up does, then a steady tone
/// at the pace of the wall clock. With no silence given, it never sounds. One that is unplugged meanwhile fails
/// instead of sounding.
class CLateMicrophone final : public CSource {
public:
    enum class AfterSilence { Sounds, IsUnplugged };

    static constexpr CLSID kClsid = "0E5C31A2-8D44-4C59-B7F3-6A1D2E9C4B07"_guid;
    static constexpr int kRate = 44100;
    static constexpr int kBlockFrames = 1024;
    static constexpr double kToneHertz = 440;

    CLateMicrophone(std::optional<std::chrono::milliseconds> silence, AfterSilence after);

    /// Makes it the only sound input that the system lists, by that name.
    static void Offer(const QString& name, std::optional<std::chrono::milliseconds> silence,
                      AfterSilence after = AfterSilence::Sounds);

private:
    class Stream final : public CSourceStream {
    public:
        Stream(CSource& filter, std::optional<std::chrono::milliseconds> silence, AfterSilence after);

        std::vector<CMediaType> EnumMediaTypes() override;

    private:
        AllocatorProperties DecideBufferSize() override;
        void OnThreadStartPlay() override { m_blocks = 0; }
        HRESULT FillBuffer(IMediaSample& sample) override;

        const std::optional<std::chrono::milliseconds> m_silence;
        const AfterSilence m_after;
        int64_t m_blocks = 0;
        std::chrono::steady_clock::time_point m_soundingSince;
    };

    Stream m_stream;
};
