#pragma once

// What filters and pins offer to one another and to the graph.
//
// Samples, segments and the end of a stream come down on a streaming thread, one at a time. State changes, seeks and
// flushes come from another thread; flushing or stopping a filter releases every streaming thread that waits inside it.

#include "platform/graph/MediaSample.h"

#include <chrono>
#include <vector>

struct IBaseFilter;
struct IFilterGraph;

enum class PinDirection { Input, Output };
enum class FilterState { Stopped, Paused, Running };

/// A pin shares the life time of its filter.
struct IPin : virtual IUnknown {
    static constexpr IID kIid = "56A86891-0AD4-11CE-B03A-0020AF0BA770"_guid;

    virtual IBaseFilter& Filter() const = 0;
    virtual QString Name() const = 0;
    virtual PinDirection Direction() const = 0;
    virtual ComPtr<IPin> ConnectedTo() const = 0;
    /// Empty while not connected.
    virtual std::optional<CMediaType> ConnectionMediaType() const = 0;
    /// The types that the pin proposes, the best first.
    virtual std::vector<CMediaType> EnumMediaTypes() = 0;
    /// S_OK or S_FALSE.
    virtual HRESULT QueryAccept(const CMediaType& type) = 0;

    /// Called on the output pin. `type` is null, a pattern, or the one type to use.
    virtual HRESULT Connect(IPin& receiver, const CMediaType* type) = 0;
    virtual HRESULT ReceiveConnection(IPin& connector, const CMediaType& type) = 0;
    /// Only this end; S_FALSE when it was not connected.
    virtual HRESULT Disconnect() = 0;

    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
};

/// The push transport, on an input pin.
struct IMemInputPin : virtual IUnknown {
    static constexpr IID kIid = "56A8689D-0AD4-11CE-B03A-0020AF0BA770"_guid;

    /// The allocator that the pin proposes.
    virtual ComPtr<IMemAllocator> GetAllocator() = 0;
    /// A pin that keeps samples asks for as many buffers as it keeps, and one more.
    virtual AllocatorProperties GetAllocatorRequirements() = 0;
    /// Tells the allocator that was chosen, and whether others see the same samples.
    virtual HRESULT NotifyAllocator(IMemAllocator& allocator, bool readOnly) = 0;
    /// Takes a sample of any allocator. May wait. Anything but S_OK means: send no more until the next flush.
    virtual HRESULT Receive(IMediaSample& sample) = 0;
};

struct StreamLength {
    int64_t total = 0; ///< 0 when unknown.
    int64_t available = 0;
};

/// The pull transport, on an output pin. Queued reads are optional; in them a sample's start and stop are byte
/// positions times `kUnitsPerSecond`.
struct IAsyncReader : virtual IUnknown {
    static constexpr IID kIid = "56A868AA-0AD4-11CE-B03A-0020AF0BA770"_guid;

    struct Completion {
        HRESULT result = E_NOTIMPL;
        ComPtr<IMediaSample> sample;
        uintptr_t user = 0;
    };

    /// Waits for bytes that are still to come. S_FALSE when the stream ends inside the range.
    virtual HRESULT SyncRead(int64_t position, MutableByteSpan buffer) = 0;
    virtual Result<StreamLength> Length() = 0;
    /// Fails the reads that wait, and those that would, until `EndFlush`.
    virtual HRESULT BeginFlush() { return E_NOTIMPL; }
    virtual HRESULT EndFlush() { return E_NOTIMPL; }

    virtual Result<ComPtr<IMemAllocator>> RequestAllocator(IMemAllocator* /*preferred*/, const AllocatorProperties&)
    {
        return Failure{E_NOTIMPL};
    }
    virtual HRESULT Request(IMediaSample&, uintptr_t /*user*/) { return E_NOTIMPL; }
    virtual Completion WaitForNext(std::chrono::milliseconds /*timeout*/) { return {}; }
    virtual HRESULT SyncReadAligned(IMediaSample&) { return E_NOTIMPL; }
};

/// How a renderer is keeping up.
struct Quality {
    REFERENCE_TIME late = 0; ///< Negative when early.
    REFERENCE_TIME timeStamp = 0;
};

/// On an output pin; called on the streaming thread from inside `Receive`.
struct IQualityControl : virtual IUnknown {
    static constexpr IID kIid = "56A868A5-0AD4-11CE-B03A-0020AF0BA770"_guid;

    virtual HRESULT Notify(const Quality& quality) = 0;
};

