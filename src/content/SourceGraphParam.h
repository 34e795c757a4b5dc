#pragma once

#include "content/EffectSelection.h"
#include "platform/base/Bytes.h"
#include "platform/base/Guarded.h"
#include "platform/graph/GraphInterfaces.h"

#include <memory>

/// What a source is, which decides where and how the mixer draws it.
enum class SourceKind {
    Player = 0,
    ScreenCapture = 1,
    Slide = 2,
    SlideMask = 3,
    Background = 4,
    PictureInPicture = 5,
    Sprite = 6, ///< Not drawn: it feeds the scene effects.
    PackageMovie = 8,
    PackageImage = 9,
    KaraokeTitle = 10,
    CaptureOnly = 11, ///< Not drawn, but captured with every frame.
};

/// Whether sources of this kind compete for the bottom layer.
constexpr bool IsMainPicture(SourceKind kind)
{
    return kind <= SourceKind::Background;
}

/// How the owner of a layer wants it drawn.
struct LayerPlacement {
    /// The offset, in halves of the output's width and height.
    float x = 0;
    float y = 0;
    float scale = 1;
    uint8_t opacity = 255;
    bool belowPackages = false;       ///< Of a picture in picture.
    bool animatesMainPicture = false; ///< Of a picture in picture.
    bool showsTitle = true;           ///< Of a karaoke title.
};

/// The base of what a source belongs to: a package's item, the picture-in-picture settings, the state of a song.
struct SourceOwner {
    virtual ~SourceOwner() = default;
    /// Asked on the mixer's thread, for every frame.
    virtual LayerPlacement Placement() const = 0;
};

/// 32-bit pixels, the bottom row first.
struct FramePixels {
    QSize size;
    Bytes pixels;
};

struct SourceCapture {
    CaptureReason reason = CaptureReason::None;
    QString file;
    FramePixels frame;
};

/// Describes one source to the session, to the product filter that makes its pictures, and to the mixer, who share it.
/// The plain fields are set before the source is attached and stay as they are until it is detached.
struct SOURCE_GRAPH_PARAM {
    /// The graph's entry in the table of running graphs, or 0.
    uint32_t rotCookie = 0;
    std::shared_ptr<SourceOwner> pKindData;
    /// Borrowed. Null when the session has built the graph itself.
    IGraphBuilder* pAttachedGraph = nullptr;
    std::atomic<SourceKind> nKind = SourceKind::Player;
    QString pszFile;
    QString pszMaskFile;
    /// Borrowed.
    IBaseFilter* pSourceFilter = nullptr;
    const EffectSelection* pColourAdjust = nullptr;

    /// The output's size and rate.
    int nWidth = 0;
    int nHeight = 0;
    float fFrameRate = 0;

    /// Of a slide: the picture's size once cropped to the output's aspect, which its layer writes.
    std::atomic<int> nImageWidth = 0;
    std::atomic<int> nImageHeight = 0;
    /// Of a slide mask: how long its fade or wipe takes, in ms. Of a slide: how long its movement takes, in ms.
    float fFadeTime = 0;
    float fMoveTime = 0;
    /// Of a slide mask: the slide as it was shown, which it shows instead of its file while it is set.
    Guarded<FramePixels> frozenFrame;

    /// How far a slide has moved, from 0 to 1: in the frame made last, and in the frame presented last.
    std::atomic<float> fProgress = 0;
    std::atomic<float> fPresentedProgress = 0;
    /// The way in which a slide moves.
    std::atomic<int> nTransition = 0;
    /// The windows of a package image, in its pixels, with rows counted from the bottom.
    Guarded<std::vector<RECT>> holeRects;

    std::atomic<int64_t> nPresentedFrames = 0;
    /// Set once the player's picture has been found bright enough to stand for the film.
    std::atomic<bool> bAnalysed = false;
    /// Set to 1, it has a slide captured with every frame from then on, and the first of those captures announced.
    std::atomic<int> nChangePending = 0;
    std::atomic<int> nCaptures = 0;
    Guarded<FramePixels> lastFrame;

    // These run on the mixer's or a streaming thread, under its locks: they may only post.
    std::function<void(SourceCapture)> onCaptured;
    /// A slide mask has presented its fourth frame.
    std::function<void()> onMaskShown;

    /// A source without an owner fills the output.
    LayerPlacement Placement() const;
};

using SourceRecord = std::shared_ptr<SOURCE_GRAPH_PARAM>;
