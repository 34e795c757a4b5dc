#pragma once

// What a graph offers to the application and to its filters.

#include "platform/graph/Seeking.h"

#include <QSize>

#include <functional>

struct IFilterGraph : virtual IUnknown {
    static constexpr IID kIid = "56A8689F-0AD4-11CE-B03A-0020AF0BA770"_guid;

    /// A name that is taken gets a number, and the result VFW_S_DUPLICATE_NAME.
    virtual HRESULT AddFilter(IBaseFilter& filter, const QString& name) = 0;
    /// Breaks the filter's connections too.
    virtual HRESULT RemoveFilter(IBaseFilter& filter) = 0;
    /// The newest first.
    virtual std::vector<ComPtr<IBaseFilter>> EnumFilters() = 0;
    virtual ComPtr<IBaseFilter> FindFilterByName(const QString& name) = 0;
    virtual HRESULT ConnectDirect(IPin& output, IPin& input, const CMediaType* type) = 0;
    /// Makes a connection anew, from either of its ends. When that fails the old one is restored. An active graph is
    /// stopped for the moment, so a streaming thread changes the type with a sample or `ReceiveConnection` instead.
    virtual HRESULT Reconnect(IPin& pin, const CMediaType* type) = 0;
    /// Breaks a connection at both ends.
    virtual HRESULT Disconnect(IPin& pin) = 0;
    /// Lets the graph choose its clock: an audio renderer's, else the system's.
    virtual HRESULT SetDefaultSyncSource() = 0;
};

/// Building with whatever filters are needed in between. Output pins whose names begin with '~' are left alone.
struct IGraphBuilder : IFilterGraph {
    static constexpr IID kIid = "56A868A9-0AD4-11CE-B03A-0020AF0BA770"_guid;

    virtual HRESULT Connect(IPin& output, IPin& input) = 0;
    /// VFW_S_PARTIAL_RENDER when some of the streams further down found no renderer.
    virtual HRESULT Render(IPin& output) = 0;
    virtual HRESULT RenderFile(const QString& fileName) = 0;
    virtual Result<ComPtr<IBaseFilter>> AddSourceFilter(const QString& fileName, const QString& filterName) = 0;
    /// From any thread: makes the build that is under way, and every later one, end with E_ABORT.
    virtual void Abort() = 0;
    virtual bool ShouldOperationContinue() = 0;
};

enum class RenderMode { AnyRenderer, ExistingRenderers };

struct IFilterGraph2 : IGraphBuilder {
    static constexpr IID kIid = "36B73882-C2C8-11CF-8B46-00805F6CEF60"_guid;

    virtual HRESULT RenderEx(IPin& output, RenderMode mode) = 0;
};

/// On an output pin that knows best how it is rendered.
struct IStreamBuilder : virtual IUnknown {
    static constexpr IID kIid = "56A868BF-0AD4-11CE-B03A-0020AF0BA770"_guid;

    virtual HRESULT Render(IPin& output, IGraphBuilder& graph) = 0;
    virtual HRESULT Backout(IPin& output, IGraphBuilder& graph) = 0;
};

struct IMediaControl : virtual IStateControl {
    static constexpr IID kIid = "56A868B1-0AD4-11CE-B03A-0020AF0BA770"_guid;

    /// Does not wait: S_FALSE means that the clock starts as soon as every renderer has its first sample.
    virtual HRESULT Run() = 0;
};

