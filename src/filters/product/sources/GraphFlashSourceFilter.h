#pragma once

#include "content/swf/FlashPlayer.h"
#include "filters/product/sources/ProductSource.h"
#include "platform/graph/Seeking.h"

struct IGraphFlashSourceFilter : IProductSourceFilter {
    static constexpr IID kIid = "862E249E-8B44-4491-AC57-EC29BA11AA41"_guid;
};

/// Plays a movie file as opaque 32-bit frames of the record's size, one at each tick of the record's rate. The main
/// window draws the movie's frames; each tick sends the one it finished last and asks for the next.
///
/// The stream tells its length, the movie's frames at the movie's own rate, but cannot be moved: the movie loops
/// from its first frame and never ends.
class CGraphFlashSourceFilterPin final : public CTimerPacedSourcePin, public IMediaSeeking {
public:
    using CTimerPacedSourcePin::CTimerPacedSourcePin;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// A movie that cannot be played still opens: the stream is then black.
    HRESULT SetSource(SourceRecord record);
    bool MovieLoaded() const { return m_player != nullptr; }

    uint32_t GetCapabilities() override { return AM_SEEKING_CanGetDuration; }
    /// The frame count over the frame rate of the movie's header; E_NOTIMPL without a movie or a rate.
    Result<REFERENCE_TIME> GetDuration() override;
    Result<REFERENCE_TIME> GetStopPosition() override { return Failure{E_NOTIMPL}; }
    Result<REFERENCE_TIME> GetCurrentPosition() override { return Failure{E_NOTIMPL}; }
    HRESULT SetPositions(SeekPosition, SeekPosition) override { return E_NOTIMPL; }
    HRESULT SetRate(double) override { return E_NOTIMPL; }
    double GetRate() override { return 1; }

private:
    void DrawFrame(Frame frame, REFERENCE_TIME tick) override;
    void OpenFlashMovie(const SOURCE_GRAPH_PARAM& record);
    HRESULT OnThreadCreate() override;

    /// This pin's own, and shared with the draws that it has posted, which may run after the pin has gone.
    std::shared_ptr<FlashPlayer> m_player;
    std::atomic<REFERENCE_TIME> m_duration = 0; ///< 0 without a movie.
    int64_t m_ticks = 0;                        ///< Of this run of the stream.
};

class CGraphFlashSourceFilter final : public CProductSourceFilter<IGraphFlashSourceFilter, CGraphFlashSourceFilterPin> {
public:
    static constexpr CLSID kClsid = "2A8A344D-5A85-48A3-9852-08DDA506956B"_guid;

    CGraphFlashSourceFilter() : CProductSourceFilter(kClsid) {}
};

/// Asks the main window to draw the player's frame for the stream time `at`, unless a request waits already.
void RequestFlashDraw(const std::shared_ptr<FlashPlayer>& player, REFERENCE_TIME at);
