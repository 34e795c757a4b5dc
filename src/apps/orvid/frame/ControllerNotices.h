#pragma once

// What the player tells a program that controls it (the "slave" switch names that program's socket): a code and a
// text, framed as the hand-over frames its messages.

#include <QByteArray>
#include <QStringList>

enum class ControllerNotice : uint32_t {
    Window = 0x50000000,     ///< The window's identifier.
    LoadState = 0x50000001,  ///< 0 closed, 1 loading, 2 loaded, 3 closing.
    PlayState = 0x50000002,  ///< 0 playing, 1 paused, 2 stopped.
    NowPlaying = 0x50000003, ///< Title, author, description, file and duration in seconds.
    Subtitles = 0x50000004,
    AudioTracks = 0x50000005,
    Playlist = 0x50000006,
};

/// The most characters a notice carries.
inline constexpr int kMaxNoticeLength = 799;

/// Every '|' as "\|": the controller splits at the others.
QString EscapeNoticeText(QString text);
/// The items, escaped and joined with '|', then '|' and the current index. Items that would not fit are left out
/// from the end, whole, so that the index always arrives; "-1" for no items.
QString NoticeList(const QStringList& items, int current);
/// Code, byte count and the text as UTF-16 with its terminating zero, little-endian.
QByteArray PackNotice(ControllerNotice code, const QString& text);

/// Sends a notice to the controller's socket when it belongs to this user, without waiting; a controller that takes
/// no connections now misses it.
void SendControllerNotice(const QString& controllerSocket, ControllerNotice code, const QString& text);
/// The process that listens on the controller's socket, when it belongs to this user; 0 when there is none. Never
/// waits.
int64_t ControllerProcess(const QString& controllerSocket);
