/*
 * Wraps the encoders as transform filters that a graph can connect, configure and run. A fixed
 * table row per coding supplies the class id, name, format code and setting, and a shared base
 * template serves that setting and its page. The output type is computed on demand from the
 * connected input, so the input pin is connected before the type means much. StartStreaming builds
 * the encoder from the setting, Receive feeds it and delivers what comes out, EndOfStream empties
 * it, and StopStreaming destroys it.
 */
#include "capture/Compressors.h"

#include "capture/AvAudioEncoder.h"
#include "capture/AvVideoEncoder.h"
#include "capture/CapturePages.h"
#include "capture/Mp3Encoder.h"
#include "capture/X264Encoder.h"
#include "capture/XvidCodec.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/MediaGuids.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <deque>

namespace {

/// The largest picture side the encoders take.
constexpr int kLargestSide = 8192;

// Each id serves twice: as the class id that the filter's constructor passes to its base, and as
// the id it is registered under. They must stay distinct.
constexpr CLSID kH264Clsid = "7B4A1C62-5E0D-4F8B-9A31-0C6E2D8F4B01"_guid;
constexpr CLSID kMpeg4Clsid = "7B4A1C62-5E0D-4F8B-9A31-0C6E2D8F4B02"_guid;
constexpr CLSID kMjpegClsid = "7B4A1C62-5E0D-4F8B-9A31-0C6E2D8F4B03"_guid;
constexpr CLSID kMp3Clsid = "7B4A1C62-5E0D-4F8B-9A31-0C6E2D8F4B11"_guid;
constexpr CLSID kAacClsid = "7B4A1C62-5E0D-4F8B-9A31-0C6E2D8F4B12"_guid;
constexpr CLSID kPcmClsid = "7B4A1C62-5E0D-4F8B-9A31-0C6E2D8F4B13"_guid;

// One row of the video table. The fourcc goes into the output format's biCompression and, through
// FourCCGuid, into the subtype that CheckTransform compares, so the two can't drift apart.
struct VideoKind {
    VideoCompression kind;
    CLSID clsid;
    const char* name;
    uint32_t fourcc;
    CompressorSetting setting;
};

// A setting lists its text, minimum, maximum and starting value. The bit rates are in kbit/s,
// while H.264 takes a quantizer from 0 to 51 and sets the final flag because a lower one gives a
// better picture.
constexpr std::array kVideoKinds{
    VideoKind{VideoCompression::H264,
              kH264Clsid,
              "H.264 (x264)",
              FourCC("H264"),
              {kQuantizerText, 0, 51, CX264Encoder::kRecordingQuantizer, true}},
    VideoKind{VideoCompression::Mpeg4, kMpeg4Clsid, "MPEG-4 (Xvid)", FourCC("XVID"), {kBitRateText, 100, 20000, 2000}},
    VideoKind{VideoCompression::Mjpeg, kMjpegClsid, "Motion JPEG", FourCC("MJPG"), {kBitRateText, 1000, 100000, 20000}},
};

// One row of the sound table. The tag plays the part that the fourcc plays for video: it is the
// format tag of the output type and the source of its subtype.
struct AudioKind {
    AudioCompression kind;
    CLSID clsid;
    const char* name;
    uint16_t tag;
    CompressorSetting setting;
};

// PCM has a range of 0 to 0, so SetValue takes nothing but 0 for it.
constexpr std::array kAudioKinds{
    AudioKind{AudioCompression::Mp3, kMp3Clsid, "MP3 (LAME)", WAVE_FORMAT_MPEGLAYER3, {kBitRateText, 32, 320, 128}},
    AudioKind{AudioCompression::Aac, kAacClsid, "AAC", WAVE_FORMAT_AAC, {kBitRateText, 32, 320, 128}},
    AudioKind{AudioCompression::Pcm, kPcmClsid, "PCM", WAVE_FORMAT_PCM, {kNoSettingText, 0, 0, 0}},
};

// The result of the search is dereferenced unchecked, which holds because every enumerator has a
// row. A new VideoCompression value needs its row in kVideoKinds first. The reference stays valid
// for the whole run, since the table is static.
const VideoKind& KindOf(VideoCompression kind)
{
    return *std::ranges::find(kVideoKinds, kind, &VideoKind::kind);
}

// The same rule as for video: each AudioCompression value must have a row in kAudioKinds.
const AudioKind& KindOf(AudioCompression kind)
{
    return *std::ranges::find(kAudioKinds, kind, &AudioKind::kind);
}

/// The output pin, with the compressed type as its one capability.
class CCompressorOutputPin final : public CTransformOutputPin, public IAMStreamConfig {
public:
    // Takes a function, not a finished type, because the pin is made before any input is
    // connected. Each call then sees the input and the setting as they are at that moment.
    CCompressorOutputPin(CTransformFilter& filter, std::function<CMediaType()> type)
        : CTransformOutputPin(filter), m_type(std::move(type))
    {}

