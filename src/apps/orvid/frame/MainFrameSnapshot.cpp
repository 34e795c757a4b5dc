/*
 * Saves still pictures of the film: single images, sheets of thumbnails, photos for the recordings
 * pane, and captures that the source sends. Images and thumbnails both get their picture from
 * GetCurrentImage, which decides whether the graph, the source or the preview supplies it, and
 * both end in WriteImageFile. A sheet pauses the film, seeks and steps once for each thumbnail,
 * and then returns to the old position, while events that arrive meanwhile are set aside in the
 * session. The dialogs and the sheet share the current settings, so choices have to be stored
 * there before SaveThumbnails reads them.
 */
#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "apps/orvid/dialogs/SaveFileDialogs.h"
#include "apps/orvid/frame/Snapshots.h"
#include "apps/orvid/frame/SourcePresenter.h"
#include "content/ProductContext.h"
#include "effects/RecordPane.h"
#include "effects/RecordTexts.h"
#include "effects/RightToolbar.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/GraphInterfaces.h"
#include "preview/Preview.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>
#include <QThread>

#include <cstring>
#include <numeric>

namespace {

inline constexpr UiString kThumbnailNotSavedText{"The thumbnail could not be saved.", "无法保存缩略图。",
                                                 "無法儲存縮圖。"};

inline constexpr UiString kOverlayMixerText{
    "The 'Save Image' and 'Save Thumbnails' functions do not work with the Overlay Mixer video renderer.\n"
    "Change the video renderer in ORV's output options and reopen the file.",
    "“保存图像”和“保存缩略图”不能用于覆盖混合器视频渲染器。\n请在输出选项中更换视频渲染器，然后重新打开文件。",
    "「儲存影像」和「儲存縮圖」不能用於覆蓋混合器視訊轉譯器。\n請在輸出選項中更換視訊轉譯器，然後重新開啟檔案。"};

// The two arrays run in parallel: an index into one is the matching entry of the other, and
// FilterIndexOf and TakeImageChoice rely on it.
constexpr const char* kImageFilters[] = {"Bitmaps (*.bmp)", "Jpeg (*.jpg)", "Png (*.png)"};
constexpr const char* kImageExtensions[] = {".bmp", ".jpg", ".png"};
constexpr auto kStepTime = std::chrono::seconds(5);
/// The mixed picture follows a step within a few of its frames.
constexpr auto kMixerDelay = std::chrono::milliseconds(200);

int FilterIndexOf(const QString& extension)
{
    for (int i = 0; i < 3; ++i)
        if (extension == kImageExtensions[i])
            return i;
    // An extension that is not in the list, such as an empty setting, falls back to PNG.
    return 2;
}

QStringList ImageFilters()
{
    return {kImageFilters[0], kImageFilters[1], kImageFilters[2]};
}

/// The chosen name, with the chosen kind's extension when it has another; and the settings remember both.
QString TakeImageChoice(const QFileDialog& dialog)
{
    const QString chosen = dialog.selectedFiles().value(0);
    const int index = int(ImageFilters().indexOf(dialog.selectedNameFilter()));
    AppSettings& settings = CurrentSettings();
    // An unknown filter gives index -1 and is treated as PNG, the same fallback as in
    // FilterIndexOf.
    settings.SnapShotExt = kImageExtensions[index < 0 ? 2 : index];
    settings.SnapShotPath = QFileInfo(chosen).absolutePath();
    PublishSettings();
    // mid(1) drops the dot for the comparison. With the Jpeg filter "a.JPG" stays as it is, while
    // "a.png" becomes "a.png.jpg", so the extension always matches the chosen kind.
    return QFileInfo(chosen).suffix().toLower() == settings.SnapShotExt.mid(1) ? chosen : chosen + settings.SnapShotExt;
}

/// The folder of the pictures, as an absolute path, made when it is missing: a fresh account may have none, and the
/// dialog would otherwise offer the name relative to where the program started.
QString PicturesFolder(const AppSettings& settings)
{
    const QString folder =
        QFileInfo(settings.SnapShotPath.isEmpty() ? QDir::homePath() : settings.SnapShotPath).absoluteFilePath();
    QDir().mkpath(folder);
    return folder;
}

} // namespace

