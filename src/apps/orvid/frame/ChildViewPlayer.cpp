/*
 * Shows the live preview inside a skinned frame and connects the preview's commands to what they
 * act on. The registration functions give the router its handlers and state queries; the frame's
 * tool bar sends its clicks through that router and takes its buttons' states from it. The picture
 * pane holds the renderer and video window and opens or closes them together with the multigraph
 * session. The frame places the pane, paints border and banner around it and passes the picture's
 * mouse events on to the main window. Sizes follow from the metrics and the player strip, so a
 * change to either goes through Relayout().
 */
#include "apps/orvid/frame/ChildViewPlayer.h"

#include "apps/orvid/app/AppHelpers.h"
#include "content/ProductContext.h"
#include "effects/DrawnIcons.h"
#include "effects/EffectApplyQueue.h"
#include "effects/RecordPane.h"
#include "effects/RightToolbar.h"
#include "effects/TaskView.h"
#include "platform/graph/ClassIds.h"
#include "platform/stock/video/VideoRenderer.h"
#include "platform/ui/CommandRouter.h"
#include "preview/Preview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBannerIconSize = 24;

/// Nine parts: the corners as they are, the edges stretched along one axis, the middle both ways. `zone` is the part
/// of the image that stretches both ways.
void DrawNinePart(QPainter& painter, const QImage& image, QRect target, QRect zone)
{
    // A zone that is empty or reaches outside the image is replaced by the middle third: an image
    // 30 pixels wide stretches its columns 10 to 19.
    if (!zone.isValid() || !image.rect().contains(zone))
        zone = image.rect().adjusted(image.width() / 3, image.height() / 3, -image.width() / 3, -image.height() / 3);
    // Corners keep their own size until the target is too small for two of them; half the target
    // is then the limit, so that opposite corners do not overlap. A corner 20 wide in a target 30
    // wide is drawn 15 wide.
    const int left = std::min(zone.left(), target.width() / 2);
    const int top = std::min(zone.top(), target.height() / 2);
    const int right = std::min(image.width() - 1 - zone.right(), target.width() / 2);
    const int bottom = std::min(image.height() - 1 - zone.bottom(), target.height() / 2);
    // Four cut positions per axis bound three pieces, each running up to but not including the
    // next cut. QRect's right and bottom are inclusive, hence the + 1 here and the - 1 below. With
    // an image 30 wide and a zone of 10 to 19 the cuts are 0, 10, 20 and 30.
    const int sx[] = {0, zone.left(), zone.right() + 1, image.width()};
    const int sy[] = {0, zone.top(), zone.bottom() + 1, image.height()};
    const int dx[] = {target.left(), target.left() + left, target.right() + 1 - right, target.right() + 1};
    const int dy[] = {target.top(), target.top() + top, target.bottom() + 1 - bottom, target.bottom() + 1};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const QRect from(QPoint(sx[column], sy[row]), QPoint(sx[column + 1] - 1, sy[row + 1] - 1));
            const QRect to(QPoint(dx[column], dy[row]), QPoint(dx[column + 1] - 1, dy[row + 1] - 1));
            // A piece may be empty, as when the zone touches the image's edge or the corners fill
            // the target.
            if (from.isValid() && to.isValid())
                painter.drawImage(to, image, from);
        }
}

const QColor kGlyphLine{0xd0, 0xd4, 0xdc};
const QColor kGlyphAccent{0x8b, 0x5c, 0xf6};

