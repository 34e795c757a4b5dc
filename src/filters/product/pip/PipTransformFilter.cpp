/*
 * Copies RGB32 frames to ARGB32 and fills in the alpha channel, from a mask image or from a learnt
 * background. `Transform` drives it all under `m_lock`: it settles the output type, lets
 * `FollowSize` drop whatever fitted the old size, copies the pixels, runs `RemoveBackground` if
 * asked, loads the mask if there is none, and ends with `WriteAlpha`. The background removal keeps
 * two code book models, one of the colours and one of the edges, and counts frames to move from
 * learning to comparing. Input frames are bottom-up, and the masks made from them keep that order.
 */
#include "filters/product/pip/PipTransformFilter.h"

#include "filters/product/pip/PipShapes.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/MediaSample.h"
#include "util/MediaTypes.h"

#include <opencv2/imgproc.hpp>

#include <cstring>

namespace {

/// How many output types there are, each in two kinds of block.
constexpr int kOutputTypes = 4;

constexpr int kGaussianAperture = 15;
constexpr double kGaussianSigma = 3;
constexpr int kLaplacianAperture = 5;
/// Of each model's boxes around a learnt pixel.
constexpr uint8_t kModelBounds = 10;
/// How much further than the threshold a pixel may lie above a box.
constexpr int kUpperModification = 4;
constexpr int kPixelBytes = 4;

// Demands a positive height, so only bottom-up input is accepted. The row arithmetic in
// `Transform` and `WriteAlpha` relies on that.
std::optional<BITMAPINFOHEADER> RgbInputHeader(const CMediaType& type)
{
    if (type.majortype != MEDIATYPE_Video || type.subtype != MEDIASUBTYPE_RGB32)
        return std::nullopt;
    if (!type.Format<VIDEOINFOHEADER>() && !type.Format<VIDEOINFOHEADER2>())
        return std::nullopt;
    const auto header = GetVideoBitmapHeader(type);
    if (!header || header->biWidth <= 0 || header->biHeight <= 0)
        return std::nullopt;
    return header;
}

// A threshold of 20 lets a pixel lie up to 20 below or 24 above a box and still count as
// background.
void SetModelLimits(CodeBookModel& model, int threshold)
{
    const uint8_t low = uint8_t(threshold);
    const uint8_t high = uint8_t(threshold + kUpperModification);
    model.bounds = {kModelBounds, kModelBounds, kModelBounds};
    model.modMin = {low, low, low};
    model.modMax = {high, high, high};
}

// Walks upstream from pin to pin, going on through the first input pin of each filter. It ends at
// a filter without an input, at an unconnected pin, or after 32 steps, which also stops it in a
// graph with a loop.
bool HasDvdNavigatorUpstream(IPin* pin)
{
    for (int depth = 0; pin && depth < 32; ++depth) {
        IPin* upstream = pin->ConnectedTo().Get();
        if (!upstream)
            return false;
        IBaseFilter& filter = upstream->Filter();
        if (filter.GetClassID() == CLSID_DVDNavigator)
            return true;
        pin = nullptr;
        for (const ComPtr<IPin>& candidate : filter.EnumPins()) {
            if (candidate->Direction() == PinDirection::Input) {
                pin = candidate.Get();
                break;
            }
        }
    }
    return false;
}

} // namespace

// `m_removal` refers to the caller's atomic, which therefore has to outlive the filter; changes to
// it take effect with the next frame. The learning length is cut to a whole number and kept at 1
// or more, since the progress is divided by it.
CPIPTransformFilter::CPIPTransformFilter(const std::atomic<int>& removal, float learningRate)
    : CTransformFilter(kClsid), m_removal(removal), m_learningFrames(std::max(int(learningRate), 1))
{
    m_input = std::make_unique<CTransformInputPin>(*this, "Video");
    m_output = std::make_unique<CTransformOutputPin>(*this, "Output");
}

