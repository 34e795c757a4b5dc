// What happens to a decoded picture on its way out of the filter.

#include "filters/decoders/mpeg2/Mpeg2Dec.h"
#include "filters/decoders/mpeg2/Mpeg2DecFilter.h"
#include "util/frames/Deinterlace.h"
#include "util/frames/FrameCopy.h"

#include <numeric>

namespace {

// The width of `m_frameBuffer` is rounded up to a multiple of this: a frame 720 wide gets a buffer
// 736 wide.
constexpr int kPitchUnit = 32;

template <class Frame>
auto PlanesOf(Frame& frame)
{
    using Byte = std::remove_pointer_t<decltype(frame.Plane(0))>;
    return BasicPlanar420<Byte>{frame.Plane(0), frame.Plane(1), frame.Plane(2), frame.Pitch(0)};
}

/// Calls `process(to, from, width, height)` for each plane.
void ForEachPlane(Planar420 to, ConstPlanar420 from, QSize size, auto process)
{
    process(to.Y(), from.Y(), size.width(), size.height());
    process(to.U(), from.U(), size.width() / 2, size.height() / 2);
    process(to.V(), from.V(), size.width() / 2, size.height() / 2);
}

/// For `Bob` and `FieldShift`, `parity` picks the field: 0 for the top one.
void Deinterlace(Planar420 target, ConstPlanar420 source, QSize size, DeinterlaceMethod method, int parity = 0)
{
    // The last branch, `FieldShift`, writes the lines of one parity and leaves the others in the
    // target as they were. Of 5 lines, parity 0 has (5 + 1 - 0) / 2 = 3 and parity 1 has 2.
    ForEachPlane(target, source, size, [&](Plane to, ConstPlane from, int width, int height) {
        constexpr int kBits = 8;
        // A plane of one line has no second field, so it is copied whatever the method is; the
        // chroma of a picture two lines high is such a plane.
        if (method == DeinterlaceMethod::Weave || height < 2)
            ConvertRgbDepth(width, height, to, kBits, from, kBits);
        else if (method == DeinterlaceMethod::Blend)
            BlendLines(to, from, width, height);
        else if (method == DeinterlaceMethod::Bob)
            CopyFieldLines(to, from, width, height, parity == 0);
        else
            ConvertRgbDepth(width, (height + 1 - parity) / 2, {to.Row(parity), 2 * to.pitch}, kBits,
                            {from.Row(parity), 2 * from.pitch}, kBits);
    });
}

/// A stream that calls itself 1088 lines high has eight rows that are not picture.
void BlankSpareRows(Planar420 planes, int height)
{
    constexpr int kCodedRows = 1088;
    constexpr int kPictureRows = 1080;
    constexpr uint8_t kWhite = 255;
    constexpr uint8_t kNeutral = 128;
    if (height != kCodedRows)
        return;
    // Each fill runs from the start of one row to the start of another, so it covers the spare
    // bytes of the pitch too: luma rows 1080 to 1087, chroma rows 540 to 543.
    std::fill(planes.Y().Row(kPictureRows), planes.Y().Row(kCodedRows), kWhite);
    for (const Plane chroma : {planes.U(), planes.V()})
        std::fill(chroma.Row(kPictureRows / 2), chroma.Row(kCodedRows / 2), kNeutral);
}

} // namespace

HRESULT CMpeg2DecFilter::Display(const mpeg2::Frame& frame)
{
    // Must come before `m_picture` is overwritten, because the film test compares the new picture
    // with the one before it.
    const DeinterlaceMethod method = ChooseDeinterlace(frame.picture);
    m_picture = frame.picture;
    m_pictureSize = EvenPart(m_decoder->Info().sequence.pictureSize);
    if (m_picture.type == mpeg2::CodingType::I || m_picture.type == mpeg2::CodingType::D)
        m_waitingForKeyFrame = false;
    if (m_pictureSize.isEmpty())
        return S_OK;
    return DeliverDirect(frame, method) == S_OK ? S_OK : DeinterlaceAndDeliver(frame, method);
}

