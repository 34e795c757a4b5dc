/*
 * Builds the right bar: a strip of task groups and entries, and beside it the panel that belongs
 * to the chosen one. Clicks, expanded groups and SelectTask all lead to OnItemActivated, which
 * marks the entry, sends its title and shows a panel through ShowPanel or an entry's own window
 * through ShowItemWindow. m_currentPanel is the panel to hide at the next switch, and
 * m_lastActivated tells a second click on an entry from a first. The constructor creates the
 * groups; RunStartupHooks must come later, as the entries it asks for are added to those groups,
 * the posted ones through customEvent.
 */
#include "effects/TaskView.h"

#include "effects/DrawnIcons.h"
#include "effects/EffectLocalTexts.h"
#include "effects/EffectPanelTexts.h"
#include "effects/RecordTexts.h"
#include "effects/ScreenCaptureTexts.h"
#include "effects/SlideShowTexts.h"
#include "effects/TaskEntries.h"
#include "effects/TaskTexts.h"
#include "musicbox/box/MusicBoxTexts.h"
#include "musicbox/player/MusicBoxPlayer.h"
#include "platform/ui/Command.h"
#include "platform/ui/MessageBoxes.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace {

/// A small picture of lines, for a list; with a plus for the entry that makes a new one.
QIcon ListIcon(bool plus)
{
    return DrawnIcon([plus](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3d, 0x7b, 0xd9));
        // Rows lie 8 apart, with dots at y = 6, 14 and 22. Each bar starts one lower than its dot
        // and is 3 high against 5, so the two share a centre line.
        for (int line = 0; line < 3; ++line) {
            painter.drawEllipse(QRectF(4, 6 + line * 8, 5, 5));
            // With a plus the bar ends at x = 22, just short of the plus's upright at 23; without
            // one it runs on to 28.
            painter.drawRoundedRect(QRectF(12, 7 + line * 8, plus ? 10 : 16, 3), 1.5, 1.5);
        }
        if (plus) {
            painter.setBrush(QColor(0x2e, 0xa0, 0x43));
            painter.drawRoundedRect(QRectF(23, 18, 3, 11), 1.5, 1.5);
            painter.drawRoundedRect(QRectF(19, 22, 11, 3), 1.5, 1.5);
        }
    });
}

/// A microphone, for the karaoke settings.
QIcon MicrophoneIcon()
{
    return DrawnIcon([](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xd9, 0x4f, 0x8f));
        painter.drawRoundedRect(QRectF(11, 3, 10, 16), 5, 5);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0xd9, 0x4f, 0x8f), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: half a
        // turn from 180 degrees draws the lower half, whose lowest point, y = 23, is where the
        // stem begins.
        painter.drawArc(QRectF(7, 8, 18, 15), 180 * 16, 180 * 16);
        painter.drawLine(QPointF(16, 23), QPointF(16, 28));
        painter.drawLine(QPointF(11, 29), QPointF(21, 29));
    });
}

/// A red dot in a ring, for the recorder.
QIcon RecordIcon()
{
    return DrawnIcon([](QPainter& painter) {
        painter.setPen(QPen(QColor(0xd0, 0xd4, 0xdc), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(4, 4, 24, 24));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe0, 0x30, 0x30));
        painter.drawEllipse(QRectF(10, 10, 12, 12));
    });
}

/// A camera with its lens, for the camera pane.
QIcon CameraIcon()
{
    return DrawnIcon([](QPainter& painter) {
        painter.setPen(QPen(QColor(0xd0, 0xd4, 0xdc), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(3, 9, 20, 16), 3, 3);
        painter.drawLine(QPointF(23, 17), QPointF(29, 12));
        painter.drawLine(QPointF(29, 12), QPointF(29, 23));
        painter.drawLine(QPointF(29, 23), QPointF(23, 18));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3d, 0x7b, 0xd9));
        painter.drawEllipse(QRectF(8, 12, 10, 10));
    });
}

/// A folder, for the folder panel.
QIcon FolderIcon()
{
    return DrawnIcon([](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe0, 0xa8, 0x30));
        painter.drawRoundedRect(QRectF(3, 7, 12, 6), 2, 2);
        painter.drawRoundedRect(QRectF(3, 10, 26, 17), 2, 2);
    });
}

