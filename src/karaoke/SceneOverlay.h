#pragma once

// The stage that dresses the preview while a karaoke song plays: an overlay picture, curtains that open after the
// first ten seconds and close at the end, twinkling stars and two spotlights.

#include "content/frames/Frame.h"
#include "platform/base/Color.h"
#include "platform/base/Random.h"

#include <QImage>
#include <QString>

#include <array>
#include <optional>
#include <vector>

/// What the spectrum meter gives each frame: 30 levels, then the song position in milliseconds.
using OverlayLevels = std::array<float, 31>;

class CKtvSceneOverlay {
public:
    static constexpr int kStarCount = 48;
    static constexpr int kCurtainStartMs = 10000;
    static constexpr int kCurtainTravelMs = 2500;
    static constexpr int kFinalHoldMs = 1000;

    /// `frameRate` sets how fast the stars twinkle. Seeded from the program's generator unless a seed is given.
    explicit CKtvSceneOverlay(float frameRate, std::optional<uint32_t> seed = std::nullopt);

    /// Draws the stage into a frame, the song being `levels[30]` milliseconds in of `durationHns`.
    void Draw(Frame frame, const OverlayLevels& levels, bool active, int64_t durationHns);

    /// The scene pictures' folder; `ShippedDataFolder` and the user's folder are searched below it.
    static QString ScenePicturePath(const QString& scene, const QString& file);

    struct Star {
        int x = 0, y = 0;
        COLORREF colour = 0xFFFFFF;
        uint64_t phase = 0;
    };
    const std::vector<Star>& Stars() const { return m_stars; }
    /// How far the two curtains stand apart at `positionMs`, as the fraction m of the width; none when not drawn.
    static std::optional<double> CurtainOpening(int positionMs, int durationMs);
    /// The alpha of the spotlights at `positionMs`; 0 when they are off.
    static int SpotlightAlpha(int positionMs, int durationMs);
    bool InProgress() const { return m_inProgress; }
    int Mode() const { return m_mode; }

private:
    struct Picture {
        QImage image;       ///< As loaded at the output size, top row first.
        QImage blendBuffer; ///< Premultiplied, alpha inverted, bottom row first.
        bool hasAlpha = false;
    };

    void Load(QSize size);
    void DrawScene(Frame frame, int positionMs, int durationMs);

    RandomGenerator m_random;
    float m_frameRate;
    int m_mode = 1;
    bool m_inProgress = false;
    bool m_loaded = false;
    QSize m_size;
    Picture m_overlay, m_leftCurtain, m_rightCurtain, m_closing[2];
    std::vector<Star> m_stars;
    int m_phaseStep = 10;
};