    // Offers the stream configuration first and leaves every other interface to the base pin.
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IAMStreamConfig>(this, iid))
            return found;
        return CTransformOutputPin::NonDelegatingQueryInterface(iid);
    }

    /// The compressed type follows from the input: only that one is taken.
    HRESULT SetFormat(const CMediaType& type) override
    {
        // Accepting changes nothing in the pin. Only major type and subtype are compared, so a
        // caller's different size or rate is neither refused nor adopted.
        const CMediaType own = m_type();
        return type.majortype == own.majortype && type.subtype == own.subtype ? S_OK : VFW_E_INVALIDMEDIATYPE;
    }
    // Once connected, the agreed type is the answer, even if the function would now compute
    // another.
    CMediaType GetFormat() override { return IsConnected() ? CurrentMediaType() : m_type(); }
    int GetNumberOfCapabilities() override { return 1; }
    std::optional<StreamCapability> GetStreamCaps(int index) override
    {
        if (index != 0)
            return std::nullopt;
        // The capability's guid repeats the format type of the type beside it. The type is
        // computed twice here, once for each.
        return StreamCapability{m_type(), {.guid = m_type().formattype}};
    }

private:
    const std::function<CMediaType()> m_type;
};

/// A frame's times, kept until its compressed frame leaves.
struct PendingTimes {
    // Both are optional because a sample may arrive without times; an absent time is handed on as
    // absent.
    std::optional<REFERENCE_TIME> start;
    std::optional<REFERENCE_TIME> stop;
};

} // namespace

/// Pictures into one of the three codings. H.264 takes I420 and YUY2 as they are; all take 32-bit RGB.
/// What the video and the sound compressors share: their kind, the one setting it offers and the page that edits it.
template <typename Kind>
class CCompressorFilter : public CTransformFilter, public ICompressorSetting, public ISpecifyPropertyPages2 {
public:
    // Adds the setting and the page interfaces to those of the base filter, which is asked for
    // anything not found here.
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<ICompressorSetting, ISpecifyPropertyPages, ISpecifyPropertyPages2>(this, iid))
            return found;
        return CTransformFilter::NonDelegatingQueryInterface(iid);
    }

    // The table row is constant, so the answer is a copy of it with the current value put in place
    // of the starting one.
    CompressorSetting Setting() override
    {
        CompressorSetting setting = m_kind.setting;
        setting.value = m_value;
        return setting;
    }

    // The range is checked before the state, so a bad value gives E_INVALIDARG even while
    // streaming. The encoders are built from the value in StartStreaming and don't follow later
    // changes, hence the refusal unless stopped. For MP3 the limits are inclusive: 32 and 320
    // pass, 31 and 321 don't.
    HRESULT SetValue(int value) override
    {
        if (value < m_kind.setting.minimum || value > m_kind.setting.maximum)
            return E_INVALIDARG;
        if (!IsStopped())
            return VFW_E_WRONG_STATE;
        m_value = value;
        return S_OK;
    }

    std::vector<CLSID> GetPages() override { return {CLSID_CompressorPage}; }
    // Gives null for any page id but the one that GetPages lists.
    ComPtr<IPropertyPage> CreatePage(const CLSID& page) override
    {
        return page == CLSID_CompressorPage ? MakeCompressorPage() : nullptr;
    }

