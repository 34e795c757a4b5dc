#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/VideoPlacement.h"
#include "content/ProductContext.h"
#include "effects/PipPanel.h"
#include "effects/RightToolbar.h"
#include "musicbox/player/MusicBoxPlayer.h"
#include "platform/stock/video/VideoInterfaces.h"
#include "preview/Preview.h"
#include "settings/Settings.h"

// A song of the karaoke pane or of the music box plays in a graph of its own, and its lyrics and intro go on the
// preview's frames. While the window has no media of its own, the video area shows that preview, as it shows a slide
// show.

void CMainFrame::ConnectKaraokePane()
{
    if (!m_rightBar)
        return;
    CKaraokeSongPlayer& player = m_rightBar->TaskView().KaraokePane().Player();
    connect(&player, &CKaraokeSongPlayer::StateChanged, this, [this] { PlaceVideoWindow(); });
    connect(&player, &CKaraokeSongPlayer::SongOpened, this, [this] { PlaceVideoWindow(); });
    connect(&m_rightBar->TaskView().SlideShowPanel().Player(), &SlideShowPlayer::StateChanged, this,
            [this] { PlaceVideoWindow(); });
    connect(&m_rightBar->TaskView().KaraokePane(), &myToolRightClientKTV::ChannelModeChanged, this,
            [this] { ApplyAudioChannelMode(); });
    // The music box's player comes with the music box, which is built when its tab is first chosen.
    connect(m_rightBar, &mdrToolRightbar::MusicBoxBuilt, this, [this] {
        if (CChildViewMusicBoxViewRightPlayer* miniPlayer = CChildViewMusicBoxViewRightPlayer::Instance()) {
            connect(miniPlayer, &CChildViewMusicBoxViewRightPlayer::SongBegun, this, [this] { PlaceVideoWindow(); });
            connect(miniPlayer, &CChildViewMusicBoxViewRightPlayer::SongClosed, this, [this] { PlaceVideoWindow(); });
        }
    });
}

bool CMainFrame::PlaceKaraokePreview()
{
    const CChildViewMusicBoxViewRightPlayer* miniPlayer = CChildViewMusicBoxViewRightPlayer::Instance();
    const bool singing =
        (m_rightBar && m_rightBar->TaskView().KaraokePane().Player().IsOpen()) || (miniPlayer && miniPlayer->engine());
    const bool sliding = m_rightBar && m_rightBar->TaskView().SlideShowPanel().Player().HasEitherLayer();
    // A picture in picture opened while nothing plays is laid over the idle picture, which the preview then shows.
    const bool insetting = m_pipPanel && m_pipPanel->SourceGraph();
    const auto window = ComQuery<IVideoWindow>(m_previewRenderer);
    if (!window)
        return false;
    if ((!singing && !sliding && !insetting) || m_iMediaLoadState != LoadState::Closed || !isVisible()) {
        window->SetVisible(false);
        return false;
    }
    Product().Camera.blackened = false;
    const QRect area = VideoAreaRect();
    const QRect video = PlacePicture(Product().CameraConfig.Size(), area, CurrentSettings().DefaultVideoFrame, m_zoomX,
                                     m_zoomY, m_posX, m_posY);
    window->SetWindowPosition(area);
    window->SetDestinationPosition(video);
    window->SetVisible(true);
    m_wndView->SetVideoRect(video);
    return true;
}
