// Each drawn slide transition over 250 frames at the camera's default size, against mpv showing 250 frames of that
// size with its processor-drawn GPU output.

#include "content/ProductContext.h"
#include "filters/product/sources/SlideTransitions.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/XServer.h"

#include <QGuiApplication>

namespace {

// One size for the cards, the drawer and the peer's clip, so that both sides handle equally large
// frames.
constexpr QSize kSize{352, 288};
constexpr int kFrames = 250;
constexpr double kOutputRate = 25;

// Two seeds give pictures that differ in every byte. 352 pixels of 4 bytes make a row of 1408, so
// the division gives the row, and each row adds 3. The first byte is 50 for seed 1 and 100 for
// seed 2.
Bytes Card(int seed)
{
    Bytes pixels(size_t(kSize.width()) * kSize.height() * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 7 + i / 1408 * 3 + size_t(seed) * 50) & 0xFF);
    return pixels;
}

/// The transition drawn over all its frames, each copied out as the layer sends it.
void DrawTransition(int id)
{
    const Bytes previous = Card(1);
    const Bytes incoming = Card(2);
    Bytes sent(previous.size());
    // The fixed seed repeats the same random choices in each run, so the timed runs do equal work.
    RandomGenerator random(1);
    SlideTransitionDrawer drawer(kSize, 1);
    drawer.Begin(id, ConstFrame::Packed(previous.data(), kSize), random);
    for (int i = 0; i < kFrames; ++i) {
        // Progress goes from 0 to 249 / 250 = 0.996 and does not reach 1. When nothing is drawn,
        // the incoming picture is copied instead, so each frame still costs one copy.
        const auto drawn = drawer.Draw(float(i) / kFrames, ConstFrame::Packed(incoming.data(), kSize));
        const uint8_t* from = drawn ? drawn->pixels : incoming.data();
        std::copy(from, from + sent.size(), sent.begin());
    }
    // Nothing else reads the copies, so the compiler could otherwise drop them.
    benchmark::DoNotOptimize(sent.data());
}

void TransitionAgainstMpv(benchmark::State& state, int id)
{
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    int argc = 1;
    // Qt reads this while the application is constructed, so it has to be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    const CProductContext product;
    const QString clip = FfmpegFixture(
        "transition 352x288.nut",
        QString("-f lavfi -i testsrc2=s=352x288:r=25 -frames:v %1 -c:v rawvideo -pix_fmt bgr0").arg(kFrames));
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    const XServer display;
    // A separate run by the wall clock, since CPU time does not tell the rate of frames.
    const auto begun = std::chrono::steady_clock::now();
    DrawTransition(id);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    CompareWithPeer(state, 2, CpuTimeOfCall([id] { DrawTransition(id); }),
                    CpuTimeOfCommand({"mpv", "--no-config", "--really-quiet", "--vo=gpu", "--gpu-sw", "--untimed",
                                      "--no-audio", "--geometry=352x288", clip}));
    // At least the output's rate: 250 frames within 10 s.
    state.counters["frames_per_second"] = kFrames / seconds;
    state.counters["output_rate"] = kOutputRate;
}

} // namespace

// The id becomes both name and argument: TRANSITION(11) registers Transition11 and passes 11.
#define TRANSITION(id) BENCHMARK_CAPTURE(TransitionAgainstMpv, Transition##id, id)->Iterations(2)
TRANSITION(11);
TRANSITION(12);
TRANSITION(13);
TRANSITION(14);
TRANSITION(15);
TRANSITION(16);
TRANSITION(17);
TRANSITION(18);
TRANSITION(19);
TRANSITION(20);
TRANSITION(21);
TRANSITION(22);
TRANSITION(23);
TRANSITION(24);
TRANSITION(25);
TRANSITION(26);
TRANSITION(27);
