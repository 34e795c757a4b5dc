#include "apps/orvid/OrvidApp.h"

#include "apps/orvid/frame/MainFrame.h"
#include "platform/stock/StockFilters.h"
#include "settings/Settings.h"

COrvidApp::COrvidApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName("Melodra");
}

COrvidApp::~COrvidApp()
{
    delete m_frame;
}

COrvidApp* COrvidApp::Instance()
{
    return qobject_cast<COrvidApp*>(QCoreApplication::instance());
}

int COrvidApp::Run()
{
    RegisterStockFilters();
    PublishSettings();
    m_frame = new CMainFrame;
    m_frame->show();
    const QStringList args = arguments().mid(1);
    if (!args.isEmpty())
        m_frame->OpenFile(args.front());
    return exec();
}
