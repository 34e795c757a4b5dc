/*
 * Turns pictures into H.264 units through x264, with the parameters fixed once when the encoder is
 * opened. A bottom-up frame goes through the converter to planar 4:2:0 and then takes the same
 * path as planes handed in directly. Encoding and draining end in one collecting step, which
 * reuses a single output buffer and, in length-prefixed mode, drops the parameter sets already
 * gathered at construction. Callers feed frames by rising index, then drain until nothing comes.
 * An encoder that did not open answers these calls with nothing.
 */
#include "capture/X264Encoder.h"

#include "platform/base/ByteWriter.h"

#include <cstdarg>

extern "C" {
#include <x264.h>
}

namespace {

/// The recorder's H.264 settings.
struct H264Settings {
    int quantizer = 26;
    int keyintMin = 25;
    int keyintMax = 250;
    int scenecut = 40;
    int refMax = 5;
    int subpel = 4;
    int meRange = 16;
    int qpMin = 10;
    int qpMax = 51;
    int qpStep = 4;
    float keyBoost = 40;
    float bReduction = 30;
    float curveCompression = 60;
};

/// Level 5.1, as the level's number times ten.
constexpr int kLevel51 = 51;

// Takes the place of x264's own logger, which prints to standard error, so even the errors that
// the log level lets through stay silent.
void Quiet(void*, int, const char*, va_list) {}

x264_param_t Parameters(int width, int height, int frameRate, CX264Encoder::Mode mode, int quantizer)
{
    H264Settings settings;
    settings.quantizer = quantizer;
    x264_param_t param;
    x264_param_default(&param);
    param.i_threads = 1;
    param.i_log_level = X264_LOG_ERROR;
    param.pf_log = Quiet;
    param.i_width = width;
    param.i_height = height;
    param.i_csp = X264_CSP_I420;
    param.i_fps_num = uint32_t(frameRate);
    param.i_fps_den = 1;
    param.i_timebase_num = 1;
    // One tick lasts one frame, so a frame's index is its time stamp: at 25 frames per second,
    // index 50 is shown at 2 seconds.
    param.i_timebase_den = uint32_t(frameRate);
    param.b_vfr_input = 0;
    param.vui.i_sar_width = 1;
    param.vui.i_sar_height = 1;
    // As the converter made them: a player would take a large picture that does not say for high definition's.
    param.vui.i_colorprim = PictureConverter::kColours.primaries;
    param.vui.i_transfer = PictureConverter::kColours.transfer;
    param.vui.i_colmatrix = PictureConverter::kColours.matrix;
    param.vui.b_fullrange = PictureConverter::kColours.fullRange ? 1 : 0;
    param.i_frame_reference = settings.refMax;
    param.i_keyint_max = settings.keyintMax;
    param.i_keyint_min = settings.keyintMin;
    param.i_scenecut_threshold = settings.scenecut;
    // Without B-frames the decoding order is the display order, and the other B-frame settings
    // here have no effect.
    param.i_bframe = 0;
    param.i_bframe_adaptive = X264_B_ADAPT_FAST;
    param.i_bframe_bias = 0;
    param.i_bframe_pyramid = X264_B_PYRAMID_NONE;
    param.analyse.b_weighted_bipred = 0;
    param.b_deblocking_filter = 1;
    param.i_deblocking_filter_alphac0 = 0;
    param.i_deblocking_filter_beta = 0;
    param.b_cabac = 0;
    param.analyse.i_trellis = 0;
    param.analyse.inter = X264_ANALYSE_BSUB16x16 | X264_ANALYSE_PSUB16x16 | X264_ANALYSE_I4x4 | X264_ANALYSE_I8x8;
    param.analyse.b_mixed_references = 0;
    param.analyse.i_subpel_refine = settings.subpel + 1;
    param.analyse.i_me_method = X264_ME_HEX;
    param.analyse.i_me_range = settings.meRange;
    param.analyse.b_chroma_me = 1;
    param.analyse.i_direct_mv_pred = X264_DIRECT_PRED_TEMPORAL;
    param.analyse.i_noise_reduction = 0;
    param.rc.i_qp_min = settings.qpMin;
    param.rc.i_qp_max = settings.qpMax;
    param.rc.i_qp_step = settings.qpStep;
    param.rc.f_ip_factor = 1 + settings.keyBoost / 100;
    param.rc.f_pb_factor = 1 + settings.bReduction / 100;
    param.rc.f_qcompress = settings.curveCompression / 100;
    param.rc.i_rc_method = X264_RC_CQP;
    // P-frames get this quantiser and I-frames a finer one, lowered by 6 * log2 of the I-frame
    // factor: 26 with a factor of 1.4 gives about 23. The curve compression plays no part in this
    // mode.
    param.rc.i_qp_constant = settings.quantizer;
    param.analyse.b_transform_8x8 = 0;
    if (mode == CX264Encoder::Mode::LengthPrefixed) {
        param.i_level_idc = kLevel51;
        param.b_aud = 1;
        // x264 then puts the parameter sets before key frames too; Collect takes them out again,
        // while the access unit delimiters stay.
        param.b_repeat_headers = 1;
        param.i_sps_id = 0;
        param.b_annexb = 0;
    } else {
        param.b_annexb = 1;
        param.b_repeat_headers = 1;
    }
    return param;
}

constexpr size_t kLengthBytes = 4;

} // namespace