void CMainFrame::AddSnapshotCommands()
{
    // Copied into both commands that save one image, so they are available under the same
    // conditions.
    const auto picturePlaying = [this] {
        const MediaState state = PlayState();
        return m_iMediaLoadState == LoadState::Loaded && HasPicture() &&
               (state == MediaState::Paused || state == MediaState::Running);
    };
    m_commands.Add(
        Command::SaveImage, [this] { OnFileSaveImage(); }, picturePlaying);
    m_commands.Add(
        Command::SaveImageWithoutAsking, [this] { OnFileSaveImageAuto(); }, picturePlaying);
    m_commands.Add(
        Command::SaveThumbnails, [this] { OnFileSaveThumbnails(); },
        [this] {
            // Thumbnails need a file that can be sought, and unlike a single image they do not ask
            // for a playing or paused state, since SaveThumbnails pauses the film itself.
            return m_iMediaLoadState == LoadState::Loaded && HasPicture() && g_playbackMode == PlaybackMode::File;
        });
}

bool CMainFrame::HasPicture() const
{
    const auto session = Session();
    if (!session)
        return false;
    // The source's presenter knows the size once the first picture has come, which the open may not have seen.
    if (session->presenter) {
        const QSize size = session->presenter->GetVideoSize(false);
        return size.width() > 0 && size.height() > 0;
    }
    // Without a source presenter, a picture is assumed for whatever was not opened as audio only.
    return !m_fAudioOnly;
}

// Tries the picture's sources in a fixed order. The graph's own video interface is final: if it
// exists, its failure is returned as it is. A failure of the source's image, in contrast, falls
// through to the preview.
Result<Bytes> CMainFrame::GetCurrentImage() const
{
    const auto session = Session();
    if (session && session->basicVideo)
        return session->basicVideo->GetCurrentImage();
    // The source's own picture, at its own size, even when the mixer shows it.
    if (session && session->sourceImage)
        if (Result<Bytes> image = session->sourceImage->GetCurrentImage())
            return image;
    // Else what the mixer's renderer shows.
    if (const auto video = m_previewRenderer ? ComQuery<IBasicVideo>(m_previewRenderer) : nullptr)
        return video->GetCurrentImage();
    return Failure{E_NOINTERFACE};
}

void CMainFrame::TakePendingPhoto(ConstFrame frame)
{
    // The exchange overwrites its first argument when it fails, so the expected value is a local
    // variable. It succeeds only while a photo is pending and clears the request in the same step,
    // so one request gives one photo however many frames follow; other requests stay untouched.
    PreviewRequest photo = PreviewRequest::Photo;
    if (Product().Preview.request.compare_exchange_strong(photo, PreviewRequest::None))
        ShowPhoto(SavePhotoFrame(frame));
}

void CMainFrame::ShowPhoto(const QString& path)
{
    // An empty path means that the photo could not be written, and the message then names the
    // recordings folder.
    const QString failure = path.isEmpty() ? Tr(kPhotoNotSavedText).arg(Product().Recording.folder.Get()) : QString();
    // Run in the application's thread, because a frame may arrive on another one. The windows are
    // looked up there, and neither the call nor its captures refer to this window, so it may be
    // gone by then.
    QMetaObject::invokeMethod(qApp, [path, failure] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* frame = qobject_cast<CMainFrame*>(window);
            if (!frame || !frame->RightBar())
                continue;
            myToolRightClientRecord& pane = frame->RightBar()->TaskView().RecordPane();
            if (failure.isEmpty())
                pane.AddSnapshotToRecordings(path);
            else
                pane.ShowPhotoFailure(failure);
        }
    });
}

