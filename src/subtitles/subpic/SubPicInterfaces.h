#pragma once

#include "platform/base/Com.h"
#include "platform/base/Time.h"
#include "subtitles/subpic/SubPicBuffer.h"
#include "subtitles/subpic/Transform3.h"

#include <vector>

/// As the time of an invalidation: every picture.
inline constexpr REFERENCE_TIME kInvalidateAll = -1;

/// Names one display interval of a provider, which chooses the values.
using SubPosition = intptr_t;
inline constexpr SubPosition kNoSubPosition = 0;

struct SubPicInterval {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;

    bool operator==(const SubPicInterval&) const = default;
    bool Contains(REFERENCE_TIME time) const { return start <= time && time < stop; }
};

struct SubPicBlitRects {
    QRect source;
    QRect destination;
};

/// One rendered subtitle image and the time for which it is shown. Used by one thread at a time.
struct ISubPic : virtual IUnknown {
    static constexpr IID kIid = "449E11F3-52D1-4A27-AA61-E2733AC92CC0"_guid;

    /// The surface behind the picture, borrowed; its type is the allocator's business.
    virtual void* GetDeviceObject() = 0;
    virtual REFERENCE_TIME GetStart() const = 0;
    virtual REFERENCE_TIME GetStop() const = 0;
    virtual void SetStart(REFERENCE_TIME time) = 0;
    virtual void SetStop(REFERENCE_TIME time) = 0;
    /// The sizes, without pitch and pixels.
    virtual SubPicBufferDesc GetDesc() const = 0;
    virtual HRESULT CopyTo(ISubPic& target) = 0;
    /// Fills the dirty rectangle and empties it; S_FALSE when it was empty.
    virtual HRESULT ClearDirtyRect(uint32_t color) = 0;
    virtual QRect GetDirtyRect() const = 0;
    virtual void SetDirtyRect(const QRect& rect) = 0;
    virtual QSize GetMaxSize() const = 0;
    /// A size beyond the maximum is scaled down to fit, and the video rectangle with it.
    virtual void SetSize(QSize size, const QRect& videoRect) = 0;
    virtual Result<SubPicBufferDesc> Lock() = 0;
    /// `drawn` is what was written; without it the whole picture becomes dirty.
    virtual void Unlock(std::optional<QRect> drawn) = 0;
    /// Pictures on a device draw onto its current render target; pictures in memory need `target`.
    virtual HRESULT AlphaBlt(const QRect& source, const QRect& destination, const SubPicBufferDesc* target) = 0;
    /// The drawn part and its place in an output of that size; empty for a picture without a size.
    virtual std::optional<SubPicBlitRects> GetBlitRects(QSize output) const = 0;
    virtual void SetVirtualSize(QSize size, QPoint topLeft) = 0;
};

/// Makes the subpictures of one video device.
struct ISubPicAllocator : virtual IUnknown {
    static constexpr IID kIid = "CF7C3C23-6392-4A42-9E72-0736CFF793CB"_guid;

    virtual void SetCurrentSize(QSize size) = 0;
    virtual void SetCurrentVideoRect(const QRect& rect) = 0;
    /// The one picture that providers draw into; null when it cannot be made.
    virtual ComPtr<ISubPic> GetStaticSubPic() = 0;
    /// A new picture for blending; null when it cannot be made.
    virtual ComPtr<ISubPic> AllocDynamicSubPic() = 0;
    virtual bool IsDynamicWriteOnly() const = 0;
    virtual HRESULT ChangeDevice(IUnknown* device) = 0;
    virtual HRESULT SetMaxTextureSize(QSize size) = 0;
};

struct SubPicTextureSize {
    QSize maxTextureSize;
    QSize virtualSize;
    QPoint virtualTopLeft;
};

/// A source of subtitles. Every other call lies between `Lock` and `Unlock`.
struct ISubPicProvider : virtual IUnknown {
    static constexpr IID kIid = "D62B9A1A-879A-42DB-AB04-88AA8F243CFD"_guid;

