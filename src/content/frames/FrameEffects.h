#pragma once

#include "platform/base/Random.h"

// The picture effects and the logo that can dress every frame of the preview, before the virtual camera, the recorder
// and the window get it. Frames are the camera's size, 32-bit, the bottom row first.

#include "content/frames/FireDance.h"
#include "content/frames/Frame.h"
#include "platform/base/Color.h"
#include "platform/ui/UiString.h"

#include <QImage>

#include <array>
#include <memory>
#include <mutex>

class QListWidget;

enum class FrameEffect {
    UnderWater,
    LakeRipples,
    DisplayWall,
    BallBonus,
    MultiSplit,
    FourColour,
    FireDance,
    ColourStreak,
};
inline constexpr int kFrameEffectCount = 8;

inline constexpr std::array<UiString, kFrameEffectCount> kFrameEffectNames{{
    {"Under Water", "湖中倒影", "湖中倒影"},
    {"Lake Ripples", "湖中涟漪", "湖中漣漪"},
    {"Display Wall", "鱼眼电视墙", "魚眼電視牆"},
    {"Ball Bonus", "平面飘动", "平面飄動"},
    {"Multy Split", "多分视频", "多分視頻"},
    {"Four Color", "四分色", "四分色"},
    {"Fire Dance", "火舞", "火舞"},
    {"Color Streak", "光晕", "光暈"},
}};

/// The effect list's pictures, by their resource numbers in the order of the effects, and their size.
inline constexpr std::array<int, kFrameEffectCount> kFrameEffectPictureIds{24476, 24455, 24456, 24457,
                                                                           24458, 24459, 24460, 24461};
inline constexpr QSize kFrameEffectPictureSize{72, 59};
/// The string number of the first effect's name; each list item holds its own.
inline constexpr int kFirstFrameEffectNameId = 279;

/// A parameter of an effect, with the range that the camera pane offers.
struct EffectParameter {
    int value;
    int minimum;
    int maximum;

    int Clamped() const { return std::clamp(value, minimum, maximum); }
};

struct FrameEffectParameters {
    COLORREF tint = MakeColorRef(62, 139, 255);
    EffectParameter split{3, 3, 8};
    EffectParameter scale{2, 1, 9};
    EffectParameter direction{1, 0, 4};
    EffectParameter speed{8, 0, 24};
    EffectParameter size{4, 1, 7};
    EffectParameter splitLayout{0, 0, 5};
    EffectParameter colourVariant{0, 0, 9};
    EffectParameter burningTime{4, 1, 12};
    EffectParameter burningColour{0, 0, 5};
};

/// A trail of colour behind what moves: each channel is the mean of its last samples, blue over the fewest and red over
/// the most.
class CColourStreak {
public:
    CColourStreak(QSize size, float frameRate);

    QSize Size() const { return m_size; }
    int HistoryLength() const { return m_history; }
    std::array<int, 3> Windows() const { return m_windows; }
    /// The frames must have the size given.
    void Apply(Frame destination, ConstFrame source);

private:
    QSize m_size;
    int m_history;
    std::array<int, 3> m_windows; ///< Blue, green, red.
    Bytes m_samples;              ///< For each pixel and channel, the ring of its last samples.
    int m_position = 0;
};

/// The process's choice of effect and logo. Any thread; each call sees a whole change.
class CPreviewFrameEffects {
public:
    /// The clock times the motion that the fire dance finds. The seed starts the chance of the ball bonus and the
    /// fire dance, so that one seed gives the same pictures; without one they start from the program's generator.
    explicit CPreviewFrameEffects(float frameRate, SecondsClock clock = SteadySeconds,
                                  std::optional<uint64_t> seed = std::nullopt);
    ~CPreviewFrameEffects();

    /// Enables the effect; one outside the list changes nothing.
    void SelectEffect(int index);
    /// Shows no effect; the one chosen stays for the next `SelectEffect`.
    void DisableEffect();
    std::optional<FrameEffect> Selected() const;
    FrameEffectParameters Parameters() const;
    void SetParameters(const FrameEffectParameters& parameters);

    /// Fills the list with the effects in their order, in place of what it held: each item with its picture at
    /// `kFrameEffectPictureSize` (the resource ":/effects/N.png", which the program holds; none without it), its name,
    /// and its name's string number as its data.
    void FillEffectList(QListWidget& list) const;

    /// A 24-bit picture whose colours move the frame's from 128; its outermost pixels never do. Null removes it.
    void SetLogoImage(const QImage* image);
    /// The logo goes into the corner that the camera's settings name.
    void SetLogoShown(bool shown);
    /// The logo's offsets from 128 are divided by the strength; below 1 no logo is blended.
    void SetLogoStrength(int strength);

    /// Runs the effect from the source into the destination, which may be the same frame, and then blends the logo.
    /// The frame index animates the ripples and the fire dance, which looks for motion on odd ones.
    void Apply(Frame destination, ConstFrame source, int64_t frameIndex);

private:
    struct DisplayWall;

    void UnderWater(Frame destination, ConstFrame source) const;
    void LakeRipples(Frame destination, ConstFrame source, int64_t frameIndex) const;
    void ShowDisplayWall(Frame destination, ConstFrame source);
    void BallBonus(Frame destination, ConstFrame source);
    void MultiSplit(Frame destination, ConstFrame source);
    void FourColour(Frame destination, ConstFrame source);
    void BlendLogo(Frame frame) const;
    /// The source, or a copy of it when the effect writes where it still has to read.
    ConstFrame Readable(Frame destination, ConstFrame source);
    /// A tile of the scratch frame holding the source scaled down.
    ConstFrame ScaledTile(ConstFrame source, QSize size, bool framed);

    const float m_frameRate;
    const SecondsClock m_clock;
    mutable std::mutex m_lock;
    std::optional<FrameEffect> m_effect;
    bool m_enabled = false;
    FrameEffectParameters m_parameters;

    std::unique_ptr<DisplayWall> m_wall;
    std::unique_ptr<CColourStreak> m_streak;
    std::unique_ptr<CFireDance> m_fireDance;
    double m_ballPosition = -1;
    RandomGenerator m_random;
    Bytes m_scratch;
    Bytes m_tile;

    bool m_logoShown = false;
    int m_logoStrength = 3;
    QSize m_logoSize;
    Bytes m_logo; ///< Bottom row first.
};