// False leaves the photo to the running preview, whose next frame TakePendingPhoto can use. True
// means that the request was dealt with here, even if it ended in a failure message.
bool CMainFrame::TakePhotoNow()
{
    if (m_previewRenderer && GetVcamGraphState() == FilterState::Running)
        return false;
    // Paused, the window keeps the preview's last picture; without a preview it shows the film's own.
    const auto preview = m_previewRenderer ? ComQuery<IBasicVideo>(m_previewRenderer) : nullptr;
    // With a preview only its picture is tried; a failure there does not fall back to the film's.
    const Result<Bytes> image = preview ? preview->GetCurrentImage() : GetCurrentImage();
    const std::optional<ConstFrame> frame = image ? DibFrame(*image) : std::nullopt;
    if (!frame) {
        if (m_rightBar)
            m_rightBar->TaskView().RecordPane().ShowPhotoFailure(Tr(kNoPictureForPhotoText));
        return true;
    }
    ShowPhoto(SavePhotoFrame(*frame));
    return true;
}

bool CMainFrame::CanSaveImage()
{
    if (CurrentSettings().DSVidRen == VideoRendererKind::OverlayMixer) {
        QMessageBox::warning(this, "Melodra", Tr(kOverlayMixerText));
        return false;
    }
    return true;
}

bool CMainFrame::SaveImage(const QString& path)
{
    const Result<Bytes> image = GetCurrentImage();
    // An empty string means success, both here and in WriteImageFile.
    const QString failure = image ? WriteImageFile(path, *image) : Tr(kCannotCreateFileText);
    if (!failure.isEmpty()) {
        QMessageBox::warning(this, "Melodra", failure);
        return false;
    }
    ShowSavedStatus(path);
    return true;
}

void CMainFrame::ShowSavedStatus(const QString& path)
{
    // The middle is cut out, so the drive and the file name stay readable; a bar 800 pixels wide
    // gives the path 600.
    const QString shown = statusBar()->fontMetrics().elidedText(path, Qt::ElideMiddle, statusBar()->width() * 3 / 4);
    ShowStatusMessage(Tr(kSavedStatusText).arg(shown), kStatusNoteMs);
}

void CMainFrame::OnFileSaveImage()
{
    if (!CanSaveImage())
        return;
    const AppSettings& settings = CurrentSettings();
    CSaveFileDialogBase dialog(
        settings.SnapShotExt,
        QDir(PicturesFolder(settings)).filePath(MakeSnapshotFileName("snapshot", settings.SnapShotExt)), ImageFilters(),
        this);
    // Preselects the kind used last time, to agree with the extension of the proposed name.
    dialog.selectNameFilter(kImageFilters[FilterIndexOf(settings.SnapShotExt)]);
    if (dialog.exec() == QDialog::Accepted)
        SaveImage(TakeImageChoice(dialog));
}

void CMainFrame::OnFileSaveImageAuto()
{
    if (!CanSaveImage())
        return;
    const AppSettings& settings = CurrentSettings();
    // The name is made without asking, and the settings are not changed.
    SaveImage(QDir(PicturesFolder(settings)).filePath(MakeSnapshotFileName("snapshot", settings.SnapShotExt)));
}

void CMainFrame::OnFileSaveThumbnails()
{
    if (!CanSaveImage())
        return;
    AppSettings& settings = CurrentSettings();
    CSaveThumbnailsDialog dialog(
        settings.ThumbRows, settings.ThumbCols, settings.ThumbWidth, settings.SnapShotExt,
        QDir(PicturesFolder(settings)).filePath(MakeSnapshotFileName("thumbs", settings.SnapShotExt)), ImageFilters(),
        this);
    dialog.selectNameFilter(kImageFilters[FilterIndexOf(settings.SnapShotExt)]);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Stored before TakeImageChoice, which publishes the settings, and before SaveThumbnails,
    // which reads the layout from them.
    settings.ThumbRows = dialog.Rows();
    settings.ThumbCols = dialog.Columns();
    settings.ThumbWidth = dialog.ImageWidth();
    SaveThumbnails(TakeImageChoice(dialog));
}