protected:
    // The row is kept by reference, not copied, so it must outlive the filter. The rows that
    // KindOf returns do.
    explicit CCompressorFilter(const Kind& kind)
        : CTransformFilter(kind.clsid), m_kind(kind), m_value(kind.setting.value)
    {}

    const Kind& m_kind;
    // Atomic, so that a reader on another thread never sees a half-written value.
    std::atomic<int> m_value;
};

// Compresses pictures with whichever one of three encoders fits the kind. StartStreaming makes
// that one and leaves the other two pointers null, which Drain relies on. Times travel beside the
// encoder in a queue, because an encoder may hold pictures back and knows only their index.
class CVideoCompressor final : public CCompressorFilter<VideoKind> {
public:
    explicit CVideoCompressor(VideoCompression kind) : CCompressorFilter(KindOf(kind))
    {
        // Made here and not in the base because the function it is given calls OutputType, which
        // belongs to this class.
        m_output = std::make_unique<CCompressorOutputPin>(*this, [this] { return OutputType(); });
    }

    // The scaler is a raw pointer that no member destructor frees. Running StopStreaming a second
    // time does no harm: it resets null pointers and frees a null context.
    ~CVideoCompressor() override { StopStreaming(); }

private:
    // Reads the type of the input connection, so callers need a connected input. OutputType, which
    // can run without one, checks first.
    const VIDEOINFOHEADER* Input() const { return m_input->CurrentMediaType().Format<VIDEOINFOHEADER>(); }

