/*
 * Works out where the picture lies and moves whatever shows it there. PlaceVideoWindow takes the
 * picture's shape, from the media or from the camera's configured size, lets PlacePicture turn it
 * into a rectangle by frame mode, zoom and pan, and hands the result to the presenters, the video
 * window and the pane. The commands work on the settings and on the shared zoom and position
 * members, and placing reads both afresh. Zoom 1 and position 0.5 on both axes stand for the
 * plain, centred picture.
 */
#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/dialogs/PnSPresetsDlg.h"
#include "apps/orvid/frame/ChildViewPlayer.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/SourcePresenter.h"
#include "apps/orvid/frame/VideoPlacement.h"
#include "content/ProductContext.h"
#include "platform/stock/video/VideoInterfaces.h"
#include "settings/Settings.h"

#include <QScreen>

#include <cmath>

namespace {

// A width to height ratio in whole numbers, so 2.35 is held as 235 by 100. The pair 0 by 0 means
// no override, since ShapeForShowing applies one only when both numbers are above 0.
struct AspectRatio {
    int x, y;
};
/// The overrides by command, from 850; the routed range is longer, but has only these.
constexpr AspectRatio kAspectRatios[] = {{0, 0}, {4, 3}, {5, 4}, {16, 9}, {235, 100}, {185, 100}};

// The step commands test these bounds before a step, while a preset's zoom is clamped to them.
constexpr double kMaxZoom = 3;
constexpr double kMinZoom = 0.2;
// Growing multiplies by this factor and shrinking divides by it, so one step each way comes back
// to the same zoom apart from rounding.
constexpr double kZoomStep = 1.02;
// At zoom 1 it takes 100 steps from the centre to a side (0.5 / 0.005); at zoom 2 each step is
// 0.01 and 50 are enough.
constexpr double kPanStep = 0.005;

// One step of the pan-and-scan commands: a zoom within its bounds, a position (0 at the left or top, 1 at the other
// side) by a distance that grows with the zoom.
void GrowZoom(double& zoom)
{
    if (zoom < kMaxZoom)
        zoom *= kZoomStep;
}

void ShrinkZoom(double& zoom)
{
    if (zoom > kMinZoom)
        zoom /= kZoomStep;
}

void PanBack(double& position, double zoom)
{
    if (position > 0)
        position = std::max(0.0, position - kPanStep * zoom);
}

void PanForward(double& position, double zoom)
{
    if (position < 1)
        position = std::min(1.0, position + kPanStep * zoom);
}

/// An empty rectangle is the null one.
QRect Normalised(const QRect& rect)
{
    // QRect counts a zero or negative width or height as empty, so a rectangle 0 wide and 20 high
    // becomes QRect(). PlaceVideoWindow's isNull test depends on this.
    return rect.isEmpty() ? QRect() : rect;
}

} // namespace

/// Where the picture lies for a picture of size `video` in an area `window`.
QRect PlacePicture(QSize video, QRect window, VideoFrameMode mode, double zoomX, double zoomY, double panX, double panY)
{
    QSize base;
    switch (mode) {
    case VideoFrameMode::Half:
        base = QSize(video.width() / 2, video.height() / 2);
        break;
    case VideoFrameMode::Normal:
        base = video;
        break;
    case VideoFrameMode::Double:
        base = video * 2;
        break;
    default:
        // Any other mode starts from the window's size, which by itself stretches the picture over
        // the whole area. The two Touch modes then correct the shape below.
        base = window.size();
        break;
    }
    int w = base.width();
    int h = base.height();
    if ((mode == VideoFrameMode::TouchInside || mode == VideoFrameMode::TouchOutside) && video.height() > 0 &&
        video.width() > 0) {
        // The full height is tried first and the width derived from it. A 1920 by 1080 picture in
        // an 800 by 600 window gives 1067 by 600. TouchInside finds that too wide and takes 800 by
        // 450, with bars above and below; TouchOutside keeps 1067 by 600 and lets the sides run
        // out of the window. The test for a positive picture size keeps both divisions from
        // dividing by zero.
        h = base.height();
        w = MulDivRounded(h, video.width(), video.height());
        if ((mode == VideoFrameMode::TouchInside && w > base.width()) ||
            (mode == VideoFrameMode::TouchOutside && w < base.width())) {
            w = base.width();
            h = MulDivRounded(w, video.height(), video.width());
        }
    }
    const int cx = int(std::trunc(zoomX * w));
    const int cy = int(std::trunc(zoomY * h));
    // Position 0.5 centres the picture, as the formula then comes to half of the window's width
    // less the picture's. With a window 800 wide and a picture 1067 wide it is 0.5 * (2400 - 1067)
    // - 800 = -133.5, cut to -133. At position 0 the left edge lies one window width left of the
    // window, and at 1 the right edge lies one window width beyond its right side, so the picture
    // can be moved wholly out of view.
    const int left = int(std::trunc(panX * (3 * window.width() - zoomX * w) - window.width()));
    const int top = int(std::trunc(panY * (3 * window.height() - zoomY * h) - window.height()));
    return {left, top, cx, cy};
}

