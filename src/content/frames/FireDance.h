#pragma once

// Fires lit where the picture moves: every second frame the motion of the last pictures is found, and the largest
// narrow region that moved gets a fire that drifts the way it went.

#include "content/frames/FireRoutine.h"
#include "content/frames/Frame.h"
#include "content/frames/MotionHistory.h"

#include <array>
#include <functional>
#include <memory>

/// Seconds from any origin, steadily rising.
using SecondsClock = std::function<double()>;

/// The steady clock in seconds.
double SteadySeconds();

struct FireDanceSettings {
    int burningTime = 4;   ///< Seconds that a fire burns.
    int burningColour = 0; ///< The palette of the fires lit from now on, 0 to 5.
};

class CFireDance {
public:
    static constexpr int kMaxFires = 6;
    static constexpr float kHistorySeconds = 1.0f;
    static constexpr float kMaxTimeDelta = 0.5f;
    static constexpr float kMinTimeDelta = 0.05f;
    static constexpr int kDifferenceThreshold = 30;
    static constexpr int kRingLength = 4;

    CFireDance(float frameRate, SecondsClock clock, uint64_t seed);

    /// Copies the source into the destination unless they are one frame, looks for motion on odd frame indices, and
    /// lets every fire burn a step into the destination. The frames have one size.
    void Apply(Frame destination, ConstFrame source, int64_t frameIndex, const FireDanceSettings& settings);

    /// The slots, each empty or burning.
    const std::array<std::unique_ptr<CFireRoutine>, kMaxFires>& Fires() const { return m_fires; }

private:
    struct Candidate {
        QRect rect;
        double angle = 0;
        int pixels = 0;
    };

    void Analyse(ConstFrame source, const FireDanceSettings& settings);
    void Restart(QSize size);
    void TakeSilhouette(ConstFrame source);
    std::optional<Candidate> FindCandidate(const std::vector<MotionComponent>& components, float time);
    void Light(const Candidate& candidate, const FireDanceSettings& settings);

    const float m_frameRate;
    SecondsClock m_clock;
    RandomGenerator m_random;
    std::optional<double> m_origin;

    std::array<Grid<uint8_t>, kRingLength> m_ring;
    int m_last = 0;
    /// What the last analysis found to have moved: set where a picture differs from the one three analyses before.
    Grid<uint8_t> m_silhouette;
    Grid<float> m_history;
    Grid<float> m_orientation;
    Grid<float> m_segments;
    Grid<uint8_t> m_valid;
    std::array<std::unique_ptr<CFireRoutine>, kMaxFires> m_fires;
};
