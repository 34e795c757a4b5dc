/*
 * Parses the bit fields of sequence, GOP and picture headers, and of their extensions, into the
 * records that the decoder works with. The readers take the fields strictly in stream order and
 * mostly judge them at the end, so a marker bit is remembered and tested after the last field. A
 * base header has to be read before its extension, because the extension adds high bits to stored
 * sizes and rates, or replaces stored values. On failure a target may be left half changed, except
 * for the matrices of the quantiser extension.
 */
#include "filters/decoders/mpeg2/Headers.h"

#include "filters/decoders/mpeg2/Scans.h"

#include <numeric>

namespace mpeg2 {
namespace {

constexpr int64_t kBytesPerRateUnit = 400 / 8;
constexpr int64_t kBytesPerVbvUnit = 2048;
constexpr uint32_t kVariableRate = 0x3FFFF;
// Ticks of a 27 MHz clock per frame, by frame rate code: code 3 is 1080000 / 27000000 = 1/25 s.
// Code 0 and the codes from 9 up give zero.
constexpr int64_t kFramePeriods[16] = {0, 1126125, 1125000, 1080000, 900900, 900000, 540000, 450450, 450000};

constexpr QuantiserMatrices kDefaultMatrices = [] {
    // clang-format off
    constexpr uint8_t kIntra[kBlockSize][kBlockSize] = {
        { 8, 16, 19, 22, 26, 27, 29, 34},
        {16, 16, 22, 24, 27, 29, 34, 37},
        {19, 22, 26, 27, 29, 34, 34, 38},
        {22, 22, 26, 27, 29, 34, 37, 40},
        {22, 26, 27, 29, 32, 35, 40, 48},
        {26, 27, 29, 32, 35, 40, 48, 58},
        {26, 27, 29, 34, 38, 46, 56, 69},
        {27, 29, 35, 38, 46, 56, 69, 83},
    };
    // clang-format on
    QuantiserMatrices matrices;
    // The table is written by row and column; BlockIndex puts each weight where a block keeps the
    // matching coefficient.
    for (int row = 0; row < kBlockSize; ++row) {
        for (int column = 0; column < kBlockSize; ++column)
            matrices.intra[BlockIndex(row, column)] = kIntra[row][column];
    }
    matrices.nonIntra.fill(16);
    return matrices;
}();

int ReadInt(BitReader& in, int count)
{
    return int(in.Bits(count));
}

/// Replaces the matrices that the stream carries.
void ReadMatrices(BitReader& in, QuantiserMatrices& matrices)
{
    // A clear flag keeps the matrix as it was, so the caller's values are the fallback: the
    // defaults for a sequence header, the current matrices for an extension.
    for (QuantiserMatrix* matrix : {&matrices.intra, &matrices.nonIntra}) {
        if (!in.Flag())
            continue;
        // The weights come in zigzag order, whatever scan the coefficients of a picture use.
        for (const uint8_t place : kZigzagScan)
            (*matrix)[place] = uint8_t(in.Bits(8));
    }
}

// Heights that are not progressive round up to 32, so that each field holds whole macroblocks: 240
// lines stay 240 in a progressive sequence and become 256 otherwise. `progressive` must be set
// before the call, and an earlier display size is lost.
void SetPictureSize(Sequence& sequence, QSize size)
{
    const auto roundUp = [](int value, int unit) { return (value + unit - 1) / unit * unit; };
    sequence.pictureSize = size;
    sequence.displaySize = size;
    sequence.codedSize = {roundUp(size.width(), kMacroblockSize),
                          roundUp(size.height(), sequence.progressive ? kMacroblockSize : 2 * kMacroblockSize)};
}

int FieldCount(const Sequence& sequence, Structure structure, const Picture& picture)
{
    if (structure != Structure::Frame)
        return 1;
    if (!picture.repeatFirstField)
        return 2;
    if (!sequence.progressive)
        return 3;
    // A progressive sequence repeats whole frames instead of one field: 4 fields are the frame
    // shown twice, 6 are three times.
    return picture.topFieldFirst ? 6 : 4;
}

} // namespace

std::optional<SequenceHeaders> ReadSequenceHeader(BitReader& in)
{
    SequenceHeaders headers{.matrices = kDefaultMatrices};
    Sequence& sequence = headers.sequence;
    const int width = ReadInt(in, 12);
    const int height = ReadInt(in, 12);
    SetPictureSize(sequence, {width, height});
    sequence.aspectCode = ReadInt(in, 4);
    sequence.framePeriod = kFramePeriods[in.Bits(4)];
    const uint32_t rate = in.Bits(18);
    sequence.byteRate = rate == kVariableRate ? 0 : rate * kBytesPerRateUnit;
    const bool marker = in.Flag();
    sequence.vbvBufferSize = in.Bits(10) * kBytesPerVbvUnit;
    sequence.constrainedParameters = in.Flag();
    ReadMatrices(in, headers.matrices);
    if (!marker || sequence.pictureSize.isEmpty() || in.Overrun())
        return std::nullopt;
    return headers;
}

bool ReadSequenceExtension(BitReader& in, Sequence& sequence)
{
    sequence.mpeg2 = true;
    sequence.profileAndLevel = ReadInt(in, 8);
    sequence.progressive = in.Flag();
    sequence.chromaFormat = ChromaFormat(in.Bits(2));
    const int moreWidth = ReadInt(in, 2) << 12;
    const int moreHeight = ReadInt(in, 2) << 12;
    // Rounds again, because only now is it known whether the sequence is progressive. The upper
    // bits are added to the header's size, so this may run once per header: 904 with an upper part
    // of 1 gives 4096 + 904 = 5000.
    SetPictureSize(sequence, sequence.pictureSize + QSize(moreWidth, moreHeight));
    sequence.byteRate += (in.Bits(12) << 18) * kBytesPerRateUnit;
    const bool marker = in.Flag();
    sequence.vbvBufferSize += (in.Bits(8) << 10) * kBytesPerVbvUnit;
    sequence.lowDelay = in.Flag();
    const int rateNumerator = ReadInt(in, 2) + 1;
    const int rateDenominator = ReadInt(in, 5) + 1;
    // The rate is multiplied by numerator / denominator, hence the period by the inverse: 900000
    // with 2 / 1 becomes 450000.
    sequence.framePeriod = sequence.framePeriod * rateDenominator / rateNumerator;
    return marker && sequence.chromaFormat != ChromaFormat::Reserved && !in.Overrun();
}

bool ReadSequenceDisplayExtension(BitReader& in, SequenceHeaders& headers)
{
    in.Skip(3); // video_format
    // A braced list is evaluated from left to right, so the three codes are read in stream order.
    // Plain function arguments would not guarantee that.
    if (in.Flag())
        headers.colour = {ReadInt(in, 8), ReadInt(in, 8), ReadInt(in, 8)};
    const int width = ReadInt(in, 14);
    const bool marker = in.Flag();
    headers.sequence.displaySize = {width, ReadInt(in, 14)};
    return marker && !in.Overrun();
}

std::optional<Gop> ReadGopHeader(BitReader& in)
{
    Gop gop;
    gop.dropFrame = in.Flag();
    gop.hours = ReadInt(in, 5);
    gop.minutes = ReadInt(in, 6);
    const bool marker = in.Flag();
    gop.seconds = ReadInt(in, 6);
    gop.pictures = ReadInt(in, 6);
    gop.closed = in.Flag();
    gop.brokenLink = in.Flag();
    return marker && !in.Overrun() ? std::optional(gop) : std::nullopt;
}

std::optional<PictureHeaders> ReadPictureHeader(BitReader& in)
{
    PictureHeaders headers;
    PictureCoding& coding = headers.coding;
    headers.picture.temporalReference = ReadInt(in, 10);
    headers.picture.type = coding.type = CodingType(in.Bits(3));
    in.Skip(16); // vbv_delay

    // Only P and B pictures have vector ranges here, one for both components of a direction. A
    // code of 0 would give -1 residual bits, so it is raised to 0.
    const int directions = coding.type == CodingType::B ? 2 : coding.type == CodingType::P ? 1 : 0;
    for (int direction = 0; direction < directions; ++direction) {
        coding.fullPel[direction] = in.Flag();
        std::ranges::fill(coding.residualBits[direction], std::max(ReadInt(in, 3) - 1, 0));
    }
    if (coding.type == CodingType::None || coding.type > CodingType::D || in.Overrun())
        return std::nullopt;
    return headers;
}

bool ReadPictureCodingExtension(BitReader& in, const Sequence& sequence, PictureHeaders& headers)
{
    auto& [picture, coding] = headers;
    // What the picture header said about vectors is replaced: they are in half pixels, with
    // separate ranges for x and y.
    std::ranges::fill(coding.fullPel, false);
    for (auto& direction : coding.residualBits) {
        for (int& bits : direction)
            bits = std::max(ReadInt(in, 4) - 1, 0);
    }
    coding.intraDcPrecision = ReadInt(in, 2);
    coding.structure = Structure(in.Bits(2));
    coding.topFieldFirst = in.Flag();
    coding.framePredFrameDct = in.Flag();
    coding.concealmentVectors = in.Flag();
    coding.nonLinearScale = in.Flag();
    coding.intraVlcFormat = in.Flag();
    coding.alternateScan = in.Flag();
    picture.repeatFirstField = in.Flag();
    in.Skip(1); // chroma_420_type
    picture.progressiveFrame = in.Flag();
    if (in.Flag())
        picture.compositeDisplay = in.Bits(20);

    const bool isFrame = coding.structure == Structure::Frame;
    // For a field picture the first field is simply the one it holds. FieldCount reads this value
    // and repeatFirstField, so it has to come after both.
    picture.topFieldFirst = isFrame ? coding.topFieldFirst : coding.structure == Structure::TopField;
    picture.fieldCount = FieldCount(sequence, coding.structure, picture);
    return coding.structure != Structure::Reserved && !in.Overrun();
}

bool ReadPictureDisplayExtension(BitReader& in, const Sequence& sequence, Picture& picture)
{
    // There is one offset per shown frame in a progressive sequence, otherwise one per field: a
    // fieldCount of 6 gives 3 or 6. The picture coding extension sets that count and must be read
    // first.
    const int count = sequence.progressive ? picture.fieldCount / 2 : picture.fieldCount;
    for (int i = 0; i < count; ++i) {
        const int x = int16_t(in.Bits(16));
        const bool firstMarker = in.Flag();
        const int y = int16_t(in.Bits(16));
        if (!firstMarker || !in.Flag())
            return false;
        // Each offset also fills the places behind it, so the last one read stays in force and can
        // be found at the end of the array.
        std::fill(picture.centreOffsets.begin() + i, picture.centreOffsets.end(), QPoint(x, y));
    }
    return true;
}

bool ReadQuantMatrixExtension(BitReader& in, QuantiserMatrices& matrices)
{
    // Works on a copy, since an overrun is noticed only after values have been stored.
    QuantiserMatrices changed = matrices;
    ReadMatrices(in, changed);
    if (in.Overrun())
        return false;
    matrices = changed;
    return true;
}

} // namespace mpeg2