DeinterlaceMethod CMpeg2DecFilter::ChooseDeinterlace(const mpeg2::Picture& picture)
{
    // In 3:2 pull-down every picture that repeats no field is followed by one that does.
    const bool progressive = m_decoder->Info().sequence.progressive;
    // `m_picture` is still the previous picture here. If it repeated no field, the new one's flag
    // settles the matter: none then one means film, none twice means video. After a picture that
    // did repeat, or at one that is not progressive, `m_film` keeps its value.
    if (!progressive && !m_picture.repeatFirstField && picture.progressiveFrame)
        m_film = picture.repeatFirstField;

    if (RendererDeinterlaces())
        return DeinterlaceMethod::Weave;
    const DeinterlaceMethod chosen = GetDeinterlaceMethod();
    if (chosen != DeinterlaceMethod::Auto && chosen <= DeinterlaceMethod::FieldShift)
        return chosen;
    return progressive || m_film ? DeinterlaceMethod::Weave : DeinterlaceMethod::Blend;
}

bool CMpeg2DecFilter::RendererDeinterlaces() const
{
    const auto* header = m_output->CurrentMediaType().Format<VIDEOINFOHEADER2>();
    return header && (header->dwInterlaceFlags & AMINTERLACE_IsInterlaced);
}

HRESULT CMpeg2DecFilter::DeliverDirect(const mpeg2::Frame& frame, DeinterlaceMethod method)
{
    const bool wholeFrames = method == DeinterlaceMethod::Weave || method == DeinterlaceMethod::Blend;
    if (!wholeFrames || !OutputLayout().format.IsPlanar() || IsBehindDvdNavigator() ||
        m_subpictures.HasSubpictureAt(m_start))
        return S_FALSE;
    if (std::lock_guard lock(m_settingsMutex); !m_colours.IsNeutral())
        return S_FALSE;
    // Drops the picture of an earlier call, which `DeliverFrameAgain` would otherwise show again
    // and `FieldShift` would take a field from.
    m_frameBuffer.reset();
    if (!IsToBeShown())
        return S_OK;

    const auto sample = GetDeliveryBuffer(m_pictureSize);
    if (!sample)
        return sample.Code();
    // Getting a buffer can bring a new output format with it, so the layout is read and tested
    // again.
    const VideoOutputLayout& layout = OutputLayout();
    if (!layout.format.IsPlanar())
        return S_FALSE;
    const Planar420 planes = layout.PlanesIn((*sample)->Data().data());
    Deinterlace(planes, PlanesOf(frame), m_pictureSize.boundedTo(layout.size), method);
    BlankSpareRows(planes, layout.size.height());
    // A plain S_OK is returned on success, since `Display` takes any other code for a refusal and
    // would deliver the picture a second time.
    RETURN_IF_FAILED(StampAndDeliver(**sample));
    return S_OK;
}

HRESULT CMpeg2DecFilter::DeinterlaceAndDeliver(const mpeg2::Frame& frame, DeinterlaceMethod method)
{
    const QSize bufferSize((frame.Size().width() + kPitchUnit - 1) / kPitchUnit * kPitchUnit, m_pictureSize.height());
    const bool fresh = !m_frameBuffer || m_frameBuffer->Size() != bufferSize;
    if (fresh)
        m_frameBuffer.emplace(bufferSize);

    // With `FieldShift` just the rows of `parity` are new. The colour controls work in place, so
    // applying them to every row would change the kept ones a second time.
    const auto fill = [&](int parity) {
        Deinterlace(PlanesOf(*m_frameBuffer), PlanesOf(frame), m_pictureSize, method, parity);
        method == DeinterlaceMethod::FieldShift ? ApplyColourControls(parity, 2) : ApplyColourControls();
    };
    const int firstField = m_picture.topFieldFirst ? 0 : 1;
    const int secondField = 1 - firstField;
    // `Bob` shows two fields in the time of one picture: 0 to 400 becomes 0 to 200 and 200 to 400.
    const REFERENCE_TIME stop = m_stop;
    if (method == DeinterlaceMethod::Bob)
        m_stop = std::midpoint(m_start, stop);
    // `FieldShift` joins the first field of this picture with the second of the previous one. A
    // fresh buffer has no previous one, so this picture's own stands in.
    if (method == DeinterlaceMethod::FieldShift && fresh)
        fill(secondField);
    fill(firstField);
    RETURN_IF_FAILED(DeliverFrame());

    // For `Bob` this is the next frame to deliver; for `FieldShift` it waits in the buffer for the
    // next picture.
    if (method == DeinterlaceMethod::Bob || method == DeinterlaceMethod::FieldShift)
        fill(secondField);
    if (method != DeinterlaceMethod::Bob)
        return S_OK;
    m_start = std::exchange(m_stop, stop);
    return DeliverFrame();
}

