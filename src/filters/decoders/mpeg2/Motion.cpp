// Motion vectors and the predictions made with them.

#include "filters/decoders/mpeg2/Mpeg2Decoder.h"

using namespace mpeg2;

namespace {

constexpr int kHalfMacroblock = kMacroblockSize / 2;
// Bytes ahead of the current block, which is four macroblocks of 16 pixels.
constexpr int kPrefetchDistance = 64;

/// Rounds halves away from zero.
int Halve(int value)
{
    // Adding 1 to positive values offsets the shift's rounding down: 3 gives 4 >> 1 = 2, and -3 >>
    // 1 gives -2.
    return (value + (value > 0)) >> 1;
}

int ReadDifferential(SliceBits& bits)
{
    // The bits 0, 10 and 11 mean 0, 1 and -1.
    return bits.Bits(1) ? 1 - 2 * bits.Bits(1) : 0;
}

int Phase(int x, int y)
{
    return (x & 1) | (y & 1) << 1;
}

} // namespace

void CMpeg2Decoder::ResetVectorPredictors()
{
    for (auto& direction : m_vectorPredictors)
        std::ranges::fill(direction, Vector());
}

std::optional<CMpeg2Decoder::MotionType> CMpeg2Decoder::ReadMotionType()
{
    // With this flag set the stream holds no motion type bits, so none may be read.
    if (!IsFieldPicture() && m_coding.framePredFrameDct)
        return MotionType::Frame;
    switch (m_bits.Bits(2)) {
    case 1:
        return MotionType::Field;
    case 2:
        return IsFieldPicture() ? MotionType::TwoHalves : MotionType::Frame;
    case 3:
        // Dual prime exists only in P pictures; elsewhere code 3 is an error, as code 0 is
        // everywhere.
        return m_coding.type == CodingType::P ? std::optional(MotionType::DualPrime) : std::nullopt;
    default:
        return std::nullopt;
    }
}

// Adds a coded difference to the predictor in place. Code 0 means no change; a negative code is
// invalid and makes the result false.
inline bool CMpeg2Decoder::ReadVectorComponent(int& predictor, int residualBits)
{
    const int code = m_bits.Code(kMotionCodes);
    if (code > 0) {
        const int sign = m_bits.SignedBits(1);
        // With 2 residual bits, code 3 and a residual of 1, the magnitude is (2 << 2) + 1 + 1 =
        // 10. The xor and subtraction negate it when the sign is -1 and do nothing when it is 0.
        const int magnitude = ((code - 1) << residualBits) + m_bits.Bits(unsigned(residualBits)) + 1;
        predictor += (magnitude ^ sign) - sign;
    }
    // Vectors wrap round in a range of 5 bits more than the residual has.
    const int spareBits = 32 - 5 - residualBits;
    // With 2 residual bits, 25 bits are spare and values stay within -64 to 63: 60 + 10 = 70 wraps
    // to -58.
    predictor = (predictor << spareBits) >> spareBits;
    return code >= 0;
}

/// `halfHeight` is for the field vectors of a frame picture, whose predictors count in lines of the frame.
inline std::optional<CMpeg2Decoder::Vector> CMpeg2Decoder::ReadVector(int direction, int index, bool halfHeight,
                                                                      Vector* differential)
{
    Vector& predictor = m_vectorPredictors[direction][index];
    // Works on a copy, so a bad code leaves the stored predictor untouched. With `halfHeight` a
    // predictor of 10 is read as 5, and a result of 6 is stored as 12.
    Vector vector{predictor.x, predictor.y >> halfHeight};
    m_bits.Refill();
    if (!ReadVectorComponent(vector.x, m_coding.residualBits[direction][0]))
        return std::nullopt;
    // The dual prime correction for x lies between the two components in the stream, so it cannot
    // wait until both are read.
    if (differential)
        differential->x = ReadDifferential(m_bits);
    if (!ReadVectorComponent(vector.y, m_coding.residualBits[direction][1]))
        return std::nullopt;
    if (differential)
        differential->y = ReadDifferential(m_bits);
    predictor = {vector.x, vector.y << halfHeight};
    return vector;
}

bool CMpeg2Decoder::ReadConcealmentVector()
{
    m_bits.Skip(IsFieldPicture()); // motion_vertical_field_select
    // The vector itself is dropped; what counts is its effect on the predictors.
    if (!ReadVector(0, 0, false))
        return false;
    m_vectorPredictors[0][1] = m_vectorPredictors[0][0];
    m_bits.Skip(1); // marker_bit
    return true;
}