/// Three overlapping discs of red, green and blue, for the colour adjustment.
QIcon ColourIcon()
{
    return DrawnIcon([](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        // Adds the colours where discs overlap, each channel stopping at 255. Red and green give
        // 0xd0 + 0x30, 0x30 + 0xb0 and 0x30 + 0x40, a yellow; in the middle all three channels
        // reach 255, which is white.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.setBrush(QColor(0xd0, 0x30, 0x30));
        painter.drawEllipse(QRectF(4, 4, 16, 16));
        painter.setBrush(QColor(0x30, 0xb0, 0x40));
        painter.drawEllipse(QRectF(12, 4, 16, 16));
        painter.setBrush(QColor(0x30, 0x50, 0xd0));
        painter.drawEllipse(QRectF(8, 12, 16, 16));
    });
}

/// A cube drawn in perspective, for the 3D effects.
QIcon CubeIcon()
{
    return DrawnIcon([](QPainter& painter) {
        // The back edges are the front ones moved by 7 to the right and 7 up, and neighbouring
        // faces share their corner points, so no gap shows between them.
        const QPointF front[] = {{5, 11}, {19, 11}, {19, 27}, {5, 27}};
        const QPointF top[] = {{5, 11}, {12, 4}, {26, 4}, {19, 11}};
        const QPointF side[] = {{19, 11}, {26, 4}, {26, 20}, {19, 27}};
        painter.setPen(QPen(QColor(0xd0, 0xd4, 0xdc), 1.2));
        painter.setBrush(QColor(0x3d, 0x7b, 0xd9));
        painter.drawPolygon(front, 4);
        painter.setBrush(QColor(0x7a, 0xa8, 0xf0));
        painter.drawPolygon(top, 4);
        painter.setBrush(QColor(0x26, 0x55, 0xa8));
        painter.drawPolygon(side, 4);
    });
}

/// A four-pointed star, for the effects.
QIcon SparkIcon()
{
    return DrawnIcon([](QPainter& painter) {
        QPainterPath star;
        // The control points lie close to the centre at (16, 16), which bends each side inwards;
        // the last curve ends where the first began and closes the star.
        star.moveTo(16, 2);
        star.quadTo(18, 14, 30, 16);
        star.quadTo(18, 18, 16, 30);
        star.quadTo(14, 18, 2, 16);
        star.quadTo(14, 14, 16, 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x9b, 0x6c, 0xf0));
        painter.drawPath(star);
    });
}

/// A screen with a dashed frame on it, for the screen capture.
QIcon ScreenIcon()
{
    return DrawnIcon([](QPainter& painter) {
        painter.setPen(QPen(QColor(0xd0, 0xd4, 0xdc), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(3, 5, 26, 18));
        painter.drawLine(QPointF(11, 28), QPointF(21, 28));
        painter.setPen(QPen(QColor(0x40, 0xc0, 0x60), 2, Qt::DashLine));
        painter.drawRect(QRectF(9, 10, 14, 8));
    });
}

/// Three pictures fanned out, for the slide show.
QIcon SlidesIcon()
{
    return DrawnIcon([](QPainter& painter) {
        painter.setPen(QPen(QColor(0xd0, 0xd4, 0xdc), 1.5));
        // Each card lies 5 further right and 4 lower than the one before and is painted over it;
        // the hues are 30, 100 and 170.
        for (int card = 0; card < 3; ++card) {
            painter.setBrush(QColor::fromHsv(30 + card * 70, 150, 220));
            painter.drawRoundedRect(QRectF(4 + card * 5, 5 + card * 4, 17, 13), 2, 2);
        }
    });
}

constexpr int kSlideShowGroupId = 33265;
constexpr int kScreenCaptureIcon = 24753;
constexpr int kFolderListId = 33331;
constexpr int kFolderListIcon = 24747;
constexpr int kEffectListId = 33261;
// Names both the group and the entry in it. SelectTask compares the ids of entries only, so the
// two do not clash.
constexpr int kKtvSettingsId = 33329;
constexpr int kKtvSettingsIcon = 24758;

} // namespace