CX264Encoder::CX264Encoder(int width, int height, int /*videoKbps*/, int frameRate, Mode mode, int quantizer)
    : m_mode(mode), m_converter(width, height)
{
    // 4:2:0 halves both sides for chroma, so an odd size such as 641 x 480 leaves the encoder
    // closed.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0)
        return;
    // A frame rate of 0 would make a zero time base denominator, so it becomes 1; a quantiser of
    // 60 becomes 51.
    x264_param_t param = Parameters(width, height, std::max(frameRate, 1), mode, std::clamp(quantizer, 0, 51));
    m_encoder = x264_encoder_open(&param);
    if (!m_encoder || mode != Mode::LengthPrefixed)
        return;

    // The units belong to the encoder and last until the next call into it, so the parameter sets
    // are copied out here.
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(m_encoder, &nals, &count) < 0)
        return;
    ByteWriter out(m_parameterSets);
    for (const x264_nal_t& nal : std::span(nals, size_t(count))) {
        if (nal.i_type != NAL_SPS && nal.i_type != NAL_PPS)
            continue;
        // Without its length.
        const ByteSpan unit(nal.p_payload + kLengthBytes, size_t(nal.i_payload) - kLengthBytes);
        // A 23-byte SPS arrives as 27 bytes with its 4-byte length, and leaves as 0x00 0x17
        // followed by the 23 bytes.
        out.U16BE(uint16_t(unit.size()));
        out.Put(unit);
    }
}

CX264Encoder::~CX264Encoder()
{
    if (m_encoder)
        x264_encoder_close(m_encoder);
}

std::optional<EncodedUnit> CX264Encoder::Collect(int result, void* nalList, int count, const void* outPicture)
{
    if (result < 0)
        return std::nullopt;
    const auto& picture = *static_cast<const x264_picture_t*>(outPicture);
    m_output.clear();
    for (const x264_nal_t& nal : std::span(static_cast<x264_nal_t*>(nalList), size_t(count))) {
        if (m_mode == Mode::LengthPrefixed && (nal.i_type == NAL_SPS || nal.i_type == NAL_PPS))
            continue;
        Append(m_output, ByteSpan(nal.p_payload, size_t(nal.i_payload)));
    }
    EncodedUnit unit{.bytes = m_output};
    // x264 fills in the output picture only when it hands out a frame; for one held back these
    // fields would be uninitialised.
    if (!m_output.empty()) {
        unit.keyFrame = picture.b_keyframe != 0;
        unit.presentation = picture.i_pts;
        unit.decode = picture.i_dts;
    }
    return unit;
}

std::optional<EncodedUnit> CX264Encoder::Encode(ConstFrame frame, int64_t index)
{
    if (!m_encoder || !m_converter.Convert(frame))
        return std::nullopt;
    return EncodePlanes({m_converter.Plane(0), m_converter.Plane(1), m_converter.Plane(2)},
                        {m_converter.Stride(0), m_converter.Stride(1), m_converter.Stride(2)}, index);
}

std::optional<EncodedUnit> CX264Encoder::EncodePlanes(const std::array<const uint8_t*, 3>& planes,
                                                      const std::array<int, 3>& strides, int64_t index)
{
    if (!m_encoder)
        return std::nullopt;
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    for (size_t i = 0; i < 3; ++i) {
        // x264 only reads the planes.
        in.img.plane[i] = const_cast<uint8_t*>(planes[i]);
        in.img.i_stride[i] = strides[i];
    }
    in.i_pts = index;
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int result = x264_encoder_encode(m_encoder, &nals, &count, &in, &out);
    return Collect(result, nals, count, &out);
}

std::optional<EncodedUnit> CX264Encoder::Drain()
{
    // Without the count, a flush with nothing left would give an empty unit instead of nothing,
    // and a loop that drains until nothing comes would not end.
    if (!m_encoder || x264_encoder_delayed_frames(m_encoder) <= 0)
        return std::nullopt;
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int result = x264_encoder_encode(m_encoder, &nals, &count, nullptr, &out);
    return Collect(result, nals, count, &out);
}