// Asks a single source for the size, in the order presenter, video presenter, basic video. The
// later corrections (the disc's shape, the override, the monitor) change the width and keep the
// height, each working on the result of the one before. With no source the size stays empty and 0
// by 0 comes back.
QSize CMainFrame::GetVideoSize() const
{
    const auto session = Session();
    if (!session)
        return {0, 0};
    const AppSettings& settings = CurrentSettings();
    QSize size;
    if (session->presenter)
        size = session->presenter->GetVideoSize(settings.KeepAspectRatio);
    else if (session->videoPresenter)
        size = session->videoPresenter->GetVideoSize(settings.KeepAspectRatio);
    else if (session->basicVideo) {
        // The preferred aspect ratio is a shape, such as 4 by 3, not a size: it gives the width for the height.
        size = session->basicVideo->GetVideoSize().ValueOr(QSize());
        const QSize ratio = session->basicVideo->GetPreferredAspectRatio().ValueOr(QSize());
        // With a picture of 720 by 576 and a preferred ratio of 16 by 9, the width becomes 576 *
        // 16 / 9 = 1024. A ratio with a zero in it is passed over, which also avoids dividing by
        // zero.
        if (settings.KeepAspectRatio && !size.isEmpty() && ratio.width() > 0 && ratio.height() > 0)
            size.setWidth(MulDivRounded(size.height(), ratio.width(), ratio.height()));
    }
    // A disc states the shape of its pictures.
    if (g_playbackMode == PlaybackMode::Dvd && settings.KeepAspectRatio && !size.isEmpty())
        if (const std::optional<QSize> ratio = m_disc->AspectRatio())
            size.setWidth(MulDivRounded(size.height(), ratio->width(), ratio->height()));
    return ShapeForShowing(size);
}

// Shared by GetVideoSize and by the mixer's path in PlaceVideoWindow, so a change here reshapes
// films and the camera's mix alike.
QSize CMainFrame::ShapeForShowing(QSize size) const
{
    if (size.isEmpty())
        return {0, 0};
    const AppSettings& settings = CurrentSettings();
    // The override replaces the ratio that is kept; without keeping one the picture has its own size.
    if (settings.KeepAspectRatio && settings.AspectRatioX > 0 && settings.AspectRatioY > 0)
        size.setWidth(MulDivRounded(size.height(), settings.AspectRatioX, settings.AspectRatioY));
    // A desktop whose pixels are not square on the monitor stretches the picture; this undoes that.
    if (const QScreen* screen = this->screen(); settings.CompMonDeskARDiff && screen) {
        const QSizeF monitor = screen->physicalSize();
        const QSize desktop = screen->size();
        // A screen that reports no physical size gets no correction, because these numbers are
        // used as divisors below.
        if (monitor.width() > 0 && monitor.height() > 0 && desktop.width() > 0 && desktop.height() > 0) {
            // The width of one desktop pixel divided by its height. A 1920 by 1080 desktop on a
            // monitor of 520 by 325 mm gives 0.2708 / 0.3009 = 0.9: pixels narrower than they are
            // high, so a picture 1920 wide is widened to 2133 to look right.
            const double pixelShape = (monitor.width() / desktop.width()) / (monitor.height() / desktop.height());
            size.setWidth(int(std::lround(size.width() / pixelShape)));
        }
    }
    return size;
}