/// A magnifier with a plus, a minus, or "1:1" beside it.
QIcon SizeIcon(int step)
{
    return DrawnIcon([step](QPainter& painter) {
        painter.setPen(QPen(kGlyphLine, 2.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(QRectF(4, 4, 18, 18));
        painter.drawLine(QPointF(19, 19), QPointF(27, 27));
        painter.setPen(QPen(kGlyphAccent, 2.6, Qt::SolidLine, Qt::RoundCap));
        // Zero draws its text inside the lens and returns before the bars. Otherwise one bar makes
        // the minus, and a positive step adds the upright that turns it into a plus.
        if (step == 0) {
            QFont font = painter.font();
            font.setPixelSize(10);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(QRectF(4, 4, 18, 18), Qt::AlignCenter, QStringLiteral("1:1"));
            return;
        }
        painter.drawLine(QPointF(8, 13), QPointF(18, 13));
        if (step > 0)
            painter.drawLine(QPointF(13, 8), QPointF(13, 18));
    });
}

/// A camera with two pause bars: the virtual camera held still.
QIcon PauseCameraIcon()
{
    return DrawnIcon([](QPainter& painter) {
        painter.setPen(QPen(kGlyphLine, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawRoundedRect(QRectF(3, 9, 18, 15), 3, 3);
        painter.drawPolygon(QPolygonF{{21, 14}, {29, 10}, {29, 23}, {21, 19}});
        painter.setPen(QPen(kGlyphAccent, 2.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(10, 13), QPointF(10, 20));
        painter.drawLine(QPointF(14, 13), QPointF(14, 20));
    });
}

/// The bar's glyphs are light on its dark ground, where the toolkit's disabled look, a paler glyph, reads as enabled: a
/// disabled button fades its glyph into the bar instead.
QIcon DimmedWhenDisabled(QIcon icon)
{
    constexpr QSize kGlyphSize{32, 32};
    constexpr double kDisabledOpacity = 0.35;
    const QPixmap normal = icon.pixmap(kGlyphSize);
    QPixmap dimmed(normal.size());
    dimmed.fill(Qt::transparent);
    QPainter painter(&dimmed);
    painter.setOpacity(kDisabledOpacity);
    painter.drawPixmap(0, 0, normal);
    // The painter has to finish with the pixmap before the icon takes it.
    painter.end();
    icon.addPixmap(dimmed, QIcon::Disabled);
    return icon;
}

QIcon PreviewGlyph(Command command)
{
    switch (command) {
    case Command::PreviewEnlarge:
        return SizeIcon(1);
    case Command::PreviewDecrease:
        return SizeIcon(-1);
    case Command::PreviewNormalSize:
        return SizeIcon(0);
    case Command::PreviewPhoto:
        return PanelIcon(PanelGlyph::Photo);
    case Command::PreviewRecordStart:
        return PanelIcon(PanelGlyph::Record);
    case Command::PreviewRecordPause:
        return PanelIcon(PanelGlyph::Pause);
    case Command::PreviewRecordStop:
        return PanelIcon(PanelGlyph::Stop);
    case Command::PreviewCancelEffect:
        return PanelIcon(PanelGlyph::Empty);
    case Command::PreviewCancel3D:
    case Command::PreviewCancelCapture:
    case Command::PreviewCancelPip:
        return PanelIcon(PanelGlyph::Remove);
    default:
        // PreviewPauseCamera arrives here, and so would a new command without a case of its own.
        return PauseCameraIcon();
    }
}

QIcon PreviewIcon(Command command)
{
    return DimmedWhenDisabled(PreviewGlyph(command));
}

int RevealPeriodMs()
{
    // At 30 frames a second the period is 33 ms. The lower limits keep a rate of 0 from dividing
    // by zero, which then gives 1000 ms, and a rate above 1000 from giving a period of 0.
    const int rate = std::max(1, int(Product().CameraConfig.frameRate));
    return std::max(1, 1000 / rate);
}

} // namespace

void RegisterPreviewCommands(CommandRouter& router, std::function<bool()> isMediaLoaded)
{
    // The handlers keep this reference, so the product's effect selection has to outlive the
    // router's use of them.
    EffectSelection& effects = Product().Effects;
    auto loaded = [isMediaLoaded = std::move(isMediaLoaded)] { return CommandState(isMediaLoaded()); };
    router.Add(
        Command::PreviewEnlarge, [&effects] { effects.zoom = StepPreviewScale(effects.zoom, 1); }, loaded);
    router.Add(
        Command::PreviewDecrease, [&effects] { effects.zoom = StepPreviewScale(effects.zoom, -1); }, loaded);
    router.Add(
        Command::PreviewNormalSize, [&effects] { effects.zoom = StepPreviewScale(effects.zoom, 0); }, loaded);
    // Unlike the zoom commands this one does not depend on loaded media. It shows as checked
    // whenever the graph is not running, so a stopped graph looks the same as a paused one.
    router.Add(
        Command::PreviewPauseCamera, [] { TogglePauseVcamGraph(); },
        [] { return CommandState().Checked(GetVcamGraphState() != FilterState::Running); });
}

void RegisterPreviewEffectCommands(CommandRouter& router, std::function<mdrToolRightbar*()> rightBar)
{
    // The right bar is looked up at each click, as it may not exist; the command then does
    // nothing. Whether it is enabled depends on the number of applied effects alone.
    router.Add(
        Command::PreviewCancelEffect,
        [rightBar] {
            if (mdrToolRightbar* bar = rightBar())
                bar->TaskView().EffectLocalPanel().Lists().CancelAll();
        },
        [] { return GetAppliedEffectCount() != 0; });
}

void RegisterPreviewRecordCommands(CommandRouter& router, std::function<mdrToolRightbar*()> rightBar)
{
    // The record pane, in front, so that the user sees what the command does.
    const auto pane = [rightBar]() -> myToolRightClientRecord* {
        mdrToolRightbar* bar = rightBar();
        if (!bar)
            return nullptr;
        bar->SwitchPanel(mdrToolRightbar::kTaskList);
        bar->TaskView().SelectTask(myToolRightClientRecord::kTaskId);
        return &bar->TaskView().RecordPane();
    };
    // Record, Pause and the photo wait for the pane's click, and one pressed while a click plays would be lost: they
    // are disabled meanwhile, as on the pane's own tool bar. Stop ends the recording at once.
    const auto awaitsClick = [rightBar] {
        mdrToolRightbar* bar = rightBar();
        const myToolRightClientRecord* record = bar ? bar->TaskView().BuiltRecordPane() : nullptr;
        return record && record->AwaitsClick();
    };
    router.Add(
        Command::PreviewPhoto,
        [pane] {
            // The photo alone has a way round a missing right bar: the request is left in the
            // preview's shared state. The recording commands below do nothing in that case.
            if (myToolRightClientRecord* record = pane())
                record->OnRecordPhoto();
            else
                Product().Preview.request = PreviewRequest::Photo;
        },
        [awaitsClick] { return CommandState(!awaitsClick()); });
    // The same states as the pane's own Record, Pause and Stop buttons.
    const auto state = [awaitsClick](RecordCommand command) {
        return [command, awaitsClick] {
            const RecordingState& recording = Product().Recording.preview.state;
            const bool waits = command != RecordCommand::Stop && awaitsClick();
            return CommandState(recording.IsEnabled(command) && !waits).Checked(recording.IsChecked(command));
        };
    };
    router.Add(
        Command::PreviewRecordStart,
        [pane] {
            if (myToolRightClientRecord* record = pane())
                record->OnRecordRecord();
        },
        state(RecordCommand::Record));
    router.Add(
        Command::PreviewRecordPause,
        [pane] {
            if (myToolRightClientRecord* record = pane())
                record->OnRecordPause();
        },
        state(RecordCommand::Pause));
    router.Add(
        Command::PreviewRecordStop,
        [pane] {
            if (myToolRightClientRecord* record = pane())
                record->OnRecordStop();
        },
        state(RecordCommand::Stop));
}

// Steps are 0.05 of the original size, not of the current one, and step 0 goes back to 1. A scale
// of 1 with step 1 gives 1.05; the limits 0.1 and 10 hold at both ends, so 0.1 with step -1 stays
// 0.1.
float StepPreviewScale(float scale, int step)
{
    if (step == 0)
        return 1.0f;
    return float(std::clamp(double(scale) + 0.05 * step, 0.1, 10.0));
}

// The picture pane.

CChildViewPlayerVideo::CChildViewPlayerVideo(QWidget* parent) : QWidget(parent)
{
    // The pane covers the middle of the frame, yet mouse events go to the frame under it, where
    // ForwardMouse() tests for the picture's area.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("previewPicture"));
    resize(160, 120);
}

CChildViewPlayerVideo::~CChildViewPlayerVideo()
{
    // The video window has this widget as its owner and must be detached while the widget still
    // exists.
    ClosePreview();
}

// Returns true at once when a preview is already open. The members are set only after every step
// has succeeded, so a non-null m_renderer means an open session, and ClosePreview() relies on
// that.
bool CChildViewPlayerVideo::StartPreview(PreviewFrameHandler processFrame)
{
    if (m_renderer)
        return true;
    // Assumed to fail until the end, so that each early return leaves the notice of paintEvent()
    // on show.
    m_failed = true;
    update();
    // A session that failed to start, or whose preview graph failed, is closed again: films would otherwise be
    // mixed into a picture that nothing shows, and the background would go on decoding.
    if (const HRESULT opened = OpenMultigraphSession(IdlePicture::Left); Failed(opened)) {
        // This one result leaves the session as it was; any other failure closes it.
        if (opened != VFW_E_WRONG_STATE)
            CloseMultigraphSession();
        return false;
    }
    const auto renderer = MakeCom<CVideoRenderer>(CLSID_VideoRenderer);
    const auto window = ComQuery<IVideoWindow>(renderer.Get());
    // Hidden until the frame places the mix, which it does only while something plays.
    if (window) {
        window->SetOwner(this);
        window->SetVisible(false);
    }
    if (Failed(::BuildPreviewGraph(*renderer, std::move(processFrame)))) {
        if (window)
            window->SetOwner(nullptr);
        CloseMultigraphSession();
        return false;
    }
    m_renderer = renderer;
    m_videoWindow = window;
    m_failed = false;
    return true;
}

void CChildViewPlayerVideo::ClosePreview()
{
    if (!m_renderer)
        return;
    // The session is closed while the renderer and its window are still held; the window then
    // loses its owner, and the references go last.
    CloseMultigraphSession();
    if (m_videoWindow)
        m_videoWindow->SetOwner(nullptr);
    m_videoWindow = nullptr;
    m_renderer = nullptr;
}

void CChildViewPlayerVideo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Q_EMIT Resized();
}

void CChildViewPlayerVideo::paintEvent(QPaintEvent*)
{
    // With a working preview nothing is painted here, so the notice appears only after a failed
    // start.
    if (!m_failed)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(kNoPreviewColour));
    painter.setPen(Qt::black);
    painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, Tr(kNoPreviewText));
}

// The frame around it.

CChildViewPlayer::CChildViewPlayer(PreviewHost host, QWidget* parent) : QWidget(parent), m_host(std::move(host))
{
    // Without tracking, moves would arrive only while a button is held, and neither the banner's
    // hover nor the tool bar would follow the cursor.
    setMouseTracking(true);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("previewToolBar"));
    m_toolBar->setIconSize({16, 15});
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setStyleSheet(QStringLiteral(
        "QToolBar { background: rgba(20, 21, 28, 230); border: 1px solid #34374a; border-radius: 4px; padding: 1px; }"
        "QToolBar::separator { background: #34374a; width: 1px; margin: 3px 4px; }"
        "QToolButton { border: none; border-radius: 3px; padding: 2px; }"
        "QToolButton:hover { background: rgba(139, 92, 246, 90); }"
        "QToolButton:pressed, QToolButton:checked { background: rgba(139, 92, 246, 150); }"));
    m_toolBar->hide();
    BuildToolBar();
    // Created after the tool bar, the picture lies above it among the siblings;
    // UpdateToolBarVisibility() therefore raises the bar when it shows it.
    m_picture = new CChildViewPlayerVideo(this);
    m_picture->show();
    m_texts.Set([this] { SetBannerText(Tr(kPreviewBannerText).arg(0).arg(Tr(kPreviewSloganText))); });
    // Where a click on the banner leads is the user's choice; without one the banner is only text.
    SetBannerLink(Product().Settings.ReadString(kSettingsSection, "PreviewBannerLink"));
}

