// What other threads and other programs ask of the main window: posted requests with their own copies of what they
// carry, the command line of a second start, and the commands of a controlling program.

#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/OrvidApp.h"
#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "apps/orvid/dialogs/FileDropTarget.h"
#include "apps/orvid/dialogs/OpenDialogs.h"
#include "apps/orvid/frame/CommandLineMessage.h"
#include "apps/orvid/frame/ControllerNotices.h"
#include "apps/orvid/frame/PlaybackMath.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/ProductLinks.h"
#include "content/ContentDownload.h"
#include "content/DataFiles.h"
#include "platform/desktop/Handover.h"
#include "preview/Preview.h"
#include "settings/Settings.h"
#include "subtitles/text/SubtitleFiles.h"
#include "util/Disc.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QMimeData>
#include <QUrl>

namespace {

/// What a /cd plays: the disc in the drive of the first file; without files, the one in the drive of the current
/// folder, else in the first drive that holds one.
QStringList CommandLineDiscFiles(const QStringList& files)
{
    if (!files.isEmpty())
        return ClassifyDisc(DriveOf(files.front())).files;
    if (QStringList here = ClassifyDisc(DriveOf(QDir::currentPath())).files; !here.isEmpty())
        return here;
    for (const Drive& drive : OpticalDrives())
        if (QStringList found = ClassifyDisc(drive).files; !found.isEmpty())
            return found;
    return {};
}

enum SlaveCommand : uint32_t {
    kSlaveOpenPath = 0xA0000000,
    kSlaveStop = 0xA0000001,
    kSlaveClose = 0xA0000002,
    kSlavePlayPause = 0xA0000003,
    kSlaveAppendPath = 0xA0001000,
    kSlaveEmptyPlaylist = 0xA0001001,
    kSlaveOpenCurrent = 0xA0001002,
    kSlaveSeek = 0xA0002000,
    kSlaveAudioDelay = 0xA0002001,
    kSlaveSubtitleDelay = 0xA0002002,
    kSlaveAudioTrack = 0xA0002004,
    kSlaveSubtitleTrack = 0xA0002005,
    kSlaveSendSubtitles = 0xA0003000,
    kSlaveSendAudioTracks = 0xA0003001,
    kSlaveSendPlaylist = 0xA0003003,
};

/// Runs `action` on the UI thread with the main window, or drops it when there is none.
void PostToMainFrame(std::function<void(CMainFrame&)> action)
{
    COrvidApp* app = COrvidApp::Instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [action = std::move(action)] {
            if (COrvidApp* app = COrvidApp::Instance(); app && app->MainFrame())
                action(*app->MainFrame());
        },
        Qt::QueuedConnection);
}