// PlacePicture reads just the width and height of this area, so a picture's position is counted
// from the area's own corner.
QRect CMainFrame::VideoAreaRect() const
{
    if (IsFullscreenWindowActive())
        return m_pFullscreenWnd->rect();
    return m_wndView->PlayerVideo().rect();
}

// Reads the play state, settings, zoom and position anew on each call, so callers change those
// first and call this afterwards. Play, pause and stop call it too, because whether there is a
// picture rectangle at all depends on the play state.
void CMainFrame::PlaceVideoWindow(bool showStatus)
{
    if (!m_wndView)
        return;
    const auto session = Session();
    // With nothing loaded, or with the window hidden, the karaoke preview may take the pane. If it
    // does not, the pane's video rectangle is cleared.
    if (m_iMediaLoadState != LoadState::Loaded || !session || !isVisible()) {
        if (!PlaceKaraokePreview())
            m_wndView->SetVideoRect({});
        return;
    }
    const QRect window = VideoAreaRect();
    QRect video;
    const MediaState state = PlayState();
    // Through the mixer the picture is the mix, which always has the camera's size; audio shows the background. The
    // mix is shaped as a film's own picture is: by the ratio kept and its override.
    const bool throughMixer = session->sessionSource != 0 || (m_previewRenderer && m_fAudioOnly);
    // In any other state the video rectangle stays empty, and the null rectangle sent on below
    // takes the picture's place away.
    if (state == MediaState::Paused || state == MediaState::Running) {
        const VCamConfig& camera = Product().CameraConfig;
        const QSize size = throughMixer ? ShapeForShowing(QSize(camera.width, camera.height)) : GetVideoSize();
        if (!size.isEmpty())
            video = PlacePicture(size, window, CurrentSettings().DefaultVideoFrame, m_zoomX, m_zoomY, m_posX, m_posY);
    }
    const QRect normalWindow = Normalised(window);
    const QRect normalVideo = Normalised(video);

    if (session->presenter) {
        session->presenter->SetPosition(normalWindow, normalVideo);
    }
    if (session->videoPresenter)
        session->videoPresenter->SetPosition(normalWindow, normalVideo);
    // Through the mixer the window to move belongs to the preview renderer; otherwise it is the
    // session's own. Either may be null, and then just the presenters and the pane are told.
    const auto window_ = throughMixer ? ComQuery<IVideoWindow>(m_previewRenderer) : session->videoWindow;
    if (window_) {
        window_->SetWindowPosition(normalWindow);
        window_->SetDestinationPosition(normalVideo);
        window_->SetVisible(true);
    }
    // The frame modes based on the picture's own size give a rectangle even for an empty window,
    // so the window is tested here as well.
    m_wndView->SetVideoRect(normalWindow.isNull() ? QRect() : normalVideo);

    // The height test guards the division for the ratio in the note; a null rectangle has height
    // 0.
    if (showStatus && normalVideo.height() > 0)
        ShowStatusMessage(QString::asprintf("Pos %.2f %.2f, Zoom %.2f %.2f, AR %.2f", m_posX, m_posY, m_zoomX, m_zoomY,
                                            double(normalVideo.width()) / normalVideo.height()),
                          kStatusNoteMs);
}

void CMainFrame::ApplyZoom()
{
    if (m_iMediaLoadState != LoadState::Loaded)
        return;
    // The window is fitted to the skin only when neither side has a fixed size and the picture is
    // not in the full-screen window. The picture is placed after that, since fitting may change
    // the area it is placed in.
    const QSize fixed = CurrentSettings().FixedWindowSize;
    if (fixed.width() <= 0 && fixed.height() <= 0 && !IsFullscreenWindowActive())
        FitWindowToSkinLayout();
    PlaceVideoWindow(false);
}

