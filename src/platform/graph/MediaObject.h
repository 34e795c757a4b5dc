#pragma once

// A media object changes one stream of buffers, and knows nothing of pins or graphs. It takes no locks: one thread at
// a time uses it.

#include "platform/graph/MediaSample.h"

inline constexpr HRESULT DMO_E_TYPE_NOT_SET = HRESULT(0x80040203);
inline constexpr HRESULT DMO_E_NOTACCEPTING = HRESULT(0x80040204);
inline constexpr HRESULT DMO_E_TYPE_NOT_ACCEPTED = HRESULT(0x80040205);

/// The registry's categories of the media objects that a player puts into its sound path.
inline constexpr CLSID WMP_PLUGINTYPE_DSP = "6434BAEA-4954-498D-ABD5-2B07123E1F04"_guid;
inline constexpr CLSID WMP_PLUGINTYPE_DSP_OUTOFPROC = "EF29B174-C347-44CC-9A4F-2399118FF38C"_guid;

struct IMediaObject : virtual IUnknown {
    static constexpr IID kIid = "D8AD0F58-5494-4102-97C5-EC798E59BCF4"_guid;

    enum class Side { Input, Output };

    struct SizeInfo {
        size_t size = 0;
        size_t alignment = 0;
    };

    struct Produced {
        size_t length = 0;
        std::optional<REFERENCE_TIME> start;
        REFERENCE_TIME duration = 0; ///< Only with a start.
        /// More of the same input is to come.
        bool incomplete = false;
    };

    /// The type that the side prefers, which may lack its block.
    virtual CMediaType GetType(Side side) const = 0;
    /// Whether `SetType` would succeed.
    virtual bool AcceptsType(Side side, const CMediaType& type) const = 0;
    virtual HRESULT SetType(Side side, const CMediaType& type) = 0;
    virtual void ClearType(Side side) = 0;
    virtual Result<CMediaType> GetCurrentType(Side side) const = 0;
    virtual Result<SizeInfo> GetSizeInfo(Side side) const = 0;

    /// False while an input is held.
    virtual bool AcceptsInput() const = 0;
    /// Holds the sample until all of it has been put out.
    virtual HRESULT ProcessInput(IMediaSample& sample) = 0;
    /// Produces nothing while no input is held.
    virtual Result<Produced> ProcessOutput(MutableByteSpan buffer) = 0;
    /// Drops the held input.
    virtual void Flush() = 0;
};

/// A plug-in that is switched off passes its stream unchanged. Callable from any thread.
struct IWMPPluginEnable : virtual IUnknown {
    static constexpr IID kIid = "5FCA444C-7AD1-479D-A4EF-40566A5309D6"_guid;

    virtual void SetEnable(bool enable) = 0;
    virtual bool GetEnable() const = 0;
};