std::optional<int> DecimalParameter(QByteArrayView data)
{
    bool ok = false;
    const int value = UnpackUtf16(data).trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

void PostMainFrameOpenPath(const QString& path)
{
    PostToMainFrame([path](CMainFrame& frame) { frame.OnOpenPathMessage(path); });
}

void PostMainFrameObjectCall(std::function<void()> call)
{
    if (call)
        PostToMainFrame([call = std::move(call)](CMainFrame&) { call(); });
}

void PostMainFrameSpriteClip()
{
    PostToMainFrame([](CMainFrame& frame) { frame.OnSpriteClipMessage(); });
}

void PostMainFrameLink(const QString& link)
{
    PostToMainFrame([link](CMainFrame& frame) { frame.OnLinkMessage(link); });
}

void CMainFrame::OnOpenPathMessage(const QString& path)
{
    // As a second start's argument, so that it opens just the same way.
    if (!path.isEmpty() && m_handovers)
        m_handovers->Submit({path});
}

void CMainFrame::OnSpriteClipMessage()
{
    const QString clip = GetModuleFolderPath(QStringLiteral("Mask/Sprite/Sprite6.wmv"));
    if (GetFileSize64(clip) > 0)
        PlayFileInSession(clip, SourceKind::Sprite);
}

void CMainFrame::HandleCommandLine(const QStringList& arguments)
{
    AppSettings& settings = CurrentSettings();
    // The controller that the player runs for is the process's own: only a later /slave names another.
    const QString controller = settings.MasterWindow;
    settings.ParseCommandLine(arguments);
    if (!(settings.CmdLineFlags & CL_SLAVE))
        settings.MasterWindow = controller;

    AddCommandLineFilters(settings);

    const QStringList files = settings.CmdLineFiles;
    const uint32_t flags = settings.CmdLineFlags;
    // A minimised player comes back for any start that does not ask to stay minimised; the front is another matter.
    if (isMinimized() && !(flags & CL_MINIMIZED))
        showNormal();
    if ((flags & CL_DVD) && !files.isEmpty()) {
        m_commands.Send(Command::CloseMedia);
        ++m_commandLinesAfterClose;
        auto request = std::make_unique<OpenDVDData>();
        request->path = files.front();
        request->subtitleFiles = settings.CmdLineSubtitles;
        OpenMedia(std::move(request));
    } else if (flags & CL_CD) {
        m_commands.Send(Command::CloseMedia);
        ++m_commandLinesAfterClose;
        // A drive may take seconds to answer.
        ReadBesideWindow([this, files] {
            return [this, discFiles = CommandLineDiscFiles(files)] {
                if (discFiles.isEmpty())
                    return;
                AppendToPlaylist(discFiles, true, {}, true);
                OpenCurrentPlaylistItem();
            };
        });
    } else if (!files.isEmpty()) {
        QStringList list = files;
        if (files.size() == 1)
            list += settings.CmdLineDubs;
        const bool multi = files.size() > 1;
        if ((flags & CL_ADD) && PlaylistCount() > 0) {
            AppendToPlaylist(list, multi, settings.CmdLineSubtitles);
            if (flags & (CL_OPEN | CL_PLAY))
                OpenPlaylistRow(0);
            settings.CmdLineFlags &= ~uint32_t(CL_NOFOCUS);
            return;
        }
        m_commands.Send(Command::CloseMedia);
        ++m_commandLinesAfterClose;
        const REFERENCE_TIME start = (flags & CL_STARTVALID) ? settings.StartPosition : 0;
        AppendToPlaylist(list, multi, settings.CmdLineSubtitles, true);
        OpenCurrentPlaylistItem(start);
        settings.StartPosition = 0;
        settings.CmdLineFlags &= ~uint32_t(CL_STARTVALID);
    } else {
        settings.CmdLineFlags = 0;
    }
    if (!(settings.CmdLineFlags & (CL_NOFOCUS | CL_MINIMIZED))) {
        raise();
        activateWindow();
    }
    settings.CmdLineFlags &= ~uint32_t(CL_NOFOCUS);
}

bool CMainFrame::OnSlaveCommand(uint32_t command, QByteArrayView data)
{
    if (data.size() > qsizetype(kMaxControllerParameter))
        return true;
    const QString text = UnpackUtf16(data);
    switch (command) {
    case kSlaveOpenPath:
        AppendToPlaylist({text}, false, {}, true);
        OpenCurrentPlaylistItem();
        break;
    case kSlaveStop:
        m_commands.Send(Command::Stop);
        break;
    case kSlaveClose:
        CloseMedia();
        break;
    case kSlavePlayPause:
        m_commands.Send(Command::PlayPause);
        break;
    case kSlaveAppendPath:
        AppendToPlaylist({text}, true);
        break;
    case kSlaveEmptyPlaylist:
        EmptyPlaylist();
        break;
    case kSlaveOpenCurrent:
        OpenCurrentPlaylistItem();
        break;
    case kSlaveSeek:
        if (const auto time = SecondsToTime(text))
            SeekTo(*time);
        break;
    case kSlaveAudioDelay:
        if (const auto ms = DecimalParameter(data))
            SetAudioDelay(REFERENCE_TIME(*ms) * kUnitsPerMillisecond);
        break;
    case kSlaveSubtitleDelay:
        if (const auto ms = DecimalParameter(data))
            SetSubtitleDelay(*ms);
        break;
    case kSlaveAudioTrack:
        if (const auto index = DecimalParameter(data))
            SelectAudioTrack(*index);
        break;
    case kSlaveSubtitleTrack:
        if (const auto index = DecimalParameter(data))
            SelectSubtitleIndex(*index);
        break;
    case kSlaveSendSubtitles:
        NotifySubtitleList();
        break;
    case kSlaveSendAudioTracks:
        NotifyAudioTrackList();
        break;
    case kSlaveSendPlaylist:
        SendPlaylistToController();
        break;
    default:
        break;
    }
    return true;
}

// Open commands.

namespace {

/// What is dragged onto the main window: anything that names files or links.
class FrameDropTarget final : public CDropTarget {
public:
    explicit FrameDropTarget(CMainFrame& frame) : m_frame(frame) {}

    Qt::DropAction OnDragEnter(const QMimeData& data, Qt::KeyboardModifiers, QPoint) override { return Effect(data); }
    Qt::DropAction OnDragOver(const QMimeData& data, Qt::KeyboardModifiers, QPoint) override { return Effect(data); }
    bool OnDrop(const QMimeData& data, Qt::DropAction, QPoint) override { return m_frame.OnDrop(data); }

private:
    static Qt::DropAction Effect(const QMimeData& data) { return data.hasUrls() ? Qt::CopyAction : Qt::IgnoreAction; }

    CMainFrame& m_frame;
};

} // namespace

void CMainFrame::AcceptDrops()
{
    m_dropTarget = std::make_unique<FrameDropTarget>(*this);
    m_fileDropTarget = new CFileDropTarget(m_dropTarget.get(), this);
    m_fileDropTarget->Register(*this);
}

void CMainFrame::OnFileQuickOpen()
{
    COpenFileDlg dialog(CurrentSettings().MediaFormats.GetFilter(), true, CurrentSettings().LastOpenDir, true, this);
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedNames().isEmpty())
        return;
    const QStringList names = dialog.SelectedNames();
    CurrentSettings().LastOpenDir = QFileInfo(names.first()).absolutePath();
    m_lastOpenFolder = QFileInfo(names.back()).path();
    m_commands.Send(Command::CloseMedia);
    if (CPlayerPlaylistBar* bar = PlaylistBar()) {
        bar->Service().AppendAndSelectLast(names, true);
        OpenCurrentPlaylistItem();
    }
}