mdrToolRightbarViewTask::mdrToolRightbarViewTask(QWidget* parent, PlaylistBarFactory factory, IRightbarHost* host)
    : QWidget(parent),
      m_host(host),
      m_playlistPanel(this, std::move(factory), host),
      m_karaokePane(this),
      m_recordPane(
          this, [host](QWidget& parent) { return new myToolRightClientRecord(&parent, host); },
          [this](myToolRightClientRecord& pane) {
              connect(&pane, &myToolRightClientRecord::RecordStateChanged, this, &RefreshMusicBoxRecordButtons);
          }),
      m_screenPane(
          this, [host](QWidget& parent) { return new myToolRightClientScreenCapture(&parent, host); },
          [this](myToolRightClientScreenCapture& pane) {
              // The capture area takes the preview from a slide show.
              connect(&pane, &myToolRightClientScreenCapture::CaptureStateChanged, this, [this, &pane] {
                  // Only an open area stops the show. The slide panel's callback below closes the
                  // area, and that change must not end the show in turn.
                  if (pane.IsCaptureAreaOpen())
                      m_slidePanel.StopSlideShow();
              });
          }),
      m_shellPanel(this, host),
      m_effectLocalPanel(this, host),
      m_colorPanel(
          this, [](QWidget& parent) { return new mdrToolRightbarViewEffectAdjustColor(&parent); },
          [](mdrToolRightbarViewEffectAdjustColor&) {}),
      m_effect3DPanel(this),
      m_slidePanel(this,
                   [this] {
                       // The pointer is null when there is no pane, and then there is no area to
                       // close.
                       if (myToolRightClientScreenCapture* screen = BuiltScreenCapturePane())
                           screen->CloseCaptureArea();
                       if (m_host)
                           m_host->CloseCamera();
                   }),
      m_taskPanel(this)
{
    setObjectName(QStringLiteral("taskView"));
    m_taskPanel.setObjectName(QStringLiteral("taskPanel"));
    m_taskArea = new QScrollArea(this);
    m_taskArea->setObjectName(QStringLiteral("taskPanelArea"));
    m_taskArea->setFrameShape(QFrame::NoFrame);
    m_taskArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel takes the width of the strip, so with the horizontal bar switched off nothing is
    // cut away at the side; a long list scrolls vertically.
    m_taskArea->setWidgetResizable(true);
    // The area becomes the panel's parent though the panel is a member. Members are destroyed
    // before the base class deletes its children, and a widget leaves its parent as it goes, so
    // the panel is not deleted twice.
    m_taskArea->setWidget(&m_taskPanel);
    m_taskArea->viewport()->setAutoFillBackground(false);
    // Before the connections below, so that nothing the panel announces while the list is built
    // reaches the handlers.
    CreateTaskPanel();
    connect(&m_taskPanel, &CTaskPanel::ItemClicked, this,
            [this](CTaskPanelItem* item) { OnItemActivated(item, false); });
    connect(&m_taskPanel, &CTaskPanel::ItemRightClicked, this,
            [this](CTaskPanelItem* item, QPoint at) { OnItemRightClick(*item, at); });
    connect(&m_taskPanel, &CTaskPanel::ItemRenamed, this,
            [this](CTaskPanelItem* item, const QString& text) { OnItemRenamed(*item, text); });
    connect(&m_taskPanel, &CTaskPanel::GroupExpanded, this,
            [this](CTaskPanelGroup* group) { OnGroupExpanded(*group); });
}

mdrToolRightbarViewTask::~mdrToolRightbarViewTask()
{
    // The recorder callbacks set in CreateTaskPanel hold `this`, and would be left pointing at a
    // destroyed view.
    SetMusicBoxRecorder({});
}

