/*
 * Times the conversion of 1920x1080 planar 4:2:0 frames to 32-bit RGB against libswscale doing the
 * same. Both sides read one source buffer and write one target buffer, 50 frames a call, and their
 * CPU times go to CompareWithPeer. The benchmark's argument names processor features to withhold
 * from our converter, so that one function can measure different code paths.
 */
#include "pixmap/PixImage.h"
#include "support/Comparison.h"
#include "util/frames/FrameConvert.h"

#include <numeric>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

void Planar420ToRgb32(benchmark::State& state, uint32_t withoutFeatures)
{
    const CpuFeatures cpu{DetectCpuFeatures().flags & ~withoutFeatures};
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    constexpr int kFrames = 50;
    const PixBuffer yuv(kWidth, kHeight, PixFormat::YUV420);
    const PixBuffer rgb(kWidth, kHeight, PixFormat::XRGB8888);
    std::iota(yuv.data, yuv.data + yuv.BufferSize(), 0);

    // Equal sizes on both sides leave libswscale only the conversion to do. BGRA in memory is
    // XRGB8888 on a little-endian machine.
    const std::unique_ptr<SwsContext, decltype(&sws_freeContext)> scaler(
        sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                       nullptr, nullptr),
        sws_freeContext);
    const uint8_t* const planes[4] = {yuv.data, yuv.data2, yuv.data3};
    const int pitches[4] = {yuv.pitch, yuv.pitch2, yuv.pitch3};
    uint8_t* const targets[4] = {rgb.data};
    const int targetPitches[4] = {rgb.pitch};

    const auto ours = [&] {
        for (int i = 0; i < kFrames; ++i)
            ConvertPlanar420ToRgb(kWidth, kHeight, {rgb.data, rgb.pitch}, 32,
                                  {yuv.data, yuv.data2, yuv.data3, yuv.pitch}, cpu);
    };
    const auto peer = [&] {
        for (int i = 0; i < kFrames; ++i)
            sws_scale(scaler.get(), planes, pitches, 0, kHeight, targets, targetPitches);
    };
    CompareWithPeer(state, 1.25, CpuTimeOfCall(ours), CpuTimeOfCall(peer));
}

} // namespace

// What the processor has, and the SSE2 family that serves processors without AVX2.
BENCHMARK_CAPTURE(Planar420ToRgb32, Detected, 0u)->Iterations(10);
// The mask reaches our converter alone: libswscale detects the processor's features for itself.
BENCHMARK_CAPTURE(Planar420ToRgb32, Sse2, uint32_t(CPU_AVX2))->Iterations(10);