    // Sides must be even because 4:2:0 chroma has half the width and half the height of the
    // picture. The size limit also keeps later int arithmetic in range: 8192 x 8192 x 3 is
    // 201326592, well below the int maximum.
    HRESULT CheckInputType(const CMediaType& type) override
    {
        const auto* info = type.Format<VIDEOINFOHEADER>();
        // The format pointer is tested before it is read. The height is widened to 64 bits before
        // abs, since the lowest 32-bit value has no positive counterpart in 32 bits.
        if (type.majortype != MEDIATYPE_Video || !info || info->bmiHeader.biWidth <= 0 ||
            info->bmiHeader.biWidth > kLargestSide || info->bmiHeader.biWidth % 2 != 0 ||
            info->bmiHeader.biHeight % 2 != 0 || info->bmiHeader.biHeight == 0 ||
            std::abs(int64_t(info->bmiHeader.biHeight)) > kLargestSide)
            return VFW_E_TYPE_NOT_ACCEPTED;
        // RGB may have a height of either sign, where a negative one means top-down rows. I420 and
        // YUY2 need a positive height, and only H.264 has a path for them in Encode.
        const bool rgb = type.subtype == MEDIASUBTYPE_RGB32 && info->bmiHeader.biBitCount == 32;
        const bool planar = (type.subtype == MEDIASUBTYPE_I420 || type.subtype == MEDIASUBTYPE_YUY2) &&
                            info->bmiHeader.biHeight > 0 && m_kind.kind == VideoCompression::H264;
        return rgb || planar ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Builds the compressed type from the connected input. With no input yet, size and frame time
    // stay 0, but the subtype is already right, which is enough for SetFormat to compare with.
    CMediaType OutputType() const
    {
        const VIDEOINFOHEADER* input = m_input->IsConnected() ? Input() : nullptr;
        VIDEOINFOHEADER info{};
        if (input) {
            info.AvgTimePerFrame = input->AvgTimePerFrame;
            info.bmiHeader.biWidth = input->bmiHeader.biWidth;
            // The output height is positive whatever the input's row order: -480 and 480 both give
            // 480.
            info.bmiHeader.biHeight = std::abs(input->bmiHeader.biHeight);
            info.rcSource = {0, 0, info.bmiHeader.biWidth, info.bmiHeader.biHeight};
            info.rcTarget = info.rcSource;
        }
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = m_kind.fourcc;
        // An upper estimate at 3 bytes a pixel, matching the 24 bits above: 640 x 480 gives
        // 921600.
        info.bmiHeader.biSizeImage = uint32_t(info.bmiHeader.biWidth * info.bmiHeader.biHeight * 3);
        CMediaType type{MEDIATYPE_Video, FourCCGuid(m_kind.fourcc)};
        type.SetFormat(info);
        // A sample size of 0 marks samples of varying length, as compressed frames are.
        type.SetSampleSize(0);
        // Each Motion JPEG frame decodes alone; the other two codings predict from earlier frames.
        type.bTemporalCompression = m_kind.kind != VideoCompression::Mjpeg;
        return type;
    }

    // Compares the absolute input height with the output height, in step with OutputType, which
    // makes it positive. Both formats are checked for null before any field is read.
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override
    {
        const auto* out = output.Format<VIDEOINFOHEADER>();
        const auto* in = input.Format<VIDEOINFOHEADER>();
        return in && out && output.subtype == FourCCGuid(m_kind.fourcc) &&
                       out->bmiHeader.biWidth == in->bmiHeader.biWidth &&
                       out->bmiHeader.biHeight == std::abs(in->bmiHeader.biHeight)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    std::vector<CMediaType> GetOutputTypes() override { return {OutputType()}; }

    // Room for the picture at 3 bytes a pixel plus 4096 bytes for headers: 640 x 480 gives 921600
    // + 4096 = 925696. DeliverUnit fails with E_OUTOFMEMORY if a unit doesn't fit its buffer.
    AllocatorProperties DecideBufferSize() override
    {
        const BITMAPINFOHEADER& bitmap = Input()->bmiHeader;
        return {4, size_t(bitmap.biWidth) * size_t(std::abs(bitmap.biHeight)) * 3 + 4096};
    }

    // Makes the one encoder of this kind, with the setting as it is now. The frame count and the
    // waiting times are cleared first, so nothing from an earlier run is matched with this run's
    // frames.
    HRESULT StartStreaming() override
    {
        const VIDEOINFOHEADER& info = *Input();
        const int width = info.bmiHeader.biWidth;
        const int height = std::abs(info.bmiHeader.biHeight);
        // Adding half the divisor rounds to the nearest whole rate. A frame time of 333667 (29.97
        // a second) gives 10166833 / 333667 = 30, where plain division would give 29. A frame time
        // of 0 or less falls back to 25.
        const int rate =
            info.AvgTimePerFrame > 0 ? int((kUnitsPerSecond + info.AvgTimePerFrame / 2) / info.AvgTimePerFrame) : 25;
        m_frames = 0;
        m_pending.clear();
        switch (m_kind.kind) {
        case VideoCompression::H264:
            m_x264 = std::make_unique<CX264Encoder>(width, height, 0, rate, CX264Encoder::Mode::AnnexB, m_value);
            if (!m_x264->IsOpen())
                return E_FAIL;
            // I420 goes to the encoder as it is, but YUY2 has to become planar 4:2:0 first. The
            // buffer holds full luma and two quarter-size chroma planes, hence 3/2 bytes a pixel:
            // 460800 for 640 x 480.
            if (m_input->CurrentMediaType().subtype == MEDIASUBTYPE_YUY2) {
                m_scaler = sws_getContext(width, height, AV_PIX_FMT_YUYV422, width, height, AV_PIX_FMT_YUV420P,
                                          SWS_POINT, nullptr, nullptr, nullptr);
                m_planes.resize(size_t(width) * size_t(height) * 3 / 2);
            }
            return S_OK;
        case VideoCompression::Mpeg4:
            m_xvid = std::make_unique<CXvidCodec>(width, height, rate, m_value);
            return m_xvid->IsOpen() ? S_OK : E_FAIL;
        case VideoCompression::Mjpeg:
            // The setting is in kbit/s and this encoder takes bit/s: 20000 becomes 20000000. The
            // product is made in 64 bits.
            m_mjpeg = std::make_unique<CAvVideoEncoder>("mjpeg", width, height, rate, int64_t(m_value) * 1000);
            return m_mjpeg->IsOpen() ? S_OK : E_FAIL;
        }
        return E_FAIL;
    }

    // Frees the scaler and sets it to null, so that the next run or the destructor doesn't free it
    // again.
    void StopStreaming() override
    {
        m_x264.reset();
        m_xvid.reset();
        m_mjpeg.reset();
        sws_freeContext(m_scaler);
        m_scaler = nullptr;
    }

    // Turns one sample into at most one unit. No value means that the sample was too short or that
    // the encoder gave none; Receive then drops the times it queued. The unit's bytes belong to
    // the encoder, so they must be copied out before its next call.
    std::optional<EncodedUnit> Encode(IMediaSample& sample)
    {
        const VIDEOINFOHEADER& info = *Input();
        const int width = info.bmiHeader.biWidth;
        const int height = std::abs(info.bmiHeader.biHeight);
        const ByteSpan data = sample.Data();
        const GUID subtype = m_input->CurrentMediaType().subtype;
        if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_YUY2) {
            const uint8_t* source = data.data();
            if (subtype == MEDIASUBTYPE_YUY2) {
                // YUY2 packs 2 bytes a pixel. A shorter sample is turned away before the scaler
                // could read past its end.
                if (data.size() < size_t(width) * size_t(height) * 2)
                    return std::nullopt;
                const int sourceStride = width * 2;
                // The planes lie one after another. At 640 x 480 the first chroma plane starts at
                // 307200 and the second at 384000, which is 5/4 of the luma size.
                uint8_t* planes[3] = {m_planes.data(), m_planes.data() + width * height,
                                      m_planes.data() + width * height * 5 / 4};
                const int strides[3] = {width, width / 2, width / 2};
                sws_scale(m_scaler, &source, &sourceStride, 0, height, planes, strides);
                source = m_planes.data();
            } else if (data.size() < size_t(width) * size_t(height) * 3 / 2) {
                return std::nullopt;
            }
            // From here both inputs look the same: source points at I420, either the sample's own
            // bytes or the converted copy in m_planes.
            const size_t luma = size_t(width) * size_t(height);
            return m_x264->EncodePlanes({source, source + luma, source + luma * 5 / 4}, {width, width / 2, width / 2},
                                        m_frames);
        }
        // The cast is there because Packed takes a mutable pointer; the result is held as a
        // ConstFrame, so the sample isn't written through it.
        const ConstFrame frame = Frame::Packed(const_cast<uint8_t*>(data.data()), {width, height});
        if (data.size() < size_t(frame.pitch) * size_t(height))
            return std::nullopt;
        switch (m_kind.kind) {
        case VideoCompression::H264:
            return m_x264->Encode(frame, m_frames);
        case VideoCompression::Mpeg4:
            return m_xvid->Process(frame);
        case VideoCompression::Mjpeg:
            return m_mjpeg->Encode(frame, m_frames);
        }
        return std::nullopt;
    }

    // Asks whichever encoder exists for one more held-back unit. Without an encoder there is no
    // value, which ends the loop in EndOfStream.
    std::optional<EncodedUnit> Drain()
    {
        if (m_x264)
            return m_x264->Drain();
        if (m_xvid)
            return m_xvid->Drain();
        return m_mjpeg ? m_mjpeg->Drain() : std::nullopt;
    }

    /// Hands on a compressed frame with the times of the oldest frame that waited: no coding here reorders them.
    HRESULT DeliverUnit(const EncodedUnit& unit)
    {
        // An empty unit means that the encoder kept the picture for now. The times stay queued, so
        // that the frame that comes out later still finds its own.
        if (unit.bytes.empty() || m_pending.empty())
            return S_OK;
        const PendingTimes times = m_pending.front();
        m_pending.pop_front();
        const Result<ComPtr<IMediaSample>> sample = m_output->GetDeliveryBuffer();
        if (!sample)
            return sample.Error().code;
        const MutableByteSpan data = (*sample)->Resize(unit.bytes.size());
        if (data.size() < unit.bytes.size())
            return E_OUTOFMEMORY;
        std::copy(unit.bytes.begin(), unit.bytes.end(), data.begin());
        SampleProperties& properties = (*sample)->Properties();
        properties.start = times.start;
        properties.stop = times.stop;
        // A Motion JPEG frame is marked as a sync point whatever the encoder's flag says, since it
        // needs no other frame.
        properties.syncPoint = unit.keyFrame || m_kind.kind == VideoCompression::Mjpeg;
        return m_output->Deliver(**sample);
    }

    // The times are queued before encoding because the unit that comes out may belong to an
    // earlier picture. If A gives an empty unit and B then gives A's frame, DeliverUnit takes A's
    // times from the front and leaves B's waiting.
    HRESULT Receive(IMediaSample& sample) override
    {
        const SampleProperties& properties = sample.Properties();
        m_pending.push_back({properties.start, properties.stop});
        const std::optional<EncodedUnit> unit = Encode(sample);
        // Counts pictures that gave nothing too, so the index stays in step with the input.
        ++m_frames;
        if (!unit) {
            // Removes the times just added at the back, not the oldest. Left in place, they would
            // shift every later frame onto the times of the one before it. S_OK lets the stream go
            // on without this picture.
            m_pending.pop_back();
            return S_OK;
        }
        return DeliverUnit(*unit);
    }

    // Delivers the held-back frames before passing the end on, or the recording would lose its
    // last pictures. The receive lock keeps a Receive from using the encoder meanwhile, and is
    // released before the base call. An empty unit or a failed delivery stops the loop early.
    HRESULT EndOfStream() override
    {
        {
            CAutoLock lock(ReceiveLock());
            while (const std::optional<EncodedUnit> unit = Drain())
                if (unit->bytes.empty() || Failed(DeliverUnit(*unit)))
                    break;
        }
        return CTransformFilter::EndOfStream();
    }

    std::unique_ptr<CX264Encoder> m_x264;
    std::unique_ptr<CXvidCodec> m_xvid;
    std::unique_ptr<CAvVideoEncoder> m_mjpeg;
    SwsContext* m_scaler = nullptr;
    // Holds the I420 copy of a YUY2 picture. It is sized in StartStreaming and reused for each
    // frame.
    Bytes m_planes;
    int64_t m_frames = 0;
    // Times of pictures whose frames haven't left yet, oldest first.
    std::deque<PendingTimes> m_pending;
};

/// 16-bit PCM into one of the three codings.
class CAudioCompressor final : public CCompressorFilter<AudioKind> {
public:
    // As in the video filter, the pin's function calls this class's OutputType, so the pin is made
    // here.
    explicit CAudioCompressor(AudioCompression kind) : CCompressorFilter(KindOf(kind))
    {
        m_output = std::make_unique<CCompressorOutputPin>(*this, [this] { return OutputType(); });
    }

private:
    // No value without a connection, and also when the connected type isn't one that PcmFormat can
    // read.
    std::optional<PcmFormat> Input() const
    {
        return m_input->IsConnected() ? PcmFormat::Of(m_input->CurrentMediaType()) : std::nullopt;
    }

