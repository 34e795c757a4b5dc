#pragma once

// What the headers of an MPEG-1 or MPEG-2 video stream say (ISO/IEC 11172-2, ISO/IEC 13818-2).

#include "platform/base/Time.h"

#include <QPoint>
#include <QSize>

#include <array>
#include <optional>

namespace mpeg2 {

inline constexpr int kMacroblockSize = 16;
inline constexpr int kBlockSize = 8;
inline constexpr int kCoefficientCount = kBlockSize * kBlockSize;
inline constexpr int64_t kTicksPerSecond = 27'000'000;

enum class ChromaFormat { Reserved, Yuv420, Yuv422, Yuv444 };
enum class CodingType { None, I, P, B, D };
enum class Structure { Reserved, TopField, BottomField, Frame };

struct Sequence {
    QSize pictureSize;
    QSize codedSize; ///< Whole macroblocks; in each field, unless the sequence is progressive.
    QSize displaySize;
    int aspectCode = 0;
    int64_t framePeriod = 0; ///< In ticks; 0 when the stream does not say.
    int64_t byteRate = 0;    ///< 0 when variable.
    int64_t vbvBufferSize = 0;
    int profileAndLevel = 0x80;
    ChromaFormat chromaFormat = ChromaFormat::Yuv420;
    bool mpeg2 = false;
    bool constrainedParameters = false;
    bool progressive = true;
    bool lowDelay = false;

    bool operator==(const Sequence&) const = default;
};

/// Kept apart from `Sequence`, because a change here does not start a new one.
struct ColourDescription {
    int primaries = 0;
    int transferCharacteristics = 0;
    int matrixCoefficients = 0;
};

struct Gop {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int pictures = 0;
    bool dropFrame = false;
    bool closed = false;
    bool brokenLink = false;
};

/// How a frame or a field is to be shown.
struct Picture {
    CodingType type = CodingType::None;
    int temporalReference = 0;
    int fieldCount = 2;
    bool topFieldFirst = false;
    bool progressiveFrame = false;
    bool repeatFirstField = false;
    bool skipped = false; ///< Its slices were not decoded.
    std::optional<uint32_t> compositeDisplay;
    std::array<QPoint, 3> centreOffsets;
    std::optional<REFERENCE_TIME> start; ///< The caller's own.
};

/// How the slices of a picture are coded. Pairs are forward and backward, then horizontal and vertical.
struct PictureCoding {
    CodingType type = CodingType::None;
    Structure structure = Structure::Frame;
    int residualBits[2][2] = {}; ///< f_code - 1.
    bool fullPel[2] = {};
    int intraDcPrecision = 0;
    bool secondField = false;
    bool topFieldFirst = false;
    bool framePredFrameDct = true;
    bool concealmentVectors = false;
    bool nonLinearScale = false;
    bool intraVlcFormat = false;
    bool alternateScan = false;
};

/// Weights in the order of a coefficient block.
using QuantiserMatrix = std::array<uint8_t, kCoefficientCount>;

struct QuantiserMatrices {
    QuantiserMatrix intra{};
    QuantiserMatrix nonIntra{};
};

} // namespace mpeg2
