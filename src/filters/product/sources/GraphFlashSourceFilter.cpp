#include "filters/product/sources/GraphFlashSourceFilter.h"

#include "content/ProductContext.h"

void RequestFlashDraw(const std::shared_ptr<FlashPlayer>& player, REFERENCE_TIME at)
{
    if (player->drawRequested.exchange(true))
        return;
    PostFlashCall([weak = std::weak_ptr(player), at] {
        if (const std::shared_ptr<FlashPlayer> alive = weak.lock())
            alive->DrawFrameAt(at);
    });
}

void* CGraphFlashSourceFilterPin::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IMediaSeeking>(this, iid))
        return found;
    return CTimerPacedSourcePin::NonDelegatingQueryInterface(iid);
}

Result<REFERENCE_TIME> CGraphFlashSourceFilterPin::GetDuration()
{
    const REFERENCE_TIME duration = m_duration;
    if (duration <= 0)
        return Failure{E_NOTIMPL};
    return duration;
}

HRESULT CGraphFlashSourceFilterPin::SetSource(SourceRecord record)
{
    RETURN_IF_FAILED(CTimerPacedSourcePin::SetSource(record));
    OpenFlashMovie(*record);
    return S_OK;
}

void CGraphFlashSourceFilterPin::OpenFlashMovie(const SOURCE_GRAPH_PARAM& record)
{
    CAutoLock lock(Product().FlashLock);
    m_player.reset();
    m_duration = 0;
    auto player = std::make_shared<FlashPlayer>(QSize(record.nWidth, record.nHeight));
    if (!player->LoadMovie(record.pszFile))
        return;
    player->SetTransparent(false);
    if (player->FrameRate() > 0)
        m_duration =
            REFERENCE_TIME(std::llround(player->TotalFrames() * double(kUnitsPerSecond) / player->FrameRate()));
    m_player = std::move(player);
}

HRESULT CGraphFlashSourceFilterPin::OnThreadCreate()
{
    m_ticks = 0;
    return CTimerPacedSourcePin::OnThreadCreate();
}

void CGraphFlashSourceFilterPin::DrawFrame(Frame frame, REFERENCE_TIME)
{
    // The movie keeps its own rate: the next tick shows the frame that its time has come to.
    const REFERENCE_TIME next = ++m_ticks * TickPeriod();
    if (m_player && m_player->ReadyState() > FlashReadyState::Loaded) {
        m_player->CopyFrame(frame);
        RequestFlashDraw(m_player, next);
        return;
    }
    for (int y = 0; y < frame.height; ++y)
        std::fill_n(frame.Row(y), frame.width * kFramePixelBytes, 0);
}
