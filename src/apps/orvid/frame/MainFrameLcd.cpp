// The keyboard display's page follows the title, the play state, the volume and the position.

#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/LCDDisplay.h"
#include "skin/BitmapSlider.h"

#include "apps/orvid/bars/PlayerToolBar.h"
#include "apps/orvid/dialogs/LCDDisplay.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "apps/orvid/frame/PlaybackTexts.h"

namespace {

/// How long the display names a new play state.
constexpr int kPlayStateNoteMs = 3000;

} // namespace

void CMainFrame::CreateLcd()
{
    m_lcd = std::make_unique<CLCDDisplay>();
    if (!m_lcd->IsConnected())
        return;
    m_lcd->SetVolumeRange(1, 100);
    m_lcd->SetVolume(m_skin->ToolBar().VolumeSlider().Pos());
    m_lcd->SetMediaTitle(windowTitle());
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString& title) { m_lcd->SetMediaTitle(title); });
    connect(this, &CMainFrame::PlayStateNoticed, this, [this](int state) {
        static constexpr const UiString* kNames[] = {&kPlayingText, &kPausedText, &kStoppedText};
        if (state < 0 || state > 2)
            return;
        m_lcd->SetStatusMessage(Tr(*kNames[state]), kPlayStateNoteMs);
        m_lcd->SetPlayState(LcdPlayState(state));
    });
}
