#pragma once

// What the enhanced renderer and its presenter say to each other: the mixer over the renderer's pictures, the clock,
// the samples that wrap the presenter's surfaces, and the messages of streaming.

#include "platform/stock/video/VideoFrame.h"

#include <QRect>

struct IMediaEventSink;

inline constexpr HRESULT MF_E_INVALIDREQUEST = HRESULT(0xC00D36B2);
inline constexpr HRESULT MF_E_INVALIDMEDIATYPE = HRESULT(0xC00D36B4);
inline constexpr HRESULT MF_E_NOT_INITIALIZED = HRESULT(0xC00D36B6);
inline constexpr HRESULT MF_E_NO_MORE_TYPES = HRESULT(0xC00D36B9);
inline constexpr HRESULT MF_E_UNSUPPORTED_RATE = HRESULT(0xC00D3E91);
inline constexpr HRESULT MF_E_SHUTDOWN = HRESULT(0xC00D3E85);
inline constexpr HRESULT MF_E_TRANSFORM_NEED_MORE_INPUT = HRESULT(0xC00D6D72);
inline constexpr HRESULT MF_E_TRANSFORM_TYPE_NOT_SET = HRESULT(0xC00D6D60);

inline constexpr GUID MR_VIDEO_RENDER_SERVICE = "1092A86C-AB1A-459A-A336-831FBC4D11FF"_guid;
inline constexpr GUID MR_VIDEO_MIXER_SERVICE = "073CD2FC-6CF4-40B7-8859-E89552C841F8"_guid;
inline constexpr GUID MR_VIDEO_ACCELERATION_SERVICE = "EFEF5175-5C7D-4CE2-BBBD-34FF8BCA6554"_guid;

/// How the lines of a picture were taken.
enum class MFVideoInterlaceMode : uint32_t { Unknown = 0, FieldInterleaved = 1, Progressive = 2 };

/// A picture type as the mixer offers it.
struct MFVideoType {
    GUID subtype;
    QSize size;
    QSize pixelAspect{1, 1};
    /// Frames a second as a fraction; 0/0 when the stream does not say.
    QSize frameRate;
    MFVideoInterlaceMode interlace = MFVideoInterlaceMode::Progressive;
    bool panScanEnabled = false;
    QRect minimumDisplayAperture;

    bool operator==(const MFVideoType&) const = default;
};

/// A surface of the presenter that the mixer writes a picture into. From the thread that calls `ProcessOutput`.
struct IMFVideoSurface : virtual IUnknown {
    static constexpr IID kIid = "1C8F5B60-0B8E-4F7C-8D2A-6B1E5C3F9A04"_guid;

    /// Draws the picture into the surface, converting it to the surface's format.
    virtual HRESULT Write(const VideoFrame& frame) = 0;
};

/// A picture with its time, wrapping one of the presenter's surfaces.
struct IMFSample : virtual IUnknown {
    static constexpr IID kIid = "C40A00F2-B93A-4D80-AE8C-5A1C634F58E4"_guid;

    virtual IMFVideoSurface* Surface() const = 0;
    /// The attribute under `SampleSurfaceIndexKey`.
    virtual uint32_t SurfaceIndex() const = 0;
    /// Stream time in 100 ns; empty until the mixer has written it.
    virtual std::optional<REFERENCE_TIME> SampleTime() const = 0;
    virtual REFERENCE_TIME SampleDuration() const = 0;
    virtual void SetSampleTime(std::optional<REFERENCE_TIME> time, REFERENCE_TIME duration) = 0;
};

/// The mixer of the enhanced renderer: one input (the renderer's pictures) and one output.
struct IMFTransform : virtual IUnknown {
    static constexpr IID kIid = "BF94C121-5B05-4E6F-8000-BA598961414D"_guid;

    /// MF_E_NO_MORE_TYPES past the last, MF_E_TRANSFORM_TYPE_NOT_SET before the input has a type.
    virtual Result<MFVideoType> GetOutputAvailableType(uint32_t stream, uint32_t index) = 0;
    /// With `testOnly` the type is only checked.
    virtual HRESULT SetOutputType(uint32_t stream, const MFVideoType& type, bool testOnly) = 0;
    /// Writes the next picture into the sample's surface and stamps the sample with its time.
    /// MF_E_TRANSFORM_NEED_MORE_INPUT when there is none.
    virtual HRESULT ProcessOutput(uint32_t flags, IMFSample& sample) = 0;
};

/// The presentation clock: the graph's stream time.
struct IMFClock : virtual IUnknown {
    static constexpr IID kIid = "2EB1E945-18B8-4139-9B1A-D5D584818530"_guid;

    /// Empty while the graph has no clock or is stopped.
    virtual std::optional<REFERENCE_TIME> GetCorrelatedTime() = 0;
};

struct IMFClockStateSink : virtual IUnknown {
    static constexpr IID kIid = "F6696E82-74F7-4F3D-A178-8A5E09C3659F"_guid;

    virtual HRESULT OnClockStart(REFERENCE_TIME systemTime, REFERENCE_TIME startOffset) = 0;
    virtual HRESULT OnClockStop(REFERENCE_TIME systemTime) = 0;
    virtual HRESULT OnClockPause(REFERENCE_TIME systemTime) = 0;
    virtual HRESULT OnClockRestart(REFERENCE_TIME systemTime) = 0;
    virtual HRESULT OnClockSetRate(REFERENCE_TIME systemTime, float rate) = 0;
};

enum class MFVP_MESSAGE_TYPE : uint32_t {
    FLUSH = 0,
    INVALIDATEMEDIATYPE = 1,
    PROCESSINPUTNOTIFY = 2,
    BEGINSTREAMING = 3,
    ENDSTREAMING = 4,
    ENDOFSTREAM = 5,
    STEP = 6,
    CANCELSTEP = 7,
};

struct IMFVideoPresenter : IMFClockStateSink {
    static constexpr IID kIid = "29AFF080-182A-4A5D-AF3B-448F3A6346CB"_guid;

    virtual HRESULT ProcessMessage(MFVP_MESSAGE_TYPE message, uintptr_t param) = 0;
    virtual Result<MFVideoType> GetCurrentMediaType() = 0;
};

/// What the renderer hands to its presenter when the presenter asks for its services.
struct IMFTopologyServiceLookup : virtual IUnknown {
    static constexpr IID kIid = "FA993889-4383-415A-A930-DD472A8CF6F7"_guid;

    /// The service as that interface, borrowed, or null.
    virtual void* LookupService(const GUID& service, const IID& iid) = 0;
};

struct IMFTopologyServiceLookupClient : virtual IUnknown {
    static constexpr IID kIid = "FA99388A-4383-415A-A930-DD472A8CF6F7"_guid;

    virtual HRESULT InitServicePointers(IMFTopologyServiceLookup& lookup) = 0;
    virtual HRESULT ReleaseServicePointers() = 0;
};

struct IMFVideoRenderer : virtual IUnknown {
    static constexpr IID kIid = "DFDFD197-A9CA-43D8-B341-6AF3503792CD"_guid;

    /// Null `mixer` keeps the renderer's own. The renderer keeps the presenter until it is given another.
    virtual HRESULT InitializeRenderer(IMFTransform* mixer, IMFVideoPresenter* presenter) = 0;
};

struct IMFGetService : virtual IUnknown {
    static constexpr IID kIid = "FA993888-4383-415A-A930-DD472A8CF6F7"_guid;

    /// The service as that interface, borrowed, or null.
    virtual void* GetService(const GUID& service, const IID& iid) = 0;
};
