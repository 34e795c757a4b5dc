// The outside renderer's presenter, against a fake registered under the renderer's class id that calls back for the
// subtitles of the picture it draws.
#include "engine/presenters/D3D9Presenters.h"
#include "engine/presenters/DXRAllocatorPresenter.h"
#include "platform/graph/BaseFilter.h"
#include "platform/graph/ClassRegistry.h"
#include "subtitles/subpic/SubPicImpl.h"
#include "support/SquareSubtitle.h"

#include <gtest/gtest.h>

using namespace DSObjects;

namespace {

/// Takes the callback, and draws one white picture with its subtitles when asked.
class FakeOutsideRenderer final : public CUnknown, public ISubRender {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<ISubRender>(this, iid))
            return found;
        return CUnknown::NonDelegatingQueryInterface(iid);
    }

    HRESULT SetCallback(ISubRenderCallback* callback) override
    {
        m_callback = callback;
        return callback ? S_OK : E_POINTER;
    }

    HRESULT DrawPicture(std::vector<uint32_t>& pixels, QSize size)
    {
        pixels.assign(size_t(size.width()) * size.height(), 0xFFFFFFFF);
        const SubPicBufferDesc target{size.width(), size.height(), size.width() * 4,
                                      reinterpret_cast<uint8_t*>(pixels.data()), QRect(QPoint(), size)};
        return m_callback ? m_callback->RenderSubtitles(kUnitsPerSecond, QRect(QPoint(), size), size, target)
                          : E_UNEXPECTED;
    }

    ComPtr<ISubRenderCallback> m_callback;
};

TEST(OutsideRenderer, IsOfferedOnlyWhileItsClassIsRegisteredAndGetsTheSubtitles)
{
    EXPECT_FALSE(CDXRAllocatorPresenter::IsAvailable());
    const Result<ComPtr<ISubPicAllocatorPresenter>> unregistered =
        CreateD3D9AllocatorPresenter(CLSID_DXRAllocatorPresenter, nullptr);
    ASSERT_TRUE(unregistered);
    EXPECT_FALSE((*unregistered)->CreateRenderer());

    const auto fake = MakeCom<FakeOutsideRenderer>();
    SystemFilterMapper().RegisterFilter({.clsid = CDXRAllocatorPresenter::kRendererClsid,
                                         .name = "Outside renderer",
                                         .hasOutput = false,
                                         .factory = [fake]() -> ComPtr<IUnknown> { return fake; }});
    EXPECT_TRUE(CDXRAllocatorPresenter::IsAvailable());
    ComPtr<ISubPicAllocatorPresenter> presenter =
        CreateD3D9AllocatorPresenter(CLSID_DXRAllocatorPresenter, nullptr).ValueOr(nullptr);
    ASSERT_TRUE(presenter);
    ASSERT_TRUE(presenter->CreateRenderer());
    ASSERT_TRUE(fake->m_callback);
    presenter->SetSubPicProvider(MakeCom<SquareSubtitle>(0x00FF0000u).Get());

    // The queue draws the subtitle ahead, on a thread of its own.
    std::vector<uint32_t> pixels;
    for (int attempt = 0; attempt < 100 && (pixels.empty() || (pixels[size_t(64 + 1)] & 0xFFFFFF) != 0xFF0000);
         ++attempt) {
        ASSERT_EQ(fake->DrawPicture(pixels, {64, 48}), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(pixels[size_t(64 + 1)] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[size_t(64 * 40 + 60)] & 0xFFFFFF, 0xFFFFFFu);

    // Once the presenter is gone, the callback that the renderer still holds answers no more.
    presenter = nullptr;
    EXPECT_EQ(fake->DrawPicture(pixels, {64, 48}), E_UNEXPECTED);
    SystemFilterMapper().UnregisterFilter(CLSID_LegacyAmFilterCategory, CDXRAllocatorPresenter::kRendererClsid);
}

} // namespace
