#pragma once

// Plays a movie for a video source. The movie's frames are drawn on the main window's thread, on request; a streaming
// thread copies the frame drawn last and asks for the next one.

#include "content/frames/Frame.h"
#include "platform/base/Time.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class SwfMovie;
class SwfStage;

/// How far a player has got with its movie.
enum class FlashReadyState {
    Empty = 0,
    Loading = 1,
    Loaded = 2,
    Interactive = 3, ///< Its first frame has been parsed and can be drawn.
    Complete = 4,
};

/// Takes a call for the main window's thread, and runs it there later. Without one the call runs at once.
using FlashCallPoster = std::function<void(std::function<void()>)>;
void SetFlashCallPoster(FlashCallPoster poster);
void PostFlashCall(std::function<void()> call);

class FlashPlayer {
public:
    /// 32-bit frames of `size`, which must not be empty.
    explicit FlashPlayer(QSize size);
    ~FlashPlayer();
    FlashPlayer(const FlashPlayer&) = delete;

    /// Reads and parses the whole file. False when it is not a movie that can be played.
    bool LoadMovie(const QString& path);
    bool LoadMovieData(QByteArray data);
    /// Transparent leaves what the movie does not cover with no alpha; opaque fills it with the background colour.
    void SetTransparent(bool transparent);
    void SetBackgroundColor(QRgb colour);
    void Stop();
    /// Moves to a frame of the movie, counted from 0, and draws it.
    void GotoFrame(int frame);

    FlashReadyState ReadyState() const { return m_ready.load(); }
    int TotalFrames() const;
    /// Frames per second, as the movie gives it.
    double FrameRate() const;
    QSize Size() const { return m_size; }

    /// Copies the frame drawn last, the bottom row first, into `target` of the player's size.
    void CopyFrame(Frame target) const;
    /// The frame drawn last, the top row first.
    QImage Picture() const;

    /// Raised by a streaming thread before it posts a draw, cleared once the main window has drawn.
    std::atomic<bool> drawRequested = false;
    /// On the main window's thread: draws the movie's next frame (looping as the movie says) and clears the request.
    void DrawNextFrame();
    /// The same, for the frame that the movie's own rate shows at `streamTime` (100 ns units) after its first: a
    /// stream faster than the movie shows a frame more than once, a slower one skips frames.
    void DrawFrameAt(REFERENCE_TIME streamTime);

private:
    void Draw();

    const QSize m_size;
    std::atomic<FlashReadyState> m_ready = FlashReadyState::Empty;
    bool m_transparent = false;
    QRgb m_background = 0xff000000;
    bool m_stopped = false;
    int64_t m_framesShown = 0; ///< Since the first, counting each loop.
    std::unique_ptr<SwfMovie> m_movie;
    std::unique_ptr<SwfStage> m_stage;
    /// Guards `m_picture`, which the streaming thread copies while the main window draws the next one.
    mutable std::mutex m_pictureMutex;
    QImage m_picture;
};
