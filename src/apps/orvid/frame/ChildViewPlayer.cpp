#include "apps/orvid/frame/ChildViewPlayer.h"

#include "content/ProductContext.h"
#include "effects/RecordPane.h"
#include "effects/RightToolbar.h"
#include "effects/TaskView.h"
#include "platform/graph/ClassIds.h"
#include "platform/stock/video/VideoRenderer.h"
#include "platform/ui/CommandRouter.h"
#include "preview/Preview.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBannerIconSize = 24;
constexpr QColor kPaneColour{0xBF, 0xDB, 0xFF};
constexpr QColor kBannerColour{0x15, 0x42, 0x8B};

/// Nine parts: corners as they are, edges stretched along one axis, the middle both ways.
void DrawNinePart(QPainter& painter, const QImage& image, QRect target, QSize corner)
{
    const int cw = std::min(corner.width(), image.width() / 2);
    const int ch = std::min(corner.height(), image.height() / 2);
    const int sx[] = {0, cw, image.width() - cw, image.width()};
    const int sy[] = {0, ch, image.height() - ch, image.height()};
    const int dx[] = {target.left(), target.left() + cw, target.right() + 1 - cw, target.right() + 1};
    const int dy[] = {target.top(), target.top() + ch, target.bottom() + 1 - ch, target.bottom() + 1};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const QRect from(QPoint(sx[column], sy[row]), QPoint(sx[column + 1] - 1, sy[row + 1] - 1));
            const QRect to(QPoint(dx[column], dy[row]), QPoint(dx[column + 1] - 1, dy[row + 1] - 1));
            if (from.isValid() && to.isValid())
                painter.drawImage(to, image, from);
        }
}

int RevealPeriodMs()
{
    const int rate = std::max(1, int(Product().CameraConfig.frameRate));
    return std::max(1, 1000 / rate);
}

} // namespace

void RegisterPreviewCommands(CommandRouter& router, std::function<bool()> isMediaLoaded)
{
    EffectSelection& effects = Product().Effects;
    auto loaded = [isMediaLoaded = std::move(isMediaLoaded)] { return CommandState(isMediaLoaded()); };
    router.Add(
        Command::PreviewEnlarge, [&effects] { effects.zoom = StepPreviewScale(effects.zoom, 1); }, loaded);
    router.Add(
        Command::PreviewDecrease, [&effects] { effects.zoom = StepPreviewScale(effects.zoom, -1); }, loaded);
    router.Add(
        Command::PreviewNormalSize, [&effects] { effects.zoom = StepPreviewScale(effects.zoom, 0); }, loaded);
    router.Add(
        Command::PreviewPauseCamera, [] { TogglePauseVcamGraph(); },
        [] { return CommandState().Checked(GetVcamGraphState() != FilterState::Running); });
}

void RegisterPreviewRecordCommands(CommandRouter& router, std::function<mdrToolRightbar*()> rightBar)
{
    // The record pane, in front, so that the user sees what the command does.
    const auto pane = [rightBar = std::move(rightBar)]() -> myToolRightClientRecord* {
        mdrToolRightbar* bar = rightBar();
        if (!bar)
            return nullptr;
        bar->SwitchPanel(mdrToolRightbar::kTaskList);
        bar->TaskView().SelectTask(myToolRightClientRecord::kTaskId);
        return &bar->TaskView().RecordPane();
    };
    router.Add(Command::PreviewPhoto, [pane] {
        if (myToolRightClientRecord* record = pane())
            record->OnRecordPhoto();
        else
            Product().Preview.request = PreviewRequest::Photo;
    });
    const auto recording = [] { return !Product().Recording.preview.state.IsIdle(); };
    // The same states as the pane's own Record and Pause buttons.
    router.Add(
        Command::PreviewRecordStart,
        [pane] {
            if (myToolRightClientRecord* record = pane())
                record->OnRecordRecord();
        },
        [recording] { return CommandState(!recording()).Checked(recording()); });
    router.Add(
        Command::PreviewRecordPause,
        [pane] {
            if (myToolRightClientRecord* record = pane())
                record->OnRecordPause();
        },
        [recording] { return CommandState(recording()).Checked(Product().Recording.preview.state.IsPaused()); });
    router.Add(
        Command::PreviewRecordStop,
        [pane] {
            if (myToolRightClientRecord* record = pane())
                record->OnRecordStop();
        },
        [recording] { return CommandState(recording()); });
}

float StepPreviewScale(float scale, int step)
{
    if (step == 0)
        return 1.0f;
    return float(std::clamp(double(scale) + 0.05 * step, 0.1, 10.0));
}

// The picture pane.

CChildViewPlayerVideo::CChildViewPlayerVideo(QWidget* parent) : QWidget(parent)
{
    // The pane takes no input: the preview window forwards the mouse to the main window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(160, 120);
    if (Failed(OpenMultigraphSession()))
        return;
    BuildPreviewGraph();
}

CChildViewPlayerVideo::~CChildViewPlayerVideo()
{
    CloseMultigraphSession();
    if (m_videoWindow)
        m_videoWindow->SetOwner(nullptr);
}

void CChildViewPlayerVideo::BuildPreviewGraph()
{
    const auto renderer = MakeCom<CVideoRenderer>(CLSID_VideoRenderer);
    if (Failed(::BuildPreviewGraph(*renderer, {})))
        return;
    m_renderer = renderer;
    m_videoWindow = ComQuery<IVideoWindow>(renderer.Get());
    PlaceVideoWindow(this);
}

