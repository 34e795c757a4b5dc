#include "apps/orvid/frame/ScreenCaptureCommands.h"

#include "effects/RightToolbar.h"
#include "effects/ScreenCapturePane.h"
#include "effects/TaskView.h"
#include "platform/ui/CommandRouter.h"

void RegisterScreenCaptureCommands(CommandRouter& router, std::function<mdrToolRightbar*()> rightBar)
{
    const auto pane = [rightBar]() -> myToolRightClientScreenCapture* {
        mdrToolRightbar* bar = rightBar();
        return bar ? &bar->TaskView().ScreenCapturePane() : nullptr;
    };
    for (int id = myToolRightClientScreenCapture::kStartCommand;
         id <= myToolRightClientScreenCapture::kRecordStopCommand; ++id) {
        router.Add(
            Command(id),
            [pane, id] {
                if (myToolRightClientScreenCapture* screen = pane())
                    screen->RunCommand(id);
            },
            [pane, id] {
                const myToolRightClientScreenCapture* screen = pane();
                return screen ? CommandState(screen->IsEnabled(id)).Checked(screen->IsChecked(id))
                              : CommandState(false);
            });
    }
    router.Add(
        Command::PreviewCancelCapture,
        [pane] {
            if (myToolRightClientScreenCapture* screen = pane())
                screen->CloseCaptureArea();
        },
        [pane] {
            const myToolRightClientScreenCapture* screen = pane();
            return CommandState(screen && screen->IsCaptureAreaOpen());
        });
    router.AddFollower(Command::PreviewPauseCamera, [pane] {
        if (myToolRightClientScreenCapture* screen = pane())
            screen->FollowVcamState();
    });
}
