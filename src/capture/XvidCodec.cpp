#include "capture/XvidCodec.h"

#include <xvid.h>

namespace {

/// No B-frames. The AVI file dates a frame only by its place in the stream, and a decoder that holds a reference
/// frame back for a B-frame gives each picture the place of the chunk after its own: every picture shows a frame
/// late, one beside each place that the clock rule skipped two frames late, and the last one not at all.
constexpr int kMaxBFrames = 0;
constexpr int kBQuantRatio = 150;
constexpr int kBQuantOffset = 100;
constexpr int kMaxKeyInterval = 300;
constexpr int kReactionDelayFactor = 16;
constexpr int kAveragingPeriod = 100;
constexpr int kBuffer = 100;

/// The general-purpose preset: the finest motion search, rate-distortion mode decision, chroma motion estimation.
constexpr int kMotion = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_EXTSEARCH16 |
                        XVID_ME_ADVANCEDDIAMOND8 | XVID_ME_HALFPELREFINE8 | XVID_ME_EXTSEARCH8 | XVID_ME_CHROMA_PVOP |
                        XVID_ME_CHROMA_BVOP | XVID_ME_HALFPELREFINE16_RD;
constexpr int kVopFlags =
    XVID_VOP_HALFPEL | XVID_VOP_INTER4V | XVID_VOP_HQACPRED | XVID_VOP_TRELLISQUANT | XVID_VOP_MODEDECISION_RD;

bool InitialiseLibrary()
{
    static const bool initialised = [] {
        xvid_gbl_init_t init{};
        init.version = XVID_VERSION;
        return xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) >= 0;
    }();
    return initialised;
}

} // namespace

CXvidCodec::CXvidCodec(int width, int height, int frameRate, int videoKbps) : m_width(width), m_height(height)
{
    if (width <= 0 || height <= 0 || !InitialiseLibrary())
        return;
    xvid_plugin_single_t single{};
    single.version = XVID_VERSION;
    single.bitrate = videoKbps * 1000;
    single.reaction_delay_factor = kReactionDelayFactor;
    single.averaging_period = kAveragingPeriod;
    single.buffer = kBuffer;
    xvid_enc_plugin_t plugins[]{{xvid_plugin_single, &single}};
    xvid_enc_zone_t zone{};
    zone.frame = 0;
    zone.mode = XVID_ZONE_WEIGHT;
    zone.increment = 100;
    zone.base = 100;

    xvid_enc_create_t create{};
    create.version = XVID_VERSION;
    create.profile = 0;
    create.width = width;
    create.height = height;
    create.num_zones = 1;
    create.zones = &zone;
    create.num_plugins = 1;
    create.plugins = plugins;
    create.num_threads = 1;
    create.max_bframes = kMaxBFrames;
    create.global = XVID_GLOBAL_PACKED | XVID_GLOBAL_CLOSED_GOP;
    create.fincr = 1;
    create.fbase = std::max(frameRate, 1);
    create.max_key_interval = kMaxKeyInterval;
    create.frame_drop_ratio = 0;
    create.bquant_ratio = kBQuantRatio;
    create.bquant_offset = kBQuantOffset;
    for (int i = 0; i < 3; ++i) {
        create.min_quant[i] = 1;
        create.max_quant[i] = 31;
    }
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) >= 0)
        m_handle = create.handle;
    m_output.resize(size_t(width) * size_t(height) * 4 + 4096);
}

CXvidCodec::~CXvidCodec()
{
    if (m_handle)
        xvid_encore(m_handle, XVID_ENC_DESTROY, nullptr, nullptr);
}

std::optional<EncodedUnit> CXvidCodec::EncodeImage(const uint8_t* pixels, int stride, bool flush)
{
    xvid_enc_frame_t frame{};
    frame.version = XVID_VERSION;
    frame.vol_flags = XVID_VOL_MPEGQUANT;
    frame.vop_flags = kVopFlags;
    frame.motion = kMotion;
    frame.type = XVID_TYPE_AUTO;
    frame.quant = 0;
    frame.bitstream = m_output.data();
    frame.length = int(m_output.size());
    if (flush) {
        frame.input.csp = XVID_CSP_NULL;
    } else {
        // A bottom-up bitmap: the flip makes its last row the top.
        frame.input.csp = XVID_CSP_BGRA | XVID_CSP_VFLIP;
        frame.input.plane[0] = const_cast<uint8_t*>(pixels);
        frame.input.stride[0] = stride;
    }
    xvid_enc_stats_t stats{};
    stats.version = XVID_VERSION;
    const int length = xvid_encore(m_handle, XVID_ENC_ENCODE, &frame, &stats);
    if (length < 0)
        return std::nullopt;
    return EncodedUnit{.bytes = ByteSpan(m_output).first(size_t(length)),
                       .keyFrame = (frame.out_flags & XVID_KEYFRAME) != 0,
                       .presentation = m_frames,
                       .decode = m_frames};
}

std::optional<EncodedUnit> CXvidCodec::Process(ConstFrame frame)
{
    if (!m_handle || frame.width != m_width || frame.height != m_height)
        return std::nullopt;
    auto unit = EncodeImage(frame.pixels, frame.pitch, false);
    ++m_frames;
    return unit;
}

std::optional<EncodedUnit> CXvidCodec::Drain()
{
    if (!m_handle)
        return std::nullopt;
    auto unit = EncodeImage(nullptr, 0, true);
    if (!unit || unit->bytes.empty())
        return std::nullopt;
    return unit;
}