// Fills the strip in the order in which the groups appear. Each picture is registered under its
// number before an entry refers to it, and panels are hidden as they are added, because only the
// playlist panel is on show at the end.
void mdrToolRightbarViewTask::CreateTaskPanel()
{
    m_taskPanel.SetIcon(mdrToolRightbarViewListPlaylist::kPlaylistIcon, ListIcon(false));
    m_taskPanel.SetIcon(mdrToolRightbarViewListPlaylist::kNewItemIcon, ListIcon(true));
    m_playListGroup = m_taskPanel.AddGroup(int(Command::TaskPlaylistGroup), kPlayListText);
    m_playListGroup->SetIconIndex(mdrToolRightbarViewListPlaylist::kPlaylistIcon);
    m_playListGroup->SetItemWindow(&m_playlistPanel);
    m_playListGroup->SetExpanded(true);
    m_taskPanel.SetIcon(kCameraIcon, CameraIcon());
    // Has no window until SetCameraPane supplies one; activating it before then shows the group's
    // own panel.
    m_cameraItem = AddTaskItem(m_playListGroup, kCameraTaskId, kCameraIcon, nullptr);
    m_cameraItem->SetLanguageCaption(kMyCameraText);
    m_shellPanel.hide();
    m_taskPanel.SetIcon(kFolderListIcon, FolderIcon());
    AddTaskItem(m_playListGroup, kFolderListId, kFolderListIcon, &m_shellPanel)->SetLanguageCaption(kFolderListText);
    m_colorPanel.hide();
    m_taskPanel.SetIcon(mdrToolRightbarViewEffectAdjustColor::kTaskIcon, ColourIcon());
    AddTaskItem(m_playListGroup, mdrToolRightbarViewEffectAdjustColor::kTaskId,
                mdrToolRightbarViewEffectAdjustColor::kTaskIcon, &m_colorPanel)
        ->SetLanguageCaption(kAdjustColorText);
    m_effect3DPanel.hide();
    m_taskPanel.SetIcon(mdrToolRightbarViewEffect3D::kTaskIcon, CubeIcon());
    AddTaskItem(m_playListGroup, mdrToolRightbarViewEffect3D::kTaskId, mdrToolRightbarViewEffect3D::kTaskIcon,
                &m_effect3DPanel)
        ->SetLanguageCaption(k3DEffectText);
    m_recordPane.hide();
    // The music box can thus drive the recorder while another panel is showing. The callbacks go
    // through RecordPane() at each call and do not hold on to a pane.
    SetMusicBoxRecorder({.record = [this] { RecordPane().RecordBeforeSong(); },
                         .pause = [this] { RecordPane().OnRecordPause(); },
                         .stop = [this] { RecordPane().OnRecordStop(); }});
    m_taskPanel.SetIcon(myToolRightClientRecord::kTaskIcon, RecordIcon());
    CTaskPanelItem* record = AddTaskItem(m_playListGroup, myToolRightClientRecord::kTaskId,
                                         myToolRightClientRecord::kTaskIcon, &m_recordPane);
    record->SetLanguageCaption(kVideoRecordText);
    m_screenPane.hide();
    m_taskPanel.SetIcon(kScreenCaptureIcon, ScreenIcon());
    CTaskPanelItem* screen =
        AddTaskItem(m_playListGroup, myToolRightClientScreenCapture::kTaskId, kScreenCaptureIcon, &m_screenPane);
    screen->SetLanguageCaption(kScreenCaptureText);
    m_playlistPanel.AddDefaultTaskItem(m_playListGroup, *this);

    m_effectLocalPanel.hide();
    m_taskPanel.SetIcon(mdrToolRightbarViewEffectLocal::kEffectListIcon, SparkIcon());
    m_effectListGroup = m_taskPanel.AddGroup(kEffectListId, kEffectListText);
    m_effectListGroup->SetIconIndex(mdrToolRightbarViewEffectLocal::kEffectListIcon);
    m_effectListGroup->SetItemWindow(&m_effectLocalPanel);
    m_taskPanel.SetIcon(mdrToolRightbarViewListSlideshow::kTaskIcon, SlidesIcon());
    m_slideShowGroup = m_taskPanel.AddGroup(kSlideShowGroupId, kSlideShowGroupText);
    m_slideShowGroup->SetIconIndex(mdrToolRightbarViewListSlideshow::kTaskIcon);
    m_slideShowGroup->SetItemWindow(&m_slidePanel);
    m_slidePanel.hide();
    connect(&m_slidePanel, &mdrToolRightbarViewListSlideshow::LocalCountChanged, this,
            &mdrToolRightbarViewTask::UpdateLocalImageItem);

    m_taskPanel.SetIcon(kKtvSettingsIcon, MicrophoneIcon());
    m_karaokeGroup = m_taskPanel.AddGroup(kKtvSettingsId, kKtvSettingsText);
    m_karaokeGroup->SetIconIndex(kKtvSettingsIcon);
    m_karaokeGroup->SetItemWindow(&m_karaokePane);
    CTaskPanelItem* settings = AddTaskItem(m_karaokeGroup, kKtvSettingsId, kKtvSettingsIcon, nullptr);
    settings->SetLanguageCaption(kKtvSettingsText);
    // Selected from the start though it has no window: when the group is expanded, OnGroupExpanded
    // finds this entry, and OnItemActivated falls through to the group's window, the karaoke pane.
    settings->SetSelected(true);
    m_karaokePane.hide();

    // Set by hand for the first panel, since ShowPanel hides whatever this names.
    m_currentPanel = &m_playlistPanel;
    m_playlistPanel.show();
}

