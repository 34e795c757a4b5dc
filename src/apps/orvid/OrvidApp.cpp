#include "apps/orvid/OrvidApp.h"

#include "apps/orvid/MachineNotices.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/PlaybackState.h"
#include "capture/AudioGrabber.h"
#include "content/DspModule.h"
#include "content/ProductContext.h"
#include "content/swf/FlashPlayer.h"
#include "engine/presenters/OuterVMR9.h"
#include "musicbox/BTAsyncFilter.h"
#include "platform/audio/PortAudioSession.h"
#include "platform/base/Notice.h"
#include "platform/base/Paths.h"
#include "platform/base/SharedLibrary.h"
#include "platform/desktop/Handover.h"
#include "platform/desktop/RemoteReceiver.h"
#include "platform/desktop/TerminationSignals.h"
#include "platform/stock/StockFilters.h"
#include "platform/ui/StockTexts.h"
#include "platform/ui/WidgetTrace.h"
#include "settings/Persistence.h"
#include "settings/Settings.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"
#include "skin/SkinLook.h"
#include "skin/Splash.h"
#include "subtitles/text/SubtitleMessages.h"
#include "util/Trace.h"
#include "util/images/PictureFile.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>

namespace {

/// The least width of a box, in pixels: the window manager's caption above a few words names the program whole.
constexpr int kLeastMessageBoxWidth = 300;

/// Tells the user on the UI thread, whichever thread has the news.
void PostMessageBox(const QString& text, QMessageBox::Icon icon)
{
    QMetaObject::invokeMethod(
        qApp,
        [text, icon] {
            QMessageBox box(icon, "Melodra", text, QMessageBox::Ok, COrvidApp::Instance()->MainFrame());
            if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
                grid->addItem(new QSpacerItem(kLeastMessageBoxWidth, 0), grid->rowCount(), 0, 1, grid->columnCount());
            box.exec();
        },
        Qt::QueuedConnection);
}

/// Lets other programs find the virtual camera, which serves what the mixer makes.
void RegisterVirtualCamera()
{
    const Result<SharedLibrary> camera = SharedLibrary::Load(BinaryFolder() + "/libQuelvoCap.so");
    if (const auto registerServer = camera ? camera->Find<HRESULT()>("DllRegisterServer") : nullptr)
        registerServer();
}

} // namespace

COrvidApp::COrvidApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName("Melodra");
    // The video windows and the note over them have windows of their own on the display; what lies beside them is
    // still painted into the main window's.
    setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    InstallStockTexts(*this);
    // The presenter's limits hold until an open mixer gives its own.
    const uint32_t properties[] = {1, 2, 4, 8};
    for (size_t i = 0; i < m_colorRanges.size(); ++i) {
        VMR9ProcAmpControlRange range;
        if (DSObjects::ProcAmpControlRange(properties[i], range))
            m_colorRanges[i] = {24, properties[i], range.minimum, range.maximum, range.defaultValue, range.step};
        m_colorRanges[i].property = properties[i];
    }
}

COrvidApp::~COrvidApp()
{
    delete m_frame;
    m_product.reset();
}

COrvidApp* COrvidApp::Instance()
{
    return qobject_cast<COrvidApp*>(QCoreApplication::instance());
}

REFERENCE_TIME COrvidApp::GetPerfCounter()
{
    return SteadyTime();
}

ColorControlRange* COrvidApp::GetColorControlRange(uint32_t property)
{
    const auto range = std::ranges::find(m_colorRanges, property, &ColorControlRange::property);
    return range == m_colorRanges.end() ? nullptr : &*range;
}

int COrvidApp::Run()
{
    if (const std::optional<int> code = m_core.Prepare(arguments().mid(1)))
        return *code;
    if (SaysItNeedsADisplay())
        return 1;
    if (!InitInstance())
        return 0;
    const int code = exec();
    ExitInstance();
    return code;
}

