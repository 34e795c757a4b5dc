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
    auto player = std::make_shared<FlashPlayer>(QSize(record.nWidth, record.nHeight));
    if (!player->LoadMovie(record.pszFile))
        return;
    player->SetTransparent(false);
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