void CMpeg2DecFilter::ApplyColourControls(int firstRow, int step)
{
    std::lock_guard lock(m_settingsMutex);
    m_colours.Apply(*m_frameBuffer, firstRow, step);
}

HRESULT CMpeg2DecFilter::DeliverFrame()
{
    if (!IsToBeShown())
        return S_OK;
    const auto sample = GetDeliveryBuffer(m_pictureSize);
    if (!sample)
        return sample.Code();

    BlankSpareRows(PlanesOf(*m_frameBuffer), m_pictureSize.height());
    const mpeg2::Frame* shown = &*m_frameBuffer;
    if (m_subpictures.HasSubpictureAt(m_start)) {
        // Subpictures are drawn on a copy, because `m_frameBuffer` may be delivered again or lend
        // a field to the next picture.
        m_subpictureCopy = m_frameBuffer;
        m_subpictures.RenderSubpictures(m_start, *m_subpictureCopy, GetForcedSubtitles());
        shown = &*m_subpictureCopy;
    }
    const bool interlaced = !m_picture.progressiveFrame && !m_decoder->Info().sequence.progressive;
    RETURN_IF_FAILED(CopyBuffer(**sample, {MEDIASUBTYPE_I420, m_pictureSize, PlanesOf(*shown), interlaced}));
    return StampAndDeliver(**sample);
}

// Repeats the last buffered picture with the times in `m_start` and `m_stop`, under the receive
// lock so that no new picture replaces them halfway. After a direct delivery there is no buffer
// and nothing happens.
void CMpeg2DecFilter::DeliverFrameAgain()
{
    CAutoLock lock(ReceiveLock());
    if (m_frameBuffer && m_input->CheckStreaming() == S_OK)
        DeliverFrame();
}

HRESULT CMpeg2DecFilter::StampAndDeliver(IMediaSample& sample)
{
    // A new rate counts from this sample's start. With half the normal rate and a start of 1000,
    // time 1400 becomes 1000 + 400 / 2 = 1200.
    if (const int32_t rate = static_cast<CMpeg2DecInputPin&>(*m_input).Rate(); rate != m_rate) {
        m_rate = rate;
        m_rateStart = m_start;
    }
    const auto scaled = [&](REFERENCE_TIME time) {
        return AddTimes(m_rateStart,
                        MulDiv(SubtractTimes(time, m_rateStart), m_rate, AM_SimpleRateChange::kNormalRate));
    };
    sample.Properties().SetTime(scaled(m_start), scaled(m_stop));
    sample.Properties().typeSpecificFlags = RendererDeinterlaces() ? SampleFlags() : 0;
    return m_output->Deliver(sample);
}

uint32_t CMpeg2DecFilter::SampleFlags() const
{
    const auto flagIf = [](bool condition, uint32_t flag) { return condition ? flag : 0; };
    return flagIf(m_decoder->Info().sequence.progressive, AM_VIDEO_FLAG_WEAVE) |
           flagIf(m_picture.topFieldFirst, AM_VIDEO_FLAG_FIELD1FIRST) |
           flagIf(m_picture.repeatFirstField, AM_VIDEO_FLAG_REPEAT_FIELD) |
           flagIf(m_picture.type == mpeg2::CodingType::P, AM_VIDEO_FLAG_P_SAMPLE) |
           flagIf(m_picture.type == mpeg2::CodingType::B, AM_VIDEO_FLAG_B_SAMPLE);
}