bool COrvidApp::InitInstance()
{
    // The window's clicks, the record pane's inputs and the film's sound each open a session while the window is being
    // made; the library looks at the devices once, beside the window's making, and not again for each of them.
    constexpr auto kSoundStartHeld = std::chrono::seconds(10);
    m_soundStart = std::make_unique<PortAudioWarmStart>(kSoundStartHeld);
    m_pictureStart = std::make_unique<PicturePluginWarmStart>();
    // The log of an earlier run says nothing about this one.
    QFile::remove(GetErrorLogPath());
    RegisterStockFilters();
    RegisterMusicBoxFilters();
    RegisterCaptureFilters();
    // What the machine lacks is said in the status line, which does not stop the program.
    SetLackWords(MachineLackText);
    SetNoticeHandler([](const QString& text) {
        QMetaObject::invokeMethod(
            qApp,
            [text] {
                if (CMainFrame* frame = COrvidApp::Instance()->MainFrame())
                    frame->ShowStatusMessage(text, CMainFrame::kStatusNoticeMs);
            },
            Qt::QueuedConnection);
    });
    // Movies draw their frames on the main window's thread, as the sources that play them ask.
    SetFlashCallPoster(PostMainFrameObjectCall);
    SetSubtitleMessages({
        .showError = [](const QString& text) { PostMessageBox(text, QMessageBox::Critical); },
        .showWarning = [](const QString&, const QString&) { return true; },
    });

    AppSettings& settings = CurrentSettings();
    PublishSettings();

    // The product's own values live beside the others: in Melodra.ini when that is the store in use.
    m_product = std::make_unique<CProductContext>(kDefaultSkinFile, SettingsProfile());
    ApplySkinLook(Skin());
    StartWidgetTrace();
    LoadDspModuleRegister();
    RegisterVirtualCamera();
    const BusyScope busy;
    // The splash shows only for a start without any argument.
    if (arguments().size() <= 1)
        ShowSplash(LoadSkinBitmap(SkinFileFullPath(m_product->SkinFile), "Ctrl.Preview", "flash"),
                   QStringLiteral("%1 - v%2").arg(applicationName(), m_version));
    const bool adminOption = settings.CmdLineFlags & CL_ADMINOPTION;
    m_frame = new CMainFrame;
    m_frame->PlaceOnMonitor((settings.CmdLineFlags & CL_MONITOR) ? settings.StartMonitor : 0);
    if (settings.CmdLineFlags & CL_MINIMIZED)
        m_frame->showMinimized();
    else
        m_frame->show();
    m_frame->RestoreFloatingBars();
    // Keys that another program holds stay with it.
    if (settings.UseGlobalMedia)
        m_frame->RegisterGlobalMediaKeys();
    connect(m_frame, &QObject::destroyed, this, [this] { m_frame = nullptr; });
    // kill, Ctrl+C and a logout end the program as closing its window does, so that recordings are finished.
    connect(new TerminationSignals(this), &TerminationSignals::Received, this, [this] {
        if (m_frame)
            m_frame->close();
    });
    m_frame->ServeHandovers(m_core);
    m_frame->Commands().Add(Command::ShowUsage, [] { ShowUsage(); });
    // The remote's keys reach the window as its own commands do, through their update handlers.
    m_remote = std::make_unique<RemoteReceiverReader>([frame = QPointer<CMainFrame>(m_frame)](int code) {
        const uint16_t command = RemoteKeyCommand(code);
        if (command == 0)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [frame, command] {
                if (frame)
                    frame->Commands().Send(Command(command));
            },
            Qt::QueuedConnection);
    });

    // The command line waits first in line and is acted on as a second start's is: its product links, dubs, /add and
    // the rest. Its names are the absolute ones, so that the playlist keeps them whatever the folder of a later start.
    // Later starts that came meanwhile follow.
    m_core.Handover().SetBusy(false);
    HideSplash();
    m_frame->activateWindow();
    m_frame->raise();
    if (adminOption)
        QMetaObject::invokeMethod(
            m_frame, [frame = m_frame, page = settings.AdminOptionPage] { frame->ShowOptionsPageAndClose(page); },
            Qt::QueuedConnection);
    return true;
}

void COrvidApp::ExitInstance()
{
    // Nothing more is handed to the window that goes now.
    m_core.StopServing();
    m_remote.reset();
    m_soundStart.reset();
    m_pictureStart.reset();
    // The settings are saved while the window still stands: its end may wait for a stuck graph thread.
    if (m_frame && m_frame->GetLoadState() != LoadState::Closed)
        m_frame->CloseMedia();
    m_core.SaveSettings();
    delete m_frame;
    m_frame = nullptr;
    m_product.reset();
}
