/*
 * Decodes the slices of one MPEG-2 picture into the planes of the target. DecodePicture finds the
 * slices by their start codes, DecodeSlice steps through the macroblocks, and DecodeMacroblock
 * reads one completely before it predicts and then adds the residual. DC predictors, vector
 * predictors, quantiser scale and the last directions pass from one macroblock to the next, so the
 * order of reading matters. A false return gives up the rest of the slice, and decoding resumes at
 * the next start code. The coefficient blocks must be all zero between macroblocks.
 */
#include "filters/containers/d2v/D2VDecoderState.h"
#include "filters/decoders/mpeg2/Codes.h"

#include <emmintrin.h>

namespace d2v {
namespace {

using namespace mpeg2;

// Code 2 means frame prediction in a frame picture and two 16x8 halves in a field picture, so the
// picture structure has to be known before this value can be understood.
enum MotionType { kFieldMotion = 1, kFrameMotion = 2, kHalvesMotion = 2, kDualPrime = 3 };

constexpr uint32_t kFirstSliceCode = 0x101;
constexpr uint32_t kLastSliceCode = 0x1AF;
// The slice codes reach row 175, and 175 * 16 = 2800 lines; taller pictures carry more row bits in
// the slice header.
constexpr int kLargePictureHeight = 2800;

constexpr uint8_t kNonLinearScale[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
                                         24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

using RasterScan = std::array<uint8_t, 64>;

// Inverts a table that gives each raster position its turn into one that gives each turn its
// position. In the zigzag table position 8 has turn 2, so the third coefficient goes to the start
// of the second row.
constexpr RasterScan ScanFromTurns(const RasterScan& turns)
{
    RasterScan scan{};
    for (int i = 0; i < 64; ++i)
        scan[turns[size_t(i)]] = uint8_t(i);
    return scan;
}

// clang-format off
constexpr RasterScan kZigzag = ScanFromTurns({
     0,  1,  5,  6, 14, 15, 27, 28,  2,  4,  7, 13, 16, 26, 29, 42,
     3,  8, 12, 17, 25, 30, 41, 43,  9, 11, 18, 24, 31, 40, 44, 53,
    10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
    21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63});
constexpr RasterScan kAlternate = ScanFromTurns({
     0,  4,  6, 20, 22, 36, 38, 52,  1,  5,  7, 21, 23, 37, 39, 53,
     2,  8, 19, 24, 34, 40, 50, 54,  3,  9, 18, 25, 35, 41, 51, 55,
    10, 17, 26, 30, 42, 46, 56, 60, 11, 16, 27, 31, 43, 47, 57, 61,
    12, 15, 28, 32, 44, 48, 58, 62, 13, 14, 29, 33, 45, 49, 59, 63});
// clang-format on

template <int kBits>
int ReadCode(StreamBits& bits, const CodeTable<kBits>& table)
{
    // The index comes straight from the window without a look at the number of bits in it, so
    // callers refill first. They take a negative value as an invalid code.
    const auto entry = table.entries[bits.Window() >> (64 - kBits)];
    bits.Skip(entry.length);
    return entry.value;
}

} // namespace

const RasterScan& ZigzagScan()
{
    return kZigzag;
}

CD2VDecoder::Slices::Slices(StreamBits& bits, const SequenceState& sequence, const PictureState& picture, Idct& idct)
    : m_bits(bits), m_sequence(sequence), m_picture(picture), m_idct(idct), m_kernels(mpeg2::FastestKernels())
{}

// Returns the first start code that is not a slice, for the caller to go on with. The result is
// empty both when the last macroblock was reached and when the stream ran dry.
std::optional<uint32_t> CD2VDecoder::Slices::DecodePicture(const Target& target, std::optional<uint32_t> firstCode)
{
    m_target = target;
    const int total = m_sequence.mbWidth * m_sequence.mbHeight / (m_picture.IsField() ? 2 : 1);
    int reached = 0;
    std::optional<uint32_t> code = firstCode;
    while (reached < total) {
        if (!code)
            code = m_bits.NextStartCode();
        if (!code)
            return std::nullopt;
        if (*code < kFirstSliceCode || *code > kLastSliceCode)
            return code;
        DecodeSlice(*code);
        // Counts up to the last macroblock tried. In a picture of 45 by 36 macroblocks the end is
        // row 35, column 44: 35 * 45 + 44 + 1 = 1620.
        reached = m_mby * m_sequence.mbWidth + m_mbx + 1;
        code.reset();
    }
    return std::nullopt;
}

void CD2VDecoder::Slices::ResetDc()
{
    // Zero stands for mid-grey here, because AddBlocks adds 128 to intra samples.
    m_dc[0] = m_dc[1] = m_dc[2] = 0;
}

int CD2VDecoder::Slices::ReadAddressIncrement()
{
    int increment = 0;
    while (true) {
        m_bits.Refill();
        const int value = ReadCode(m_bits, kAddressIncrements);
        // Each escape adds the longest increment and the reading goes on; stuffing adds nothing.
        // One escape followed by the code for 5 gives kLongestIncrement + 5.
        if (value == kIncrementEscape)
            increment += kLongestIncrement;
        else if (value != kIncrementStuffing)
            return value < 0 ? -1 : increment + value;
        if (m_bits.Exhausted())
            return -1;
    }
}

void CD2VDecoder::Slices::ReadQuantiserScale()
{
    const int code = int(m_bits.Get(5));
    m_quantiserScale = m_picture.qScaleType ? kNonLinearScale[code] : code * 2;
}

// True only when the slice ends at the zeros before a start code. Addresses are checked before a
// macroblock is touched, since they decide where the planes are written.
bool CD2VDecoder::Slices::DecodeSlice(uint32_t code)
{
    int row = int(code & 0xFF);
    // The three extra bits count in steps of 128: code 0x101 with extension 1 is row 1 + 128 =
    // 129.
    if (m_sequence.verticalSize > kLargePictureHeight)
        row += int(m_bits.Get(3)) << 7;
    ReadQuantiserScale();
    if (m_bits.Get(1)) {
        m_bits.Get(8);
        while (m_bits.Get(1) && !m_bits.Exhausted())
            m_bits.Get(8);
    }
    ResetDc();
    m_pmv[0][0] = m_pmv[0][1] = m_pmv[1][0] = m_pmv[1][1] = {};
    const int first = ReadAddressIncrement();
    const int rows = m_sequence.mbHeight / (m_picture.IsField() ? 2 : 1);
    // Rows and increments count from 1: row 3 and increment 1 with 45 macroblocks a row give
    // address 90.
    int address = (row - 1) * m_sequence.mbWidth + first - 1;
    if (first < 0 || row - 1 >= rows || address < 0 || address >= rows * m_sequence.mbWidth)
        return false;
    m_lastDirections = 0;
    const int total = rows * m_sequence.mbWidth;
    while (true) {
        if (!DecodeMacroblock(address))
            return false;
        m_bits.Refill();
        // No macroblock can begin with 23 zero bits, so this is the lead of the next start code.
        if ((m_bits.Window() >> (64 - 23)) == 0)
            return true;
        const int increment = ReadAddressIncrement();
        if (increment < 1)
            return false;
        for (int skipped = 1; skipped < increment; ++skipped) {
            if (address + skipped >= total || !SkipMacroblock(address + skipped))
                return false;
        }
        address += increment;
        if (address >= total)
            return false;
    }
}

// Adds the coded difference to the predictor, wraps the sum into range and stores it both as the
// vector and as the next predictor. Units are half samples.
bool CD2VDecoder::Slices::ReadVector(int direction, int index, bool fieldInFrame)
{
    Vector& predictor = m_pmv[index][direction];
    int* components[2] = {&predictor.x, &predictor.y};
    for (int t = 0; t < 2; ++t) {
        m_bits.Refill();
        const int rSize = m_picture.fCode[direction][t] - 1;
        int code = ReadCode(m_bits, kMotionCodes);
        if (code < 0)
            return false;
        if (code != 0 && m_bits.Get(1))
            code = -code;
        int residual = 0;
        if (rSize > 0 && code != 0)
            residual = int(m_bits.Get(rSize));
        const int f = 1 << rSize;
        int delta = code;
        if (f != 1 && code != 0) {
            // With fCode 3, f is 4: code -3 and residual 2 give (3 - 1) * 4 + 2 + 1 = 11, negated
            // to -11.
            delta = (std::abs(code) - 1) * f + residual + 1;
            if (code < 0)
                delta = -delta;
        }
        // In a frame picture the predictors hold frame lines, while a field vector counts field
        // lines; the value is halved here and doubled again when stored.
        int prediction = *components[t];
        if (t == 1 && fieldInFrame)
            prediction >>= 1;
        int value = prediction + delta;
        // With f = 4 the range is -64 to 63: 60 + 11 = 71 wraps to 71 - 128 = -57.
        const int low = -16 * f;
        const int high = 16 * f - 1;
        if (value < low)
            value += 32 * f;
        else if (value > high)
            value -= 32 * f;
        (t == 0 ? m_vectors[index][direction].x : m_vectors[index][direction].y) = value;
        *components[t] = t == 1 && fieldInFrame ? value * 2 : value;
    }
    return true;
}

bool CD2VDecoder::Slices::ReadVectors(int direction, int count, int motionType, bool dualPrime, Vector& dmv)
{
    const bool frame = !m_picture.IsField();
    const bool fieldFormat = !frame || motionType != kFrameMotion;
    // Codes one differential: 0 is 0, 10 is 1 and 11 is -1.
    const auto readDmv = [&] {
        m_bits.Refill();
        if (!m_bits.Get(1))
            return 0;
        return m_bits.Get(1) ? -1 : 1;
    };
    if (count == 1) {
        if (fieldFormat && !dualPrime)
            m_fieldSelect[0][direction] = int(m_bits.Get(1));
        if (!dualPrime) {
            if (!ReadVector(direction, 0, frame && fieldFormat))
                return false;
        } else {
            // The differential follows each component.
            Vector& predictor = m_pmv[0][direction];
            for (int t = 0; t < 2; ++t) {
                m_bits.Refill();
                const int rSize = m_picture.fCode[direction][t] - 1;
                int code = ReadCode(m_bits, kMotionCodes);
                if (code < 0)
                    return false;
                if (code != 0 && m_bits.Get(1))
                    code = -code;
                const int residual = rSize > 0 && code != 0 ? int(m_bits.Get(rSize)) : 0;
                const int f = 1 << rSize;
                int delta = code;
                if (f != 1 && code != 0)
                    delta = code < 0 ? -((-code - 1) * f + residual + 1) : (code - 1) * f + residual + 1;
                int& component = t == 0 ? predictor.x : predictor.y;
                int prediction = t == 1 && frame ? component >> 1 : component;
                int value = prediction + delta;
                if (value < -16 * f)
                    value += 32 * f;
                else if (value > 16 * f - 1)
                    value -= 32 * f;
                (t == 0 ? m_vectors[0][direction].x : m_vectors[0][direction].y) = value;
                component = t == 1 && frame ? value * 2 : value;
                (t == 0 ? dmv.x : dmv.y) = readDmv();
            }
        }
        // One vector serves as predictor for both places, so that a later macroblock with two
        // vectors starts from it.
        m_pmv[1][direction] = m_pmv[0][direction];
        return true;
    }
    // Two vectors belong to the two fields of a macroblock in a frame picture, or to its upper and
    // lower half in a field picture.
    for (int index = 0; index < 2; ++index) {
        m_fieldSelect[index][direction] = int(m_bits.Get(1));
        if (!ReadVector(direction, index, frame))
            return false;
    }
    return true;
}

// Builds one rectangle of luma and its chroma in the current picture from one reference. With
// fieldLines, top and lines count the lines of one field, parity picks the field written and
// sourceParity the field read. With average the result is mixed with what the target already
// holds. Returns false, with nothing written, when the source would leave the planes.
bool CD2VDecoder::Slices::Predict(int direction, int sourceParity, Vector vector, int top, int lines, bool fieldLines,
                                  int parity, bool average)
{
    const Store* reference = direction == 0 ? m_target.forward : m_target.backward;
    // The second field of a P picture may refer to the first field of its own frame.
    if (m_picture.IsField() && m_picture.type == PictureType::P && m_target.secondField && sourceParity != parity)
        reference = m_target.current;
    const int width = m_sequence.codedWidth;
    const int height = m_sequence.codedHeight;
    const int planeLines = fieldLines ? height / 2 : height;

    // Vectors are in half samples; the shift rounds down and the low bit adds the half: -3 is -2 +
    // 1/2.
    const int x = m_mbx * 16 + (vector.x >> 1);
    const int y = top + (vector.y >> 1);
    // A half step reads one more column or line, hence the added bit.
    if (x < 0 || y < 0 || x + 16 + (vector.x & 1) > width || y + lines + (vector.y & 1) > planeLines)
        return false;

    const bool is420 = m_sequence.chroma == ChromaFormat::Yuv420;
    // Chroma vectors are divided toward zero, not shifted: -3 becomes -1. Without 4:2:0 the
    // vertical part is kept, since chroma then has as many lines as luma.
    const Vector chroma{vector.x / 2, is420 ? vector.y / 2 : vector.y};
    const int chromaTop = is420 ? top / 2 : top;
    const int chromaLines = is420 ? lines / 2 : lines;
    const int chromaWidth = m_sequence.chromaWidth;
    const int chromaPlaneLines = fieldLines ? m_sequence.chromaHeight / 2 : m_sequence.chromaHeight;
    const int cx = m_mbx * 8 + (chroma.x >> 1);
    const int cy = chromaTop + (chroma.y >> 1);
    if (cx < 0 || cy < 0 || cx + 8 + (chroma.x & 1) > chromaWidth ||
        cy + chromaLines + (chroma.y & 1) > chromaPlaneLines)
        return false;

    const ptrdiff_t stride = fieldLines ? 2 * width : width;
    const ptrdiff_t chromaStride = fieldLines ? 2 * chromaWidth : chromaWidth;
    // Selects the kernel: bit 0 for a horizontal half step, bit 1 for a vertical one.
    const auto phase = [](Vector v) { return (v.x & 1) | (v.y & 1) << 1; };
    // For the bottom field, width 720, top 8 and macroblock column 2 this is 720 + 8 * 1440 + 32 =
    // 12272.
    const ptrdiff_t to = (fieldLines ? parity * width : 0) + top * stride + m_mbx * 16;
    const ptrdiff_t from = (fieldLines ? sourceParity * width : 0) + y * stride + x;
    m_kernels.luma[average][phase(vector)](m_target.current->y.data() + to, reference->y.data() + from, stride, lines);
    const ptrdiff_t chromaTo = (fieldLines ? parity * chromaWidth : 0) + chromaTop * chromaStride + m_mbx * 8;
    const ptrdiff_t chromaFrom = (fieldLines ? sourceParity * chromaWidth : 0) + cy * chromaStride + cx;
    const mpeg2::Kernels::Predict predictChroma = m_kernels.chroma[average][phase(chroma)];
    predictChroma(m_target.current->cb.data() + chromaTo, reference->cb.data() + chromaFrom, chromaStride, chromaLines);
    predictChroma(m_target.current->cr.data() + chromaTo, reference->cr.data() + chromaFrom, chromaStride, chromaLines);
    return true;
}

// Bit 0 of the directions is forward and bit 1 backward. The first direction used overwrites the
// target and the second is averaged into it, so backward alone is not averaged.
bool CD2VDecoder::Slices::PredictMacroblock(int directions, int motionType, const Vector& dmv)
{
    const bool field = m_picture.IsField();
    const int parity = m_picture.structure == PictureStructure::BottomField ? 1 : 0;
    bool average = false;
    for (int direction = 0; direction < 2; ++direction) {
        if (!(directions & (1 << direction)))
            continue;
        bool ok = true;
        if (!field) {
            if (motionType == kFrameMotion) {
                ok = Predict(direction, 0, m_vectors[0][direction], m_mby * 16, 16, false, 0, average);
            } else if (motionType == kFieldMotion) {
                for (int p = 0; p < 2 && ok; ++p)
                    ok = Predict(direction, m_fieldSelect[p][direction], m_vectors[p][direction], m_mby * 8, 8, true, p,
                                 average);
            } else {
                const Vector mv = m_vectors[0][0];
                for (int p = 0; p < 2 && ok; ++p) {
                    // The opposite field's vector is scaled by the distance between the fields.
                    const int m = (p == 0) == m_picture.topFieldFirst ? 1 : 3;
                    // Halves round away from zero: for a factor of 3, 5 gives 16 >> 1 = 8 and -5
                    // gives -15 >> 1 = -8. The last vertical term allows for the offset between
                    // the lines of opposite fields.
                    const Vector opposite{((mv.x * m + (mv.x > 0)) >> 1) + dmv.x,
                                          ((mv.y * m + (mv.y > 0)) >> 1) + dmv.y + (p == 0 ? -1 : 1)};
                    ok = Predict(0, p, mv, m_mby * 8, 8, true, p, false) &&
                         Predict(0, 1 - p, opposite, m_mby * 8, 8, true, p, true);
                }
            }
        } else {
            if (motionType == kFieldMotion) {
                ok = Predict(direction, m_fieldSelect[0][direction], m_vectors[0][direction], m_mby * 16, 16, true,
                             parity, average);
            } else if (motionType == kHalvesMotion) {
                ok = Predict(direction, m_fieldSelect[0][direction], m_vectors[0][direction], m_mby * 16, 8, true,
                             parity, average) &&
                     Predict(direction, m_fieldSelect[1][direction], m_vectors[1][direction], m_mby * 16 + 8, 8, true,
                             parity, average);
            } else {
                const Vector mv = m_vectors[0][0];
                // In a field picture the opposite field is the one just before in time, so there
                // is no factor here.
                const Vector opposite{((mv.x + (mv.x > 0)) >> 1) + dmv.x,
                                      ((mv.y + (mv.y > 0)) >> 1) + dmv.y + (parity == 0 ? -1 : 1)};
                ok = Predict(0, parity, mv, m_mby * 16, 16, true, parity, false) &&
                     Predict(0, 1 - parity, opposite, m_mby * 16, 16, true, parity, true);
            }
        }
        if (!ok)
            return false;
        average = true;
    }
    return true;
}

// Reads one block up to its end code and stores the scaled values in raster order. Only coded
// positions are written, so the block must be zero before; after a failure it may be partly
// filled, and the caller clears all the blocks.
bool CD2VDecoder::Slices::ReadCoefficients(int block, bool intra, bool& empty)
{
    Block& coefficients = m_blocks[size_t(block)];
    const RasterScan& scan = m_picture.alternateScan ? kAlternate : kZigzag;
    const int component = block < 4 ? 0 : 1 + ((block - 4) & 1);
    const auto& matrix = m_sequence.matrices[size_t((component ? 2 : 0) + (intra ? 0 : 1))];
    const CoefficientTable& table = kCoefficientTables[intra && m_picture.intraVlcFormat ? 1 : 0];
    int n = 0;
    empty = true;
    if (intra) {
        m_bits.Refill();
        const int size = ReadCode(m_bits, kDcSizes[component ? 1 : 0]);
        if (size < 0)
            return false;
        int differential = 0;
        if (size > 0) {
            const int bits = int(m_bits.Get(size));
            // A leading 0 bit marks a negative difference: with size 3, bits 2 give 2 - 8 + 1 =
            // -5, while 5 stays 5.
            differential = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
        }
        m_dc[component] += differential;
        // DC has its own scale instead of the matrix: a factor of 8 at precision 0, down to 1 at
        // precision 3.
        coefficients[0] = int16_t(m_dc[component] << (3 - m_picture.intraDcPrecision));
        empty = false;
        n = 1;
    }
    while (true) {
        m_bits.Refill();
        int run = 0;
        int level = 0;
        bool negative = false;
        // A non-intra block cannot start with its end code, so a leading 1 there means run 0 and
        // level 1, followed by the sign.
        if (!intra && n == 0 && (m_bits.Window() >> 63)) {
            m_bits.Skip(1);
            negative = m_bits.Get(1);
            level = 1;
        } else {
            const CoefficientTable::Entry entry = table.Find(m_bits.Window());
            if (entry.run == CoefficientTable::kEndOfBlock) {
                m_bits.Skip(entry.length);
                return true;
            }
            if (entry.run == CoefficientTable::kInvalid)
                return false;
            m_bits.Skip(entry.length);
            if (entry.run == CoefficientTable::kEscape) {
                run = int(m_bits.Get(6));
                // Moves the sign of the 12-bit value up to bit 31 and back: 0xFFB becomes -5.
                const int value = int(int32_t(m_bits.Get(12) << 20) >> 20);
                if (value == 0 || value == -2048)
                    return false;
                negative = value < 0;
                level = std::abs(value);
            } else {
                run = entry.run;
                level = entry.level;
                negative = m_bits.Get(1);
            }
        }
        // The run counts the zeros before this coefficient; a position past 63 would leave the
        // block.
        n += run;
        if (n > 63)
            return false;
        const int at = scan[size_t(n)];
        const int weight = matrix[size_t(at)] * m_quantiserScale;
        // Scaling the magnitude rounds toward zero for both signs. With level 3, matrix value 16
        // and scale 8, intra gives 3 * 128 >> 4 = 24 and non-intra 7 * 128 >> 5 = 28.
        const int magnitude = intra ? (level * weight) >> 4 : ((2 * level + 1) * weight) >> 5;
        coefficients[size_t(at)] = int16_t(negative ? -magnitude : magnitude);
        empty = false;
        ++n;
    }
}

void CD2VDecoder::Slices::AddBlocks(int pattern, bool intra, bool fieldDct)
{
    const bool field = m_picture.IsField();
    const int parity = m_picture.structure == PictureStructure::BottomField ? 1 : 0;
    const int width = m_sequence.codedWidth;
    const int chromaWidth = m_sequence.chromaWidth;
    const bool is420 = m_sequence.chroma == ChromaFormat::Yuv420;
    for (int b = 0; b < m_sequence.blockCount; ++b) {
        // The highest bit of the pattern belongs to block 0.
        if (!(pattern & (1 << (m_sequence.blockCount - 1 - b))))
            continue;
        Block& block = m_blocks[size_t(b)];
        InverseTransform(m_idct, block);
        uint8_t* to = nullptr;
        ptrdiff_t stride = 0;
        if (b < 4) {
            const int half = b >> 1;
            const int column = m_mbx * 16 + (b & 1) * 8;
            if (field) {
                stride = 2 * width;
                to = m_target.current->y.data() + parity * width + (m_mby * 16 + half * 8) * stride + column;
            } else if (fieldDct) {
                // With field DCT the first two blocks hold the even lines and the next two the odd
                // ones, so half is a start line here and not a row of blocks.
                stride = 2 * width;
                to = m_target.current->y.data() + (m_mby * 16 + half) * width + column;
            } else {
                stride = width;
                to = m_target.current->y.data() + (m_mby * 16 + half * 8) * width + column;
            }
        } else {
            uint8_t* plane = (b - 4) & 1 ? m_target.current->cr.data() : m_target.current->cb.data();
            const int half = (b - 4) >> 1;
            const int column = m_mbx * 8;
            const int top = is420 ? m_mby * 8 : m_mby * 16;
            if (field) {
                stride = 2 * chromaWidth;
                to = plane + parity * chromaWidth + (top + half * 8) * stride + column;
            } else if (fieldDct && !is420) {
                // 4:2:0 has a single block per chroma plane in a macroblock, so only the taller
                // chroma is split by field.
                stride = 2 * chromaWidth;
                to = plane + (top + half) * chromaWidth + column;
            } else {
                stride = chromaWidth;
                to = plane + (top + half * 8) * chromaWidth + column;
            }
        }
        for (int y = 0; y < 8; ++y) {
            uint8_t* line = to + y * stride;
            const int16_t* values = block.data() + y * 8;
            // Eight sums in 16-bit lanes, saturated to bytes, as the plain sum and clip would give.
            const __m128i residual = _mm_load_si128(reinterpret_cast<const __m128i*>(values));
            // Intra samples start from 128 and the others from the prediction, which must already
            // be in the plane.
            const __m128i base =
                intra ? _mm_set1_epi16(128)
                      : _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)), _mm_setzero_si128());
            const __m128i sum = _mm_adds_epi16(base, residual);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(line), _mm_packus_epi16(sum, sum));
        }
        // ReadCoefficients relies on finding zeros here for the next macroblock.
        block = {};
    }
}