void mdrToolRightbarViewTask::SetCameraPane(QWidget* pane)
{
    // Only the entry's window changes; the view does not show the pane until the entry is
    // activated.
    m_cameraItem->SetItemWindow(pane);
}

// Asks the panels for their entries, passing this view as the target. Those that are posted appear
// only once the event loop delivers them to customEvent, so they are not in the list when this
// returns.
void mdrToolRightbarViewTask::RunStartupHooks()
{
    m_playlistPanel.LoadPlaylists(m_playListGroup, *this);
    m_effectLocalPanel.PostTaskEntry(m_effectListGroup, *this);
    m_slidePanel.PostTaskEntry(m_slideShowGroup, *this);
}

void mdrToolRightbarViewTask::UpdateLocalImageItem()
{
    // The count can change before the posted entry has arrived, and then there is nothing to
    // update.
    if (!m_slideShowGroup || m_slideShowGroup->GetItemCount() == 0)
        return;
    CTaskPanelItem* local = m_slideShowGroup->GetAt(0);
    // Handing over the function again makes the caption anew with the present count, and keeps it
    // able to follow the language.
    local->SetLanguageCaption([this] { return m_slidePanel.LocalCaption(); });
    // The header is updated only when this entry was the last one activated; otherwise it would
    // lose the title of the pane on show.
    if (local->IsSelected() && m_lastActivated == local->GetItemWindow())
        Q_EMIT TitleChanged(local->GetCaption());
}

// The caption's id serves as the entry's id too. An icon of -1 leaves the entry's picture alone,
// and a null window is allowed: such an entry stands for its group's panel.
CTaskPanelItem* mdrToolRightbarViewTask::AddTaskItem(CTaskPanelGroup* group, int captionId, int icon, QWidget* window)
{
    if (!group)
        return nullptr;
    CTaskPanelItem* item = group->AddLinkItem(captionId, -1);
    if (icon != -1)
        item->SetIconIndex(icon);
    item->SetItemWindow(window);
    return item;
}

void mdrToolRightbarViewTask::customEvent(QEvent* event)
{
    // The type is registered at run time, so it is compared here and not in a switch. The cast
    // below relies on this test.
    if (event->type() != TaskItemEvent::kType) {
        QWidget::customEvent(event);
        return;
    }
    const TASK_ITEM_PARAM& param = static_cast<TaskItemEvent*>(event)->Param();
    // A window or a group that went away while the entry travelled gets no entry.
    const auto& groups = m_taskPanel.Groups();
    // The group is a raw pointer that may no longer be valid, so it is only compared with the
    // addresses of the present groups and not followed until one matches. The window needs no such
    // search, because QPointer turns null by itself.
    if (param.window.isNull() ||
        std::ranges::none_of(groups, [&](const auto& group) { return group.get() == param.group; }))
        return;
    if (CTaskPanelItem* item = AddTaskItem(param.group, int(param.captionId), param.icon, param.window)) {
        // The function wins over the fixed text, so that the caption can change with the language.
        if (param.languageCaption)
            item->SetLanguageCaption(param.languageCaption);
        else
            item->SetCaption(param.text);
        if (param.select)
            item->SetSelected(true);
    }
}