    virtual HRESULT Lock() = 0;
    virtual HRESULT Unlock() = 0;
    /// The item shown at the time, or else the first one after it.
    virtual SubPosition GetStartPosition(REFERENCE_TIME time, double fps) = 0;
    virtual SubPosition GetNextPosition(SubPosition position) = 0;
    virtual REFERENCE_TIME GetStart(SubPosition position, double fps) = 0;
    virtual REFERENCE_TIME GetStop(SubPosition position, double fps) = 0;
    virtual bool IsAnimated(SubPosition position) = 0;
    /// Draws all that is visible at the time and stores its bounds; S_FALSE when that is nothing.
    virtual HRESULT Render(const SubPicBufferDesc& target, REFERENCE_TIME time, double fps, QRect& bounds) = 0;
    /// Empty unless the provider renders at a resolution of its own.
    virtual std::optional<SubPicTextureSize> GetTextureSize(SubPosition position) = 0;
};

struct SubPicQueueStats {
    int count = 0;
    REFERENCE_TIME now = 0;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
};

/// Has a provider's pictures ready for a presenter.
struct ISubPicQueue : virtual IUnknown {
    static constexpr IID kIid = "C8334466-CD1E-4AD1-9D2D-8EE8519BD180"_guid;

    virtual void SetSubPicProvider(ISubPicProvider* provider) = 0;
    virtual ComPtr<ISubPicProvider> GetSubPicProvider() = 0;
    virtual void SetFPS(double fps) = 0;
    virtual void SetTime(REFERENCE_TIME time) = 0;
    /// Voids what was rendered for that time and later.
    virtual void Invalidate(REFERENCE_TIME from = kInvalidateAll) = 0;
    virtual ComPtr<ISubPic> LookupSubPic(REFERENCE_TIME time) = 0;
    virtual std::optional<SubPicInterval> GetSubPicStats(int index) = 0;
    virtual SubPicQueueStats GetQueueStats() = 0;
};

/// The subtitle and placement side of a video presenter.
struct ISubPicAllocatorPresenter : virtual IUnknown {
    static constexpr IID kIid = "CF75B1F0-535C-4074-8869-B15F177F944E"_guid;

    virtual Result<ComPtr<IUnknown>> CreateRenderer() = 0;
    virtual QSize GetVideoSize(bool correctAspectRatio = true) = 0;
    virtual void SetPosition(const QRect& window, const QRect& video) = 0;
    /// True when a frame was presented.
    virtual bool Paint(bool all) = 0;
    virtual void SetTime(REFERENCE_TIME time) = 0;
    virtual void SetSubtitleDelay(int milliseconds) = 0;
    virtual int GetSubtitleDelay() = 0;
    virtual double GetFPS() = 0;
    virtual void SetSubPicProvider(ISubPicProvider* provider) = 0;
    virtual void Invalidate(REFERENCE_TIME from = kInvalidateAll) = 0;
    /// The current frame as a bitmap header followed by its pixels.
    virtual Result<std::vector<uint8_t>> GetDIB() = 0;
    /// The angles are radians.
    virtual void SetVideoAngle(Vector3 angles, bool repaint = true) = 0;
    /// Adds a shader; two empty texts remove all.
    virtual HRESULT SetPixelShader(const QString& source, const QString& profile) = 0;
};

struct SubStreamInfo {
    QString name;
    uint32_t lcid = 0;
};

/// The choice among the streams of one provider. The class id tells the kinds of provider apart.
struct ISubStream : IPersist {
    static constexpr IID kIid = "DE11E2FB-02D3-45E4-A174-6B7CE2783BDB"_guid;

    virtual int GetStreamCount() = 0;
    virtual Result<SubStreamInfo> GetStreamInfo(int index) = 0;
    virtual int GetStream() = 0;
    virtual HRESULT SetStream(int index) = 0;
    virtual HRESULT Reload() = 0;
};

inline constexpr CLSID CLSID_RenderedTextSubtitle = "537DCACA-2812-4A4F-B2C6-1A34C17ADEB0"_guid;
inline constexpr CLSID CLSID_VobSubFile = "998D4C9A-460F-4DE6-BDCD-35AB24F94ADF"_guid;
inline constexpr CLSID CLSID_VobSubStream = "D7FBFB45-2D13-494F-9B3D-FFC9557D5C45"_guid;
inline constexpr CLSID CLSID_RenderedHdmvSubtitle = "FCA68599-C83E-4EA5-94A3-C2E1B0E326B9"_guid;
inline constexpr CLSID CLSID_SsfRenderer = "E0593632-0AB7-47CA-8BE1-E9D2A6A4825E"_guid;
