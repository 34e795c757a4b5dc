#include "apps/orvid/dialogs/OpenDialogs.h"
#include "apps/orvid/dialogs/OptionPage.h"
#include "apps/orvid/frame/FramePlaylistLink.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "content/ProductContext.h"
#include "effects/RightToolbar.h"
#include "filters/decoders/switcher/AudioSwitcher.h"
#include "settings/Settings.h"

#include <QDialogButtonBox>
#include <QDockWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kSettings = QStringLiteral("Settings");

/// The width of the right bar with its task list shown.
constexpr int kRightBarWidth = 338;

} // namespace

void CMainFrame::CreatePlaylistParts()
{
    m_playlistLink = std::make_shared<FramePlaylistLink>(*this);
    CProductContext& product = Product();
    m_playlistLink->SetInitialTaskBarHidden(mdrToolRightbar::IsTaskBarHiddenStored(product.Settings));
    const auto makeBar = [link = m_playlistLink.get()](QWidget& parent, const QString& path) {
        auto bar = std::make_unique<CPlayerPlaylistBar>(path, &parent);
        bar->SetHost(link);
        return bar;
    };

    auto* dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("rightBarDock"));
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_rightBar = new mdrToolRightbar(dock, makeBar, m_playlistLink.get(), product.Settings);
    m_rightBar->SetBaseWidth(product.Ui.rightBarWidth > 0 ? product.Ui.rightBarWidth : kRightBarWidth);
    dock->setWidget(m_rightBar);
    dock->setFixedWidth(m_rightBar->BarWidth());
    addDockWidget(Qt::RightDockWidgetArea, dock);

    // Without a current item nothing follows either.
    playlistAtEnd = [this] {
        CPlayerPlaylistBar* bar = PlaylistBar();
        return !bar || bar->Service().FindCurItem() < 0 || bar->Service().IsAtEnd();
    };
    openNextPlaylistItem = [this](bool random) { return OpenNextPlaylistItem(random); };
    playlistLabels = [this] {
        QStringList labels;
        if (CPlayerPlaylistBar* bar = PlaylistBar())
            for (int row = 0; row < bar->Service().GetCount(); ++row)
                labels.push_back(bar->Service().FindNodeString(bar->Service().FindPos(row)));
        return labels;
    };
    playlistCurrentRow = [this] {
        CPlayerPlaylistBar* bar = PlaylistBar();
        return bar ? bar->Service().FindCurItem() : -1;
    };
    openAdjacentPlaylistItem = [this](bool next) {
        CPlayerPlaylistBar* bar = PlaylistBar();
        if (!bar || bar->GetCount() == 0)
            return;
        next ? bar->Service().SetNext() : bar->Service().SetPrev();
        OpenCurrentPlaylistItem();
    };
    openPlaylistRow = [this](int row) {
        CPlayerPlaylistBar* bar = PlaylistBar();
        if (!bar || row < 0 || row >= bar->GetCount())
            return;
        bar->Service().SetSelIdx(row);
        OpenCurrentPlaylistItem();
    };
    appendToPlaylist = [this](const QStringList& names, bool multi, const QStringList& subtitles, bool selectLast) {
        CPlayerPlaylistBar* bar = PlaylistBar();
        if (!bar)
            return;
        if (selectLast)
            bar->Service().AppendAndSelectLast(names, multi, subtitles);
        else
            bar->Service().Append(names, multi, subtitles);
    };
    openCurrentPlaylistItem = [this](REFERENCE_TIME start) { OpenCurrentPlaylistItem(start); };
    emptyPlaylist = [this] {
        if (CPlayerPlaylistBar* bar = PlaylistBar())
            bar->Service().Empty();
    };
    connect(this, &CMainFrame::LoadStateChanged, this, &CMainFrame::OnPlaylistLoadState);
    connect(this, &CMainFrame::ClosedStateMessageChanged, this, &CMainFrame::OnPlaylistOpenFailed);
    AddPlaylistCommands();
    // The panels' start-up work runs once the window shows, so that their entries follow the fixed ones.
    QTimer::singleShot(0, this, [this] {
        if (m_rightBar)
            m_rightBar->TaskView().RunStartupHooks();
    });
}