// Returns 0 when the entry was found, and also for id 0, which is ignored. For an unknown id it
// returns the number of groups, so four groups give 4.
int mdrToolRightbarViewTask::SelectTask(int id)
{
    if (id == 0)
        return 0;
    for (const auto& group : m_taskPanel.Groups()) {
        for (const auto& item : group->Items()) {
            if (item->GetID() != id)
                continue;
            // Cleared before the group is expanded: if the expansion is announced at once,
            // OnGroupExpanded then finds no selected entry, and the old one is not activated on
            // the way to the new.
            DeselectGroupItems(*group);
            group->SetExpanded(true);
            // Must precede the activation, which ignores an entry that is not selected.
            item->SetSelected(true);
            OnItemActivated(item.get(), true);
            return 0;
        }
    }
    return int(m_taskPanel.Groups().size());
}

// Leaves the group with no selection at all; each caller selects an entry next.
void mdrToolRightbarViewTask::DeselectGroupItems(CTaskPanelGroup& group)
{
    for (const auto& item : group.Items())
        item->SetSelected(false);
}

// The blank entry has no mark but its caption, compared in the current language and without regard
// to case. What hangs on it: such an entry cannot be closed, and a click on it starts a rename.
bool mdrToolRightbarViewTask::IsNewItemCaption(const QString& caption) const
{
    return caption.compare(Tr(kNewItemText), Qt::CaseInsensitive) == 0;
}

// `byCode` is true when the program makes the choice and false for a click; only a click can start
// a rename.
void mdrToolRightbarViewTask::OnItemActivated(CTaskPanelItem* item, bool byCode)
{
    if (!item || !item->IsSelected())
        return;
    CTaskPanelGroup& group = item->GetParentGroup();
    // The panel keeps one selected entry in a group.
    for (const auto& other : group.Items())
        if (other.get() != item)
            other->SetSelected(false);
    MarkShownItem(*item);
    QWidget* window = item->GetItemWindow();
    // A first click on a playlist shows it and a second one renames it; the blank entry is renamed
    // at the first. The test needs the previous value of m_lastActivated, so that is updated
    // afterwards: the other way round, each click would look like a second one.
    if (!byCode && window && !IsPanelWindow(window) && &group == m_playListGroup &&
        (window == m_lastActivated || IsNewItemCaption(item->GetCaption()))) {
        StartRename(*item);
    }
    m_lastActivated = window;
    Q_EMIT TitleChanged(item->GetCaption());
    // There are three cases. A panel is shown directly; an entry with a window of its own has that
    // window brought up and then the group's panel around it; an entry without a window shows the
    // group's panel alone.
    if (IsPanelWindow(window)) {
        ShowPanel(window);
        return;
    }
    if (window)
        ShowItemWindow(*item);
    if (IsPanelWindow(group.GetItemWindow()))
        ShowPanel(group.GetItemWindow());
}

void mdrToolRightbarViewTask::MarkShownItem(const CTaskPanelItem& shown)
{
    // Each group keeps its own selected entry; the bar's style singles out the one whose pane shows.
    for (const auto& group : m_taskPanel.Groups())
        for (const auto& item : group->Items())
            if (QToolButton* button = item->Button();
                button && button->property("shown").toBool() != (item.get() == &shown)) {
                // A style sheet is not applied again when a property changes, so the button is
                // unpolished and polished. Buttons whose mark is already right are skipped, which
                // spares restyling the whole list at each click.
                button->setProperty("shown", item.get() == &shown);
                button->style()->unpolish(button);
                button->style()->polish(button);
            }
}

void mdrToolRightbarViewTask::ShowPanel(QWidget* window)
{
    // Choosing the panel on show again ends here, so its contents are not loaded a second time.
    if (window == m_currentPanel)
        return;
    if (m_currentPanel && m_currentPanel->isVisible())
        m_currentPanel->hide();
    if (window && !window->isVisible()) {
        window->show();
        m_currentPanel = window;
    }
    // Folders and catalogues are loaded when their panel is switched to, not at startup, and again
    // at each later switch.
    if (window == &m_shellPanel)
        m_shellPanel.Browser().RebuildFolderTree();
    else if (window == &m_effectLocalPanel)
        m_effectLocalPanel.LoadCatalogue(m_effectListGroup, *this);
    if (window == &m_slidePanel) {
        m_slidePanel.LoadRecentSlides();
        m_slidePanel.LoadSlideCatalogue(m_slideShowGroup, *this);
    }
}

