#include "effects/RecordPane.h"

#include "content/ProductContext.h"
#include "effects/RecordTexts.h"
#include "effects/RightToolbar.h"

#include <QToolButton>

// The pane's commands: each clicks first, and goes on once its click has been heard.

void myToolRightClientRecord::StartRecording()
{
    m_control.Start();
}

void myToolRightClientRecord::TogglePause()
{
    m_control.TogglePause();
}

bool myToolRightClientRecord::StopRecording(bool addToList)
{
    return m_control.Stop(addToList);
}

void myToolRightClientRecord::RecordingEnds()
{
    // A Record, Pause or Continue pressed before the stop belongs to the recording that it ends; a photo does not, and
    // is still taken after its click.
    if (!m_click.IsPlaying() || m_waitingCommand != &myToolRightClientRecord::TakePhoto)
        m_click.Drop();
}

void myToolRightClientRecord::AfterClick(void (myToolRightClientRecord::*command)())
{
    if (m_click.IsPlaying())
        return;
    m_waitingCommand = command;
    m_click.Play([this, command] {
        m_waitingCommand = nullptr;
        (this->*command)();
        UpdateCommands();
    });
    UpdateCommands();
}

void myToolRightClientRecord::OnRecordRecord()
{
    AfterClick(&myToolRightClientRecord::StartRecording);
}

void myToolRightClientRecord::RecordBeforeSong()
{
    // The song's click cuts the one that plays. What waited for that click goes on after it, as after a stop: a photo,
    // and a Pause or Continue of a recording that goes on. A Record gives way to the song's, and a Pause pressed
    // while idle, which did nothing, would pause the song's recording at once.
    const bool running = !Product().Recording.preview.state.IsIdle();
    auto waiting = m_click.IsPlaying() ? std::exchange(m_waitingCommand, nullptr) : nullptr;
    if (waiting == &myToolRightClientRecord::StartRecording ||
        (waiting == &myToolRightClientRecord::TogglePause && !running))
        waiting = nullptr;
    m_click.PlayAndWait();
    StartRecording();
    if (waiting)
        (this->*waiting)();
    UpdateCommands();
}

void myToolRightClientRecord::OnRecordPause()
{
    AfterClick(&myToolRightClientRecord::TogglePause);
}

void myToolRightClientRecord::OnRecordStop()
{
    // The pane's own Stop is disabled while a click plays; the music box and the preview stop whenever they must, and
    // the command that waited for its click goes with the recording.
    StopRecording(true);
    ToolButton(kPauseCommand)->setText(Tr(kPauseText));
    // The recording has ended already; the commands wait for the click only so that the next one does not cut it.
    AfterClick(&myToolRightClientRecord::UpdateCommands);
}

void myToolRightClientRecord::OnRecordPhoto()
{
    AfterClick(&myToolRightClientRecord::TakePhoto);
}

void myToolRightClientRecord::TakePhoto()
{
    if (!m_host || !m_host->TakePhotoNow())
        Product().Preview.request = PreviewRequest::Photo;
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* bar = dynamic_cast<mdrToolRightbar*>(parent)) {
            bar->SwitchPanel(mdrToolRightbar::kTaskList);
            bar->TaskView().SelectTask(kTaskId);
            break;
        }
    }
}
