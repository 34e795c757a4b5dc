// The converter table's repacks and the resampler's scaling of 1080p pictures beside swscale's, one thread each, and
// the transition canvas's warp of one.

#include "content/TransitionCanvas.h"
#include "pixmap/PixBlit.h"
#include "pixmap/PixResampler.h"
#include "support/Comparison.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Pictures converted in one timed call. The repack figures are totals for this whole batch, not
// times for one picture.
constexpr int kPictures = 200;

// One conversion, named for both sides. Each pair of formats has to mean the same bytes in memory,
// because both sides read the same source and the peer writes into a buffer allocated in our `to`
// format. That is why RGB888 goes with BGR24 and XRGB8888 with BGR0: swscale names the bytes in
// memory order, blue first.
struct Repack {
    PixFormat from;
    PixFormat to;
    AVPixelFormat peerFrom;
    AVPixelFormat peerTo;
    // Enough where neither the size nor the chroma layout changes. Rows that resample chroma give
    // their own flags.
    int peerFlags = SWS_POINT;
    /// Where not 0, a second setting of the peer, timed too; we compare with the faster of the two.
    int otherPeerFlags = 0;
};

// The generator starts from the same seed at each call, so every run measures the same bytes, and
// two pictures of equal size and format come out identical.
void Randomise(PixBuffer& picture)
{
    std::mt19937 random(3);
    for (size_t i = 0; i < picture.BufferSize(); ++i)
        picture.data[i] = uint8_t(random());
}

using PeerContext = std::unique_ptr<SwsContext, decltype(&sws_freeContext)>;

// Source and destination have the same size, so the context converts the format without scaling. A
// null context becomes an exception here, so callers use the result unchecked.
PeerContext Peer(const Repack& repack, int flags)
{
    PeerContext peer(sws_getContext(kWidth, kHeight, repack.peerFrom, kWidth, kHeight, repack.peerTo, flags, nullptr,
                                    nullptr, nullptr),
                     sws_freeContext);
    if (!peer)
        throw std::runtime_error("swscale has no such conversion");
    return peer;
}

// Converts one random picture over and over with PixBlit and with swscale, each into a destination
// of its own. Buffers and contexts are made before the timing starts, so their cost is in neither
// figure.
void RepackAt1080Lines(benchmark::State& state, Repack repack)
{
    PixSetCpuFlags(PixDetectCpuFlags());
    PixBuffer source(kWidth, kHeight, repack.from);
    Randomise(source);
    PixBuffer ours(kWidth, kHeight, repack.to);
    PixBuffer theirs(kWidth, kHeight, repack.to);

    std::vector<PeerContext> peers;
    peers.push_back(Peer(repack, repack.peerFlags));
    // Leaves `peers` with one or two entries, and the code below relies on their order: the row's
    // first flags at 0, the other flags at 1.
    if (repack.otherPeerFlags)
        peers.push_back(Peer(repack, repack.otherPeerFlags));
    const uint8_t* const peerSource[] = {source.data, source.data2, source.data3};
    const int peerSourcePitch[] = {source.pitch, source.pitch2, source.pitch3};
    uint8_t* const peerDestination[] = {theirs.data, theirs.data2, theirs.data3};
    const int peerDestinationPitch[] = {theirs.pitch, theirs.pitch2, theirs.pitch3};

    // The lowest time of each setting over all calls of the peer's lambda, which captures it by
    // reference. The start value of 1e9 gives way to the first measured time.
    std::vector<double> best(peers.size(), 1e9);
    CompareWithPeer(state, 1.0, CpuTimeOfCall([&] {
                        for (int i = 0; i < kPictures; ++i)
                            if (!PixBlit(ours, source, kWidth, kHeight))
                                throw std::runtime_error("No converter");
                    }),
                    [&] {
                        // Starts afresh at each call, unlike `best`, so the value returned belongs
                        // to this round alone. With settings taking 0.9 s and 0.6 s, the round
                        // gives 0.6.
                        double fastest = 1e9;
                        for (size_t p = 0; p < peers.size(); ++p) {
                            // CpuTimeOfCall only wraps the work in a callable. The empty
                            // parentheses after it run the measurement here and give the seconds.
                            const double seconds = CpuTimeOfCall([&] {
                                for (int i = 0; i < kPictures; ++i)
                                    sws_scale(peers[p].get(), peerSource, peerSourcePitch, 0, kHeight, peerDestination,
                                              peerDestinationPitch);
                            })();
                            best[p] = std::min(best[p], seconds);
                            fastest = std::min(fastest, seconds);
                        }
                        return fastest;
                    });
    // Shows both settings apart, since the comparison keeps only the faster. The names hold
    // because the rows with two settings put the accurate flags first. A best of 0.5 s shows as
    // 500 ms for the 200 pictures, which is 2.5 ms each.
    if (peers.size() == 2) {
        state.counters["peer_accurate_ms"] = best[0] * 1000;
        state.counters["peer_fast_ms"] = best[1] * 1000;
    }
}

