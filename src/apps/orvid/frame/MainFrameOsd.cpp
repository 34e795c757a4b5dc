// The on-video display's place in the window: started after an open on the renderer that shows the picture, fed the
// position, the mouse and the messages, and stopped with the media.

#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/ChildViewPlayer.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/VideoOSD.h"
#include "settings/Settings.h"

void CMainFrame::CreateOsd()
{
    m_OSD = std::make_unique<CVideoOSD>();
    connect(m_OSD.get(), &CVideoOSD::SeekRequested, this, [this] {
        if (IsLoaded())
            SeekTo(m_OSD->GetPosition(), false);
    });
}

void CMainFrame::StartOsd(const MediaSession& session)
{
    m_OSD->Detach();
    if (!CurrentSettings().ShowOSD)
        return;
    // On the mixer's road the pane's window blends the OSD over what it shows, never into the mix.
    if (session.sessionSource != 0) {
        if (const auto mixer = ComQuery<IVMRMixerBitmap9>(m_wndView->PlayerVideo().Renderer()))
            m_OSD->AttachVmr9Bitmap(m_wndView->PlayerVideo(), mixer);
        return;
    }
    const std::vector<ComPtr<IBaseFilter>> filters = session.graph->EnumFilters();
    for (const ComPtr<IBaseFilter>& filter : filters)
        if (const auto mixer = ComQuery<IVMRMixerBitmap9>(filter)) {
            m_OSD->AttachVmr9Bitmap(VideoWindow(), mixer);
            return;
        }
    for (const ComPtr<IBaseFilter>& filter : filters)
        if (const auto mixer = ComQuery<IMFVideoMixerBitmap>(filter)) {
            m_OSD->AttachEvrBitmap(VideoWindow(), mixer);
            return;
        }
}

void CMainFrame::StopOsd()
{
    m_OSD->Detach();
}

void CMainFrame::ShowOsdMessage(OsdMessagePos pos, const QString& text, int milliseconds, bool orStatus)
{
    if (m_OSD->IsStarted())
        m_OSD->DisplayMessage(pos, text, milliseconds);
    else if (orStatus)
        ShowStatusMessage(text, milliseconds);
}

bool CMainFrame::OsdMouse(QEvent::Type type, Qt::MouseButton button, QPoint screen)
{
    if (!m_OSD || !m_OSD->IsStarted() || !m_OSD->Window())
        return false;
    // The seek bar is the Direct3D full-screen window's. With that mode on, the picture plays in the pane until full
    // screen is asked for, and there the player bar's own seek bar lies just below: the pointer on its way to it
    // must not raise a second one over the picture's foot.
    if (!IsFullscreenWindowActive() && !m_OSD->IsSeekBarVisible())
        return false;
    const QPoint point = m_OSD->Window()->mapFromGlobal(screen);
    switch (type) {
    case QEvent::MouseButtonPress:
        return button == Qt::LeftButton && m_OSD->HandleLButtonDown(point);
    case QEvent::MouseButtonRelease:
        return button == Qt::LeftButton && m_OSD->HandleLButtonUp(point);
    case QEvent::MouseMove:
        return m_OSD->HandleMouseMove(point);
    default:
        return false;
    }
}
