#pragma once

#include "subtitles/subpic/SubPicAllocatorPresenter.h"

namespace DSObjects {

/// What the outside renderer calls for the subtitles of each picture it draws.
struct ISubRenderCallback : virtual IUnknown {
    static constexpr IID kIid = "CD6D2AA5-20D3-4EBE-A8A9-34D3B00CC253"_guid;

    /// The renderer has a new drawing device; the subtitles are made for it afresh.
    virtual HRESULT OnDeviceChanged() = 0;
    /// Blends the subtitle of `start` onto `target`, a picture of `size` whose video lies at `video`.
    virtual HRESULT RenderSubtitles(REFERENCE_TIME start, const QRect& video, QSize size,
                                    const SubPicBufferDesc& target) = 0;
};

/// The outside renderer's subtitle interface: it takes the callback.
struct ISubRender : virtual IUnknown {
    static constexpr IID kIid = "9CC7F9F7-3ED1-493C-AF65-527EA1D9947F"_guid;

    virtual HRESULT SetCallback(ISubRenderCallback* callback) = 0;
};

/// The presenter of an outside renderer that draws by itself and asks only for the subtitles.
class CDXRAllocatorPresenter final : public ISubPicAllocatorPresenterImpl {
public:
    /// The outside renderer's class, which its library registers.
    static constexpr CLSID kRendererClsid = "760A8F35-97E7-479D-AAF5-DA9EFF95D751"_guid;

    CDXRAllocatorPresenter(QWidget* window, HRESULT& result);
    ~CDXRAllocatorPresenter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    Result<ComPtr<IUnknown>> CreateRenderer() override;
    bool Paint(bool) override { return true; }
    void SetPosition(const QRect& window, const QRect& video) override;
    QSize GetVideoSize(bool correctAspectRatio = true) override;
    Result<std::vector<uint8_t>> GetDIB() override;

    /// Whether the outside renderer's class is registered.
    static bool IsAvailable();

    HRESULT BindSubtitleDevice();
    HRESULT RenderSubtitles(REFERENCE_TIME start, const QRect& video, QSize size, const SubPicBufferDesc& target);

private:
    class CSubRenderCallback;

    ComPtr<IUnknown> m_inner;
    ComPtr<CSubRenderCallback> m_callback;
};

} // namespace DSObjects