using enum PixFormat;

// The braced list fills a Repack in the order of its fields. The flags left out keep their
// defaults, so one peer setting is timed.
BENCHMARK_CAPTURE(RepackAt1080Lines, RGB888_to_XRGB8888, {RGB888, XRGB8888, AV_PIX_FMT_BGR24, AV_PIX_FMT_BGR0})
    ->Iterations(3);
BENCHMARK_CAPTURE(RepackAt1080Lines, XRGB8888_to_RGB888, {XRGB8888, RGB888, AV_PIX_FMT_BGR0, AV_PIX_FMT_BGR24})
    ->Iterations(3);
BENCHMARK_CAPTURE(RepackAt1080Lines, RGB565_to_XRGB8888, {RGB565, XRGB8888, AV_PIX_FMT_RGB565LE, AV_PIX_FMT_BGR0})
    ->Iterations(3);
BENCHMARK_CAPTURE(RepackAt1080Lines, XRGB8888_to_RGB565, {XRGB8888, RGB565, AV_PIX_FMT_BGR0, AV_PIX_FMT_RGB565LE})
    ->Iterations(3);
// Chroma up-sampled between its samples, as ours is; the peer both with accurate rounding and on its fast path.
BENCHMARK_CAPTURE(RepackAt1080Lines, YUV420_to_XRGB8888,
                  {YUV420, XRGB8888, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGR0, SWS_BILINEAR | SWS_ACCURATE_RND,
                   SWS_BILINEAR})
    ->Iterations(3);
BENCHMARK_CAPTURE(RepackAt1080Lines, NV12_to_XRGB8888,
                  {NV12, XRGB8888, AV_PIX_FMT_NV12, AV_PIX_FMT_BGR0, SWS_BILINEAR | SWS_ACCURATE_RND, SWS_BILINEAR})
    ->Iterations(3);
BENCHMARK_CAPTURE(RepackAt1080Lines, UYVY_to_XRGB8888,
                  {UYVY, XRGB8888, AV_PIX_FMT_UYVY422, AV_PIX_FMT_BGR0, SWS_BILINEAR | SWS_ACCURATE_RND, SWS_BILINEAR})
    ->Iterations(3);
// Here chroma is reduced, not up-sampled: the 1920x1080 picture gets chroma planes of 960x540.
BENCHMARK_CAPTURE(RepackAt1080Lines, XRGB8888_to_YUV420,
                  {XRGB8888, YUV420, AV_PIX_FMT_BGR0, AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND,
                   SWS_BILINEAR})
    ->Iterations(3);
// Both formats are 4:2:2 and differ only in byte order, U Y V Y against Y U Y V, so no filter is
// needed and the default flags do.
BENCHMARK_CAPTURE(RepackAt1080Lines, UYVY_to_YUYV, {UYVY, YUYV, AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUYV422})->Iterations(3);

// One format serves both ends, so a row measures scaling without a conversion.
struct Scaling {
    PixFormat format;
    AVPixelFormat peerFormat;
    int fromWidth;
    int fromHeight;
    int toWidth;
    int toHeight;
};

