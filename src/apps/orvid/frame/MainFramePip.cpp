/*
 * Puts the picture-in-picture panel into the right toolbar and ties it to the window. The panel
 * reaches the window through a set of callbacks for opening a path, asking about the camera in use
 * and closing the media, and a change of its source places the video window again. The panel
 * exists only where there is a right toolbar, so the code that uses it later checks the pointer
 * first.
 */
#include "apps/orvid/dialogs/OpenCapDeviceDlg.h"
#include "apps/orvid/frame/FrameCapture.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/PlaybackState.h"
#include "effects/DrawnIcons.h"
#include "effects/PipPanel.h"
#include "effects/PipTexts.h"
#include "effects/RightToolbar.h"
#include "platform/graph/ClassRegistry.h"

#include <QPainter>
#include <QTimer>

namespace {

/// A small picture over a large one, for the picture in picture.
QIcon PipIcon()
{
    return DrawnIcon([](QPainter& painter) {
        painter.setPen(QPen(QColor(0xd0, 0xd4, 0xdc), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(3, 5, 26, 20));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3d, 0x7b, 0xd9));
        painter.drawRoundedRect(QRectF(15, 13, 11, 9), 2, 2);
    });
}

} // namespace

void CMainFrame::CreatePipPanel()
{
    if (!m_rightBar)
        return;
    PipPanelHost host;
    host.openInPlayer = [](const QString& path) { PostMainFrameOpenPath(path); };
    host.showsCamera = [this](const QString& displayName) {
        // The mode is tested first, so m_capture is read only in capture mode.
        return g_playbackMode == PlaybackMode::Capture && m_capture->videoName == displayName;
    };
    host.closeMedia = [this] { CloseMedia(); };
    host.isUsableCamera = IsUsableCaptureDevice;
    mdrToolRightbarViewTask& tasks = m_rightBar->TaskView();
    m_pipPanel = new mdrToolRightbarViewEffectPIP(SettingsProfile(), std::move(host), &tasks);
    m_pipPanel->hide();
    CTaskPanel& panel = tasks.TaskPanel();
    panel.SetIcon(mdrToolRightbarViewEffectPIP::kTaskIcon, PipIcon());
    CTaskPanelGroup* group =
        panel.AddGroup(mdrToolRightbarViewEffectPIP::kTaskGroupId, kPictureInPictureText, tasks.KaraokeGroup());
    group->SetIconIndex(mdrToolRightbarViewEffectPIP::kTaskIcon);
    group->SetItemWindow(m_pipPanel);
    m_pipPanel->AddTaskItems(group, mdrToolRightbarViewEffectPIP::kTaskIcon, tasks);
    connect(m_pipPanel, &mdrToolRightbarViewEffectPIP::SourceChanged, this, [this] { PlaceVideoWindow(); });
    // A zero timer runs this on a later pass of the event loop, after the present work has
    // returned. With the panel as its context, the call is dropped if the panel is destroyed
    // before then.
    QTimer::singleShot(0, m_pipPanel, [panel = m_pipPanel] { panel->LoadAtStartup(); });
}

void CMainFrame::RegisterPipCommands()
{
    m_commands.Add(
        Command::PreviewCancelPip,
        [this] {
            if (m_pipPanel)
                m_pipPanel->ClosePip();
        },
        [this] { return CommandState(m_pipPanel && m_pipPanel->SourceGraph()); });
}

void CMainFrame::ReleasePipCamera(const QString& displayName)
{
    if (!m_pipPanel)
        return;
    // The panel is asked by the device's name, not by the display name given here, so the device
    // is looked up first. A display name that finds no device leaves the panel as it is.
    if (const auto device = FindByDisplayName(displayName))
        m_pipPanel->ClosePipIfFile(device->name);
}