bool CMainFrame::OnDrop(const QMimeData& data)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar || !data.hasUrls())
        return false;
    QStringList files;
    QStringList links;
    for (const QUrl& url : data.urls())
        url.isLocalFile() ? files.append(url.toLocalFile()) : links.append(url.toString());
    const auto session = Session();
    if (links.isEmpty() && !files.isEmpty() && IsLoaded() && session && session->subtitlePresenter &&
        std::ranges::all_of(files, IsSubtitleFileName)) {
        for (const QString& file : files)
            LoadSubtitleAndShow(file);
        return true;
    }
    if (!links.isEmpty())
        bar->Service().Append(links, true);
    bar->DropFiles(files);
    return true;
}

void CMainFrame::OnFileOpenDirectory()
{
    QFileDialog dialog(this, Tr(kSelectDirectoryText), m_lastOpenFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Checked at every start of the command.
    auto* subfolders = new QCheckBox(Tr(kIncludeSubfoldersText), &dialog);
    subfolders->setChecked(true);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(subfolders, grid->rowCount(), 0, 1, grid->columnCount());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString folder = QDir::cleanPath(dialog.selectedFiles().front()) + '/';
    m_lastOpenFolder = folder;
    QStringList list{folder};
    // Sub-folders too, depth first.
    std::function<void(const QString&)> addBelow = [&](const QString& parent) {
        for (const QString& name : QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            list.push_back(parent + name + '/');
            addBelow(parent + name + '/');
        }
    };
    if (subfolders->isChecked())
        addBelow(folder);
    AppendToPlaylist(list, true);
}

// Streams for a controller.

void CMainFrame::NotifyAudioTrackList()
{
    QString text;
    if (!IsLoaded()) {
        text = QStringLiteral("-2");
    } else if (const auto selector = FindAudioSwitcherSelector(); !selector) {
        text = QStringLiteral("-1");
    } else {
        QStringList names;
        int exclusive = -1;
        for (int i = 0; i < selector->Count(); ++i) {
            const auto info = selector->Info(i);
            names.push_back(info ? info->name : QString());
            if (info && (info->flags & AMSTREAMSELECTINFO_EXCLUSIVE))
                exclusive = i;
        }
        text = NoticeList(names, exclusive);
    }
    Q_EMIT ControllerNoticed(ControllerNotice::AudioTracks, text);
}

void CMainFrame::NotifySubtitleList()
{
    QString text;
    const std::vector<ComPtr<ISubStream>> providers = SubtitleStreams();
    if (!IsLoaded()) {
        text = QStringLiteral("-2");
    } else if (providers.empty()) {
        text = QStringLiteral("-1");
    } else {
        QStringList names;
        for (const ComPtr<ISubStream>& provider : providers)
            for (int i = 0; i < provider->GetStreamCount(); ++i)
                names.push_back(provider->GetStreamInfo(i).ValueOr(SubStreamInfo{}).name);
        const int index = SubtitleIndex();
        text = NoticeList(names, CurrentSettings().EnableSubtitles && index >= 0 ? index : -1);
    }
    Q_EMIT ControllerNoticed(ControllerNotice::Subtitles, text);
}