// Moves the film on by one frame, silently, and waits until the graph reports that the step is
// complete. False when the graph cannot step, refuses to, or does not finish in time.
bool CMainFrame::StepOneFrame(MediaSession& session)
{
    if (!session.frameStep || !session.events)
        return false;
    // Read before muting, so that the sound can be put back on each way out of the loop.
    const int volume = session.basicAudio ? session.basicAudio->GetVolume().ValueOr(0) : 0;
    if (session.basicAudio)
        session.basicAudio->SetVolume(IBasicAudio::kSilence);
    bool stepped = Succeeded(session.frameStep->Step(1));
    // Bounded: a renderer that never completes the step must not hang the window.
    const auto deadline = std::chrono::steady_clock::now() + kStepTime;
    while (stepped) {
        // Waits at most 50 ms at a time, so the deadline below is checked even when no event
        // comes; the whole wait lasts little more than five seconds.
        std::optional<GraphEvent> event = session.events->GetEvent(std::chrono::milliseconds(50));
        if (event && event->code == EC_STEP_COMPLETE)
            break;
        // Whatever else came is the window's to handle, once the sheet is done.
        if (event)
            session.heldEvents.push_back(std::move(*event));
        if (std::chrono::steady_clock::now() >= deadline) {
            // The step is withdrawn, so that a late completion is not taken for that of the next
            // step.
            session.frameStep->CancelStep();
            stepped = false;
        }
    }
    if (session.basicAudio)
        session.basicAudio->SetVolume(volume);
    return stepped;
}

// Fills the sheet one picture at a time and returns an empty string on success, or the text to
// show on the first failure. Thumbnails are counted from 1, in the layout and on the sheet alike.
QString CMainFrame::DrawThumbnails(ThumbnailSheet& sheet, const ThumbnailLayout& layout, MediaSession& session,
                                   REFERENCE_TIME duration)
{
    for (int k = 1; k <= layout.Count(); ++k) {
        const REFERENCE_TIME time = layout.TimeOf(k, duration);
        // A seek alone does not tell when the new picture is there; the step after it does,
        // through its completion event.
        SeekTo(time);
        if (!StepOneFrame(session))
            return Tr(kCannotStepText);
        // The source's renderer holds the stepped picture at once; the mix follows it a few frames later.
        if (!session.sourceImage)
            QThread::msleep(uint32_t(kMixerDelay.count()));
        const Result<Bytes> image = GetCurrentImage();
        if (!image)
            return Tr(kCannotStepText);
        if (!sheet.DrawThumbnail(k, *image, time)) {
            BITMAPINFOHEADER header;
            // The image is raw bytes, so the header is copied out instead of cast, and the copy
            // ends with the image if that is shorter than a header. Only the bit depth is used,
            // for the message.
            std::memcpy(&header, image->data(), std::min(image->size(), sizeof header));
            return Tr(kBadFrameFormatText).arg(header.biBitCount);
        }
    }
    return {};
}