void CMainFrame::AddPlacementCommands()
{
    // Both tests are copied into the registered rules and run on each query, so they see the load
    // state of that moment and not the one at registration.
    const auto loaded = [this] { return m_iMediaLoadState == LoadState::Loaded; };
    const auto withVideo = [this] { return m_iMediaLoadState == LoadState::Loaded && !m_fAudioOnly; };
    // The skin fixes the window's size, so every zoom entry fits the window back to it.
    for (const Command zoom : {Command::Zoom50, Command::Zoom100, Command::Zoom200, Command::ZoomAutoFit})
        m_commands.Add(
            zoom, [this] { ApplyZoom(); }, loaded);
    m_commands.Add(
        CommandRange{Command::VideoFrameHalf, Command::VideoFrameOutside},
        [this](int index) {
            // The index within the command range is used directly as the enum's value, here and in
            // the rule that marks the chosen entry. The commands and VideoFrameMode must therefore
            // keep the same order. Picking a frame also drops any zoom and pan.
            CurrentSettings().DefaultVideoFrame = VideoFrameMode(index);
            m_zoomX = m_zoomY = 1;
            m_posX = m_posY = 0.5;
            PlaceVideoWindow(false);
        },
        [withVideo](int index) {
            return CommandState(withVideo()).Chosen(int(CurrentSettings().DefaultVideoFrame) == index);
        });
    m_commands.Add(
        Command::KeepAspectRatio,
        [this] {
            CurrentSettings().KeepAspectRatio = !CurrentSettings().KeepAspectRatio;
            PlaceVideoWindow(false);
        },
        [withVideo] { return CommandState(withVideo()).Checked(CurrentSettings().KeepAspectRatio); });
    m_commands.Add(
        Command::CorrectMonitorDesktopAspectRatio,
        [this] {
            CurrentSettings().CompMonDeskARDiff = !CurrentSettings().CompMonDeskARDiff;
            PlaceVideoWindow(false);
        },
        [withVideo] { return CommandState(withVideo()).Checked(CurrentSettings().CompMonDeskARDiff); });
    m_commands.Add(
        kAspectRatioCommands, [this](int index) { SetAspectRatioOverride(index); },
        [withVideo](int index) {
            const AppSettings& settings = CurrentSettings();
            // The length is tested before the table is read, because the routed range has more
            // commands than the table has entries.
            const bool chosen = index < int(std::size(kAspectRatios)) &&
                                kAspectRatios[index].x == settings.AspectRatioX &&
                                kAspectRatios[index].y == settings.AspectRatioY;
            return CommandState(withVideo()).Chosen(chosen);
        });
    m_commands.Add(Command::NextAspectRatio, [this] {
        const AppSettings& settings = CurrentSettings();
        const auto current = std::ranges::find_if(kAspectRatios, [&](const AspectRatio& ratio) {
            return ratio.x == settings.AspectRatioX && ratio.y == settings.AspectRatioY;
        });
        // Goes to the next entry and wraps at the end: from 185 by 100 at index 5, 6 % 6 gives 0,
        // the entry without an override. A stored ratio that is not in the table also leads to 0.
        // The 6 is the table's length and must change with it.
        const int index = current == std::end(kAspectRatios) ? 0 : int(current - kAspectRatios + 1) % 6;
        SetAspectRatioOverride(index);
    });
    // Registers each id from PanScanReset to PanScanCenter, so these commands must stay
    // consecutive. The lambda takes its own copy of the id.
    for (int id = int(Command::PanScanReset); id <= int(Command::PanScanCenter); ++id)
        m_commands.Add(
            Command(id), [this, id] { PanScan(Command(id)); }, loaded);
    // The rule allows an index equal to the number of presets: that entry, one past the last
    // preset, opens the editor. With three presets, 0 to 2 apply one and 3 opens the dialog.
    m_commands.Add(
        kPanScanPresetCommands, [this](int index) { ApplyPanScanPreset(index); },
        [withVideo](int index) { return CommandState(withVideo() && index <= CurrentSettings().PnSPresets.size()); });
}

void CMainFrame::SetAspectRatioOverride(int index)
{
    // The routed range is longer than the table; its other commands do nothing.
    if (index < 0 || index >= int(std::size(kAspectRatios)))
        return;
    AppSettings& settings = CurrentSettings();
    // The pair is stored even while the ratio is not being kept, but ShapeForShowing ignores it
    // until KeepAspectRatio is on.
    settings.AspectRatioX = kAspectRatios[index].x;
    settings.AspectRatioY = kAspectRatios[index].y;
    ShowStatusMessage(settings.AspectRatioX && settings.AspectRatioY
                          ? Tr(kAspectRatioStatusText).arg(settings.AspectRatioX).arg(settings.AspectRatioY)
                          : Tr(kAspectRatioDefaultStatusText),
                      kStatusNoteMs);
    PlaceVideoWindow(false);
}

