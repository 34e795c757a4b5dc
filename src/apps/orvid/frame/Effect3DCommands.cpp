/*
 * Carries the cancel command to the 3D effects panel; the right bar is looked up anew at each
 * call, and while there is none the command does nothing.
 */
#include "apps/orvid/frame/Effect3DCommands.h"

#include "apps/orvid/frame/PlaybackState.h"
#include "content/ProductContext.h"
#include "effects/RightToolbar.h"
#include "effects/TaskView.h"
#include "platform/ui/CommandRouter.h"
#include "preview/Preview.h"

void RegisterEffect3DCommands(CommandRouter& router, std::function<mdrToolRightbar*()> rightBar)
{
    router.Add(
        Command::PreviewCancel3D,
        [rightBar] {
            if (mdrToolRightbar* bar = rightBar())
                bar->TaskView().Effect3DPanel().OnEffect3DCancel();
        },
        [] { return CommandState(Product().Effects.postProcessingKind != 0); });
    SetSpriteClipRequest(&PostMainFrameSpriteClip);
}
