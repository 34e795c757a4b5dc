#pragma once

#include <QImage>
#include <QString>

#include <atomic>
#include <functional>

class QMenu;
class QWidget;
struct IFilterGraph;

/// One playlist window as the playlist panel drives it. The application makes them.
class IPlaylistBar {
public:
    virtual ~IPlaylistBar() = default;

    virtual QWidget& Window() = 0;
    virtual QString PlaylistPath() const = 0;
    /// The file is read when the window is first shown.
    virtual void SetPlaylistPath(const QString& path) = 0;
    /// False when the file could not be renamed; the path then stays.
    virtual bool RenamePlaylist(const QString& name) = 0;
    virtual void RedrawBackground() = 0;
    virtual int GetCount() const = 0;
    /// The first selected row, or -1.
    virtual int GetSelIdx() const = 0;
    /// Makes the selected row current, removes it and closes what the player plays.
    virtual void RemoveSelectedAndClose() = 0;
    /// Makes the selected row current and opens it from its start.
    virtual void PlaySelected() = 0;
    virtual void Empty() = 0;
};

/// What the right bar asks of the main window.
class IRightbarHost {
public:
    virtual ~IRightbarHost() = default;

    virtual void CloseMedia() = 0;
    /// The open dialog that appends to the playlist.
    virtual void QuickOpen() = 0;
    /// Loaded media with a picture.
    virtual bool IsLoadedWithVideo() const = 0;
    /// 0 once, 1 repeat the item, 2 random, 3 loop the list.
    virtual int PlayMode() const = 0;
    virtual void SetPlayMode(int mode) = 0;
    /// 0 both, 1 left, 2 right, 3 without vocals.
    virtual int CurrentChannelMode() const = 0;
    virtual void SetChannelMode(int mode) = 0;
    /// The graph of the open media, or null.
    virtual IFilterGraph* MediaGraph() const = 0;
    virtual bool IsTaskBarHidden() const = 0;
    /// Stores the flag and lays the main window out again.
    virtual void SetTaskBarHidden(bool hidden) = 0;
    /// Closes a camera that plays in the main window; a host without a player has none.
    virtual void CloseCamera() {}
    /// Opens a file in the main window, as the open dialog does; a host without a player opens nothing.
    virtual void OpenPath(const QString& path) { (void)path; }
    /// Whether the main window has this file open, or may have it while an open is under way; a host without a player
    /// has nothing open.
    virtual bool IsOpen(const QString& path) const
    {
        (void)path;
        return false;
    }
    /// What reads a picture from a film (null when it has none) on any thread, giving up once `stop` is set; it may
    /// outlive the host. A host without a player gives none.
    virtual std::function<QImage(const QString& path, const std::atomic<bool>& stop)> FilmPictureReader() const
    {
        return {};
    }
    /// Takes the photo now, of the picture on screen, when no new picture of the preview is coming (it is paused, or
    /// there is none), and says that it did; false leaves the photo to the preview's next picture.
    virtual bool TakePhotoNow() { return false; }
};