// Changes the shared zoom and position and then places the picture with a status note that shows
// the new values.
void CMainFrame::PanScan(Command command)
{
    switch (command) {
    case Command::PanScanReset:
        m_zoomX = m_zoomY = 1;
        m_posX = m_posY = 0.5;
        break;
    case Command::PanScanIncreaseSize:
        GrowZoom(m_zoomX);
        GrowZoom(m_zoomY);
        break;
    case Command::PanScanDecreaseSize:
        ShrinkZoom(m_zoomX);
        ShrinkZoom(m_zoomY);
        break;
    case Command::PanScanIncreaseWidth:
        GrowZoom(m_zoomX);
        break;
    case Command::PanScanDecreaseWidth:
        ShrinkZoom(m_zoomX);
        break;
    case Command::PanScanIncreaseHeight:
        GrowZoom(m_zoomY);
        break;
    case Command::PanScanDecreaseHeight:
        ShrinkZoom(m_zoomY);
        break;
    case Command::PanScanMoveLeft:
        PanBack(m_posX, m_zoomX);
        break;
    case Command::PanScanMoveRight:
        PanForward(m_posX, m_zoomX);
        break;
    case Command::PanScanMoveUp:
        PanBack(m_posY, m_zoomY);
        break;
    case Command::PanScanMoveDown:
        PanForward(m_posY, m_zoomY);
        break;
    // In the diagonal moves each axis steps by its own zoom. With zoom 2 across and 1 down, one
    // command moves 0.01 across and 0.005 down.
    case Command::PanScanMoveUpLeft:
        PanBack(m_posX, m_zoomX);
        PanBack(m_posY, m_zoomY);
        break;
    case Command::PanScanMoveUpRight:
        PanForward(m_posX, m_zoomX);
        PanBack(m_posY, m_zoomY);
        break;
    case Command::PanScanMoveDownLeft:
        PanBack(m_posX, m_zoomX);
        PanForward(m_posY, m_zoomY);
        break;
    case Command::PanScanMoveDownRight:
        PanForward(m_posX, m_zoomX);
        PanForward(m_posY, m_zoomY);
        break;
    case Command::PanScanCenter:
        m_posX = m_posY = 0.5;
        break;
    default:
        // An unknown command leaves without placing the picture or showing a note.
        return;
    }
    PlaceVideoWindow(true);
}

void CMainFrame::ApplyPanScanPreset(int index)
{
    if (m_iMediaLoadState != LoadState::Loaded)
        return;
    const QStringList& presets = CurrentSettings().PnSPresets;
    // The entry after the last preset edits the list and leaves the picture where it is. The
    // settings take the dialog's list only when it is accepted.
    if (index == presets.size()) {
        CPnSPresetsDlg dialog(this);
        dialog.SetPresets(presets);
        if (dialog.exec() == QDialog::Accepted) {
            CurrentSettings().PnSPresets = dialog.Presets();
            CurrentSettings().UpdateData(true);
        }
        return;
    }
    if (index < 0 || index > presets.size() - 1)
        return;
    m_posX = m_posY = 0.5;
    m_zoomX = m_zoomY = 1;
    // A preset is text split at commas. Field 0 is not read here; fields 1 to 4 are position
    // across, position down, zoom across and zoom down. "A,0.5,0.5,1.2,1.2" gives a centred
    // picture at zoom 1.2. A field that is not a number keeps the value set just above, 0.5 or 1.
    const QStringList fields = presets[index].split(',');
    double* values[] = {&m_posX, &m_posY, &m_zoomX, &m_zoomY};
    for (int i = 1; i < std::min<int>(fields.size(), 5); ++i) {
        bool ok = false;
        const double value = fields[i].trimmed().toDouble(&ok);
        if (ok)
            *values[i - 1] = value;
    }
    if (fields.size() != 5)
        return;
    // The text can hold any number, so the values are brought into range before placing: a
    // position of -1 becomes 0 and a zoom of 10 becomes 3.
    m_posX = std::clamp(m_posX, 0.0, 1.0);
    m_posY = std::clamp(m_posY, 0.0, 1.0);
    m_zoomX = std::clamp(m_zoomX, kMinZoom, kMaxZoom);
    m_zoomY = std::clamp(m_zoomY, kMinZoom, kMaxZoom);
    PlaceVideoWindow(true);
}