CPlayerPlaylistBar* CMainFrame::PlaylistBar() const
{
    if (!m_rightBar)
        return nullptr;
    return dynamic_cast<CPlayerPlaylistBar*>(m_rightBar->TaskView().PlaylistPanel().CurrentBar());
}

void CMainFrame::OpenPlaylistFiles(const QStringList& files, const QStringList& subtitles, REFERENCE_TIME start)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar) {
        OpenFiles(files, subtitles, start);
        return;
    }
    // The playlist is never emptied by opening; the last item added becomes current. Several names are an item each.
    PlaylistService& playlist = bar->Service();
    if (!playlist.AppendAndSelectLast(files, files.size() > 1, subtitles) && playlist.FindCurItem() < 0)
        playlist.SetFirst();
    OpenCurrentPlaylistItem(start);
}

void CMainFrame::OpenCurrentPlaylistItem(REFERENCE_TIME start)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar)
        return;
    if (bar->Service().FindCurItem() < 0)
        bar->Service().SetFirst();
    if (std::unique_ptr<OpenMediaData> request = bar->Service().GetCurOpenMediaData(start))
        OpenMedia(std::move(request));
}

bool CMainFrame::OpenNextPlaylistItem(bool random)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar || bar->GetCount() == 0)
        return false;
    random ? bar->Service().SetRandom() : bar->Service().SetNext();
    OpenCurrentPlaylistItem();
    return true;
}

void CMainFrame::OnPlaylistLoadState(LoadState state)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (bar && state == LoadState::Loaded) {
        bar->Service().SetCurValid(true);
        bar->Service().SetCurTime(GetDuration());
    }
}

void CMainFrame::OnPlaylistOpenFailed(const QString& text)
{
    // A failed open leaves its reason as the closed state's text; a close by the user says "Closed".
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar || m_iMediaLoadState != LoadState::Closed || text == tr("Closed") || text == tr("Ready"))
        return;
    PlaylistService& playlist = bar->Service();
    const CPlaylist::Pos failed = playlist.Playlist().GetPos();
    if (playlist.Playlist().IsNull(failed))
        return;
    playlist.SetCurValid(false);
    if (playlist.GetCount() < 2)
        return;
    playlist.SetNext();
    if (playlist.Playlist().GetPos() != failed)
        OpenCurrentPlaylistItem();
}

void CMainFrame::AddPlaylistCommands()
{
    m_commands.Add(Command::OpenFile, [this] {
        COpenDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted || dialog.FileNames().value(0).trimmed().isEmpty())
            return;
        QStringList files = dialog.FileNames();
        if (!dialog.IsMultipleFiles() && files.size() == 2 && files[1].trimmed().isEmpty())
            files.removeLast();
        if (dialog.IsAppendPlaylist()) {
            if (CPlayerPlaylistBar* bar = PlaylistBar())
                bar->Service().Append(files, dialog.IsMultipleFiles());
            return;
        }
        if (dialog.IsMultipleFiles()) {
            if (CPlayerPlaylistBar* bar = PlaylistBar()) {
                bar->Service().AppendAndSelectLast(files, true);
                OpenCurrentPlaylistItem();
                return;
            }
        }
        OpenPlaylistFiles(files);
    });
    m_commands.Add(Command::QuickOpenFile, [this] { m_playlistLink->QuickOpen(); });
    // Closing the playlist empties it without asking.
    m_commands.Add(Command::Close, [this] {
        CloseMedia();
        if (CPlayerPlaylistBar* bar = PlaylistBar())
            bar->EmptyNow();
    });
    const auto hasItems = [this] { return PlaylistBar() && PlaylistBar()->GetCount() > 0; };
    m_commands.Add(
        Command::NextPlaylistItem,
        [this] {
            PlaylistBar()->Service().SetNext();
            OpenCurrentPlaylistItem();
        },
        hasItems);
    m_commands.Add(
        Command::PreviousPlaylistItem,
        [this] {
            PlaylistBar()->Service().SetPrev();
            OpenCurrentPlaylistItem();
        },
        hasItems);
    m_commands.Add(Command::Options, [this] {
        QDialog dialog(this);
        dialog.setWindowTitle(Tr(kOptionsTitleText));
        auto* layout = new QVBoxLayout(&dialog);
        auto* page = new QuelvoPPOption(Product().Settings, &dialog);
        page->beforeApply = [this] { CloseMedia(); };
        page->applied = [this](const ProductOptions& options) {
            ApplyProductOptions(options);
            m_closeToTray = options.closeToTray;
        };
        layout->addWidget(page);
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, &dialog);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, page, [page] {
            if (page->IsModified())
                page->OnApply();
        });
        dialog.resize(520, 460);
        if (dialog.exec() == QDialog::Accepted && page->IsModified())
            page->OnApply();
    });
}

