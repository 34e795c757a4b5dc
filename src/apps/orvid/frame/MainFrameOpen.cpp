#include "apps/orvid/frame/MainFrame.h"

#include "engine/FGManagerKinds.h"
#include "engine/RenderMedia.h"
#include "platform/stock/video/VideoInterfaces.h"

#include <QMessageBox>

void CMainFrame::OpenFile(const QString& path)
{
    CloseMedia();
    m_graph = MakeCom<CFGManagerPlayer>(m_wndView);
    if (const HRESULT result = RenderMedia(*m_graph, path); Failed(result)) {
        setWindowTitle("Melodra - " + DescribeResult(result));
        m_graph = nullptr;
        return;
    }
    for (IBaseFilter* filter : m_graph->EnumFilters()) {
        if (const auto window = ComQuery<IVideoWindow>(filter)) {
            window->SetOwner(m_wndView);
            window->SetWindowPosition(m_wndView->rect());
        }
    }
    setWindowTitle("Melodra - " + path);
    ComQuery<IMediaControl>(m_graph)->Run();
}

void CMainFrame::CloseMedia()
{
    if (!m_graph)
        return;
    ComQuery<IMediaControl>(m_graph)->Stop();
    m_graph = nullptr;
}