CChildViewPlayer::~CChildViewPlayer()
{
    if (m_revealTimer)
        killTimer(m_revealTimer);
}

void CChildViewPlayer::BuildToolBar()
{
    CommandRouter* router = m_host.commands;
    // Without a router the bar stays empty, and UpdateToolBarVisibility() leaves it hidden.
    if (!router)
        return;
    const std::pair<Command, UiString> buttons[] = {
        {Command::PreviewEnlarge, kPreviewEnlargeText},
        {Command::PreviewDecrease, kPreviewDecreaseText},
        {Command::PreviewNormalSize, kPreviewNormalSizeText},
        {Command::None, {}},
        {Command::PreviewPhoto, kPreviewPhotoText},
        {Command::None, {}},
        {Command::PreviewRecordStart, kPreviewRecordText},
        {Command::PreviewRecordPause, kPreviewRecPauseText},
        {Command::PreviewRecordStop, kPreviewStopText},
        {Command::None, {}},
        {Command::PreviewCancelEffect, kPreviewCancelEffectText},
        {Command::PreviewCancel3D, kPreviewCancel3DText},
        {Command::PreviewCancelCapture, kPreviewCancelCaptureText},
        {Command::PreviewCancelPip, kPreviewCancelPipText},
        {Command::None, {}},
        {Command::PreviewPauseCamera, kPreviewPauseCameraText},
    };
    for (const auto& [command, text] : buttons) {
        // Command::None in the table stands for a separator.
        if (command == Command::None) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = m_toolBar->addAction(PreviewIcon(command), QString());
        m_texts.Set(*action, &QAction::setText, text);
        m_texts.Set(*action, &QAction::setToolTip, text);
        action->setCheckable(command == Command::PreviewPauseCamera || command == Command::PreviewRecordPause);
        // The click handler and the watch below keep the router's plain pointer, so the router
        // must outlive their use.
        connect(action, &QAction::triggered, this, [router, command] { router->Send(command); });
        router->Watch(*m_toolBar->widgetForAction(action), [router, command] { return router->StateOf(command); });
    }
}

