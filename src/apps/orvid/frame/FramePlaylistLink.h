/*
 * Gives the playlist bar and the right bar their two interfaces to the main window through one
 * object, so that they can ask for playback, files and settings without holding the window itself.
 * The link reaches the window by reference; the only state of its own is whether the task bar is
 * hidden.
 */
#pragma once

#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "effects/PlaylistBarInterface.h"

class CMainFrame;

/// What the playlist windows and the right bar ask of the main window.
class FramePlaylistLink : public IPlaylistBarHost, public IRightbarHost {
public:
    explicit FramePlaylistLink(CMainFrame& frame) : m_frame(frame) {}

    // IPlaylistBarHost
    QString CurrentFileName() const override;
    bool IsMediaLoaded() const override;
    void SeekTo(REFERENCE_TIME position) override;
    void Play() override;
    void CloseMedia() override;
    void OpenCurrentPlaylistItem(REFERENCE_TIME start) override;
    void ClearResumePosition(const QString& file) override;
    std::unique_ptr<OpenDeviceData> PlayingDevices() const override;
    bool IsLoadedWithVideo() const override;
    bool IsMediaLoading() const override;

    // IRightbarHost
    void QuickOpen() override;
    int PlayMode() const override;
    void SetPlayMode(int mode) override;
    int CurrentChannelMode() const override;
    void SetChannelMode(int mode) override;
    IFilterGraph* MediaGraph() const override;
    bool IsTaskBarHidden() const override { return m_taskBarHidden; }
    void SetTaskBarHidden(bool hidden) override;
    void CloseCamera() override;
    void OpenPath(const QString& path) override;
    bool IsOpen(const QString& path) const override;
    std::function<QImage(const QString& path, const std::atomic<bool>& stop)> FilmPictureReader() const override;
    bool TakePhotoNow() override;

    // Only stores the flag, for a state that is already known when the link is set up.
    void SetInitialTaskBarHidden(bool hidden) { m_taskBarHidden = hidden; }

private:
    // Not owned: the window must outlive this link.
    CMainFrame& m_frame;
    // Kept here so that IsTaskBarHidden answers without asking the window.
    bool m_taskBarHidden = false;
};
