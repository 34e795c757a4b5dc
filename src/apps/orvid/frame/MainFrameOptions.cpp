// The options window, and what the running program takes from it.

#include "apps/orvid/dialogs/OptionsDialog.h"
#include "apps/orvid/frame/MainFrame.h"
#include "content/ProductContext.h"
#include "effects/RightToolbar.h"
#include "preview/Preview.h"
#include "skin/Skin.h"

namespace {

inline constexpr UiString kOutputSizeAtNextStartText{
    "The new output size and rate take effect when Melodra starts again.",
    "新的输出尺寸和帧率将在 Melodra 下次启动时生效。", "新的輸出尺寸和影格率將在 Melodra 下次啟動時生效。"};

/// A note that asks for a restart stays a little longer than one on what a command did.
constexpr int kRestartNoteMs = 6000;

} // namespace

void CMainFrame::ShowOptions()
{
    COptionsDialog dialog(Product().Settings, this);
    dialog.Page().beforeApply = [this] { CloseMedia(); };
    dialog.Page().applied = [this](const ProductOptions& options) { OnOptionsApplied(options); };
    dialog.Run();
}

void CMainFrame::OnOptionsApplied(const ProductOptions& options)
{
    const QString idleBefore = Product().Preview.idleImage.Get();
    ApplyProductOptions(options);
    // The record pane shows the folder that the recordings go to, and the files in it.
    if (m_rightBar)
        m_rightBar->TaskView().RecordPane().FollowRecordFolder();
    m_closeToTray = options.closeToTray;
    if (options.idleImage != idleBefore) {
        ShowIdleImage();
        if (m_previewRenderer)
            PlayPreviewBackground();
    }
    // The camera, the recorder and the effects are made for one size, when the program starts.
    if (options.output.Limited() == Product().CameraConfig)
        return;
    // Applying closed the media, and a closed player's line shows its closed-state message: the note takes the place
    // of the close's "Closed", however long the close takes, and stays while nothing is open.
    ShowNoteOnceClosed(Tr(kOutputSizeAtNextStartText), kRestartNoteMs);
}
