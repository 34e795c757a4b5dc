#pragma once

#include "filters/product/sources/ProductSource.h"

struct IVideoPreviewSourceFilter : IProductSourceFilter {
    static constexpr IID kIid = "557E8E31-CE3D-4094-8980-66DD6D2EF406"_guid;
};

/// What lies before and after the preview source. It is called on the streaming thread, once for each frame.
struct PreviewSourceHost {
    /// Puts the mixed picture into the frame, or leaves the frame as it is.
    virtual void MixFrame(Frame frame) = 0;
    /// Draws the current song's overlays on the mixed picture: its stage, its intro and its lyric line, as they stand
    /// at the steady time `shownAt`.
    virtual void DrawOverlays(Frame frame, REFERENCE_TIME shownAt) = 0;
    /// Gets the finished frame, for the recorder and a pending photo, with the steady time of the tick that it was
    /// drawn for.
    virtual void ProcessPreviewFrame(ConstFrame frame, REFERENCE_TIME drawnAt) = 0;
    /// How far to move the ticks to come, a small part of a period, so that the film's pictures keep the place among
    /// them that their sound gives them.
    virtual REFERENCE_TIME TickAdjustment() { return 0; }
    /// The steady time at which a frame is due before the next tick, for what would otherwise be seen late; asked
    /// after each frame. None by default.
    virtual std::optional<REFERENCE_TIME> DueBetweenTicks() { return std::nullopt; }
    /// Draws that frame over the last one, for the window alone: the recorder and the virtual camera keep to the
    /// ticks. False to send nothing.
    virtual bool DrawBetweenTicks(Frame) { return false; }

protected:
    ~PreviewSourceHost() = default;
};

class CVideoPreviewSourceFilterPin final : public CTimerPacedSourcePin {
public:
    CVideoPreviewSourceFilterPin(CSource& filter, PreviewSourceHost& host) : CTimerPacedSourcePin(filter), m_host(host)
    {}

private:
    void DrawFrame(Frame frame, REFERENCE_TIME tick) override;
    /// The frame effects' animations start again with the stream.
    HRESULT OnThreadCreate() override;
    /// The preview keeps the cadence of its pictures when it starts again, which a film's sound may have started in
    /// step with.
    std::optional<REFERENCE_TIME> TickGrid() const override;
    std::optional<REFERENCE_TIME> DueBetweenTicks() override { return m_host.DueBetweenTicks(); }
    /// Not while a frame effect runs: those animate by the frames that they see.
    bool DrawBetweenTicks(Frame frame) override;

    PreviewSourceHost& m_host;
    /// Animates the frame effects; on the streaming thread.
    int64_t m_frameIndex = 0;
};

/// The head of the preview's graph. It sets the pace of the mixer, and gives the same frames to the virtual camera, the
/// recorder and the window; so pausing its graph pauses them all.
class CVideoPreviewSourceFilter final
    : public CProductSourceFilter<IVideoPreviewSourceFilter, CVideoPreviewSourceFilterPin> {
public:
    static constexpr CLSID kClsid = "82C3C100-4883-4670-854E-F2F9E05D08AA"_guid;

    /// The host outlives the streaming.
    explicit CVideoPreviewSourceFilter(PreviewSourceHost& host) : CProductSourceFilter(kClsid, host) {}
};