bool CD2VDecoder::Slices::DecodeMacroblock(int address)
{
    const int mbWidth = m_sequence.mbWidth;
    m_mbx = address % mbWidth;
    m_mby = address / mbWidth;

    m_bits.Refill();
    const int type = ReadCode(m_bits, kMacroblockTypes[int(m_picture.type) - 1]);
    if (type < 0)
        return false;
    const bool intra = type & kIntra;
    const int directions = (type & kForward ? 1 : 0) | (type & kBackward ? 2 : 0);
    const bool field = m_picture.IsField();
    int motionType = field ? kFieldMotion : kFrameMotion;
    if (directions) {
        if (field || !m_picture.framePredFrameDct) {
            motionType = int(m_bits.Get(2));
            if (motionType == 0)
                return false;
        }
    }
    bool fieldDct = false;
    if (!field && !m_picture.framePredFrameDct && (intra || (type & kPattern)))
        fieldDct = m_bits.Get(1);
    if (type & kQuant)
        ReadQuantiserScale();

    const int count = field ? (motionType == kHalvesMotion ? 2 : 1) : (motionType == kFieldMotion ? 2 : 1);
    const bool dualPrime = motionType == kDualPrime;
    Vector dmv;
    if (intra) {
        // These vectors are not used for prediction here, but their bits have to be read and they
        // update the predictors.
        if (m_picture.concealmentVectors) {
            if (!ReadVectors(0, 1, field ? kFieldMotion : kFrameMotion, false, dmv))
                return false;
            m_bits.Get(1);
        } else {
            m_pmv[0][0] = m_pmv[0][1] = m_pmv[1][0] = m_pmv[1][1] = {};
        }
    } else {
        ResetDc();
        for (int direction = 0; direction < 2; ++direction) {
            if ((directions & (1 << direction)) && !ReadVectors(direction, count, motionType, dualPrime, dmv))
                return false;
        }
    }

    int pattern = 0;
    if (intra) {
        pattern = (1 << m_sequence.blockCount) - 1;
    } else if (type & kPattern) {
        m_bits.Refill();
        pattern = ReadCode(m_bits, kBlockPatterns);
        if (pattern < 0)
            return false;
        // 4:2:2 has two more chroma blocks, whose bits go below the first six.
        if (m_sequence.chroma == ChromaFormat::Yuv422)
            pattern = pattern << 2 | int(m_bits.Get(2));
    }
    for (int b = 0; b < m_sequence.blockCount; ++b) {
        bool empty = true;
        if ((pattern & (1 << (m_sequence.blockCount - 1 - b))) && !ReadCoefficients(b, intra, empty)) {
            // Blocks read so far are cleared, or their values would show up in the next
            // macroblock.
            for (Block& block : m_blocks)
                block = {};
            return false;
        }
    }

    if (!intra) {
        int predictWith = directions;
        int predictType = motionType;
        if (m_picture.type == PictureType::P && !(directions & 1)) {
            // No motion compensation: the same place in the reference.
            m_pmv[0][0] = m_pmv[1][0] = {};
            m_vectors[0][0] = {};
            m_fieldSelect[0][0] = m_picture.structure == PictureStructure::BottomField ? 1 : 0;
            predictWith = 1;
            predictType = field ? kFieldMotion : kFrameMotion;
        }
        if (!PredictMacroblock(predictWith, predictType, dmv)) {
            for (Block& block : m_blocks)
                block = {};
            return false;
        }
    }
    AddBlocks(pattern, intra, fieldDct);
    // A skipped macroblock of a B picture repeats these directions; 0 after an intra one makes
    // SkipMacroblock fail.
    m_lastDirections = intra ? 0 : directions;
    m_lastMotionType = motionType;

    return true;
}

bool CD2VDecoder::Slices::SkipMacroblock(int address)
{
    m_mbx = address % m_sequence.mbWidth;
    m_mby = address / m_sequence.mbWidth;
    ResetDc();
    const bool field = m_picture.IsField();
    const int parity = m_picture.structure == PictureStructure::BottomField ? 1 : 0;
    int predictWith = m_lastDirections;
    if (m_picture.type == PictureType::P) {
        // A skipped macroblock of a P picture copies the same place of the reference and resets
        // the forward vector predictors.
        m_pmv[0][0] = m_pmv[1][0] = {};
        m_vectors[0][0] = {};
        m_fieldSelect[0][0] = parity;
        predictWith = 1;
    } else {
        // A B picture's skipped macroblock repeats the prediction of the one before it.
        if (predictWith == 0)
            return false;
        // The predictors, unlike the vectors, hold frame lines even after field prediction in a
        // frame picture, so they suit the whole-macroblock prediction below.
        for (int direction = 0; direction < 2; ++direction) {
            m_vectors[0][direction] = m_pmv[0][direction];
            m_fieldSelect[0][direction] = parity;
        }
    }
    return PredictMacroblock(predictWith, field ? kFieldMotion : kFrameMotion, {});
}

} // namespace d2v