void CChildViewPlayer::SetMetrics(PreviewMetrics metrics)
{
    m_metrics = std::move(metrics);
    Relayout();
    update();
}

void CChildViewPlayer::SetBannerText(QString text)
{
    m_bannerText = std::move(text);
    // A new text starts its reveal from the first row; the old timer is stopped first, or two
    // would advance the same step.
    if (m_revealTimer)
        killTimer(m_revealTimer);
    m_revealTimer = startTimer(RevealPeriodMs());
    m_revealStep = 1;
}

void CChildViewPlayer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_revealTimer)
        return QWidget::timerEvent(event);
    update(BannerTextRect());
    // The repaint is only scheduled here and runs after the step has advanced. With a font 16 high
    // the step goes from 1 to 17 in 16 ticks, is then reset to 0, and the pending repaint draws
    // the whole text.
    ++m_revealStep;
    if (m_revealStep > fontMetrics().height()) {
        killTimer(m_revealTimer);
        m_revealTimer = 0;
        m_revealStep = 0;
    }
}

void CChildViewPlayer::Relayout()
{
    // The picture has the skin's size at the skin's window size, inside the border; a larger window, maximised or
    // full screen, gives it the room the border leaves.
    const QRect above(0, 0, width(), std::max(0, height() - PlayerStrip().height()));
    const QRect inside = above.adjusted(m_metrics.border.width(), m_metrics.border.height(), -m_metrics.border.width(),
                                        -m_metrics.border.height());
    // Takes the larger of the two sizes, then limits it to the room above the strip. With a border
    // of 10 by 20 and room of 620 by 440, the inside is 600 by 400; a skin size of 640 by 480 wins
    // over it and is cut back to 620 by 440.
    const QSize preview = inside.size().expandedTo(m_metrics.previewSize).boundedTo(above.size());
    m_picture->setGeometry(QRect(QPoint(above.left() + (above.width() - preview.width()) / 2,
                                        above.top() + (above.height() - preview.height()) / 2),
                                 preview));
    const QSize bar = m_toolBar->sizeHint();
    m_toolBar->setGeometry(above.center().x() - bar.width() / 2, above.bottom() + 1 - bar.height(), bar.width(),
                           bar.height());
    // The host may have no callback, or the callback no bar. Qt hides a widget whose parent
    // changes, so the visibility has to be set after setParent().
    if (QWidget* playerBar = m_host.embeddedPlayerBar ? m_host.embeddedPlayerBar() : nullptr) {
        if (playerBar->parentWidget() != this)
            playerBar->setParent(this);
        playerBar->setGeometry(PlayerStrip());
        playerBar->setVisible(m_stripShown);
        playerBar->raise();
    }
}