void CChildViewPlayerVideo::PlaceVideoWindow(QWidget* owner)
{
    if (owner)
        m_owner = owner;
    if (!m_videoWindow || !m_owner)
        return;
    m_videoWindow->SetVisible(false);
    if (owner)
        m_videoWindow->SetOwner(owner);
    if (!m_owner->rect().isEmpty())
        m_videoWindow->SetWindowPosition(m_owner->rect());
    m_videoWindow->SetVisible(true);
}

void CChildViewPlayerVideo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kPaneColour);
    if (!m_videoWindow)
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, Tr(kPreviewNoVideoText));
}

void CChildViewPlayerVideo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceVideoWindow();
}

// The frame around it.

CChildViewPlayer::CChildViewPlayer(PreviewHost host, QWidget* parent) : QWidget(parent), m_host(std::move(host))
{
    setMouseTracking(true);
    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize({16, 15});
    m_toolBar->hide();
    BuildToolBar();
    m_picture = new CChildViewPlayerVideo(this);
    m_picture->show();
    SetBannerText(Tr(kPreviewBannerText).arg(0).arg(Tr(kPreviewSloganText)));
    // Where a click on the banner leads is the user's choice; without one the banner is only text.
    SetBannerLink(Product().Settings.ReadString("Settings", "PreviewBannerLink"));
}

CChildViewPlayer::~CChildViewPlayer()
{
    if (m_revealTimer)
        killTimer(m_revealTimer);
}

void CChildViewPlayer::BuildToolBar()
{
    CommandRouter* router = m_host.commands;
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
        {Command::PreviewPauseCamera, kPreviewPauseCameraText},
    };
    for (const auto& [command, text] : buttons) {
        if (command == Command::None) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = m_toolBar->addAction(Tr(text));
        action->setToolTip(Tr(text));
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
    ++m_revealStep;
    if (m_revealStep > fontMetrics().height()) {
        killTimer(m_revealTimer);
        m_revealTimer = 0;
        m_revealStep = 0;
    }
}

void CChildViewPlayer::Relayout()
{
    const int strip = m_metrics.playerStripHeight;
    const QRect above(0, 0, width(), std::max(0, height() - strip));
    QSize preview = m_metrics.previewSize.boundedTo(above.size());
    m_picture->setGeometry(QRect(
        QPoint(above.center().x() - preview.width() / 2 + 1, above.center().y() - preview.height() / 2 + 1), preview));
    const QSize bar = m_toolBar->sizeHint();
    m_toolBar->setGeometry(above.center().x() - bar.width() / 2, above.bottom() + 1 - bar.height(), bar.width(),
                           bar.height());
    if (QWidget* playerBar = m_host.embeddedPlayerBar ? m_host.embeddedPlayerBar() : nullptr) {
        playerBar->setParent(this);
        playerBar->setGeometry(0, height() - strip, width(), strip);
        playerBar->show();
    }
}

void CChildViewPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

QRect CChildViewPlayer::BannerTextRect() const
{
    const int margin = std::max(0, (m_metrics.border.height() - kBannerIconSize) / 2);
    const int top = (m_metrics.border.height() - m_bannerExtent.height()) / 2;
    return QRect(QPoint(kBannerIconSize + 2 * margin, top), m_bannerExtent);
}

QRect CChildViewPlayer::ToolBarStrip() const
{
    const int strip = m_metrics.playerStripHeight;
    const int tall = std::max(m_metrics.border.height(), m_toolBar->sizeHint().height());
    const int wide = m_toolBar->sizeHint().width();
    return QRect(width() / 2 - wide / 2, height() - strip - tall, wide, tall);
}

void CChildViewPlayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_metrics.frameImage.isNull())
        DrawNinePart(painter, m_metrics.frameImage, rect(), m_metrics.border);
    else
        painter.fillRect(rect(), palette().window());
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
    m_bannerExtent = metrics.size(Qt::TextSingleLine, m_bannerText);
    QRect text = BannerTextRect();
    text.setRight(std::min(text.right(), width() - 1 - margin));
    painter.setPen(m_hover ? QColor(Qt::white) : kBannerColour);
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

bool CChildViewPlayer::ForwardMouse(QMouseEvent& event)
{
    if (!m_picture->geometry().contains(event.position().toPoint()) || !m_host.forwardMouse)
        return false;
    const bool click = event.type() == QEvent::MouseButtonPress || event.type() == QEvent::MouseButtonRelease;
    if (click && m_host.isMusicPlayerBusy && m_host.isMusicPlayerBusy())
        return true;
    const QPoint inWindow = mapTo(window(), event.position().toPoint());
    m_host.forwardMouse(event.type(), inWindow, event.button(), event.buttons(), event.modifiers());
    return true;
}

void CChildViewPlayer::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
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
    if (event->button() == Qt::LeftButton && BannerTextRect().contains(event->position().toPoint()) &&
        !m_bannerLink.isEmpty()) {
        QDesktopServices::openUrl(QUrl(m_bannerLink));
        return;
    }
    if (!ForwardMouse(*event))
        QWidget::mousePressEvent(event);
}

void CChildViewPlayer::mouseReleaseEvent(QMouseEvent* event)
{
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
    UpdateToolBarVisibility({-1, -1});
    QWidget::leaveEvent(event);
}