enum GraphEventCode {
    EC_COMPLETE = 0x01,
    EC_USERABORT = 0x02,
    EC_ERRORABORT = 0x03, ///< `param1` is the result code.
    EC_REPAINT = 0x05,
    EC_VIDEO_SIZE_CHANGED = 0x0A, ///< `param1` and `param2` are the width and the height.
    EC_QUALITY_CHANGE = 0x0B,
    EC_BUFFERING_DATA = 0x11, ///< `param1` is 1 at the start and 0 at the end.
    EC_LENGTH_CHANGED = 0x1E,
    EC_DEVICE_LOST = 0x1F,
    EC_STEP_COMPLETE = 0x24, ///< `param1` is the stream time of the picture now shown, or `kNoTime`.
    // From a DVD navigator (Dvd.h).
    EC_DVD_DOMAIN_CHANGE = 0x101,            ///< `param1` is the new `DvdDomain`.
    EC_DVD_TITLE_CHANGE = 0x102,             ///< `param1` is the title, from 1.
    EC_DVD_CHAPTER_START = 0x103,            ///< `param1` is the chapter, from 1.
    EC_DVD_AUDIO_STREAM_CHANGE = 0x104,      ///< `param1` is the stream, from 0.
    EC_DVD_SUBPICTURE_STREAM_CHANGE = 0x105, ///< `param1` is the stream, from 0; `param2` is 1 when shown.
    EC_DVD_ANGLE_CHANGE = 0x106,             ///< `param1` is the number of angles, `param2` the angle, from 1.
    EC_DVD_BUTTON_CHANGE = 0x107,            ///< `param1` is the number of buttons, `param2` the highlighted one or 0.
    EC_DVD_VALID_UOPS_CHANGE = 0x108,        ///< `param1` holds the forbidden operations (`kDvdUop...`).
    EC_DVD_ERROR = 0x10C,                    ///< `param1` is the `DvdError`; the navigator has stopped.
    EC_DVD_WARNING = 0x10D,                  ///< `param1` is the `DvdWarning`; the navigator plays on.
    EC_DVD_PLAYBACK_STOPPED = 0x112,         ///< The disc's program has ended.
    EC_DVD_CURRENT_HMSF_TIME = 0x11A, ///< `param1` is a `DvdHmsfTimecode` (hours in the low byte), `param2` its flags.
};

struct GraphEvent {
    GraphEventCode code;
    int64_t param1 = 0;
    int64_t param2 = 0;
    ComPtr<IBaseFilter> sender;
};

/// Callable from any thread, under any lock.
struct IMediaEventSink : virtual IUnknown {
    static constexpr IID kIid = "56A868A2-0AD4-11CE-B03A-0020AF0BA770"_guid;

    virtual void Notify(GraphEvent event) = 0;
};

struct IMediaEventEx : virtual IUnknown {
    static constexpr IID kIid = "56A868C0-0AD4-11CE-B03A-0020AF0BA770"_guid;

    virtual std::optional<GraphEvent> GetEvent(std::chrono::milliseconds timeout) = 0;
    /// S_OK once every stream has been played out, the code of an abort, or VFW_E_TIMEOUT. Takes no event.
    virtual HRESULT WaitForCompletion(std::chrono::milliseconds timeout) = 0;
    /// `wake` runs for each new event, on its sender's thread and under its locks: it may only post. Once this
    /// returns, the previous function is not running.
    virtual void SetNotifyCallback(std::function<void()> wake) = 0;
};

/// Levels are hundredths of a decibel.
struct IBasicAudio : virtual IUnknown {
    static constexpr IID kIid = "56A868B3-0AD4-11CE-B03A-0020AF0BA770"_guid;
    static constexpr int kSilence = -10000;

    /// `kSilence` to 0.
    virtual HRESULT SetVolume(int volume) = 0;
    virtual Result<int> GetVolume() = 0;
    /// A negative balance lowers the right channel by that much, a positive one the left.
    virtual HRESULT SetBalance(int balance) = 0;
    virtual Result<int> GetBalance() = 0;
};

struct IBasicVideo : virtual IUnknown {
    static constexpr IID kIid = "56A868B5-0AD4-11CE-B03A-0020AF0BA770"_guid;

    virtual Result<QSize> GetVideoSize() = 0;
    virtual Result<QSize> GetPreferredAspectRatio() = 0;
    /// The picture on show: a `BITMAPINFOHEADER` followed by 32-bit rows, bottom-up.
    virtual Result<Bytes> GetCurrentImage() = 0;
};

struct IVideoFrameStep : virtual IUnknown {
    static constexpr IID kIid = "E46A9787-2B71-444D-A4B5-1FAB7B708D6A"_guid;

    /// Pauses, shows the picture that many further on (or the last one), and sends EC_STEP_COMPLETE.
    virtual HRESULT Step(int frames) = 0;
    virtual bool CanStep() = 0;
    virtual void CancelStep() = 0;
};