QString FramePlaylistLink::CurrentFileName() const
{
    return m_frame.CurrentFileName();
}

bool FramePlaylistLink::IsMediaLoaded() const
{
    return m_frame.GetLoadState() == LoadState::Loaded;
}

void FramePlaylistLink::SeekTo(REFERENCE_TIME position)
{
    m_frame.SeekTo(position);
}

void FramePlaylistLink::Play()
{
    m_frame.Commands().Send(Command::Play);
}

void FramePlaylistLink::CloseMedia()
{
    m_frame.CloseMedia();
}

void FramePlaylistLink::OpenCurrentPlaylistItem(REFERENCE_TIME start)
{
    m_frame.OpenCurrentPlaylistItem(start);
}

void FramePlaylistLink::ClearResumePosition(const QString& file)
{
    for (FilePosition& position : CurrentSettings().FilePositions)
        if (!file.isEmpty() && position.File == file)
            position.Position = 0;
}

std::unique_ptr<OpenDeviceData> FramePlaylistLink::PlayingDevices() const
{
    // The capture devices open through their own road, which hands no names back here yet.
    return nullptr;
}

bool FramePlaylistLink::IsLoadedWithVideo() const
{
    return IsMediaLoaded() && !m_frame.IsAudioOnly();
}

void FramePlaylistLink::OpenPath(const QString& path)
{
    m_frame.OpenFiles({path});
}

void FramePlaylistLink::QuickOpen()
{
    COpenFileDlg dialog(CurrentSettings().MediaFormats.GetFilter(), true, CurrentSettings().LastOpenDir, true,
                        &m_frame);
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedNames().isEmpty())
        return;
    const QStringList names = dialog.SelectedNames();
    CurrentSettings().LastOpenDir = QFileInfo(names.first()).absolutePath();
    CPlayerPlaylistBar* bar = m_frame.PlaylistBar();
    if (!bar)
        return;
    bar->Service().AppendAndSelectLast(names, true);
    m_frame.OpenCurrentPlaylistItem();
}

int FramePlaylistLink::PlayMode() const
{
    return m_frame.videoRepeatMode;
}

void FramePlaylistLink::SetPlayMode(int mode)
{
    m_frame.SetVideoRepeatMode(mode);
}

int FramePlaylistLink::ChannelMode() const
{
    return m_frame.AudioChannelMode();
}

void FramePlaylistLink::SetChannelMode(int mode)
{
    m_frame.SetAudioChannelMode(mode);
}

IFilterGraph* FramePlaylistLink::MediaGraph() const
{
    return m_frame.Graph();
}

void FramePlaylistLink::SetTaskBarHidden(bool hidden)
{
    m_taskBarHidden = hidden;
    if (mdrToolRightbar* bar = m_frame.RightBar(); bar && bar->parentWidget())
        bar->parentWidget()->setFixedWidth(bar->BarWidth());
    // The window lays the narrower bar out when events are next handled; the picture is placed after that.
    QTimer::singleShot(0, &m_frame, [frame = &m_frame] {
        frame->FitWindowToSkinLayout();
        frame->PlaceVideoWindow();
    });
}