void CChildViewPlayer::SetPlayerStripShown(bool shown)
{
    if (shown == m_stripShown)
        return;
    m_stripShown = shown;
    Relayout();
    update();
}

QRect CChildViewPlayer::PlayerStrip() const
{
    // A hidden strip has height 0, so the layout, painting and hit tests can subtract it without
    // asking whether it shows.
    const int strip = m_stripShown ? m_metrics.playerStripHeight : 0;
    return QRect(0, height() - strip, width(), strip);
}

void CChildViewPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

QRect CChildViewPlayer::BannerTextRect() const
{
    // Centres the icon in the top border and uses the same gap on both sides of it: a border 40
    // high gives a margin of 8 and text that starts at 40. The extent is the one that paintEvent()
    // last measured.
    const int margin = std::max(0, (m_metrics.border.height() - kBannerIconSize) / 2);
    const int top = (m_metrics.border.height() - m_bannerExtent.height()) / 2;
    return QRect(QPoint(kBannerIconSize + 2 * margin, top), m_bannerExtent);
}

QRect CChildViewPlayer::ToolBarStrip() const
{
    const int strip = PlayerStrip().height();
    // At least as tall as the border, so that the cursor brings up the bar from anywhere in the
    // border's height, even with a lower bar.
    const int tall = std::max(m_metrics.border.height(), m_toolBar->sizeHint().height());
    const int wide = m_toolBar->sizeHint().width();
    return QRect(width() / 2 - wide / 2, height() - strip - tall, wide, tall);
}

void CChildViewPlayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The picture's place stays clear: the view behind shows black or the idle picture there.
    const QRect frame(0, 0, width(), std::max(0, height() - PlayerStrip().height()));
    // Child widgets do not keep the frame's own painting off their area when they are transparent,
    // so the picture's rectangle is cut out here.
    painter.setClipRegion(QRegion(frame) - m_picture->geometry());
    if (!m_metrics.frameImage.isNull())
        DrawNinePart(painter, m_metrics.frameImage, frame, m_metrics.frameZone);
    else
        painter.fillRect(frame, m_metrics.background);
    painter.setClipping(false);
    if (m_bannerText.isEmpty())
        return;

    const int margin = std::max(0, (m_metrics.border.height() - kBannerIconSize) / 2);
    const QIcon icon = windowIcon();
    if (!icon.isNull())
        icon.paint(&painter, QRect(margin, margin, kBannerIconSize, kBannerIconSize));
    QFont font = Product().Ui.font;
    if (m_hover)
        font = Product().Ui.underlinedFont;
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // Has to be stored before the next line, since BannerTextRect() takes its size from it.
    m_bannerExtent = metrics.size(Qt::TextSingleLine, m_bannerText);
    QRect text = BannerTextRect();
    text.setRight(std::min(text.right(), width() - 1 - margin));
    painter.setPen(m_hover ? QColor(Qt::white) : m_metrics.bannerColour);
    if (m_revealStep > 0) {
        // The text rises into view: only its bottom rows show.
        const int hidden = std::max(0, text.height() - m_revealStep);
        painter.setClipRect(text.adjusted(0, hidden, 0, 0));
    }
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_bannerText);
}