/// Bicubic with A = -0.6 both ways, as swscale's default bicubic is (B 0, C 0.6).
void ScaleBicubic(benchmark::State& state, Scaling scaling)
{
    constexpr int kScaled = 50;
    PixSetCpuFlags(PixDetectCpuFlags());
    PixBuffer source(scaling.fromWidth, scaling.fromHeight, scaling.format);
    Randomise(source);
    PixBuffer ours(scaling.toWidth, scaling.toHeight, scaling.format);
    PixBuffer theirs(scaling.toWidth, scaling.toHeight, scaling.format);
    PixResampler resampler;
    // Takes the destination before the source, the reverse of sws_getContext below. Swapped sizes
    // would still compile, as all are plain ints.
    if (!resampler.InitSimple(scaling.toWidth, scaling.toHeight, scaling.format, scaling.fromWidth, scaling.fromHeight,
                              scaling.format))
        throw std::runtime_error("No resampling");

    const std::unique_ptr<SwsContext, decltype(&sws_freeContext)> peer(
        sws_getContext(scaling.fromWidth, scaling.fromHeight, scaling.peerFormat, scaling.toWidth, scaling.toHeight,
                       scaling.peerFormat, SWS_BICUBIC, nullptr, nullptr, nullptr),
        sws_freeContext);
    if (!peer)
        throw std::runtime_error("swscale has no such scaling");
    const uint8_t* const peerSource[] = {source.data, source.data2, source.data3};
    const int peerSourcePitch[] = {source.pitch, source.pitch2, source.pitch3};
    uint8_t* const peerDestination[] = {theirs.data, theirs.data2, theirs.data3};
    const int peerDestinationPitch[] = {theirs.pitch, theirs.pitch2, theirs.pitch3};

    CompareWithPeer(state, 1.25, CpuTimeOfCall([&] {
                        for (int i = 0; i < kScaled; ++i)
                            resampler.Process(ours, source);
                    }),
                    CpuTimeOfCall([&] {
                        // The slice is counted in source lines, so the height passed is that of
                        // the source: 1080 when scaling down to 720.
                        for (int i = 0; i < kScaled; ++i)
                            sws_scale(peer.get(), peerSource, peerSourcePitch, 0, scaling.fromHeight, peerDestination,
                                      peerDestinationPitch);
                    }));
}

// The sizes are in the ratio 2:3 on both axes, so this row shrinks to two thirds and the next
// enlarges by one and a half.
BENCHMARK_CAPTURE(ScaleBicubic, XRGB8888_1080_to_720, {XRGB8888, AV_PIX_FMT_BGR0, 1920, 1080, 1280, 720})
    ->Iterations(3);
BENCHMARK_CAPTURE(ScaleBicubic, XRGB8888_720_to_1080, {XRGB8888, AV_PIX_FMT_BGR0, 1280, 720, 1920, 1080})
    ->Iterations(3);
// The chroma planes are scaled too, here from 960x540 to 640x360.
BENCHMARK_CAPTURE(ScaleBicubic, YUV420_1080_to_720, {YUV420, AV_PIX_FMT_YUV420P, 1920, 1080, 1280, 720})->Iterations(3);
BENCHMARK_CAPTURE(ScaleBicubic, YUV420_720_to_1080, {YUV420, AV_PIX_FMT_YUV420P, 1280, 720, 1920, 1080})->Iterations(3);

/// A picture drawn turned and in perspective over most of a 1080p frame in each mode: a new picture at each draw, so
/// that its mip chain is built each time (second argument 0), or one picture redrawn, as the steps of a transition do
/// (1).
void WarpAt1080Lines(benchmark::State& state)
{
    constexpr int kWarps = 10;
    PixSetCpuFlags(PixDetectCpuFlags());
    PixBuffer pictures[2] = {{kWidth, kHeight, XRGB8888}, {kWidth, kHeight, XRGB8888}};
    for (PixBuffer& picture : pictures)
        Randomise(picture);
    // Randomise made the two pictures identical. One flipped bit makes their contents differ, so
    // that they are two pictures by content as well as by address.
    pictures[1].data[0] ^= 1;
    const bool redrawn = state.range(1) != 0;
    PixBuffer frame(kWidth, kHeight, XRGB8888);
    // The corners run left to right along the top, then left to right along the bottom, not round
    // the edge. The left side spans 1.85 and the right only 1.4, which gives the perspective, and
    // every value stays within -1 to 1.
    const float x[4] = {-0.8f, 0.9f, -0.95f, 0.7f};
    const float y[4] = {-0.9f, -0.6f, 0.95f, 0.8f};
    CTransitionCanvas canvas;
    // One pitch is passed for both pictures, which holds because they share size and format.
    canvas.Setup(int(state.range(0)), 0, frame.data, frame.pitch, kWidth, kHeight, pictures[0].pitch, kWidth, kHeight);
    double best = 1e9;
    for (auto _ : state)
        best = std::min(best, CpuTimeOfCall([&] {
                            // Clearing is timed along with the warp. When not redrawn, the picture
                            // alternates 0, 1, 0, 1; as kWarps is even, a batch ends on 1 and the
                            // next begins on 0, so no picture follows itself across batches
                            // either. An odd count would break that.
                            for (int i = 0; i < kWarps; ++i) {
                                canvas.Clear();
                                canvas.WipeStep(-1, 0, x, y, pictures[redrawn ? 0 : i % 2].data);
                            }
                        })());
    // Time for one draw, from the fastest batch: 0.05 s for ten warps gives 5 ms.
    state.counters["picture_ms"] = best * 1000 / kWarps;
}

// Eight rows: each of the four modes with new pictures and with one redrawn.
BENCHMARK(WarpAt1080Lines)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Iterations(3);

} // namespace
