/*
 * Binds the screen-capture commands to a pane that is looked up through the right bar at the
 * moment a command runs or its state is asked. Nothing is cached, so registration may come before
 * the bar exists; without a bar the actions do nothing and the states are disabled. Cancelling and
 * following the camera use the lookup that takes just a pane already built.
 */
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
    // A pane not built yet has no capture area, and learns the camera's state as it is built.
    const auto built = [rightBar]() -> myToolRightClientScreenCapture* {
        mdrToolRightbar* bar = rightBar();
        return bar ? bar->TaskView().BuiltScreenCapturePane() : nullptr;
    };
    // The loop relies on the ids from start to record-stop being consecutive; the lambdas capture
    // id by value, so each keeps its own.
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
        [built] {
            if (myToolRightClientScreenCapture* screen = built())
                screen->CloseCaptureArea();
        },
        [built] {
            const myToolRightClientScreenCapture* screen = built();
            return CommandState(screen && screen->IsCaptureAreaOpen());
        });
    router.AddFollower(Command::PreviewPauseCamera, [built] {
        if (myToolRightClientScreenCapture* screen = built())
            screen->FollowVcamState();
    });
}
