// File ▸ Load Subtitle, Save Subtitle and Properties: the dialogs of other parts, given what they work on.

#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/FileInfoSheet.h"
#include "apps/orvid/dialogs/SaveFileDialogs.h"
#include "apps/orvid/frame/SourcePresenter.h"
#include "engine/GraphBuilder2.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/UiString.h"
#include "settings/Settings.h"
#include "subtitles/render/RenderedTextSubtitle.h"
#include "subtitles/vobsub/VobSubFile.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// Each text in this group is given in English, simplified Chinese and traditional Chinese, in that
// order.
constexpr UiString kNoPresenterForSubtitlesText{
    "To load subtitles you have to change the video renderer type and reopen the file.\n"
    "- DirectShow: VMR7/VMR9 renderless or Qorin's\n"
    "- RealMedia: Special renderer for RealMedia, or open it through DirectShow\n"
    "- Quicktime: DX7 or DX9 renderer for QuickTime\n"
    "- ShockWave: n/a\n",
    "要加载字幕，您必须更改视频渲染器类型并重新打开文件。\n"
    "- DirectShow：VMR7/VMR9 无窗口模式或 Qorin 渲染器\n"
    "- RealMedia：RealMedia 专用渲染器，或通过 DirectShow 打开\n"
    "- Quicktime：QuickTime 的 DX7 或 DX9 渲染器\n"
    "- ShockWave：不可用\n",
    "要載入字幕，您必須變更視訊轉譯器類型並重新開啟檔案。\n"
    "- DirectShow：VMR7/VMR9 無視窗模式或 Qorin 轉譯器\n"
    "- RealMedia：RealMedia 專用轉譯器，或透過 DirectShow 開啟\n"
    "- Quicktime：QuickTime 的 DX7 或 DX9 轉譯器\n"
    "- ShockWave：無法使用\n"};
constexpr UiString kLoadSubtitleCaption{"Load Subtitle", "加载字幕", "載入字幕"};
constexpr UiString kSaveSubtitleCaption{"Save Subtitle", "保存字幕", "儲存字幕"};
// The patterns only choose what the dialog lists. Whether a file holds a usable subtitle is found
// out by LoadSubtitle, and a failure is reported with the text below.
constexpr UiString kSubtitleFilesFilter{
    "Subtitles (*.srt *.sub *.ssa *.ass *.smi *.psb *.txt *.idx *.sup *.usf *.xss *.ssf)",
    "字幕 (*.srt *.sub *.ssa *.ass *.smi *.psb *.txt *.idx *.sup *.usf *.xss *.ssf)",
    "字幕 (*.srt *.sub *.ssa *.ass *.smi *.psb *.txt *.idx *.sup *.usf *.xss *.ssf)"};
constexpr UiString kCannotLoadSubtitleText{"%1 holds no subtitle that can be shown.", "%1 中没有可显示的字幕。",
                                           "%1 中沒有可顯示的字幕。"};
constexpr UiString kCannotSaveSubtitleText{"The subtitle could not be saved as %1.", "无法将字幕保存为 %1。",
                                           "無法將字幕儲存為 %1。"};
constexpr char kVobSubFilter[] = "VobSub (*.idx *.sub)";
/// In the order of the formats that `SaveAs` writes, from SRT to ASS.
constexpr const char* kTextSubtitleFilters[] = {
    "Subripper (*.srt)", "Microdvd (*.sub)",          "Sami (*.smi)",
    "Psb (*.psb)",       "Sub Station Alpha (*.ssa)", "Advanced Sub Station Alpha (*.ass)"};

/// The save dialog's encoding codes: 0 the single-byte code page, 1 UTF-8, 2 and 3 UTF-16 little- and big-endian.
constexpr TextEncoding kDialogEncodings[] = {TextEncoding::Ansi, TextEncoding::Utf8, TextEncoding::Utf16LE,
                                             TextEncoding::Utf16BE};

// The position in kDialogEncodings is itself the dialog's code: Utf16LE stands at 2 and gives 2.
// OnSaveSubtitle reads the same table the other way round, so its order must not change on its
// own.
int DialogEncodingOf(TextEncoding encoding)
{
    const auto found = std::find(std::begin(kDialogEncodings), std::end(kDialogEncodings), encoding);
    // Bytes of no stated code page are saved in the ANSI code page.
    return found == std::end(kDialogEncodings) ? 0 : int(found - std::begin(kDialogEncodings));
}

} // namespace

// Saving also asks for a selection that is not negative. OnSaveSubtitle counts on it: with -1 its
// walk would stop at the first provider that it meets.
void CMainFrame::AddFileCommands()
{
    m_commands.Add(
        Command::LoadSubtitles, [this] { OnLoadSubtitle(); }, [this] { return IsLoaded(); });
    m_commands.Add(
        Command::SaveSubtitles, [this] { OnSaveSubtitle(); }, [this] { return IsLoaded() && m_iSubtitleSel >= 0; });
    m_commands.Add(
        Command::Properties, [this] { OnFileProperties(); },
        [this] { return IsLoaded() && g_playbackMode.load() == PlaybackMode::File; });
}

