/*
 * Stands in the graph as the VMR-9 renderer while the stock one works inside it as an aggregated
 * object. Questions about sizes, placement and the current image are answered from the presenter,
 * and the mixer bitmap and colour controls are turned into the presenter's own records and handed
 * to it. What this object does not claim goes to the inner renderer. The table of colour
 * properties serves both the setting of values and the reports of their limits, so the two cannot
 * disagree.
 */
#include "engine/presenters/OuterVMR9.h"

#include "engine/presenters/RendererPinHooks.h"
#include "engine/presenters/VMR9AllocatorPresenter.h"
#include "platform/graph/ClassIds.h"
#include "platform/stock/video/VideoRenderer.h"

namespace DSObjects {

COuterVMR9::COuterVMR9(CVMR9AllocatorPresenter& presenter, bool mixerMode)
    : m_presenter(&presenter),
      m_inner(std::make_unique<CVideoRenderer>(CLSID_VideoMixingRenderer9, this)),
      m_mixerMode(mixerMode)
{}

// Defaulted here and not in the header, because destroying the unique_ptr needs the complete type
// of the inner renderer, which the header only declares.
COuterVMR9::~COuterVMR9() = default;

void* COuterVMR9::NonDelegatingQueryInterface(const IID& iid)
{
    // The display's bitmap and the colour controls are the presenter's, whatever the renderer would say.
    if (void* found = FindInterface<IVMRMixerBitmap9>(this, iid))
        return found;
    // Outside mixer mode a query for the colour controls is not answered here and falls through to
    // the inner renderer.
    if (m_mixerMode)
        if (void* found = FindInterface<IVMRMixerControl9>(this, iid))
            return found;
    if (iid != IUnknown::kIid) {
        // The picture's sizes are the presenter's, whatever the renderer would say.
        if (iid == IBasicVideo::kIid || iid == IBasicVideo2::kIid)
            return static_cast<IBasicVideo2*>(this);
        if (void* found = m_inner->NonDelegatingQueryInterface(iid))
            return found;
        if (void* found = FindInterface<IVMRffdshow9>(this, iid))
            return found;
    }
    return CUnknown::NonDelegatingQueryInterface(iid);
}

Result<QSize> COuterVMR9::GetVideoSize()
{
    QSize size;
    QSize aspect;
    m_presenter->GetNativeVideoSize(&size, &aspect);
    if (size.isEmpty())
        return Failure{VFW_E_NOT_CONNECTED};
    // Before the first allocation there is no aspect ratio to divide by.
    if (aspect.height() <= 0)
        return size;
    // Only the width is changed. For a native 720x576 shown as 1024x576 the presenter gives the
    // aspect 1024:576, and 576 * 1024 / 576 makes 1024x576.
    return QSize(int(int64_t(size.height()) * aspect.width() / aspect.height()), size.height());
}

Result<QSize> COuterVMR9::GetPreferredAspectRatio()
{
    QSize size;
    QSize aspect;
    m_presenter->GetNativeVideoSize(&size, &aspect);
    if (size.isEmpty())
        return Failure{VFW_E_NOT_CONNECTED};
    // The ratio is not reduced: it is the pair that the presenter gives, such as 1024:576 and not
    // 16:9.
    return aspect;
}

Result<Bytes> COuterVMR9::GetCurrentImage()
{
    Result<std::vector<uint8_t>> dib = m_presenter->GetDIB();
    if (!dib)
        return Failure{dib.Code()};
    return Bytes(dib->begin(), dib->end());
}

Result<QRect> COuterVMR9::GetSourcePosition()
{
    const Result<QSize> size = GetVideoSize();
    if (!size)
        return Failure{size.Code()};
    // The rectangle has the aspect-corrected size, so for a 720x576 picture shown at 16:9 it is
    // 1024 wide, not 720.
    return QRect(QPoint(), *size);
}

Result<QRect> COuterVMR9::GetDestinationPosition()
{
    QRect destination;
    m_presenter->GetVideoPosition(nullptr, &destination);
    return destination;
}

HRESULT COuterVMR9::support_ffdshow()
{
    AnnounceDecoder();
    return S_OK;
}

HRESULT SetPresenterMixerBitmap(CDX9AllocatorPresenter& presenter, const VMR9AlphaBitmap& bitmap)
{
    MixerBitmap record;
    record.flags = bitmap.flags;
    // With the disable flag the record keeps a null picture and an empty source, and is still
    // handed on, since that is how the presenter learns of the change.
    if (!(bitmap.flags & kVmr9AlphaBitmapDisable)) {
        if (bitmap.bitmap.isNull())
            return E_INVALIDARG;
        record.picture = BlendableCopy(bitmap.bitmap, bitmap.source, bitmap.flags & kVmr9AlphaBitmapSrcColorKey,
                                       bitmap.colorKey, bitmap.alpha);
    }
    // The caller's source rectangle has already gone into the making of the copy, so the record
    // spans the whole copy.
    record.source = record.picture.rect();
    record.destination = bitmap.destination;
    record.alpha = bitmap.alpha;
    record.colourKey = bitmap.colorKey;
    presenter.SetMixerBitmap(record);
    return S_OK;
}

HRESULT COuterVMR9::SetAlphaBitmap(const VMR9AlphaBitmap& bitmap)
{
    return SetPresenterMixerBitmap(*m_presenter, bitmap);
}

namespace {

struct ProcAmpRow {
    uint32_t property;
    float ProcAmp::*value;
    VMR9ProcAmpControlRange range;
};

// The order of the rows must match the array of given values in SetProcAmpControl, which pairs the
// two by index.
const ProcAmpRow kProcAmpRows[] = {
    {kProcAmpBrightness, &ProcAmp::brightness, {24, kProcAmpBrightness, -100, 100, 0, 1}},
    {kProcAmpContrast, &ProcAmp::contrast, {24, kProcAmpContrast, 0, 2, 1, 0.01f}},
    {kProcAmpHue, &ProcAmp::hue, {24, kProcAmpHue, -180, 180, 0, 1}},
    {kProcAmpSaturation, &ProcAmp::saturation, {24, kProcAmpSaturation, 0, 2, 1, 0.01f}},
};

} // namespace

HRESULT COuterVMR9::SetProcAmpControl(uint32_t stream, const VMR9ProcAmpControl& control)
{
    if (stream != 0)
        return E_INVALIDARG;
    // Starts from the values in force, so a property whose flag is not set keeps its value. A
    // flagged one is clamped to its row: a brightness of 150 becomes 100, a contrast of -1 becomes
    // 0.
    ProcAmp values = m_presenter->GetProcAmp();
    const float given[] = {control.brightness, control.contrast, control.hue, control.saturation};
    for (size_t i = 0; i < std::size(kProcAmpRows); ++i) {
        const ProcAmpRow& row = kProcAmpRows[i];
        if (control.flags & row.property)
            values.*row.value = std::clamp(given[i], row.range.minimum, row.range.maximum);
    }
    m_presenter->SetProcAmp(values);
    return S_OK;
}

bool ProcAmpControlRange(uint32_t property, VMR9ProcAmpControlRange& range)
{
    const auto row = std::ranges::find(kProcAmpRows, property, &ProcAmpRow::property);
    if (row == std::end(kProcAmpRows))
        return false;
    range = row->range;
    return true;
}

HRESULT COuterVMR9::GetProcAmpControlRange(uint32_t stream, VMR9ProcAmpControlRange& range)
{
    // The property is passed by value, so the lookup may overwrite the whole range that it was
    // read from. On failure the caller's range stays as it was.
    if (stream != 0 || !ProcAmpControlRange(range.property, range))
        return E_INVALIDARG;
    return S_OK;
}

} // namespace DSObjects