struct IReferenceClock : virtual IUnknown {
    static constexpr IID kIid = "56A86897-0AD4-11CE-B03A-0020AF0BA770"_guid;

    /// Never goes back.
    virtual REFERENCE_TIME GetTime() = 0;
};

struct StateReport {
    FilterState state = FilterState::Stopped;
    /// False while a paused renderer still waits for its first sample.
    bool settled = true;
};

/// A state that can be changed: a filter's or a whole graph's.
struct IStateControl : virtual IUnknown {
    virtual HRESULT Stop() = 0;
    /// S_FALSE when the state is not settled yet.
    virtual HRESULT Pause() = 0;
    /// Waits up to `timeout` for the state to settle.
    virtual StateReport GetState(std::chrono::milliseconds timeout) = 0;
};

/// Where the time comes from. Without a clock, samples are presented as fast as they arrive.
struct IMediaFilter : virtual IStateControl {
    static constexpr IID kIid = "56A86899-0AD4-11CE-B03A-0020AF0BA770"_guid;

    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual ComPtr<IReferenceClock> GetSyncSource() const = 0;
};

struct IBaseFilter : IMediaFilter, IPersist {
    static constexpr IID kIid = "56A86895-0AD4-11CE-B03A-0020AF0BA770"_guid;

    /// `start` is the clock's time at stream time 0.
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual std::vector<ComPtr<IPin>> EnumPins() = 0;
    /// The name in the graph.
    virtual QString Name() const = 0;
    /// Borrowed: the graph owns its filters. Null outside a graph.
    virtual IFilterGraph* Graph() const = 0;
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, const QString& name) = 0;
};

inline constexpr uint32_t AM_FILTER_MISC_FLAGS_IS_RENDERER = 1;
inline constexpr uint32_t AM_FILTER_MISC_FLAGS_IS_SOURCE = 2;

/// The graph seeks through the filters that call themselves renderers, and completes when each of them has.
struct IAMFilterMiscFlags : virtual IUnknown {
    static constexpr IID kIid = "2DD74950-A890-11D1-ABE8-00A0C905F375"_guid;

    virtual uint32_t GetMiscFlags() const = 0;
};

struct IFileSourceFilter : virtual IUnknown {
    static constexpr IID kIid = "56A868A6-0AD4-11CE-B03A-0020AF0BA770"_guid;

    /// `type`, when given, is what the caller has found the file to be.
    virtual HRESULT Load(const QString& fileName, const CMediaType* type) = 0;
    /// Empty before a successful `Load`.
    virtual QString GetCurFile() const = 0;
};

struct IFileSinkFilter : virtual IUnknown {
    static constexpr IID kIid = "A2104830-7C70-11CF-8BCE-00AA00A3F1A6"_guid;

    virtual HRESULT SetFileName(const QString& fileName) = 0;
    virtual QString GetCurFile() const = 0;
};

struct OpenProgress {
    int64_t total = 0;
    int64_t current = 0;
};

/// Both methods may be called from another thread while the filter is opening.
struct IAMOpenProgress : virtual IUnknown {
    static constexpr IID kIid = "8E1C39A1-DE53-11CF-AA63-0080C744528D"_guid;

    virtual OpenProgress QueryProgress() = 0;
    virtual void AbortOperation() = 0;
};

/// A source that reads from the network. May be called from another thread.
struct IAMNetworkStatus : virtual IUnknown {
    static constexpr IID kIid = "FA2AA8F3-8B62-11D0-A520-000000000000"_guid;

    /// How much of what a waiting read needs has arrived, in percent; 0 when no read waits.
    virtual int BufferingProgress() = 0;
};

inline constexpr uint32_t AMSTREAMSELECTINFO_ENABLED = 1;
inline constexpr uint32_t AMSTREAMSELECTINFO_EXCLUSIVE = 2;
inline constexpr uint32_t AMSTREAMSELECTENABLE_ENABLE = 1;

struct StreamInfo {
    CMediaType type;
    uint32_t flags = 0;
    uint32_t locale = 0;
    uint32_t group = 0;
    QString name;
};

struct IAMStreamSelect : virtual IUnknown {
    static constexpr IID kIid = "C1960960-17F5-11D1-ABE1-00A0C905F375"_guid;

    virtual int Count() = 0;
    /// Empty for an index that names no stream.
    virtual std::optional<StreamInfo> Info(int index) = 0;
    virtual HRESULT Enable(int index, uint32_t flags) = 0;
};
