#pragma once

// What the main window's playback commands remember between one command and the next.

#include "apps/orvid/bars/RepeatMode.h"
#include "apps/orvid/frame/StreamChoice.h"
#include "platform/base/Time.h"

#include <QString>

#include <atomic>
#include <functional>

#include <vector>

/// The states of `CMainFrame::GetMediaState`.
enum class MediaState { NotLoaded = -1, Stopped = 0, Paused = 1, Running = 2 };

struct PlaybackState {
    /// 0 is normal speed; each step doubles or halves it.
    int rateLevel = 0;
    /// Set while buffering a stream whose seek range is empty.
    bool noSeek = false;
    bool recording = false;

    SubtitleIndex subtitle;
    /// Where the open file is, for the remembered positions.
    REFERENCE_TIME currentFilePosition = 0;

    /// The timed status message; empty when none.
    QString statusMessage;
    /// While set, the status time shows on the picture too.
    bool osdTime = false;
};

enum class ChannelMode : uint32_t;

/// The tool bar's names of the modes.
QString ChannelModeText(ChannelMode mode);
QString RepeatModeText(RepeatMode mode);

struct Accelerator;
/// "Ctrl+Up": how a menu shows a key binding; empty for a key without a name.
QString ShortcutLabel(const Accelerator& binding);

// Requests for the main window from any thread. Each carries its own copy, and does nothing when there is no window.

void PostMainFrameOpenPath(const QString& path);
/// Runs the call on the UI thread.
void PostMainFrameObjectCall(std::function<void()> call);
void PostMainFrameSpriteClip();
/// A link of the product's web pages.
void PostMainFrameLink(const QString& link);
