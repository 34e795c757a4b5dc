#pragma once

// The drawn transitions of a slide (ids 11 to 27): the previous and the incoming picture drawn, frame by frame, as
// quadrilaterals seen in perspective or as shifted rows, from the old slide to the new one.

#include "content/TransitionCanvas.h"
#include "content/frames/Frame.h"
#include "platform/base/Bytes.h"
#include "platform/base/Random.h"

#include <array>
#include <optional>
#include <vector>

inline constexpr int kFirstDrawnTransition = 11;
inline constexpr int kLastDrawnTransition = 27;
inline constexpr int kStillSlide = 10;

constexpr bool IsDrawnTransition(int id)
{
    return id >= kFirstDrawnTransition && id <= kLastDrawnTransition;
}

/// Four corners in the frame's -1..1 coordinates, in the order (-1, -1), (1, -1), (-1, 1), (1, 1); y = -1 is the
/// bottom row of the picture.
struct QuadCorners {
    std::array<float, 4> x{};
    std::array<float, 4> y{};

    static QuadCorners Whole() { return {{-1, 1, -1, 1}, {-1, -1, 1, 1}}; }
    bool operator==(const QuadCorners&) const = default;
};

/// Which picture a step draws.
enum class SlidePicture { Previous, Incoming, Ring };

/// One picture drawn into one quadrilateral.
struct TransitionStep {
    SlidePicture picture = SlidePicture::Previous;
    int ringSlot = 0; ///< Of a `Ring` step.
    QuadCorners corners;
    /// Of `CTransitionCanvas::WipeStep`: -1 takes the whole picture, 1 and 0 the columns that the depth leaves.
    int mode = -1;
    float depth = 0;
    /// A strip of columns, as fractions of the width from 0 to 1, instead of a wipe step.
    std::optional<std::pair<float, float>> columns;
};

/// The random pose from which transition 27 starts, drawn at each new slide.
QuadCorners DrawFlyInStart(RandomGenerator& random);

/// The steps of transition `id` (11 to 27, but 14 and 15 draw rows) at the stage x, which is clamped to 0..1.
/// `flyInStart` is used by 27 only.
std::vector<TransitionStep> PlanTransition(int id, float x, const QuadCorners& flyInStart);

/// Draws the transitions of one slide layer, whose frames are all of one size: 32-bit, the bottom row first.
class SlideTransitionDrawer {
public:
    /// `speed` multiplies the movement's progress; it is at least 1.
    SlideTransitionDrawer(QSize size, float speed);

    /// Begins transition `id` of a new slide from `previous`, the picture that the layer showed last (empty when it
    /// showed none).
    void Begin(int id, ConstFrame previous, RandomGenerator& random);
    /// The frame to show at the movement's progress `progress` (0 to 1) for the slide's current picture, or empty when
    /// it draws nothing and the plain picture is shown, as it is from the transition's end on.
    std::optional<ConstFrame> Draw(float progress, ConstFrame current);
    bool Done() const { return m_done; }

private:
    Frame Bitmap() { return Frame::Packed(m_bitmap.data(), m_size); }
    const uint8_t* PictureOf(const TransitionStep& step) const;
    void DrawSteps(const std::vector<TransitionStep>& steps);
    void PushRows(ConstFrame incoming, float b, bool upwards);
    void RefreshRing(ConstFrame current);
    void DrawLightBand(float x);
    /// The picture scaled into the upper three quarters, over its mirror fading into the background below.
    void MakeReflection(Bytes& target, ConstFrame picture) const;

    QSize m_size;
    float m_speed = 1;
    int m_id = kStillSlide;
    bool m_done = false;
    Bytes m_bitmap;
    CTransitionCanvas m_canvas;
    Bytes m_previous; ///< Empty when there was none.
    Bytes m_incoming;
    std::array<Bytes, 6> m_ring; ///< The carousel's pictures; an empty slot takes a copy of slot 0.
    QuadCorners m_flyInStart;
    std::optional<Bytes> m_lightBand; ///< Made on first need; empty when it could not be.
    QSize m_lightBandSize;
};

/// The carousel's light band: 24-bit colour lowered by 32, at the given width, the bottom row first. Empty when the
/// picture is missing.
struct LightBand {
    Bytes pixels;
    QSize size;
};
LightBand LoadLightBand(int width);