CPIPTransformFilter::~CPIPTransformFilter() = default;

void* CPIPTransformFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IPIPTransformFilter>(this, iid))
        return found;
    return CTransformFilter::NonDelegatingQueryInterface(iid);
}

QSize CPIPTransformFilter::GetOutputSize() const
{
    CAutoLock lock(m_lock);
    return m_outputSize;
}

HRESULT CPIPTransformFilter::SetOutputSize(QSize size)
{
    {
        CAutoLock lock(m_lock);
        m_outputSize = size;
    }
    // Done after the lock is released, so that the renegotiation does not run while this thread
    // holds `m_lock`.
    if (m_output->IsConnected())
        ReconnectPin(*m_output, &m_output->CurrentMediaType());
    return S_OK;
}

HRESULT CPIPTransformFilter::SetSourceParam(SourceRecord record)
{
    CAutoLock lock(m_lock);
    m_record = std::move(record);
    return S_OK;
}

// Null without a record, and also when the record's data is of another kind, so callers have to
// test it. Call it under `m_lock`, since `SetSourceParam` can replace the record.
PipSettings* CPIPTransformFilter::Settings() const
{
    return m_record ? dynamic_cast<PipSettings*>(m_record->pKindData.get()) : nullptr;
}

// A null path keeps the stored one and just makes the next frame load the mask again, which is how
// a changed file or smoothing is picked up.
HRESULT CPIPTransformFilter::SetMaskFile(const QString* path)
{
    CAutoLock lock(m_lock);
    if (PipSettings* settings = Settings()) {
        if (path)
            settings->SetMaskPath(*path);
        m_mask = QImage();
        m_maskLoaded = false;
    }
    return S_OK;
}

// Starts learning afresh with the next frame that has removal on. The emptied matrices are the
// sign for `RemoveBackground` to allocate them again. `Transform` reaches this method with
// `m_lock` already held, so the lock has to be one that a thread can take twice.
HRESULT CPIPTransformFilter::ResetBackground()
{
    CAutoLock lock(m_lock);
    const PIP_CONFIGS configs = Settings() ? Settings()->Get() : PIP_CONFIGS();
    m_colourModel = CodeBookModel();
    m_edgeModel = CodeBookModel();
    SetModelLimits(m_colourModel, configs.kxThreshold & 0xFF);
    SetModelLimits(m_edgeModel, configs.borderThreshold & 0xFF);
    m_frame = m_yCrCb = m_colourMask = m_edgeMask = m_smoothed = m_laplacian = cv::Mat();
    for (cv::Mat& plane : m_planes)
        plane = cv::Mat();
    m_frames = 0;
    m_haveModels = true;
    return S_OK;
}