bool CMpeg2Decoder::DecodeMotion(MotionType type, int direction, bool average)
{
    if (type == MotionType::DualPrime)
        return DecodeDualPrime();

    const bool perField = type == MotionType::Field && !IsFieldPicture();
    // Field motion in a frame picture has a vector for each target field, of 8 lines each. In a
    // field picture, `TwoHalves` has one for the upper and one for the lower 8 lines.
    const int count = perField || type == MotionType::TwoHalves ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        // Frame motion carries no bit that selects a source field.
        const int sourceParity = type == MotionType::Frame ? 0 : m_bits.Bits(1);
        const std::optional<Vector> vector = ReadVector(direction, i, perField);
        if (!vector)
            return false;
        Target target = WholeMacroblock();
        if (perField)
            target = {m_y / 2, kHalfMacroblock, true, i};
        else if (type == MotionType::TwoHalves)
            target = {m_y + i * kHalfMacroblock, kHalfMacroblock, true, m_parity};
        Predict(direction, sourceParity, *vector, target, average);
    }
    // A lone vector sets both predictors, so a later macroblock with two vectors starts from equal
    // ones.
    if (count == 1)
        m_vectorPredictors[direction][1] = m_vectorPredictors[direction][0];
    return true;
}

/// Each field is the mean of two predictions: from the field of its own parity, and from the other one with the same
/// vector scaled by their distance in time.
bool CMpeg2Decoder::DecodeDualPrime()
{
    Vector differential;
    const std::optional<Vector> vector = ReadVector(0, 0, !IsFieldPicture(), &differential);
    if (!vector)
        return false;
    m_vectorPredictors[0][1] = m_vectorPredictors[0][0];

    const auto predictField = [&](Target target, int distance) {
        // The vector spans two field periods, so it is multiplied by the distance and halved: x =
        // 5 gives 3 at distance 1 and 8 at distance 3. `lineShift` makes up for the vertical
        // offset between fields of opposite parity.
        const int lineShift = target.parity ? 1 : -1;
        const Vector opposite{Halve(vector->x * distance) + differential.x,
                              Halve(vector->y * distance) + differential.y + lineShift};
        // The order matters: the first call writes the target and the second averages into it.
        Predict(0, target.parity, *vector, target, false);
        Predict(0, 1 - target.parity, opposite, target, true);
    };
    if (IsFieldPicture()) {
        predictField(WholeMacroblock(), 1);
    } else {
        // The earlier field of the frame is one period away from the reference field of opposite
        // parity, the later one three.
        predictField({m_y / 2, kHalfMacroblock, true, 0}, m_coding.topFieldFirst ? 1 : 3);
        predictField({m_y / 2, kHalfMacroblock, true, 1}, m_coding.topFieldFirst ? 3 : 1);
    }
    return true;
}

void CMpeg2Decoder::Predict(int direction, int sourceParity, Vector vector, Target target, bool average)
{
    const bool fullPel = m_coding.fullPel[direction];
    const int height = m_frameHeight >> target.inField;
    // Positions count in half pixels, and clamping keeps the whole block inside the picture. The
    // upper limits are even, so at the far edge no half-pel kernel reads a further column or line.
    const int x = std::clamp(2 * m_x + (vector.x << fullPel), 0, 2 * (m_width - kMacroblockSize));
    const int y = std::clamp(2 * target.top + (vector.y << fullPel), 0, 2 * (height - target.lines));
    // Halves the clamped luma vector towards zero, so chroma stays inside too. For m_x = 32 and x
    // = 61 this is 32 + (-3) / 2 = 31, which is chroma pixel 15 and a half.
    const int chromaX = m_x + (x - 2 * m_x) / 2;
    const int chromaY = target.top + (y - 2 * target.top) / 2;

    const uint8_t* reference = m_references[direction][sourceParity];
    const ptrdiff_t stride = ptrdiff_t(m_width) << target.inField;
    const ptrdiff_t chromaStride = stride / 2;
    // In a field the doubled stride steps over the other field's lines, and the parity picks the
    // starting line. Width 720, parity 1, y = 9 and x = 5 give 4 * 1440 + 720 + 2 = 6482.
    const ptrdiff_t from = (y >> 1) * stride + sourceParity * m_width + (x >> 1);
    const ptrdiff_t to = target.top * stride + target.parity * m_width + m_x;
    const ptrdiff_t chromaFrom = (chromaY >> 1) * chromaStride + sourceParity * m_width / 2 + (chromaX >> 1);
    const ptrdiff_t chromaTo = target.top / 2 * chromaStride + (target.parity * m_width + m_x) / 2;

    // Four macroblocks share a cache line, so each fetches a quarter of the lines that the next four will read.
    const int quarter = m_x / kMacroblockSize % 4;
    for (int line = quarter; line < target.lines; line += 4)
        __builtin_prefetch(reference + from + line * stride + kPrefetchDistance);

    m_kernels.luma[average][Phase(x, y)](m_current + to, reference + from, stride, target.lines);
    const Kernels::Predict chroma = m_kernels.chroma[average][Phase(chromaX, chromaY)];
    for (const ptrdiff_t plane : {m_planeOffsets[1], m_planeOffsets[2]})
        chroma(m_current + plane + chromaTo, reference + plane + chromaFrom, chromaStride, target.lines / 2);
}