// Brings one entry's window to the front among those that share its parent. Panels are left to
// ShowPanel, and the slide show's lists to their own panel.
void mdrToolRightbarViewTask::ShowItemWindow(CTaskPanelItem& item)
{
    QWidget* own = item.GetItemWindow();
    CTaskPanelGroup& group = item.GetParentGroup();
    if (!own || IsPanelWindow(own) || group.GetItemCount() == 0)
        return;
    if (&group == m_slideShowGroup) {
        m_slidePanel.SelectList(own);
        return;
    }
    for (const auto& other : group.Items()) {
        QWidget* window = other->GetItemWindow();
        // Only true siblings are hidden: entries of a group may have no window, a panel, or a
        // window that lives under another parent.
        if (!window || IsPanelWindow(window) || window->parentWidget() != own->parentWidget() || window == own)
            continue;
        window->hide();
    }
    if (&group == m_playListGroup) {
        // The tab's caption and the panel's chosen playlist change together here, so that the
        // panel works on the list that is about to show.
        m_playlistPanel.SetTabCaption(item.GetCaption());
        m_playlistPanel.SelectPlaylistWindow(own);
    }
    own->show();
}

void mdrToolRightbarViewTask::OnItemRightClick(CTaskPanelItem& item, QPoint at)
{
    if (IsPanelWindow(item.GetItemWindow()) || &item.GetParentGroup() != m_playListGroup)
        return;
    // Shown before the menu opens, so that closing or renaming concerns the playlist in view.
    ShowItemWindow(item);
    QMenu menu(this);
    QAction* close = menu.addAction(Tr(kCloseItemText));
    close->setEnabled(!IsNewItemCaption(item.GetCaption()));
    QAction* rename = menu.addAction(Tr(kRenameItemText));
    // Waits until the menu closes and returns null when nothing was chosen, which matches neither
    // action.
    const QAction* chosen = menu.exec(at);
    if (chosen == close)
        CloseItem(item);
    else if (chosen == rename)
        StartRename(item);
}

void mdrToolRightbarViewTask::CloseItem(CTaskPanelItem& item)
{
    // Tested ahead of the question, so the user is not asked about an entry that would stay
    // anyway.
    if (!item.GetItemWindow() || IsNewItemCaption(item.GetCaption()))
        return;
    if (AskYesNo(this, Tr(kWarningText), Tr(kReallyCloseItemText).arg(item.GetCaption())))
        CloseItemNow(item);
}

// Closes without asking. It repeats the two tests of CloseItem, and so does not depend on having
// been called from there.
void mdrToolRightbarViewTask::CloseItemNow(CTaskPanelItem& item)
{
    if (!item.GetItemWindow() || IsNewItemCaption(item.GetCaption()))
        return;
    CTaskPanelGroup& group = item.GetParentGroup();
    // The window is about to go. A new one could be given the same address, and its first click
    // would then pass for a second and start a rename.
    m_lastActivated = nullptr;
    if (&group == m_playListGroup)
        m_playlistPanel.DeletePlaylistWindow(item.GetItemWindow());
    // Comes after the window's deletion, which still reads the entry. `item` must not be used from
    // here on, which is why the group was fetched earlier.
    group.RemoveItem(item);
    if (CTaskPanelItem* last = group.GetAt(group.GetItemCount() - 1)) {
        DeselectGroupItems(group);
        last->SetSelected(true);
        // Does not go through OnItemActivated, so m_lastActivated stays null and the next click on
        // this entry shows it without starting a rename, unless it is the blank one.
        ShowItemWindow(*last);
    }
}

void mdrToolRightbarViewTask::StartRename(CTaskPanelItem& item)
{
    CTaskPanelGroup& group = item.GetParentGroup();
    if (group.GetItemLayout() == 1)
        group.SetItemLayout(0);
    // The layout is read again: a group that still reports 1 gets no rename.
    if (group.GetItemLayout() != 1)
        m_taskPanel.RenameItem(item);
}

bool mdrToolRightbarViewTask::GroupHasNewItem(const CTaskPanelGroup& group) const
{
    for (const auto& item : group.Items())
        if (IsNewItemCaption(item->GetCaption()))
            return true;
    return false;
}

