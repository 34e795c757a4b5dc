#pragma once

#include "preview/mixer/MultiStreamFrame.h"

#include <mutex>
#include <optional>

/// Where the mixer finds the pictures of its sources. It asks on the device's thread, under its own lock.
struct SourceTextures {
    /// The source's latest picture, or null when it has none yet. VFW_E_NOT_FOUND for an unknown source. When
    /// `drawnAt` is not empty, the picture is to be drawn whole at that size in pixels, and a larger YUV one may be
    /// scaled to it before it goes up.
    virtual Result<std::shared_ptr<const gfx::Texture>> GetTexture(gfx::Context& context, SourceId id,
                                                                   QSize drawnAt) = 0;
    /// The device is gone: forget what was on it.
    virtual void ReleaseSourceSurfaces() = 0;

    /// A picture scaled on the processor, and what keeps its pixels alive.
    struct ScaledPicture {
        gfx::Pixels pixels;
        std::shared_ptr<const void> owner;
    };
    /// The bytes that `GetTexture` would send up for the source's latest picture drawn whole at `drawnAt`, for a frame
    /// that is mixed without the device; empty when it has no picture yet or the picture would go up as it came. They
    /// last until the next call for the source.
    virtual std::optional<ScaledPicture> ScaledPictureOf(SourceId, QSize /*drawnAt*/) { return std::nullopt; }

protected:
    ~SourceTextures() = default;
};

/// Keeps a quad for each source and draws them all, in an order that their kinds decide. The Z order only ranks the
/// sources of one kind: the highest is the first. An unknown source gives VFW_E_NOT_FOUND.
class CMultiStreamMixerControl {
public:
    /// The kinds of which a source is to be captured, once the mixed frame has been read back.
    using CaptureRequests = std::vector<SourceKind>;

    CMultiStreamMixerControl(SourceTextures& textures, const MixerPreviewParams& params)
        : m_textures(textures), m_params(params)
    {}

    /// A new source gets Z order 0; a known one takes the new size.
    HRESULT AddVideoSource(SourceRecord source, SourceId id, QSize imageSize);
    HRESULT DeleteVideoSource(SourceId id);
    bool HasSourceOfKind(SourceKind kind) const;

    /// Draws the sources that have presented a frame into the current target. `title`, when given, stands in for the
    /// karaoke title's own picture.
    Result<CaptureRequests> Render(gfx::Context& context, const gfx::Texture* title);
    /// Mixes a frame that is the main picture alone, opaque and untinted, on whole pixels and scaled down, over the
    /// background, or the background alone while no source has presented a picture, into `frame` as `Render` and a
    /// read-back would, but on the processor: the device's round trip costs more than the picture; a capture of the
    /// main picture that is due is made of the frame. False, with nothing written, for any other frame, or one in
    /// which another source is captured.
    bool RenderOnProcessor(MutableByteSpan frame);
    /// Draws the first source of that kind over the current target, captures that into its record, and tells its owner
    /// when that is due.
    HRESULT RenderSourceOfKind(gfx::Context& context, SourceKind kind, CaptureReason reason);
    /// Null when no source of that kind has presented a frame.
    Result<std::shared_ptr<const gfx::Texture>> GetTextureOfKind(gfx::Context& context, SourceKind kind);

    /// Rectangles are fractions of the output, or of the area given.
    Result<QRectF> GetOutputRect(SourceId id) const;
    /// Fits the source anew, as the aspect mode now says.
    HRESULT SetOutputRect(SourceId id);
    Result<QRectF> GetIdealOutputRect(SourceId id, QSize area) const;
    Result<int> GetZOrder(SourceId id) const;
    /// S_FALSE when the source has that place already.
    HRESULT SetZOrder(SourceId id, size_t z);
    Result<float> GetAlpha(SourceId id) const;
    HRESULT SetAlpha(SourceId id, float alpha);
    COLORREF GetBackgroundColor() const { return m_background; }
    void SetBackgroundColor(COLORREF color) { m_background = color; }
    /// Whether `Render` and `RenderOnProcessor` leave the karaoke title out of the frames to come, for the preview to
    /// draw the same lyrics over them itself, at the time that each of its pictures is seen.
    void LeaveTitleOut(bool leave) { m_leaveTitleOut = leave; }
    /// Whether the latest frame left out a karaoke title that it would have shown.
    bool TitleLeftOut() const { return m_titleLeftOut; }

private:
    using Frame = CMultiStream_Frame;

    template <class Answer, class Self, class Action>
    static Answer WithFrame(Self& self, SourceId id, Action action);

    /// Those that have presented a frame.
    std::vector<Frame*> FramesOfKind(SourceKind kind);
    Frame* FirstOfKind(SourceKind kind);
    CaptureRequests CollectCaptureRequests();
    /// Whether a source other than the main picture is to be captured in this frame.
    bool OthersAreCaptured();
    /// The main picture, when nothing else is drawn.
    Frame* OnlyMainPicture();
    /// Notes whether this frame leaves out a title that it would show.
    void NoteTitleLeftOut();
    /// Fills the frame, rows bottom-up as the device's target reads back, with the background but for `area`.
    void FillAround(MutableByteSpan frame, const QRect& area) const;

    /// `once` says that the frame's picture is drawn on no other quad in this frame, so that it may go up at the
    /// size that this one shows it at.
    HRESULT Draw(gfx::Context& context, const Frame& frame, const gfx::Quad& quad, gfx::Blend blend, bool once = false);
    HRESULT DrawMainLayer(gfx::Context& context);
    HRESULT DrawMainPicture(gfx::Context& context, Frame& frame);
    void AnimateMainPicture(Frame& frame);
    HRESULT DrawPictureInPicture(gfx::Context& context, bool belowPackages);
    HRESULT DrawPackageLayers(gfx::Context& context);
    HRESULT DrawTitle(gfx::Context& context, const gfx::Texture* title);

    HRESULT CaptureRenderTarget(gfx::Context& context, SOURCE_GRAPH_PARAM& source);
    /// Hands the capture just made to the source's record, and tells its owner when that is due.
    void TakeCapture(SOURCE_GRAPH_PARAM& source, SourceKind kind, CaptureReason reason);
    void AnalyzeCapture(SOURCE_GRAPH_PARAM& source, CaptureReason reason);
    void Announce(const SOURCE_GRAPH_PARAM& source, CaptureReason reason);

    SourceTextures& m_textures;
    const MixerPreviewParams& m_params;
    std::atomic<COLORREF> m_background = 0;
    std::atomic<bool> m_leaveTitleOut = false;
    std::atomic<bool> m_titleLeftOut = false;

    mutable std::mutex m_mutex;  ///< After the wizard's or the engine's lock; guards the members below.
    std::vector<Frame> m_frames; ///< In descending Z order.
    int64_t m_animatedFrames = 0;
    int64_t m_animationCycle = 0;
    FramePixels m_capture;
};