void CMainFrame::OnLoadSubtitle()
{
    const auto session = Session();
    // Without a presenter nothing could show the subtitle, so the user is told what to change
    // before being asked for a file.
    if (!session || !session->subtitlePresenter) {
        QMessageBox::information(this, Tr(kLoadSubtitleCaption), Tr(kNoPresenterForSubtitlesText));
        return;
    }
    // The dialog opens in the folder of the film that is open.
    QFileDialog dialog(this, Tr(kLoadSubtitleCaption), QFileInfo(CurrentFileName()).absolutePath(),
                       Tr(kSubtitleFilesFilter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadSubtitleAndShow(dialog.selectedFiles().front());
}

// Works on the rule that a successful LoadSubtitle leaves the new stream last in m_pSubStreams, so
// the list is not empty when back() is called.
bool CMainFrame::LoadSubtitleAndShow(const QString& path)
{
    if (!LoadSubtitle(path)) {
        ShowStatusMessage(Tr(kCannotLoadSubtitleText).arg(path), kStatusNoticeMs);
        return false;
    }
    // The reference is taken under the lock and keeps the stream alive after it. The inner block
    // ends the lock before the style is applied.
    ComPtr<ISubStream> last;
    {
        const CAutoLock lock(m_csSubLock);
        last = m_pSubStreams.back();
    }
    ApplySubtitleStyle(last.Get(), false);
    return true;
}

// Finds the provider of the selected subtitle, asks for a path in the dialog that suits its kind,
// and writes the file.
void CMainFrame::OnSaveSubtitle()
{
    ComPtr<ISubStream> provider;
    {
        const CAutoLock lock(m_csSubLock);
        // The selection numbers the streams of all providers in one row. With providers of 2, 1
        // and 3 streams, selection 3 becomes 1 after the first and 0 after the second, so the
        // third provider is taken.
        int index = m_iSubtitleSel;
        for (const ComPtr<ISubStream>& stream : m_pSubStreams) {
            const int count = stream->GetStreamCount();
            if (index < count) {
                provider = stream;
                break;
            }
            index -= count;
        }
    }
    // The selection lay beyond the last stream, or there are no providers.
    if (!provider)
        return;
    const QString suggested = QFileInfo(CurrentFileName()).completeBaseName();
    bool saved = false;
    QString path;
    // The class ID decides which cast follows. The casts are to references, so a provider whose ID
    // and type disagree would throw std::bad_cast.
    if (provider->GetClassID() == CLSID_VobSubFile) {
        QFileDialog dialog(this, Tr(kSaveSubtitleCaption), suggested, QString::fromLatin1(kVobSubFilter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().front();
        // The lock is taken only after the dialog has closed, so it is not held while the user
        // chooses a name. The provider reference taken earlier keeps the object alive meanwhile.
        const CAutoLock lock(m_csSubLock);
        saved = dynamic_cast<CVobSubFile&>(*provider).Save(path, 1);
    } else if (provider->GetClassID() == CLSID_RenderedTextSubtitle) {
        auto& text = dynamic_cast<CRenderedTextSubtitle&>(*provider);
        QStringList filters;
        for (const char* filter : kTextSubtitleFilters)
            filters.append(QString::fromLatin1(filter));
        CSaveTextFileDialog dialog(DialogEncodingOf(text.encoding), QStringLiteral("srt"), suggested, filters, this);
        dialog.setWindowTitle(Tr(kSaveSubtitleCaption));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().front();
        // The place of the chosen filter is the number of the format: "Sami (*.smi)" is at 2. A
        // filter that is not in the list gives -1, which is raised to 0, SRT.
        const auto format = SubtitleFormatId(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())));
        const auto session = Session();
        // MicroDVD files count time in frames, so writing one needs a frame rate. 25 stands in
        // when there is no presenter or its rate is not positive.
        const double fps = session && session->subtitlePresenter ? session->subtitlePresenter->GetFPS() : 25.0;
        const CAutoLock lock(m_csSubLock);
        saved = text.SaveAs(path, format, fps > 0 ? fps : 25.0, kDialogEncodings[std::clamp(dialog.Encoding(), 0, 3)]);
    } else {
        // Other kinds of provider have no way of saving here, and the command ends without a
        // message.
        return;
    }
    if (!saved)
        ShowStatusMessage(Tr(kCannotSaveSubtitleText).arg(path), kStatusNoticeMs);
}

void CMainFrame::OnFileProperties()
{
    const auto session = Session();
    if (!session)
        return;
    // The sheet gets bare pointers from the session. The local session variable holds on to them
    // until exec returns, which is when the sheet closes.
    CPPageFileInfoSheet sheet(CurrentPlaylistFile(), session->graph.Get(), session->subtitlePresenter.Get(),
                              CurrentSettings().WebServerPort, this);
    sheet.exec();
}