void CMainFrame::SaveThumbnails(const QString& path)
{
    const auto session = Session();
    if (!session || g_playbackMode != PlaybackMode::File || !session->control || !session->seeking)
        return;
    // Taken before the pause and the seeks, as the place to return to.
    const REFERENCE_TIME position = GetPosition();
    const REFERENCE_TIME duration = GetDuration();
    if (duration <= 0) {
        QMessageBox::warning(this, "Melodra", Tr(kNoDurationText));
        return;
    }
    session->control->Pause();
    // Pausing may finish later than the call, so this waits up to five seconds for the state to
    // settle.
    session->control->GetState(std::chrono::seconds(5));

    // The picture's stored size, used for the sheet's header and to tell whether there is a
    // picture at all; an empty size ends in the message below.
    const QSize video = session->presenter    ? session->presenter->GetVideoSize(false)
                        : session->basicVideo ? session->basicVideo->GetVideoSize().ValueOr(QSize())
                                              : QSize();
    const QSize display = session->presenter ? session->presenter->GetVideoSize(true) : GetVideoSize();
    // Reduces the display size to its proportions: 1920 x 1080 has the divisor 120 and gives 16 x
    // 9. For an empty size of 0 x 0 the divisor is 0, which the next line must not divide by.
    const int divisor = std::gcd(display.width(), display.height());
    const QSize aspect = divisor > 0 ? display / divisor : QSize();
    const AppSettings& settings = CurrentSettings();
    // The thumbnails take the shape of the display size, and that of the stored size only when no
    // display size is known.
    const auto layout = video.isEmpty() ? std::nullopt
                                        : MakeThumbnailLayout(settings.ThumbRows, settings.ThumbCols,
                                                              settings.ThumbWidth, display.isEmpty() ? video : display);
    if (!layout) {
        QMessageBox::warning(this, "Melodra", Tr(video.isEmpty() ? kNoFrameSizeText : kBadLayoutText));
        return;
    }

    QString failure;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ThumbnailSheet sheet(*layout);
        failure = DrawThumbnails(sheet, *layout, *session, duration);
        if (failure.isEmpty()) {
            const QFileInfo file(m_lastFile);
            sheet.DrawHeader(file.fileName(), file.isFile() ? std::optional(file.size()) : std::nullopt, video, aspect,
                             duration);
            // The file is written only once the whole sheet is drawn, so a failed step leaves no
            // partial picture on disk.
            failure = WriteImageFile(path, sheet.Dib());
        }
        // Wherever it ended, the file goes back to where it was.
        SeekTo(position);
        QApplication::restoreOverrideCursor();
    }
    // StepOneFrame has already taken these events from the graph, so the window is notified again.
    // The call is queued and runs from the event loop, at the earliest while the message box below
    // is open.
    if (!session->heldEvents.empty())
        QMetaObject::invokeMethod(
            this, [this] { OnGraphNotify(); }, Qt::QueuedConnection);
    if (!failure.isEmpty()) {
        QMessageBox::warning(this, "Melodra", failure);
        return;
    }
    ShowSavedStatus(path);
}

// Acts on a picture that the source captured and queued to this window. By the time it arrives
// another film may be open, so a capture whose file is not the current one is dropped, as is one
// without pixels.
void CMainFrame::OnSourceCaptured(const SourceCapture& capture)
{
    if (!IsLoaded() || capture.file != m_lastFile || capture.frame.pixels.empty())
        return;
    CPlayerPlaylistBar* playlist = PlaylistBar();
    // A view into the capture's pixels, without a copy, so it is valid only during this call.
    const ConstFrame frame = ConstFrame::Packed(capture.frame.pixels.data(), capture.frame.size);
    switch (capture.reason) {
    case CaptureReason::MarkPoint:
        if (playlist) {
            // The row shows the film's name; its time column shows where the mark starts.
            PlaylistService& service = playlist->Service();
            // The mark is the file with its position in units of 100 ns: one minute into film.mp4
            // gives "film.mp4#600000000".
            const QString marked = capture.file + u'#' + QString::number(GetPosition());
            service.Append({marked}, false);
            CPlaylist& items = service.Playlist();
            // The last row is checked before it is labelled, because it need not be the new mark
            // if nothing was appended; a row that already has a label keeps it.
            if (const CPlaylist::Pos last = items.GetTailPosition();
                !items.IsNull(last) && last->fileNames.value(0) == marked && last->label.isEmpty()) {
                last->label = PlaylistFileTitle(capture.file);
                service.UpdateLabels();
                service.SavePlaylist();
            }
        }
        return;
    case CaptureReason::UpdateThumbnail:
        // An explicit request replaces the cached thumbnail and reports a failure, unlike the
        // unrequested capture below.
        if (!SaveThumbnailToCache(frame, capture.file)) {
            ShowStatusMessage(Tr(kThumbnailNotSavedText), kStatusNoteMs);
            return;
        }
        break;
    case CaptureReason::None:
        // An unrequested capture only fills a gap: it stops quietly if the file has no cache path,
        // already has a thumbnail, or cannot be saved.
        if (const QString cached = FindThumbnailCachePath(capture.file);
            cached.isEmpty() || QFileInfo::exists(cached) || !SaveThumbnailToCache(frame, capture.file))
            return;
        break;
    }
    // Reached only after a new thumbnail was stored, so the playlist does not reload for nothing.
    if (playlist)
        playlist->ThumbnailChanged(capture.file);
}
