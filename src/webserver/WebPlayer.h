#pragma once

#include "platform/base/Bytes.h"
#include "platform/base/Time.h"

#include <QString>

#include <optional>
#include <vector>

/// What the web pages show of the player.
struct WebPlayerState {
    REFERENCE_TIME position = 0; ///< 0 when nothing is loaded.
    REFERENCE_TIME duration = 0;
    int mediaState = -1; ///< -1 nothing loaded, 0 stopped, 1 paused, 2 running.
    QString currentFile; ///< The first file of the playlist's current item; empty when none.
    int volumeLevel = 0; ///< The tool bar's slider, 0 to 100.
    bool muted = false;
    QString title;      ///< The main window's.
    QString statusText; ///< The status bar's.
};

struct WebCommandEntry {
    int id = 0;
    QString name;
};

/// A file attached to the playing media.
struct WebAttachment {
    Bytes data;
    QString mimeType;
};

/// The player as the web server drives it. The application implements it; the server calls it on the UI thread
/// only, through `CWebServer`'s bridge.
class IWebPlayer {
public:
    virtual ~IWebPlayer() = default;

    virtual WebPlayerState State() = 0;
    /// Runs a command as the menu would, through its update handler.
    virtual void RunCommand(int command) = 0;
    virtual void SeekTo(REFERENCE_TIME position) = 0;
    /// Sets the tool bar's volume (1 to 100) and applies it.
    virtual void SetVolume(int level) = 0;
    /// Opens a file as a second start of the program would; `path` is a file, never a switch.
    virtual void OpenFile(const QString& path, bool takeFocus) = 0;
    /// The picture on show, as a `BITMAPINFOHEADER` and its rows.
    virtual std::optional<Bytes> CurrentImage() = 0;
    /// The current playlist file; empty when there is none.
    virtual QString PlaylistFilePath() = 0;
    /// The command table, in its order.
    virtual std::vector<WebCommandEntry> Commands() = 0;
    /// A resource of the playing file by the number that its list gives it.
    virtual std::optional<WebAttachment> Attachment(uint64_t id) = 0;
};