    HRESULT CheckInputType(const CMediaType& type) override
    {
        const std::optional<PcmFormat> pcm = PcmFormat::Of(type);
        return pcm && pcm->bitsPerSample == 16 && pcm->channels >= 1 && pcm->channels <= 2 ? S_OK
                                                                                           : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Unconnected, it assumes 44100 Hz, stereo, 16 bits, so that the pin can still name a type.
    // PCM output is the input format itself.
    CMediaType OutputType() const
    {
        const PcmFormat pcm = Input().value_or(PcmFormat{.sampleRate = 44100, .channels = 2, .bitsPerSample = 16});
        if (m_kind.kind == AudioCompression::Pcm)
            return pcm.ToMediaType();
        // The average rate turns kbit/s into bytes a second: 128 gives 128 x 1000 / 8 = 16000.
        // Compressed sound has no fixed bits per sample, hence 0.
        WAVEFORMATEX wave{.wFormatTag = m_kind.tag,
                          .nChannels = uint16_t(pcm.channels),
                          .nSamplesPerSec = uint32_t(pcm.sampleRate),
                          .nAvgBytesPerSec = uint32_t(m_value * 1000 / 8),
                          .nBlockAlign = 1,
                          .wBitsPerSample = 0};
        CMediaType type{MEDIATYPE_Audio, FourCCGuid(m_kind.tag)};
        Bytes extra;
        // The configuration is known only after GetOutputTypes has learned it; before that the AAC
        // type goes out without extra bytes and cbSize is 0.
        if (m_kind.kind == AudioCompression::Aac && m_aacConfig)
            extra = *m_aacConfig;
        wave.cbSize = uint16_t(extra.size());
        type.SetFormat(wave, extra);
        type.SetSampleSize(0);
        return type;
    }

    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override
    {
        return PcmFormat::Of(input) && output.subtype == FourCCGuid(m_kind.tag) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Has a side effect: for AAC with a connected input it stores the configuration that
    // OutputType then appends. The probe uses the same format and rate as the encoder of
    // StartStreaming, so that its configuration suits the real stream.
    std::vector<CMediaType> GetOutputTypes() override
    {
        if (m_kind.kind == AudioCompression::Aac && Input()) {
            // The decoder's configuration goes into the type, so the encoder is made once to learn it.
            const PcmFormat pcm = *Input();
            CAvAudioEncoder probe("aac", pcm.sampleRate, pcm.channels, 16, int64_t(m_value) * 1000);
            if (probe.IsOpen())
                m_aacConfig = ToBytes(probe.Configuration());
        }
        return {OutputType()};
    }

    AllocatorProperties DecideBufferSize() override { return {8, 1 << 16}; }

    // Clearing the origin makes the first sample of this run set the time base again. A null
    // encoder is the valid state for PCM, and Receive takes it as the sign to copy.
    HRESULT StartStreaming() override
    {
        const PcmFormat pcm = *Input();
        m_frames = 0;
        m_origin.reset();
        switch (m_kind.kind) {
        case AudioCompression::Mp3:
            m_encoder = std::make_unique<CMp3Encoder>(pcm.sampleRate, pcm.channels, 16, m_value.load());
            return static_cast<CMp3Encoder&>(*m_encoder).IsOpen() ? S_OK : E_FAIL;
        case AudioCompression::Aac:
            m_encoder =
                std::make_unique<CAvAudioEncoder>("aac", pcm.sampleRate, pcm.channels, 16, int64_t(m_value) * 1000);
            return static_cast<CAvAudioEncoder&>(*m_encoder).IsOpen() ? S_OK : E_FAIL;
        case AudioCompression::Pcm:
            m_encoder.reset();
            return S_OK;
        }
        return E_FAIL;
    }

    void StopStreaming() override { m_encoder.reset(); }

    // Copies each unit into a sample of its own and times it by its position in the stream. It
    // must run before the encoder's next call, which ends the life of the units' bytes.
    HRESULT DeliverUnits(const std::vector<EncodedUnit>& units)
    {
        const int rate = Input()->sampleRate;
        for (const EncodedUnit& unit : units) {
            if (unit.bytes.empty())
                continue;
            const Result<ComPtr<IMediaSample>> sample = m_output->GetDeliveryBuffer();
            if (!sample)
                return sample.Error().code;
            const MutableByteSpan data = (*sample)->Resize(unit.bytes.size());
            if (data.size() < unit.bytes.size())
                return E_OUTOFMEMORY;
            std::copy(unit.bytes.begin(), unit.bytes.end(), data.begin());
            SampleProperties& properties = (*sample)->Properties();
            // Units are timed in sample frames or in frames of the coding, from the start.
            const int64_t frames = m_kind.kind == AudioCompression::Mp3
                                       ? unit.presentation * static_cast<CMp3Encoder&>(*m_encoder).FrameSamples()
                                       : unit.presentation;
            // The position in samples becomes 100 ns units, added to the origin. An MP3 unit
            // counts coded frames, so frame 10 with 1152 samples a frame is sample 11520, at 44100
            // Hz 2612244 units after the start. Multiplying before dividing keeps the fraction of
            // a second.
            const REFERENCE_TIME start = m_origin.value_or(0) + frames * kUnitsPerSecond / rate;
            properties.SetTime(start, start + 1);
            // Every sound unit is marked as a place where playback can start.
            properties.syncPoint = true;
            RETURN_IF_FAILED(m_output->Deliver(**sample));
        }
        return S_OK;
    }

    HRESULT Receive(IMediaSample& sample) override
    {
        // Only the first sample's start is used, or 0 if it has none. Later units of MP3 and AAC
        // are timed by counting samples, so uneven input times don't reach them.
        if (!m_origin)
            m_origin = sample.Properties().start.value_or(0);
        // PCM passes through as a copy, and takes the times and flags of its own sample instead of
        // counted ones.
        if (!m_encoder) {
            const Result<ComPtr<IMediaSample>> out = m_output->GetDeliveryBuffer();
            if (!out)
                return out.Error().code;
            const ByteSpan data = sample.Data();
            const MutableByteSpan to = (*out)->Resize(data.size());
            std::copy_n(data.begin(), to.size(), to.begin());
            (*out)->Properties() = sample.Properties();
            return m_output->Deliver(**out);
        }
        // One call may give no units, when the encoder is still filling a frame, or several. An
        // encoder failure here is returned to the caller, unlike a lost picture in the video
        // filter.
        std::vector<EncodedUnit> units;
        if (!m_encoder->Encode(sample.Data(), units))
            return E_FAIL;
        return DeliverUnits(units);
    }

    // Flushes the sound that the encoder still holds before the end is passed on. PCM has no
    // encoder and holds nothing back. The lock covers the flush and the delivery, but not the base
    // call.
    HRESULT EndOfStream() override
    {
        {
            CAutoLock lock(ReceiveLock());
            std::vector<EncodedUnit> units;
            if (m_encoder && m_encoder->Flush(units))
                DeliverUnits(units);
        }
        return CTransformFilter::EndOfStream();
    }

    // Set by GetOutputTypes and read by OutputType; StopStreaming leaves it in place.
    std::optional<Bytes> m_aacConfig;
    std::unique_ptr<IAudioEncoder> m_encoder;
    int64_t m_frames = 0;
    std::optional<REFERENCE_TIME> m_origin;
};

CLSID ClassOf(VideoCompression kind)
{
    return KindOf(kind).clsid;
}

CLSID ClassOf(AudioCompression kind)
{
    return KindOf(kind).clsid;
}

ComPtr<IBaseFilter> MakeVideoCompressor(VideoCompression kind)
{
    return MakeCom<CVideoCompressor>(kind);
}

ComPtr<IBaseFilter> MakeAudioCompressor(AudioCompression kind)
{
    return MakeCom<CAudioCompressor>(kind);
}

// Each factory captures the enum value, not the table row, and its constructor looks the row up
// again. The filters are listed by one input type each, 32-bit RGB or PCM.
void RegisterCompressors()
{
    for (const VideoKind& kind : kVideoKinds)
        SystemFilterMapper().RegisterFilter(
            {.clsid = kind.clsid,
             .name = kind.name,
             .inputTypes = {{MEDIATYPE_Video, MEDIASUBTYPE_RGB32}},
             .category = CLSID_VideoCompressorCategory,
             .factory = [kind = kind.kind]() -> ComPtr<IUnknown> { return MakeCom<CVideoCompressor>(kind); }});
    for (const AudioKind& kind : kAudioKinds)
        SystemFilterMapper().RegisterFilter(
            {.clsid = kind.clsid,
             .name = kind.name,
             .inputTypes = {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}},
             .category = CLSID_AudioCompressorCategory,
             .factory = [kind = kind.kind]() -> ComPtr<IUnknown> { return MakeCom<CAudioCompressor>(kind); }});
}
