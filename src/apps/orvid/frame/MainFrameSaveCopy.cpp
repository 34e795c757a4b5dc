// File > Save As: a copy of the file that plays.

#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "apps/orvid/dialogs/SaveDlg.h"
#include "apps/orvid/dialogs/SaveFileDialogs.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "engine/SaveCopyGraph.h"

#include <QFileInfo>

namespace {

constexpr UiString kAllFilesFilterText{"All files (*)", "所有文件 (*)", "所有檔案 (*)"};

} // namespace

QString CMainFrame::CurrentPlaylistFile() const
{
    CPlayerPlaylistBar* playlist = PlaylistBar();
    return playlist ? playlist->Service().GetCurFileName() : QString();
}

void CMainFrame::AddSaveCopyCommand()
{
    m_commands.Add(
        Command::SaveAs, [this] { OnFileSaveAs(); },
        [this] {
            return IsLoaded() && g_playbackMode == PlaybackMode::File && !CurrentPlaylistFile().isEmpty() &&
                   !CurrentPlaylistFile().contains("://");
        });
}

void CMainFrame::OnFileSaveAs()
{
    const QString source = CurrentPlaylistFile();
    // The dialog adds the copy's extension itself, so that it asks before replacing the file of the final name.
    CSaveFileDialogBase dialog(CopiedExtension(source), ProposedCopyName(source), {Tr(kAllFilesFilterText)}, this);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Compared once the extension is in place, by the file itself: any other spelling of the source is the source.
    const QString target = CopyTarget(dialog.selectedFiles().first(), source);
    if (target == source || IsSameFile(target, source))
        return;

    const auto control = ComQuery<IMediaControl>(Graph());
    const bool wasRunning = control && PlayState() == MediaState::Running;
    if (wasRunning)
        control->Pause();
    CSaveDlg copy(source, target, this);
    copy.exec();
    if (wasRunning)
        control->Run();
}