HRESULT CPIPTransformFilter::CheckInputType(const CMediaType& type)
{
    return RgbInputHeader(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPIPTransformFilter::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    const auto from = RgbInputHeader(input);
    if (!from || output.majortype != MEDIATYPE_Video || output.subtype != MEDIASUBTYPE_ARGB32)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Each output row takes a whole input row of alpha.
    const auto to = GetVideoBitmapHeader(output);
    return to && to->biWidth >= from->biWidth && std::abs(to->biHeight) == from->biHeight ? S_OK
                                                                                          : VFW_E_TYPE_NOT_ACCEPTED;
}

// When true, `GetOutputTypes` steps by two and offers only the VIDEOINFOHEADER2 types.
bool CPIPTransformFilter::UsesDoubledPositions()
{
    const std::optional<CMediaType> input = m_input->ConnectionMediaType();
    return (input && input->Format<VIDEOINFOHEADER2>()) || HasDvdNavigatorUpstream(m_input.get());
}

std::vector<CMediaType> CPIPTransformFilter::GetOutputTypes()
{
    const std::optional<CMediaType> input = m_input->ConnectionMediaType();
    const auto inputInfo = input ? GetVideoInfo(*input) : std::nullopt;
    const auto header = input ? RgbInputHeader(*input) : std::nullopt;
    if (!inputInfo || !header)
        return {};
    const int width = header->biWidth;
    const int height = header->biHeight;
    const bool hasSource = inputInfo->rcSource.right != 0 && inputInfo->rcSource.bottom != 0;
    const RECT whole{0, 0, width, height};

    std::vector<CMediaType> types;
    const int step = UsesDoubledPositions() ? 2 : 1;
    // Even positions use VIDEOINFOHEADER2 and odd ones VIDEOINFOHEADER; the first two are BI_RGB
    // and the last two BI_BITFIELDS. A step of 2 therefore visits 0 and 2, one type of each
    // compression.
    for (int k = 0; k < kOutputTypes; k += step) {
        BITMAPINFOHEADER bitmap;
        bitmap.biWidth = width;
        bitmap.biHeight = height;
        bitmap.biPlanes = 1;
        bitmap.biBitCount = 32;
        bitmap.biCompression = k < 2 ? BI_RGB : BI_BITFIELDS;
        bitmap.biSizeImage = uint32_t(width * height * kPixelBytes);
        CMediaType type;
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_ARGB32;
        type.SetSampleSize(bitmap.biSizeImage);
        const RECT source = hasSource ? inputInfo->rcSource : whole;
        const RECT target = hasSource ? inputInfo->rcTarget : whole;
        if (k % 2 == 0) {
            VIDEOINFOHEADER2 info;
            info.rcSource = source;
            info.rcTarget = target;
            info.dwBitRate = inputInfo->dwBitRate;
            info.dwBitErrorRate = inputInfo->dwBitErrorRate;
            info.AvgTimePerFrame = inputInfo->AvgTimePerFrame;
            // The aspect ratio is the pixel size itself, which declares square pixels.
            info.dwPictAspectRatioX = uint32_t(width);
            info.dwPictAspectRatioY = uint32_t(height);
            info.bmiHeader = bitmap;
            type.SetFormat(info);
        } else {
            VIDEOINFOHEADER info;
            info.rcSource = source;
            info.rcTarget = target;
            info.dwBitRate = inputInfo->dwBitRate;
            info.dwBitErrorRate = inputInfo->dwBitErrorRate;
            info.AvgTimePerFrame = inputInfo->AvgTimePerFrame;
            info.bmiHeader = bitmap;
            info.bmiHeader.biXPelsPerMeter = width;
            info.bmiHeader.biYPelsPerMeter = height;
            type.SetFormat(info);
        }
        NormalizeVideoFormatBlock(type);
        types.push_back(std::move(type));
    }
    return types;
}

AllocatorProperties CPIPTransformFilter::DecideBufferSize()
{
    const std::optional<CMediaType> input = m_input->ConnectionMediaType();
    const auto header = input ? RgbInputHeader(*input) : std::nullopt;
    if (!header)
        return {};
    return {.bufferCount = 1, .bufferSize = size_t(header->biWidth) * size_t(header->biHeight) * kPixelBytes};
}

// The mask is scaled to the picture and the models hold one list per pixel, so neither survives a
// new size. Models that were never made are left alone, as `RemoveBackground` makes them on first
// use.
void CPIPTransformFilter::FollowSize(QSize size)
{
    if (size == m_size)
        return;
    m_size = size;
    m_mask = QImage();
    m_maskLoaded = false;
    if (m_haveModels) {
        const bool had = m_haveModels;
        ResetBackground();
        m_haveModels = had;
    }
}

void CPIPTransformFilter::LoadMask()
{
    const PipSettings* settings = Settings();
    if (!settings)
        return;
    m_mask = LoadMaskImage(settings->MaskPath(), m_size, settings->Get().channelSmoothing);
    // If nothing could be loaded the flag stays false: `WriteAlpha` then writes opaque pixels, and
    // the next frame tries again.
    m_maskLoaded = !m_mask.isNull();
}

// The frame count picks the phase. With 3 learning frames, frames 1 to 3 are learnt, frame 4 goes
// to `ClearStale`, and from frame 5 on `mask` is written. Until then the mask keeps what it held.
// `m_yCrCb` is scratch space shared by both models.
void CPIPTransformFilter::RunModel(CodeBookModel& model, const cv::Mat& picture, int threshold, cv::Mat& mask)
{
    cv::cvtColor(picture, m_yCrCb, cv::COLOR_BGR2YCrCb);
    if (m_frames - 1 < m_learningFrames) {
        model.Update(m_yCrCb);
        return;
    }
    if (m_frames == m_learningFrames + 1) {
        model.ClearStale(model.Updates());
        return;
    }
    // Set again for each comparison, so that a threshold changed in the settings works without
    // learning anew.
    SetModelLimits(model, threshold);
    model.Diff(m_yCrCb, mask);
}

void CPIPTransformFilter::RemoveBackground(ByteSpan frame)
{
    if (!m_haveModels)
        ResetBackground();
    ++m_frames;
    const int width = m_size.width();
    const int height = m_size.height();
    // The masks start at 255, which keeps the whole picture visible while the models are still
    // learning.
    if (m_frame.empty()) {
        m_frame.create(height, width, CV_8UC4);
        m_colourMask = cv::Mat(height, width, CV_8UC1, cv::Scalar(255));
        m_edgeMask = cv::Mat(height, width, CV_8UC1, cv::Scalar(255));
    }
    // A copy, since the edge picture is made in its place and the sample may be another filter's too.
    std::memcpy(m_frame.data, frame.data(), size_t(width) * size_t(height) * kPixelBytes);
    const PipSettings* settings = Settings();
    const PIP_CONFIGS configs = settings ? settings->Get() : PIP_CONFIGS();

    RunModel(m_colourModel, m_frame, configs.kxThreshold & 0xFF, m_colourMask);
    // Reported for the learning frames only: with 4 of them, 0.25, 0.5, 0.75 and 1. The callback
    // runs while `Transform` holds `m_lock`, so it must not wait for a thread that needs that
    // lock.
    if (m_frames - 1 < m_learningFrames && settings && settings->onRemovalProgress)
        settings->onRemovalProgress(float(m_frames) / float(m_learningFrames));

    if (m_smoothed.empty()) {
        for (cv::Mat& plane : m_planes)
            plane.create(height, width, CV_8UC1);
        m_laplacian.create(height, width, CV_16SC1);
        m_smoothed.create(height, width, CV_8UC4);
    }
    // Smoothing comes before the Laplacian, which as a second derivative would otherwise bring out
    // noise as much as edges.
    cv::GaussianBlur(m_frame, m_smoothed, cv::Size(kGaussianAperture, kGaussianAperture), kGaussianSigma,
                     kGaussianSigma);
    cv::Mat channels[4];
    cv::split(m_smoothed, channels);
    for (int k = 0; k < 3; ++k) {
        // The result is signed and exceeds a byte, hence 16 bits. `convertScaleAbs` then takes the
        // magnitude and saturates it at 255, so both sides of an edge count alike.
        cv::Laplacian(channels[k], m_laplacian, CV_16S, kLaplacianAperture);
        cv::convertScaleAbs(m_laplacian, m_planes[k]);
    }
    channels[0] = m_planes[0];
    channels[1] = m_planes[1];
    channels[2] = m_planes[2];
    // The fourth channel is taken from `m_frame` before the merge overwrites it. From here on
    // `m_frame` holds edge strengths in place of the colours.
    cv::extractChannel(m_frame, channels[3], 3);
    cv::merge(channels, 4, m_frame);

    RunModel(m_edgeModel, m_frame, configs.borderThreshold & 0xFF, m_edgeMask);
    // Neither model has compared anything yet, so the colour mask stays fully opaque.
    if (m_frames <= m_learningFrames + 1)
        return;
    // The addition saturates, so it acts as a union: a pixel is foreground if its colour or its
    // edges differ from the background.
    cv::add(m_colourMask, m_edgeMask, m_colourMask);
    SegmentForegroundMask(m_colourMask);
    // The segmentation draws figures with hard edges, so the softening has to come after it.
    if (configs.channelSmoothing > 0)
        cv::blur(m_colourMask, m_colourMask, cv::Size(configs.channelSmoothing, configs.channelSmoothing));
}

void CPIPTransformFilter::WriteAlpha(MutableByteSpan output, int outputPitch, bool topDown)
{
    const int width = m_size.width();
    const int height = m_size.height();
    // Any value but 0 selects the models' mask, while `Transform` refreshes that mask only at -1.
    // With other values the last one stays in use, or the picture is opaque if there is none.
    const bool removing = m_removal.load() != 0;
    for (int row = 0; row < height; ++row) {
        // `row` counts from the bottom, as the input's rows do.
        const int outputRow = topDown ? height - 1 - row : row;
        uint8_t* pixel = output.data() + size_t(outputRow) * size_t(outputPitch);
        const uint8_t* alpha = nullptr;
        if (removing && !m_colourMask.empty())
            alpha = m_colourMask.ptr<uint8_t>(row);
        else if (!removing && m_maskLoaded)
            alpha = m_mask.constScanLine(height - 1 - row);
        for (int x = 0; x < width; ++x)
            pixel[x * kPixelBytes + 3] = alpha ? alpha[x] : 255;
    }
}

HRESULT CPIPTransformFilter::Transform(IMediaSample& input, IMediaSample& output)
{
    CAutoLock lock(m_lock);
    const auto inputHeader = RgbInputHeader(m_input->CurrentMediaType());
    if (!inputHeader)
        return S_FALSE;
    const QSize size(inputHeader->biWidth, inputHeader->biHeight);
    // A type attached to the output sample announces a change of format, so it has to be adopted
    // before the layout is worked out.
    if (const auto& type = output.Properties().mediaType)
        m_output->SetMediaType(*type);
    auto outputHeader = GetVideoBitmapHeader(m_output->CurrentMediaType());
    if (!outputHeader || outputHeader->biWidth < size.width() || std::abs(outputHeader->biHeight) != size.height()) {
        // The input changed its size: the output follows it.
        std::vector<CMediaType> types = GetOutputTypes();
        if (types.empty() || Failed(ChangeOutputType(types.front(), output)))
            return S_FALSE;
        outputHeader = GetVideoBitmapHeader(m_output->CurrentMediaType());
    }
    // Has to come before the removal and the mask loading, since both take their dimensions from
    // `m_size`.
    FollowSize(size);

    const int outputPitch = outputHeader->biWidth * kPixelBytes;
    const bool topDown = outputHeader->biHeight < 0;
    const size_t outputBytes = size_t(outputPitch) * size_t(size.height());
    const size_t rowBytes = size_t(size.width()) * kPixelBytes;
    const ByteSpan frame = input.Data();
    MutableByteSpan target = output.Resize(outputBytes);
    // A sample shorter than the header promises is turned away before any row is read from it.
    if (frame.size() < rowBytes * size_t(size.height()))
        return S_FALSE;
    // Rows are copied one by one because the output pitch may be larger than the input's. For
    // top-down output of 480 rows, input row 0, the lowest, goes to row 479. The fourth byte is
    // copied along and then replaced by `WriteAlpha`.
    for (int row = 0; row < size.height(); ++row) {
        const int outputRow = topDown ? size.height() - 1 - row : row;
        std::copy_n(frame.data() + size_t(row) * rowBytes, rowBytes, target.data() + size_t(outputRow) * outputPitch);
    }
    if (m_removal.load() == -1)
        RemoveBackground(frame);
    if (!m_maskLoaded)
        LoadMask();
    WriteAlpha(target, outputPitch, topDown);
    return S_OK;
}
