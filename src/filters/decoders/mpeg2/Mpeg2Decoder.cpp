// Slices, macroblocks and blocks.

#include "filters/decoders/mpeg2/Mpeg2Decoder.h"

using namespace mpeg2;

namespace {

constexpr int kBlocksPerMacroblock = 6;
constexpr int kLumaBlocks = 4;
// One bit for each of the six blocks, 63 in all.
constexpr int kAllBlocks = (1 << kBlocksPerMacroblock) - 1;
constexpr int kLastCoefficient = kCoefficientCount - 1;
constexpr int kLargestCoefficient = 2047;
// Slice start codes number the rows from 1 to 175, and 175 rows of 16 lines make 2800. Taller
// pictures carry three more bits in each slice.
constexpr int kTallestWithoutRowExtension = 2800;
constexpr int kDamaged = -1;

constexpr uint8_t kNonLinearScales[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
                                          24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

template <bool kIsMpeg2>
int ReadEscapedLevel(SliceBits& bits)
{
    if constexpr (kIsMpeg2)
        return bits.SignedBits(12);
    // After 0 the second byte is the level itself, so 200 means 200; after -128 it counts up from
    // -256, so 56 means -200.
    const int level = bits.SignedBits(8);
    // 0 and -128 announce a second byte.
    return level % 128 ? level : 2 * level + bits.Bits(8);
}

/// `sign` is 0 or -1.
template <bool kIsIntra, bool kIsMpeg2>
int Dequantise(int level, int sign, int step)
{
    // `level` is a magnitude here. With a step of 256, level 1 gives 16 in an intra block and 24
    // in any other, where half a level is added.
    int magnitude = ((2 * level + !kIsIntra) * step) >> 5;
    // MPEG-1 makes each value odd by moving even ones towards zero: 24 becomes 23, 23 stays, and 0
    // stays 0.
    if constexpr (!kIsMpeg2)
        magnitude = magnitude ? (magnitude - 1) | 1 : 0;
    // The limit is 2047 for positive and 2048 for negative values. The exclusive or with -1,
    // followed by adding 1, negates: 24 becomes -24.
    return (std::min(magnitude, kLargestCoefficient - sign) ^ sign) - sign;
}

} // namespace

void CMpeg2Decoder::SetParameters(const Sequence& sequence, const PictureCoding& coding,
                                  const QuantiserMatrices& matrices)
{
    m_coding = coding;
    m_mpeg2 = sequence.mpeg2;
    m_rowExtension = sequence.mpeg2 && sequence.pictureSize.height() > kTallestWithoutRowExtension;
    m_width = sequence.codedSize.width();
    m_frameHeight = sequence.codedSize.height();
    // A field picture has half the lines of the frame, such as 288 of 576.
    m_pictureHeight = m_frameHeight >> IsFieldPicture();
    m_parity = coding.structure == Structure::BottomField;

    m_scan = coding.alternateScan ? &kAlternateScan : &kZigzagScan;
    m_intra.table = &kCoefficientTables[coding.intraVlcFormat];
    m_nonIntra.table = &kCoefficientTables[0];
    // The weights are put into scan order once per picture, so that ReadCoefficients can index
    // them by scan position without a second lookup for each coefficient.
    for (int i = 0; i < kCoefficientCount; ++i) {
        m_intra.weights[i] = matrices.intra[(*m_scan)[i]];
        m_nonIntra.weights[i] = matrices.nonIntra[(*m_scan)[i]];
    }
}

void CMpeg2Decoder::SetPictureBuffers(Frame& current, const Frame& forward, const Frame& backward)
{
    // SetParameters has to run first, as m_coding and m_parity are read below. The offsets let
    // DecodeBlocks reach all three planes from the one luma pointer.
    m_current = current.Plane(0);
    for (int plane = 0; plane < 3; ++plane)
        m_planeOffsets[plane] = current.Plane(plane) - m_current;
    std::ranges::fill(m_references[0], forward.Plane(0));
    std::ranges::fill(m_references[1], backward.Plane(0));
    // The second field of a P frame may be predicted from the first, which has just been decoded
    // into this same frame. For a bottom field, parity 1, the entry for parity 0 is therefore
    // redirected.
    if (m_coding.secondField && m_coding.type == CodingType::P)
        m_references[0][1 - m_parity] = m_current;
}

void CMpeg2Decoder::DecodeSlice(int code, ByteSpan padded)
{
    m_bits = SliceBits(padded);
    if (!StartSlice(code))
        return;
    // StartSlice has placed the first macroblock. An increment of 3 means that two macroblocks are
    // skipped and the third is decoded. A slice normally ends because no address code matches, so
    // that case is no sign of an error; what was decoded up to there stays in the picture.
    while (DecodeMacroblock() && Advance()) {
        const int increment = ReadAddressIncrement();
        if (increment == kDamaged)
            return;
        for (int i = 1; i < increment; ++i) {
            SkipMacroblock();
            if (!Advance())
                return;
        }
    }
}

bool CMpeg2Decoder::StartSlice(int code)
{
    // Nothing is predicted across slices, so damage in one does not reach the predictors of the
    // next.
    ResetDcPredictors();
    ResetVectorPredictors();
    m_lastDirections = 0;

    m_bits.Refill();
    // The extension bits come before the quantiser scale and must be read here. Code 1 with an
    // extension of 1 is row 128.
    const int row = code - 1 + (m_rowExtension ? m_bits.Bits(3) << 7 : 0);
    ReadQuantiserScale();
    while (m_bits.Bits(1)) {
        m_bits.Skip(8); // extra_information_slice
        m_bits.Refill();
    }

    const int increment = ReadAddressIncrement();
    if (increment == kDamaged)
        return false;
    const int columns = m_width / kMacroblockSize;
    // An increment may run past the end of the row: with 45 columns, 47 gives column 1 of the
    // following row.
    m_x = (increment - 1) % columns * kMacroblockSize;
    m_y = (row + (increment - 1) / columns) * kMacroblockSize;
    return m_y + kMacroblockSize <= m_pictureHeight;
}

int CMpeg2Decoder::ReadAddressIncrement()
{
    // Each escape adds 33, so two escapes and a 5 make 71. Other codes above the longest increment
    // add nothing and are passed over, as MPEG-1 stuffing requires.
    for (int escaped = 0;;) {
        m_bits.Refill();
        const int code = m_bits.Code(kAddressIncrements);
        if (code < 0)
            return kDamaged;
        if (code <= kLongestIncrement)
            return escaped + code;
        if (code == kIncrementEscape)
            escaped += kLongestIncrement;
    }
}

/// Moves to the next macroblock; false after the picture's last.
bool CMpeg2Decoder::Advance()
{
    m_x += kMacroblockSize;
    if (m_x < m_width)
        return true;
    m_x = 0;
    m_y += kMacroblockSize;
    return m_y + kMacroblockSize <= m_pictureHeight;
}

void CMpeg2Decoder::ReadQuantiserScale()
{
    const int code = m_bits.Bits(5);
    // Code 10 means 12 on the non-linear scale and 20 on the linear one.
    m_quantiserScale = m_coding.nonLinearScale ? kNonLinearScales[code] : 2 * code;
}

void CMpeg2Decoder::ResetDcPredictors()
{
    // This is mid-grey at each precision: 128 times 8 and 512 times 2 both give 1024 in
    // DecodeIntraBlock.
    std::ranges::fill(m_dcPredictors, 128 << m_coding.intraDcPrecision);
}

bool CMpeg2Decoder::DecodeMacroblock()
{
    m_bits.Refill();
    const int type = m_bits.Code(kMacroblockTypes[int(m_coding.type) - int(CodingType::I)]);
    if (type < 0)
        return false;
    m_lastDirections = type & (kForward | kBackward);
    // Without vectors no motion type is in the stream; `Frame` only stands in so that the test for
    // damage passes.
    const std::optional<MotionType> motion = m_lastDirections ? ReadMotionType() : MotionType::Frame;
    if (!motion)
        return false;
    // The bit is present only under these conditions. Reading it in other cases would shift
    // everything that follows.
    const bool hasDctType = !IsFieldPicture() && !m_coding.framePredFrameDct && (type & (kIntra | kPattern));
    const bool fieldDct = hasDctType && m_bits.Bits(1);
    if (type & kQuant)
        ReadQuantiserScale();

    if (type & kIntra) {
        if (!m_coding.concealmentVectors)
            ResetVectorPredictors();
        else if (!ReadConcealmentVector())
            return false;
        // The DC predictors are not reset here, because they run on from one intra macroblock to
        // the next. Each macroblock of a D picture ends with a marker bit, which is read only
        // after the blocks.
        return DecodeBlocks<true>(kAllBlocks, fieldDct) && (m_coding.type != CodingType::D || m_bits.Bits(1));
    }

    // Neither intra nor with vectors: in a P picture this is predicted with a zero vector, just
    // like a skipped one, and may still have coded blocks.
    if (!m_lastDirections)
        SkipMacroblock();
    if ((type & kForward) && !DecodeMotion(*motion, 0, false))
        return false;
    // The last argument says that a forward prediction is already in place to be averaged with.
    if ((type & kBackward) && !DecodeMotion(*motion, 1, type & kForward))
        return false;
    ResetDcPredictors();
    if (!(type & kPattern))
        return true;
    // The prediction has to be complete by now, since non-intra blocks are added to it.
    m_bits.Refill();
    const int pattern = m_bits.Code(kBlockPatterns);
    return pattern >= 0 && DecodeBlocks<false>(pattern, fieldDct);
}

/// Predicts a macroblock that has no vectors of its own.
void CMpeg2Decoder::SkipMacroblock()
{
    ResetDcPredictors();
    if (m_coding.type == CodingType::P) {
        ResetVectorPredictors();
        Predict(0, m_parity, {}, WholeMacroblock(), false);
        return;
    }
    // In a B picture a skipped macroblock repeats the directions and vectors of the one before it.
    if (m_lastDirections & kForward)
        Predict(0, m_parity, m_vectorPredictors[0][0], WholeMacroblock(), false);
    if (m_lastDirections & kBackward)
        Predict(1, m_parity, m_vectorPredictors[1][0], WholeMacroblock(), m_lastDirections & kForward);
}

/// `pattern` has a bit for each coded block, the first block's highest.
template <bool kIsIntra>
bool CMpeg2Decoder::DecodeBlocks(int pattern, bool fieldDct)
{
    // In a field picture, rows are two frame lines apart and the bottom field starts one line
    // down. With a width of 720, its stride is 1440 and its offset 720.
    const ptrdiff_t stride = ptrdiff_t(m_width) << IsFieldPicture();
    const ptrdiff_t chromaStride = stride / 2;
    const ptrdiff_t luma = m_y * stride + m_parity * m_width + m_x;
    // With field DCT the lower pair of blocks holds the other field, so it starts one line down
    // and both pairs use twice the stride; otherwise it starts eight lines down.
    const ptrdiff_t lower = luma + (fieldDct ? stride : kBlockSize * stride);
    const ptrdiff_t chroma = m_y / 2 * chromaStride + (m_parity * m_width + m_x) / 2;
    const ptrdiff_t offsets[kBlocksPerMacroblock] = {
        luma, luma + kBlockSize, lower, lower + kBlockSize, m_planeOffsets[1] + chroma, m_planeOffsets[2] + chroma};

    // The highest bit comes first: a pattern of 33 decodes block 0, then block 5.
    while (pattern) {
        const int bit = std::bit_width(unsigned(pattern)) - 1;
        pattern ^= 1 << bit;
        const int block = kBlocksPerMacroblock - 1 - bit;
        uint8_t* to = m_current + offsets[block];
        const ptrdiff_t blockStride = block < kLumaBlocks ? stride << fieldDct : chromaStride;
        const int plane = std::max(block - kLumaBlocks + 1, 0);
        if (!(kIsIntra ? DecodeIntraBlock(plane, to, blockStride) : DecodeNonIntraBlock(to, blockStride))) {
            // ReadCoefficients writes only the positions it finds, so leftovers of a damaged block
            // would turn up in the next one.
            m_block = {};
            return false;
        }
    }
    return true;
}

bool CMpeg2Decoder::DecodeIntraBlock(int plane, uint8_t* to, ptrdiff_t stride)
{
    m_bits.Refill();
    const int size = m_bits.Code(kDcSizes[plane != 0]);
    const int code = m_bits.Bits(unsigned(size));
    // Codes in the lower half are negative: with size 3, 4 to 7 stand for themselves and 0 to 3
    // for -7 to -4. Size 0 gives 0.
    const int difference = code >= (1 << size) / 2 ? code : code + 1 - (1 << size);
    int& dc = m_dcPredictors[plane];
    dc = std::clamp(dc + difference, -kLargestCoefficient, kLargestCoefficient);
    m_block[0] = int16_t(std::clamp(dc * (8 >> m_coding.intraDcPrecision), ~kLargestCoefficient, kLargestCoefficient));

    const bool hasAc = m_coding.type != CodingType::D;
    if (hasAc && (m_mpeg2 ? ReadCoefficients<true, true>() : ReadCoefficients<true, false>()) == kDamaged)
        return false;
    m_kernels.idctCopy(m_block, to, stride);
    return true;
}

bool CMpeg2Decoder::DecodeNonIntraBlock(uint8_t* to, ptrdiff_t stride)
{
    const int last = m_mpeg2 ? ReadCoefficients<false, true>() : ReadCoefficients<false, false>();
    if (last == kDamaged)
        return false;
    // Half-way between two levels, the mismatch bit decides how each pixel is rounded.
    if (last == 0 && (m_block[0] & 7) != 4) {
        // With only the DC present, all pixels change by the same amount, so a DC of 21 simply
        // adds 3 without a transform.
        m_kernels.addConstant((m_block[0] + 4) >> 3, to, stride);
        // The last coefficient is cleared too, because the mismatch bit may have set it.
        m_block[0] = m_block[kLastCoefficient] = 0;
    } else {
        m_kernels.idctAdd(m_block, to, stride);
    }
    return true;
}

/// Fills the block, and gives the position in the scan of its last coefficient.
template <bool kIsIntra, bool kIsMpeg2>
int CMpeg2Decoder::ReadCoefficients()
{
    const BlockCoding& coding = kIsIntra ? m_intra : m_nonIntra;
    const CoefficientTable& table = *coding.table;
    const Scan& scan = *m_scan;
    const int scale = m_quantiserScale;
    SliceBits bits = m_bits; // A local copy stays in registers.
    // The DC of an intra block is already in place, so reading goes on at position 1; other blocks
    // start at 0.
    int position = kIsIntra ? 0 : -1;
    int sum = m_block[0];

    bits.Refill();
    // A non-intra block cannot be empty, so its first code for a level of 1 may be shorter than the later ones.
    constexpr CoefficientTable::Entry kShortFirst{.length = 1, .run = 0, .level = 1};
    const bool shortFirst = !kIsIntra && int64_t(bits.Window()) < 0;
    for (auto code = shortFirst ? kShortFirst : table.Find(bits.Window());; code = table.Find(bits.Window())) {
        bits.Skip(code.length);
        // The special runs must be at least 64, so that they land past the last coefficient from
        // any position and the usual case needs a single test.
        int next = position + 1 + code.run;
        int level = code.level;
        int sign;
        if (next <= kLastCoefficient) [[likely]] {
            sign = bits.SignedBits(1);
        } else if (code.run == CoefficientTable::kEndOfBlock) {
            break;
        } else if (code.run == CoefficientTable::kEscape) {
            next = position + 1 + bits.Bits(6);
            level = ReadEscapedLevel<kIsMpeg2>(bits);
            sign = level >> 31;
            level = std::abs(level);
            // A run past the end closes the block with what it has so far, and `position` still
            // names the last coefficient stored.
            if (next > kLastCoefficient)
                break;
        } else if (code.run == CoefficientTable::kInvalid) {
            // m_bits is not advanced in this case; the caller gives up the slice.
            return kDamaged;
        } else {
            break;
        }
        position = next;
        const int value = Dequantise<kIsIntra, kIsMpeg2>(level, sign, scale * coding.weights[position]);
        m_block[scan[position]] = int16_t(value);
        sum ^= value;
        bits.Refill();
    }

    // Only the lowest bit of `sum` matters, which tells whether the coefficients add up to an odd
    // number. If they do not, as with 16 and 24, the lowest bit of the last coefficient is
    // flipped.
    if constexpr (kIsMpeg2)
        m_block[kLastCoefficient] ^= int16_t(~sum & 1);
    m_bits = bits;
    return position;
}