void CChildViewPlayer::SetHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    setCursor(hover ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update(BannerTextRect());
}

void CChildViewPlayer::UpdateToolBarVisibility(QPoint cursor)
{
    if (!m_host.commands)
        return;
    m_toolBar->setVisible(ToolBarStrip().contains(cursor));
    if (m_toolBar->isVisible())
        m_toolBar->raise();
}

// True means that the point lies on the picture and the event is dealt with, so the caller must
// not pass it to QWidget as well. A left click is swallowed while the music player is busy; moves
// and other buttons still go on to the parent.
bool CChildViewPlayer::ForwardMouse(QMouseEvent& event)
{
    if (!m_picture->geometry().contains(event.position().toPoint()))
        return false;
    const bool click = event.type() == QEvent::MouseButtonPress || event.type() == QEvent::MouseButtonRelease ||
                       event.type() == QEvent::MouseButtonDblClick;
    if (click && event.button() == Qt::LeftButton && m_host.isMusicPlayerBusy && m_host.isMusicPlayerBusy()) {
        event.accept();
        return true;
    }
    // The main window takes it from here, in its own co-ordinates, as the event travels on to it.
    event.ignore();
    return true;
}

void CChildViewPlayer::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The hover comes first because the cursor depends on it: over the banner link SetHover() has
    // set the hand, and the two branches below must not replace it.
    SetHover(!m_bannerLink.isEmpty() && BannerTextRect().contains(at));
    if (!m_hover && m_picture->geometry().contains(at))
        setCursor(Qt::PointingHandCursor);
    else if (!m_hover)
        setCursor(Qt::ArrowCursor);
    UpdateToolBarVisibility(at);
    ForwardMouse(*event);
}

void CChildViewPlayer::mousePressEvent(QMouseEvent* event)
{
    if (!ForwardMouse(*event))
        QWidget::mousePressEvent(event);
}

void CChildViewPlayer::mouseReleaseEvent(QMouseEvent* event)
{
    // The link opens on release, and only if the last move found the cursor on a banner with a
    // link. Otherwise the release is treated like any other.
    if (event->button() == Qt::LeftButton && m_hover && BannerTextRect().contains(event->position().toPoint())) {
        OpenInBrowser(m_bannerLink);
        return;
    }
    if (!ForwardMouse(*event))
        QWidget::mouseReleaseEvent(event);
}

void CChildViewPlayer::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!ForwardMouse(*event))
        QWidget::mouseDoubleClickEvent(event);
}

void CChildViewPlayer::wheelEvent(QWheelEvent* event)
{
    // The main window translates the wheel anywhere in it.
    event->ignore();
}

void CChildViewPlayer::leaveEvent(QEvent* event)
{
    SetHover(false);
    // No more moves arrive after the cursor has left, so a point outside the frame stands in for
    // it and the bar is hidden.
    UpdateToolBarVisibility({-1, -1});
    QWidget::leaveEvent(event);
}
