// The VMR-7 presenter on the render device: the film's pictures in its back buffer, blitted or drawn as a texture,
// and the sizes it answers before it has a picture.
#include "engine/FGManagerKinds.h"
#include "engine/presenters/DX7AllocatorPresenter.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/stock/StockFilters.h"
#include "settings/Settings.h"
#include "subtitles/subpic/DX7SubPic.h"
#include "support/Fixtures.h"
#include "support/OffscreenApplication.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace DSObjects;
using namespace std::chrono_literals;

namespace {

class DX7Presenter : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureOffscreenApplication<QGuiApplication>();
        RegisterStockFilters();
    }
};

TEST_F(DX7Presenter, OnlyTheVmr7ClassIsMadeAndSizesNeedNoPictureFirst)
{
    EXPECT_FALSE(CreateD3D7AllocatorPresenter(CLSID_RM7AllocatorPresenter, nullptr));
    EXPECT_FALSE(CreateD3D7AllocatorPresenter(GUID_NULL, nullptr));
    const Result<ComPtr<ISubPicAllocatorPresenter>> made =
        CreateD3D7AllocatorPresenter(CLSID_VMR7AllocatorPresenter, nullptr);
    ASSERT_TRUE(made);
    const auto control = ComQuery<IVMRWindowlessControl9>(made->Get());
    ASSERT_TRUE(control);
    // No aspect ratio yet: nothing divides by its 0.
    QSize size(-1, -1);
    QSize aspect(-1, -1);
    EXPECT_EQ(control->GetNativeVideoSize(&size, &aspect), S_OK);
    EXPECT_EQ(size, QSize(0, 0));
    QRect source(1, 1, 1, 1);
    EXPECT_EQ(control->GetVideoPosition(&source, nullptr), S_OK);
    EXPECT_TRUE(source.isEmpty());
    EXPECT_FALSE((*made)->GetDIB()) << "a bitmap without a surface";
    EXPECT_FALSE((*made)->Paint(true)) << "a paint without a surface";
}

// With 3-D textures the surface is drawn on a quad, otherwise blitted: either way the pane gets the picture as it
// is at its own size, and the bitmap is the surface.
TEST_F(DX7Presenter, FilmReachesThePaneOnEitherKindOfSurface)
{
    const QString film =
        FfmpegFixture("dx7 rgb.avi", "-f lavfi -i testsrc2=s=64x48:r=25:d=2 -c:v rawvideo -pix_fmt bgr24");
    for (const SurfaceUsage usage : {SurfaceUsage::Texture3D, SurfaceUsage::Offscreen}) {
        SCOPED_TRACE(int(usage));
        CurrentSettings().APSurfaceUsage = usage;
        CurrentSettings().DSVidRen = VideoRendererKind::Vmr7Renderless;
        PublishSettings();
        const auto graph = MakeCom<CFGManagerPlayer>();
        ASSERT_EQ(graph->RenderFile(film), S_OK);
        const ComPtr<ISubPicAllocatorPresenter> presenter = graph->FindRetained<ISubPicAllocatorPresenter>();
        ASSERT_TRUE(ComQuery<IVMRWindowlessControl9>(presenter.Get())) << "not the VMR-7 presenter";
        auto* dx7 = dynamic_cast<CDX7AllocatorPresenter*>(presenter.Get());
        ASSERT_TRUE(dx7);
        presenter->SetPosition(QRect(0, 0, 64, 48), QRect(0, 0, 64, 48));
        const auto control = ComQuery<IMediaControl>(graph.Get());
        control->Pause();
        ASSERT_TRUE(control->GetState(3000ms).settled);
        presenter->Paint(true);
        const QImage shown = dx7->Presented();
        ASSERT_EQ(shown.size(), QSize(64, 48));
        const Result<std::vector<uint8_t>> dib = presenter->GetDIB();
        ASSERT_TRUE(dib);
        ASSERT_EQ(dib->size(), 40u + 64u * 48u * 4u);
        // The bitmap's rows are bottom-up; the pane's top-down.
        for (const QPoint at : {QPoint(0, 0), QPoint(33, 20), QPoint(63, 47)}) {
            const uint8_t* pixel = dib->data() + 40 + (size_t(47 - at.y()) * 64 + size_t(at.x())) * 4;
            const QRgb onScreen = shown.pixel(at);
            EXPECT_EQ(qBlue(onScreen), pixel[0]) << at.x() << "," << at.y();
            EXPECT_EQ(qGreen(onScreen), pixel[1]);
            EXPECT_EQ(qRed(onScreen), pixel[2]);
        }
        control->Stop();
    }
}

TEST(DX7SubPic, DirtyRectangleGrowsByOnePixelWithinTheSize)
{
    const auto picture = MakeCom<CDX7SubPic>(QSize(720, 480));
    picture->SetSize({720, 480}, QRect(0, 0, 720, 480));
    picture->Unlock(QRect(QPoint(130, 70), QPoint(299, 99)));
    EXPECT_EQ(picture->GetDirtyRect(), QRect(QPoint(129, 69), QPoint(300, 100)));
    picture->Unlock(QRect(QPoint(0, 0), QPoint(719, 479)));
    EXPECT_EQ(picture->GetDirtyRect(), QRect(0, 0, 720, 480));
    EXPECT_EQ(picture->ClearDirtyRect(0), S_OK);
    EXPECT_EQ(picture->ClearDirtyRect(0), S_FALSE);
}

} // namespace