// For a playlist the file is renamed first, and the caption, icon, tab and title follow only if
// that succeeds. Entries of other groups just take the new caption.
void mdrToolRightbarViewTask::OnItemRenamed(CTaskPanelItem& item, const QString& text)
{
    // A change of case alone counts as no change: \"Rock\" typed over as \"rock\" keeps the old
    // caption.
    if (text.compare(item.GetCaption(), Qt::CaseInsensitive) == 0)
        return;
    CTaskPanelGroup& group = item.GetParentGroup();
    if (&group != m_playListGroup) {
        item.SetCaption(text);
        return;
    }
    // The name becomes a file's: one that is refused, or a rename that fails, keeps the old caption.
    if (!m_playlistPanel.RenamePlaylistWindow(item.GetItemWindow(), text)) {
        ShowNotice(*this, Tr(kWarningText), Tr(kNameRefusedText).arg(text), QStringLiteral("nameRefused"));
        return;
    }
    item.SetCaption(text);
    // The icon goes with the name: a blank entry that gets a real name loses its plus.
    item.SetIconIndex(IsNewItemCaption(text) ? mdrToolRightbarViewListPlaylist::kNewItemIcon
                                             : mdrToolRightbarViewListPlaylist::kPlaylistIcon);
    m_playlistPanel.SetTabCaption(text);
    Q_EMIT TitleChanged(text);
    // Keeps a blank entry at hand. When the only one is renamed to \"Rock\", none is left and
    // another is added. The caption must have been set by now, because the search goes by
    // captions.
    if (!GroupHasNewItem(group))
        m_playlistPanel.AddNewItemPlaylist(&group, *this);
}

// Expanding a group brings back the pane of its selected entry; with none selected, the present
// pane stays. The entry is activated as if by code, so opening a group never starts a rename.
void mdrToolRightbarViewTask::OnGroupExpanded(CTaskPanelGroup& group)
{
    if (!group.IsExpanded())
        return;
    for (const auto& item : group.Items()) {
        if (item->IsSelected()) {
            OnItemActivated(item.get(), true);
            return;
        }
    }
}

void mdrToolRightbarViewTask::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // Captions are renewed first, because the title sent below is read from them. The entry is
    // found by its button's mark and not by m_lastActivated, which is null for an entry without a
    // window.
    m_taskPanel.FollowLanguage();
    // The bar's header names the entry whose pane shows.
    for (const auto& group : m_taskPanel.Groups())
        for (const auto& item : group->Items())
            if (item->Button() && item->Button()->property("shown").toBool())
                Q_EMIT TitleChanged(item->GetCaption());
}

void mdrToolRightbarViewTask::paintEvent(QPaintEvent*)
{
    // The scroll area's viewport does not fill its own background, so this colour can show behind
    // the task list as well.
    QPainter(this).fillRect(rect(), QColor(0x17, 0x1b, 0x22));
}

void mdrToolRightbarViewTask::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

// Places the strip at the right edge and the panels in what remains. The host is asked at each
// call, so hiding or showing the strip takes effect only when this runs again.
void mdrToolRightbarViewTask::Relayout()
{
    const bool hidden = m_host && m_host->IsTaskBarHidden();
    m_taskArea->setGeometry(width() - kTaskStripWidth, 0, kTaskStripWidth, height());
    m_taskArea->setVisible(!hidden);
    // With a strip of 100, a bar 300 wide leaves 200 for the panels; one narrower than the strip
    // leaves 0, not a negative width. A hidden strip gives them everything.
    const QRect area = hidden ? rect() : QRect(0, 0, std::max(0, width() - kTaskStripWidth), height());
    // Hidden panels are placed too, so ShowPanel can show one without a layout of its own. Windows
    // that are not panels, such as the playlists, are not touched here.
    for (const auto& group : m_taskPanel.Groups()) {
        if (IsPanelWindow(group->GetItemWindow()))
            group->GetItemWindow()->setGeometry(area);
        for (const auto& item : group->Items())
            if (IsPanelWindow(item->GetItemWindow()))
                item->GetItemWindow()->setGeometry(area);
    }
}
