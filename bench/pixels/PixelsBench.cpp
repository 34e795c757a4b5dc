// The converter table's repacks of 1080p pictures beside swscale's, one thread each.

#include "pixmap/PixBlit.h"
#include "support/Comparison.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <memory>
#include <random>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPictures = 200;

struct Repack {
    PixFormat from;
    PixFormat to;
    AVPixelFormat peerFrom;
    AVPixelFormat peerTo;
    int peerFlags = SWS_POINT;
};

void Randomise(PixBuffer& picture)
{
    std::mt19937 random(3);
    for (size_t i = 0; i < picture.BufferSize(); ++i)
        picture.data[i] = uint8_t(random());
}

void RepackAt1080Lines(benchmark::State& state, Repack repack)
{
    PixSetCpuFlags(PixDetectCpuFlags());
    PixBuffer source(kWidth, kHeight, repack.from);
    Randomise(source);
    PixBuffer ours(kWidth, kHeight, repack.to);
    PixBuffer theirs(kWidth, kHeight, repack.to);

    const std::unique_ptr<SwsContext, decltype(&sws_freeContext)> peer(
        sws_getContext(kWidth, kHeight, repack.peerFrom, kWidth, kHeight, repack.peerTo, repack.peerFlags, nullptr,
                       nullptr, nullptr),
        sws_freeContext);
    if (!peer)
        throw std::runtime_error("swscale has no such conversion");
    const uint8_t* const peerSource[] = {source.data, source.data2, source.data3};
    const int peerSourcePitch[] = {source.pitch, source.pitch2, source.pitch3};
    uint8_t* const peerDestination[] = {theirs.data, theirs.data2, theirs.data3};
    const int peerDestinationPitch[] = {theirs.pitch, theirs.pitch2, theirs.pitch3};

    CompareWithPeer(state, 1.0, CpuTimeOfCall([&] {
                        for (int i = 0; i < kPictures; ++i)
                            if (!PixBlit(ours, source, kWidth, kHeight))
                                throw std::runtime_error("No converter");
                    }),
                    CpuTimeOfCall([&] {
                        for (int i = 0; i < kPictures; ++i)
                            sws_scale(peer.get(), peerSource, peerSourcePitch, 0, kHeight, peerDestination,
                                      peerDestinationPitch);
                    }));
}

using enum PixFormat;

BENCHMARK_CAPTURE(RepackAt1080Lines, RGB888_to_XRGB8888, {RGB888, XRGB8888, AV_PIX_FMT_BGR24, AV_PIX_FMT_BGR0})
    ->Iterations(3);
BENCHMARK_CAPTURE(RepackAt1080Lines, XRGB8888_to_RGB888, {XRGB8888, RGB888, AV_PIX_FMT_BGR0, AV_PIX_FMT_BGR24})
    ->Iterations(3);
BENCHMARK_CAPTURE(RepackAt1080Lines, RGB565_to_XRGB8888, {RGB565, XRGB8888, AV_PIX_FMT_RGB565LE, AV_PIX_FMT_BGR0})
    ->Iterations(3);
BENCHMARK_CAPTURE(RepackAt1080Lines, XRGB8888_to_RGB565, {XRGB8888, RGB565, AV_PIX_FMT_BGR0, AV_PIX_FMT_RGB565LE})
    ->Iterations(3);
// Chroma up-sampled between its samples, as ours is.
BENCHMARK_CAPTURE(RepackAt1080Lines, YUV420_to_XRGB8888,
                  {YUV420, XRGB8888, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGR0, SWS_BILINEAR | SWS_ACCURATE_RND})
    ->Iterations(3);
BENCHMARK_CAPTURE(RepackAt1080Lines, NV12_to_XRGB8888,
                  {NV12, XRGB8888, AV_PIX_FMT_NV12, AV_PIX_FMT_BGR0, SWS_BILINEAR | SWS_ACCURATE_RND})
    ->Iterations(3);
BENCHMARK_CAPTURE(RepackAt1080Lines, UYVY_to_XRGB8888,
                  {UYVY, XRGB8888, AV_PIX_FMT_UYVY422, AV_PIX_FMT_BGR0, SWS_BILINEAR | SWS_ACCURATE_RND})
    ->Iterations(3);
BENCHMARK_CAPTURE(RepackAt1080Lines, XRGB8888_to_YUV420,
                  {XRGB8888, YUV420, AV_PIX_FMT_BGR0, AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND})
    ->Iterations(3);
BENCHMARK_CAPTURE(RepackAt1080Lines, UYVY_to_YUYV, {UYVY, YUYV, AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUYV422})->Iterations(3);

} // namespace
