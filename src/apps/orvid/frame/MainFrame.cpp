#include "apps/orvid/frame/MainFrame.h"

CMainFrame::CMainFrame()
{
    setWindowTitle("Melodra");
    m_wndView = new QWidget(this);
    m_wndView->setStyleSheet("background: black");
    setCentralWidget(m_wndView);
    resize(704, 576);
}

CMainFrame::~CMainFrame()
{
    CloseMedia();
}
